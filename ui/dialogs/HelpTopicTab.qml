import QtQuick
import Morvanta.State

// One entry of the Help & support topic column. It shows the selected colour
// while `help_topic` is its index, whoever wrote it, and selects its topic
// when activated; it keeps no selection of its own.
TopicButton {
    id: tab

    required property MainWindow main_window
    property int index: 0

    width: Math.max(156, tab.content_width)
    height: 28
    selected: tab.main_window.help_topic === tab.index
    onClicked: tab.main_window.help_topic = tab.index
}
