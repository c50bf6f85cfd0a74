import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// DLC: add costume packs from ZIPs or a folder, list the ready and installed
// packs, install or clear the selection.
Item {
    id: page
    required property MainWindow main_window

    readonly property int ready_count: main_window?.dlc_ready_packs?.count ?? 0
    readonly property int installed_count: main_window?.dlc_installed_packs?.count ?? 0
    readonly property bool has_packs: ready_count > 0 || installed_count > 0

    Rectangle {
        anchors.fill: parent
        color: Theme.page_background
        radius: 16
    }

    // The column fills the page; when its rows need more than the page has
    // (a long status line while a job shortens the page), the page scrolls
    // rather than pushing its last rows past its end.
    KeyFlickable {
        id: pageScroll
        objectName: "dlcPageScroll"
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: Math.max(0, pageScroll.width - 48)
            height: Math.max(0, pageScroll.contentHeight - 48)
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
                    look: (page.main_window?.installed ?? false) ? PageButton.Look.Primary : PageButton.Look.Secondary
                    enabled: page.main_window?.installed ?? false
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("dlc-zips")
                }
                PageButton {
                    text: "Add folder"
                    look: PageButton.Look.Secondary
                    enabled: page.main_window?.installed ?? false
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("dlc-folder")
                }
                PageButton {
                    text: "Refresh"
                    look: PageButton.Look.Flat
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("dlc-refresh")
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
                sourceComponent: DlcEmptyState { main_window: page.main_window }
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
                sourceComponent: DlcPackList { main_window: page.main_window }
            }

            Loader {
                id: statusLine
                objectName: "dlcStatusLine"
                active: (page.main_window?.dlc_status_text ?? "") !== ""
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: BodyText { text: page.main_window?.dlc_status_text ?? "" }
            }

            Loader {
                id: selectionBar
                objectName: "dlcSelectionBar"
                active: page.ready_count > 0
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.maximumHeight: 40
                sourceComponent: DlcSelectionBar { main_window: page.main_window }
            }

            Loader {
                id: restartNotice
                objectName: "dlcRestartNotice"
                active: page.main_window?.installed ?? false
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
