import QtQuick
import Morvanta.Ui

// The Game page's small text button ("Open folder", "Setup details"):
// 28 px high, as wide as its label needs and at least 72 px, never stretched.
ControlBase {
    id: button

    property string text
    accessible_label: button.text
    property url icon
    property string trailing_text: ""
    readonly property bool icon_present: iconProbe.implicitWidth > 0

    implicitWidth: Math.max(label.implicitWidth + trailing.implicitWidth + (button.icon_present ? 28 : 0) + 20, 72)
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight

    Image {
        id: iconProbe
        visible: false
        source: button.icon
        Accessible.ignored: true
    }

    Item {
        id: fade
        anchors.fill: parent
        opacity: button.enabled ? 1 : 0.45
        layer.enabled: fade.opacity < 1

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: button.pressed ? Theme.face_pressed
                 : button.hovered ? Theme.face_hovered
                 : button.focus_ring_visible ? Theme.face_hovered
                 : "transparent"
            border.width: button.focus_ring_visible ? 2 : 0
            border.color: button.focus_ring_visible ? Theme.accent : Theme.card_button_border
        }

        Row {
            id: contentRow
            x: 10
            width: button.width - 20
            height: label.implicitHeight
            y: 5 + (button.height - 10 - contentRow.height) / 2

            Loader {
                active: button.icon_present
                visible: active
                width: 28
                height: contentRow.height
                sourceComponent: AccentIcon {
                    source: button.icon
                }
            }

            Text {
                id: label
                objectName: "label"
                width: Math.max(0, contentRow.width - trailing.implicitWidth - (button.icon_present ? 28 : 0))
                height: contentRow.height
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Theme.text_primary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: button.text
            }

            Text {
                id: trailing
                height: contentRow.height
                text: button.trailing_text
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: 600
                color: Theme.accent
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: button.trailing_text
            }
        }
    }
}
