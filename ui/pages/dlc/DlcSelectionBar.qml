import QtQuick
import Morvanta.Ui
import QtQuick.Layouts
import Morvanta.State

// Install or drop the packs of the current selection.
Item {
    id: bar
    required property MainWindow state

    implicitHeight: 40

    RowLayout {
        anchors.fill: parent
        spacing: 10

        PageButton {
            text: "Install DLC"
            look: PageButton.Look.Primary
            enabled: bar.state?.installed ?? false
            controls_enabled: bar.state?.controls_enabled ?? false
            onClicked: bar.state?.ui_action("dlc-install")
        }
        PageButton {
            text: "Clear selection"
            look: PageButton.Look.Flat
            controls_enabled: bar.state?.controls_enabled ?? false
            onClicked: bar.state?.ui_action("dlc-clear")
        }
        Item { Layout.fillWidth: true }
    }
}
