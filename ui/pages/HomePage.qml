import QtQuick
import Morvanta.Ui
import Morvanta.State

// Page 0: the title artwork and the panel of three quick links.
Item {
    id: page

    required property MainWindow main_window
    readonly property bool game_located: page.main_window.installed || page.main_window.repair_needed

    Image {
        id: hero
        x: 0
        y: 22
        width: Math.min(page.width - 310, 400)
        height: page.height - 44
        source: "qrc:/Morvanta/Assets/images/title-artwork.png"
        // Decoded off the UI thread, 800 px wide: twice the widest it is shown
        // (400 px), not at its full 1447 x 1087.
        sourceSize: Qt.size(800, 0)
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        Accessible.role: Accessible.Graphic
        Accessible.name: ""
    }

    Rectangle {
        id: panel
        x: page.width - 300
        y: (page.height - 306) / 2
        width: 300
        height: 306
        radius: 16
        color: Theme.home_panel

        Column {
            x: 16
            y: 16
            spacing: 8

            QuickLinkCard {
                objectName: "manageGameCard"
                title: page.game_located ? "Manage game" : "Set up your game"
                subtitle: page.game_located ? "Files, saves & maintenance" : "Choose a folder and your disc"
                icon: "qrc:/Morvanta/Assets/icons/folder.svg"
                enabled: page.main_window.controls_enabled
                onClicked: page.main_window.current_page = 1
            }
            QuickLinkCard {
                objectName: "gameSettingsCard"
                title: "Game settings"
                subtitle: "Display, quality & effects"
                icon: "qrc:/Morvanta/Assets/icons/gear.svg"
                enabled: page.main_window.controls_enabled
                onClicked: page.main_window.current_page = 3
            }
            QuickLinkCard {
                objectName: "updatesCard"
                title: "Updates"
                subtitle: page.main_window.any_update_available ? "Update available" : "Launcher & game builds"
                icon: "qrc:/Morvanta/Assets/icons/updates.svg"
                enabled: page.main_window.controls_enabled
                onClicked: page.main_window.current_page = 4
            }
        }
    }
}
