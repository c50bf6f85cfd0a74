import QtQuick
import Morvanta.Ui

// The dark 40 px button of the Updates page: a label centred between 16 px
// insets, an optional accent icon and accent text. `clicked` runs on a pointer
// click, on Return, Enter or Space while focused and on the accessibility
// press, and never while the button is disabled.
ControlBase {
    id: button

    property string text
    property string accent_text: ""
    property url icon
    // The look at rest and when dimmed; "View release" draws no face at rest.
    property color rest_color: Theme.card_button_rest
    property int rest_border_width: 1
    property real dimmed_opacity: Theme.disabled_opacity

    readonly property bool icon_present: iconProbe.implicitWidth > 0
    readonly property real content_width: label.implicitWidth + accent.implicitWidth + 32
                                          + (button.icon_present ? 28 : 0)

    implicitWidth: Math.max(button.content_width, 72)
    implicitHeight: 40

    accessible_label: button.text

    Image {
        id: iconProbe
        visible: false
        source: button.icon
        Accessible.ignored: true
    }

    Item {
        id: fade
        anchors.fill: parent
        opacity: button.enabled ? 1.0 : button.dimmed_opacity
        // Group opacity: the label must not show the face through itself.
        layer.enabled: !button.enabled

        Rectangle {
            id: face
            objectName: "face"
            anchors.fill: parent
            radius: 10
            color: button.pressed ? Theme.face_pressed
                 : button.hovered ? Theme.face_hovered
                 : button.focus_ring_visible ? Theme.face_hovered
                 : button.rest_color
            border.width: button.focus_ring_visible ? Theme.focus_ring_width : button.rest_border_width
            border.color: button.focus_ring_visible ? Theme.accent : Theme.card_button_border
        }

        Item {
            id: content
            x: 16
            y: 10
            width: button.width - 32
            height: button.height - 20

            Loader {
                id: iconSlot
                active: button.icon_present
                visible: active
                x: 0
                width: 28
                height: content.height
                sourceComponent: AccentIcon { source: button.icon }
            }

            Text {
                id: label
                objectName: "label"
                x: button.icon_present ? 28 : 0
                width: Math.max(0, content.width - x - accent.implicitWidth)
                height: content.height
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_size
                font.weight: Theme.weight_regular
                color: Theme.text_primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideNone
                Accessible.role: Accessible.StaticText
                Accessible.name: button.text
            }

            Text {
                id: accent
                objectName: "accentText"
                x: content.width - width
                width: implicitWidth
                height: content.height
                text: button.accent_text
                textFormat: Text.PlainText
                font.pixelSize: Theme.body_font_size
                font.weight: Theme.weight_semi_bold
                color: Theme.accent
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: button.accent_text
            }
        }
    }
}
