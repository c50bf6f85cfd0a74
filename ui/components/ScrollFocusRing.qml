import QtQuick
import Morvanta.Ui

// The ring around a scrolling area while it has keyboard focus itself (its
// keys then scroll it); a focused control inside shows its own ring instead.
Rectangle {
    objectName: "scrollFocusRing"
    property Item area: null

    color: "transparent"
    radius: 8
    border.width: Theme.focus_ring_width
    border.color: Theme.accent
    visible: area !== null && area.activeFocus
}
