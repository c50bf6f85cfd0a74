import QtQuick
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// DLC: add costume packs from ZIPs or a folder, list the ready and installed
// packs, install or clear the selection.
Item {
    id: page
    required property MainWindow state

    readonly property int ready_count: state?.dlc_ready_packs?.count ?? 0
    readonly property int installed_count: state?.dlc_installed_packs?.count ?? 0
    readonly property bool has_packs: ready_count > 0 || installed_count > 0

    Rectangle {
        anchors.fill: parent
        color: Theme.pageBackground
        radius: 16

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 16

            PageTitle {
                text: "DLC"
                Layout.fillWidth: true
            }

            RowLayout {
                id: header
                objectName: "dlcHeader"
                spacing: 10
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.maximumHeight: 40

                PageButton {
                    text: "Add ZIPs"
                    look: (page.state?.installed ?? false) ? PageButton.Look.Primary : PageButton.Look.Secondary
                    enabled: page.state?.installed ?? false
                    controls_enabled: page.state?.controls_enabled ?? false
                    onClicked: page.state?.ui_action("dlc-zips")
                }
                PageButton {
                    text: "Add folder"
                    look: PageButton.Look.Secondary
                    enabled: page.state?.installed ?? false
                    controls_enabled: page.state?.controls_enabled ?? false
                    onClicked: page.state?.ui_action("dlc-folder")
                }
                PageButton {
                    text: "Refresh"
                    look: PageButton.Look.Flat
                    controls_enabled: page.state?.controls_enabled ?? false
                    onClicked: page.state?.ui_action("dlc-refresh")
                }
            }

            Loader {
                id: emptyState
                objectName: "dlcEmptyState"
                active: !page.has_packs
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: item ? item.implicitHeight : 0
                sourceComponent: DlcEmptyState { state: page.state }
            }

            Loader {
                id: packList
                objectName: "dlcPackList"
                active: page.has_packs
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 50
                Layout.minimumHeight: 50
                Layout.preferredHeight: 0
                sourceComponent: DlcPackList { state: page.state }
            }

            Loader {
                id: statusLine
                objectName: "dlcStatusLine"
                active: (page.state?.dlc_status_text ?? "") !== ""
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: BodyText { text: page.state?.dlc_status_text ?? "" }
            }

            Loader {
                id: selectionBar
                objectName: "dlcSelectionBar"
                active: page.ready_count > 0
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.maximumHeight: 40
                sourceComponent: DlcSelectionBar { state: page.state }
            }

            Loader {
                id: restartNotice
                objectName: "dlcRestartNotice"
                active: page.state?.installed ?? false
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: BodyText {
                    text: "Restart the game after adding DLC. Saves and existing packs are kept."
                }
            }
        }
    }
}
