import QtQuick
import QtQuick.Controls
import Morvanta.Ui

// An area that scrolls only while its content is taller than it is: then the
// wheel, its bar and its keys move it, Tab reaches it, and its ring shows
// while it has the focus itself.
Flickable {
    id: flickable
    readonly property bool overflowing: contentHeight > height + 0.5

    clip: true
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    interactive: overflowing
    activeFocusOnTab: overflowing
    Keys.onPressed: (event) => { event.accepted = ScrollKeys.scroll(flickable, event) }
    ScrollBar.vertical: StillScrollBar {
        policy: flickable.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // Over the content, not in it: it stays put while the content scrolls.
    ScrollFocusRing {
        parent: flickable
        anchors.fill: parent
        area: flickable
    }
}
