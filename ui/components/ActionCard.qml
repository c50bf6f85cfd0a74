import QtQuick
import QtQuick.Layouts
import Morvanta.Ui

// A row that offers one action: a bold title, an optional detail line, a
// wrapped description and, at the right, one fixed 160 × 40 button. The page
// behind it draws the card's surface. `clicked` is raised by a pointer click,
// Enter or Space while the button has focus, and the accessibility press.
Item {
    id: card

    property string title
    property string detail
    property string description
    property string button_text
    property string accessible_label: button_text
    property bool highlighted: false
    // The button's focus came from a pointer click, so no focus ring shows.
    property alias focused_by_pointer: button.focused_by_pointer

    signal clicked()

    // Every user binds it.
    enabled: false

    readonly property bool detail_empty: detail === ""
    readonly property alias focus_ring_visible: button.focus_ring_visible

    implicitWidth: Math.max(titleText.implicitWidth, detailLoader.implicitWidth,
                            descriptionText.implicitWidth) + 184
    implicitHeight: Math.max(content.implicitHeight + 32, detail_empty ? 80 : 104)
    Layout.minimumWidth: titleText.implicitWidth + 184
    Layout.minimumHeight: implicitHeight

    // The text group: title, detail line (absent while empty, taking no room
    // and no spacing), description; 6 apart, centred in the card's height − 32.
    Item {
        id: content
        readonly property real group_height: descriptionText.y + descriptionText.height
        x: 0
        y: 16 + (card.height - 32 - group_height) / 2
        width: Math.max(0, card.width - 184)
        height: group_height
        implicitHeight: group_height

        Text {
            id: titleText
            objectName: "titleText"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            color: Theme.text_primary
            font.pixelSize: Theme.font_size
            font.weight: Theme.weight_semi_bold
            wrapMode: Text.NoWrap
            elide: Text.ElideNone
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            id: detailLoader
            y: titleText.height + 6
            active: !card.detail_empty
            visible: active
            width: parent.width
            sourceComponent: BodyText {
                objectName: "detailText"
                text: card.detail
                color: Theme.text_card_detail
            }
        }

        BodyText {
            id: descriptionText
            objectName: "descriptionText"
            y: (detailLoader.active ? detailLoader.y + detailLoader.height : titleText.height) + 6
            width: parent.width
            text: card.description
        }
    }

    Item {
        id: buttonColumn
        x: card.width - 160
        y: 16
        width: 160
        height: card.height - 32

        ControlBase {
            id: button
            objectName: "button"
            x: 0
            y: (card.height - 32 - 40) / 2
            width: 160
            height: 40
            clip: true
            opacity: card.enabled ? 1.0 : Theme.disabled_opacity
            // Group opacity: the label must not show the face through itself.
            layer.enabled: !card.enabled

            accessible_label: card.accessible_label
            onClicked: card.clicked()

            Rectangle {
                id: face
                objectName: "buttonFace"
                anchors.fill: parent
                radius: 10
                color: card.highlighted
                       ? (button.pressed ? Theme.highlighted_pressed
                          : button.hovered ? Theme.highlighted_hovered
                          : Theme.highlighted_rest)
                       : (button.pressed ? Theme.face_pressed
                          : button.hovered ? Theme.face_hovered
                          : card.focus_ring_visible ? Theme.face_hovered
                          : card.detail_empty ? "#00000000"
                          : Theme.card_button_rest)
                border.width: card.focus_ring_visible ? Theme.focus_ring_width : card.detail_empty ? 0 : 1
                border.color: card.focus_ring_visible ? Theme.accent
                              : card.highlighted ? Theme.highlighted_rest
                              : Theme.card_button_border
            }

            Text {
                id: label
                objectName: "buttonLabel"
                x: 16
                y: 10
                width: 128
                height: 20
                text: card.button_text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideNone
                font.pixelSize: Theme.font_size
                font.weight: card.highlighted ? Theme.weight_semi_bold : Theme.weight_regular
                color: card.highlighted ? Theme.text_on_light : Theme.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
