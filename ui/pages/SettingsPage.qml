import QtQuick
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// Game settings: three section tabs, the rows of the selected section, the
// status line and the save, reload and recommended actions.
Item {
    id: page
    required property MainWindow main_window

    Rectangle {
        anchors.fill: parent
        color: Theme.page_background
        radius: 16

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12

            PageTitle {
                objectName: "settingsTitle"
                text: "Game settings"
                Layout.fillWidth: true
            }

            RowLayout {
                id: tabBar
                spacing: 8
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                Layout.maximumHeight: 28

                Repeater {
                    model: ["General", "Quality", "Effects"]
                    delegate: PageButton {
                        required property int index
                        required property string modelData
                        text: modelData
                        look: PageButton.Look.Secondary
                        compact: true
                        selected: (page.main_window?.settings_tab ?? -1) === index
                        controls_enabled: page.main_window?.controls_enabled ?? false
                        onClicked: if (page.main_window) page.main_window.settings_tab = index
                    }
                }
            }

            SettingRowList {
                objectName: "settingsBody"
                main_window: page.main_window
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 50
                Layout.minimumHeight: 50
                Layout.preferredHeight: 0
            }

            BodyText {
                id: status
                objectName: "settingsStatus"
                text: page.main_window?.settings_status ?? ""
                Layout.fillWidth: true
            }

            RowLayout {
                id: actionBar
                spacing: 10
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.maximumHeight: 40

                PageButton {
                    text: "Save settings"
                    look: PageButton.Look.Primary
                    enabled: (page.main_window?.settings_available ?? false) && (page.main_window?.settings_dirty ?? false)
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("settings-save")
                }
                PageButton {
                    text: "Reload"
                    look: PageButton.Look.Secondary
                    enabled: (page.main_window?.game_folder_text ?? "Select a game folder") !== "Select a game folder"
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("settings-reload")
                }
                PageButton {
                    text: "Recommended"
                    look: PageButton.Look.Flat
                    enabled: page.main_window?.settings_available ?? false
                    controls_enabled: page.main_window?.controls_enabled ?? false
                    onClicked: page.main_window?.ui_action("settings-recommended")
                }
            }
        }
    }
}
