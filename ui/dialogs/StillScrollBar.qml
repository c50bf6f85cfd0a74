import QtQuick
import QtQuick.Controls

// The style's scroll bar, shown by its policy alone. The style fades its
// thumb out over most of a second after it was last needed; a bar needed for
// the one moment before a view has its size would keep the window drawing
// (and hover re-sent) all that time.
ScrollBar {
    id: bar

    contentItem: Rectangle {
        implicitWidth: bar.interactive ? 6 : 2
        implicitHeight: bar.interactive ? 6 : 2
        radius: width / 2
        color: bar.pressed ? bar.palette.dark : bar.palette.mid
        opacity: bar.policy === ScrollBar.AlwaysOn ? 0.75 : 0.0
    }
}
