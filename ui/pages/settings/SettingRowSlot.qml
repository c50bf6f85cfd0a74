import QtQuick
import Morvanta.Ui
import Morvanta.State

// One cell of the row list: holds the visible row only while the selected tab
// includes this row, and takes no height otherwise.
Item {
    id: slot
    required property MainWindow main_window
    required property int index
    required property string label
    required property string description
    required property var options
    required property int current_index

    readonly property bool shown: main_window ? main_window.setting_row_in_tab(index, main_window.settings_tab) : false
    readonly property real minimum_width: view.item ? view.item.minimum_width : 0

    implicitHeight: view.item ? view.item.implicitHeight : 0
    height: implicitHeight

    Loader {
        id: view
        active: slot.shown
        visible: active
        width: slot.width
        height: slot.height
        sourceComponent: SettingRowView {
            main_window: slot.main_window
            row_index: slot.index
            label: slot.label
            description: slot.description
            options: slot.options
            current_index: slot.current_index
        }
    }
}
