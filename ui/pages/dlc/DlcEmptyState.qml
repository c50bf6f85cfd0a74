import QtQuick
import Morvanta.State
import Morvanta.Ui

// Shown in place of the pack list while there are no packs at all.
Item {
    id: empty
    required property MainWindow main_window

    readonly property real block_height: 44 + 12 + heading.height + 12 + subtitle.height

    implicitHeight: block_height

    Column {
        objectName: "emptyBlock"
        width: empty.width
        y: Math.max((empty.height - empty.block_height) / 2, 0)
        spacing: 12

        Item {
            width: parent.width
            height: 44
            PackageIcon {
                x: Math.max(parent.width - 44, 0) / 2
                size: 44
                tint: Theme.package_icon_muted
            }
        }
        Text {
            id: heading
            objectName: "emptyHeading"
            width: parent.width
            text: "Make it your own"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BodyText {
            id: subtitle
            objectName: "emptySubtitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: (empty.main_window?.installed ?? false) ? "Add Xbox 360 DLC packs from a ZIP or folder."
                                        : "Install the game to add DLC packs."
        }
    }
}
