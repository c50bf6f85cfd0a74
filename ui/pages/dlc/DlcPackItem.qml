import QtQuick
import Morvanta.Ui

// One pack: the package icon, the name and the detail line under it.
Item {
    id: item
    required property int index
    required property string detail
    required property string name
    property bool ready: true

    readonly property real text_height: nameText.height + 4 + detailText.height
    // The text column can be no narrower than its widest word.
    readonly property real minimum_width: 32 + Math.max(nameWords.contentWidth, detailWords.contentWidth)

    implicitHeight: Math.max(text_height, 20)
    height: implicitHeight

    PackageIcon {
        x: 0
        y: (item.height - 20) / 2
        size: 20
        tint: item.ready ? Theme.dlc_ready : Theme.package_icon_muted
    }

    Column {
        x: 32
        width: Math.max(item.width - 32, 0)
        spacing: 4

        Text {
            id: nameText
            objectName: "packName"
            width: parent.width
            text: item.name
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.weight: item.ready ? Font.DemiBold : Font.Normal
            color: Theme.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BodyText {
            id: detailText
            width: parent.width
            text: item.detail
        }
    }

    Text {
        id: nameWords
        visible: false
        width: 1
        text: item.name
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.weight: item.ready ? Font.DemiBold : Font.Normal
    }
    Text {
        id: detailWords
        visible: false
        width: 1
        text: item.detail
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
    }
}
