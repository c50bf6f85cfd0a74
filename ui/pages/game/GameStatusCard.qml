import QtQuick
import Morvanta.Ui
import Morvanta.State

// The installation at a glance: game version, state word, folder and "Open folder".
Rectangle {
    id: card

    required property MainWindow main_window
    readonly property real minimum_width: Math.max(title.implicitWidth + 12 + badge.implicitWidth,
                                                  18 + 12 + 12 + openFolder.width) + 32

    implicitHeight: 108
    height: 108
    radius: 12
    color: Theme.status_card_fill
    border.width: 1
    border.color: Theme.status_card_border

    Item {
        id: firstRow
        x: 16
        y: 16
        width: card.width - 32
        height: 40

        Text {
            id: title
            objectName: "gameTitle"
            height: firstRow.height
            text: "Game " + card.main_window.installed_version_text
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: 600
            color: Theme.text_primary
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: title.text
        }

        Text {
            id: badge
            objectName: "stateBadge"
            x: title.width + 12
            height: firstRow.height
            text: card.main_window.installed ? "Installed & ready" : "Repair needed"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: card.main_window.installed ? Theme.success_word : Theme.warning_word
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: badge.text
        }
    }

    Item {
        id: secondRow
        x: 16
        y: 64
        width: card.width - 32
        height: 28

        Item {
            id: folderIconSlot
            width: 18
            height: secondRow.height

            Image {
                y: (folderIconSlot.height - 18) / 2
                width: 18
                height: 18
                sourceSize: Qt.size(18, 18)
                source: "image://tint/" + Theme.folder_icon_tint.toString().slice(1)
                        + "/Morvanta/Assets/icons/folder.svg"
                Accessible.role: Accessible.Graphic
                Accessible.name: ""
            }
        }

        Text {
            id: folderPath
            objectName: "folderPath"
            x: 30
            width: Math.max(0, secondRow.width - 18 - 12 - 12 - openFolder.width)
            height: secondRow.height
            text: card.main_window.game_folder_text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.folder_path_text
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: card.main_window.game_folder_text
        }

        PillButton {
            id: openFolder
            objectName: "openFolderButton"
            x: secondRow.width - openFolder.width
            y: 0
            text: "Open folder"
            accessible_label: "Game folder"
            enabled: card.main_window.controls_enabled
            onClicked: card.main_window.ui_action("open-game")
        }
    }
}
