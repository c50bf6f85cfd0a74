import QtQuick
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// The navigation rail: five page entries in the dark panel at the upper
// left, and Help alone near the bottom-left corner. Lay it over the whole
// window; it places its own parts.
Item {
    id: rail

    required property MainWindow main_window
    readonly property alias help_item: help
    readonly property alias updates_item: updates
    // The entries of the pages, in page order.
    readonly property var page_items: [home, game, dlc, settings, updates]

    Rectangle {
        id: panel
        x: 16
        y: 100
        width: 88
        height: 416
        radius: 44
        color: Theme.rail_panel

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 6

            NavRailItem {
                id: home
                objectName: "railHome"
                Layout.leftMargin: 6
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                label: "Home"
                accessible_label: "Overview"
                icon: "/Morvanta/Assets/icons/home.svg"
                selected: rail.main_window.current_page === 0
                enabled: rail.main_window.controls_enabled
                onClicked: rail.main_window.current_page = 0
            }

            NavRailItem {
                id: game
                objectName: "railGame"
                Layout.leftMargin: 6
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                label: "Game"
                accessible_label: "Manage game"
                icon: "/Morvanta/Assets/icons/folder.svg"
                selected: rail.main_window.current_page === 1
                enabled: rail.main_window.controls_enabled
                onClicked: rail.main_window.current_page = 1
            }

            NavRailItem {
                id: dlc
                objectName: "railDlc"
                Layout.leftMargin: 6
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                label: "DLC"
                accessible_label: "DLC"
                icon: "/Morvanta/Assets/icons/package.svg"
                selected: rail.main_window.current_page === 2
                enabled: rail.main_window.controls_enabled
                onClicked: rail.main_window.current_page = 2
            }

            NavRailItem {
                id: settings
                objectName: "railSettings"
                Layout.leftMargin: 6
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                label: "Settings"
                accessible_label: "Game settings"
                icon: "/Morvanta/Assets/icons/gear.svg"
                selected: rail.main_window.current_page === 3
                enabled: rail.main_window.controls_enabled
                onClicked: rail.main_window.current_page = 3
            }

            // The Updates group takes the rest of the column; the entry sits
            // in its middle and the badge at its upper right, outside the
            // entry so it keeps full opacity while the entry is dimmed.
            Item {
                id: updatesGroup
                Layout.leftMargin: 6
                Layout.preferredWidth: 76
                Layout.fillHeight: true

                NavRailItem {
                    id: updates
                    objectName: "railUpdates"
                    anchors.verticalCenter: parent.verticalCenter
                    label: "Updates"
                    accessible_label: "Updates"
                    accessible_description: rail.main_window.any_update_available ? "Update available" : ""
                    icon: "/Morvanta/Assets/icons/updates.svg"
                    selected: rail.main_window.current_page === 4
                    enabled: rail.main_window.controls_enabled
                    onClicked: rail.main_window.current_page = 4
                }

                Rectangle {
                    objectName: "updateBadge"
                    x: 46
                    y: 10
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.rail_badge
                    border.color: Theme.rail_badge_border
                    border.width: 2
                    visible: rail.main_window.any_update_available
                }
            }
        }
    }

    NavRailItem {
        id: help
        objectName: "railHelp"
        x: 22
        y: rail.height - 100
        label: "Help"
        accessible_label: "Help and support"
        icon: "/Morvanta/Assets/icons/help.svg"
        selected: false
        enabled: !rail.main_window.dialog_open
        onClicked: rail.main_window.help_open = true
    }
}
