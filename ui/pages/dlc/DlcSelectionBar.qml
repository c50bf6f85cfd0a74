import QtQuick
import Morvanta.Ui
import QtQuick.Layouts
import Morvanta.State

// Install or drop the packs of the current selection.
Item {
    id: bar
    required property MainWindow main_window

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        spacing: 10

        PageButton {
            text: "Install DLC"
            look: PageButton.Look.Primary
            enabled: bar.main_window?.installed ?? false
            controls_enabled: bar.main_window?.controls_enabled ?? false
            onClicked: bar.main_window?.ui_action("dlc-install")
        }
        PageButton {
            text: "Clear selection"
            look: PageButton.Look.Flat
            controls_enabled: bar.main_window?.controls_enabled ?? false
            onClicked: bar.main_window?.ui_action("dlc-clear")
        }
        Item { Layout.fillWidth: true }
    }
}
