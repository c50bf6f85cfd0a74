import QtQuick
import Morvanta.Ui

// One card of the Home page's quick-link panel: icon and title on one row,
// a subtitle under it; the whole card is one button.
ControlBase {
    id: card

    property string title
    property string subtitle
    property url icon
    readonly property bool icon_present: iconProbe.implicitWidth > 0
    readonly property real content_width: 40 + (card.icon_present ? 28 : 0) + titleText.implicitWidth

    width: Math.max(268, card.content_width)
    height: 78

    accessible_label: card.title
    accessible_description: card.subtitle

    // Only its natural width matters: it decides whether the icon slot exists.
    Image {
        id: iconProbe
        visible: false
        source: card.icon
        Accessible.ignored: true
    }

    Item {
        id: fade
        objectName: "fade"
        anchors.fill: parent
        opacity: card.enabled ? 1 : 0.45
        layer.enabled: fade.opacity < 1

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: card.pressed ? Theme.face_pressed
                 : card.hovered ? Theme.face_hovered
                 : card.focus_ring_visible ? Theme.face_hovered
                 : "transparent"
            border.width: card.focus_ring_visible ? 2 : 0
            border.color: Theme.accent
        }

        Column {
            id: content
            x: 20
            width: card.width - 40
            // Title row and subtitle are centred as one block between 17 px paddings.
            y: 17 + Math.max(0, (card.height - 34 - content.implicitHeight) / 2)
            spacing: 6

            Row {
                id: titleRow
                width: content.width
                height: titleText.implicitHeight

                Loader {
                    active: card.icon_present
                    visible: active
                    width: 28
                    height: titleRow.height
                    sourceComponent: AccentIcon {
                        source: card.icon
                    }
                }

                Text {
                    id: titleText
                    width: Math.max(0, titleRow.width - (card.icon_present ? 28 : 0))
                    height: titleRow.height
                    text: card.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: 600
                    color: Theme.text_primary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideNone
                    clip: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: card.title
                }
            }

            Loader {
                active: card.subtitle !== ""
                visible: active
                width: content.width
                sourceComponent: Text {
                    text: card.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: Theme.card_subtitle
                    wrapMode: Text.WordWrap
                    clip: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: card.subtitle
                }
            }
        }
    }
}
