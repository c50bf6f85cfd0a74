import QtQuick
import Morvanta.State
import Morvanta.Ui

// A 48 px round window button of the title bar with its hover tooltip.
ControlBase {
    id: button

    property string icon
    // The tooltip exists only while the button can be used.
    property bool tooltip_present: enabled

    width: 48
    height: 48
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        objectName: "disc"
        anchors.fill: parent
        radius: 24
        color: (button.hovered || button.activeFocus) ? Theme.shell_hover_fill : "transparent"
        border.color: Theme.accent
        border.width: button.focus_ring_visible ? 1 : 0
    }

    ShellIcon {
        objectName: "icon"
        x: 15
        y: 15
        width: 18
        height: 18
        path: button.icon
        tint: Theme.icon_tint
    }

    Loader {
        objectName: "tooltipSlot"
        active: button.tooltip_present
        sourceComponent: HoverTooltip {
            area: button
            text: button.accessible_label
        }
    }
}
