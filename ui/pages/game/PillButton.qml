import QtQuick
import Morvanta.Ui

// The Game page's small text button ("Open folder", "Setup details"):
// 28 px high, as wide as its label needs and at least 72 px, never stretched.
Item {
    id: button

    property string text
    property string accessible_label: button.text
    property url icon
    property string trailing_text: ""
    property bool focused_by_pointer: false
    readonly property bool focus_ring_visible: button.activeFocus && !button.focused_by_pointer
    readonly property bool icon_present: iconProbe.implicitWidth > 0
    signal clicked()

    implicitWidth: Math.max(label.implicitWidth + trailing.implicitWidth + (button.icon_present ? 28 : 0) + 20, 72)
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: button.accessible_label
    Accessible.description: ""
    Accessible.onPressAction: if (button.enabled) button.clicked()

    Keys.onPressed: (event) => {
        button.focused_by_pointer = false;
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true;
            // A held key is still one press.
            if (!event.isAutoRepeat && button.enabled)
                button.clicked();
        } else {
            event.accepted = false;
        }
    }
    onActiveFocusChanged: if (!button.activeFocus) button.focused_by_pointer = false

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
            color: pointer.pressed ? Theme.face_pressed
                 : pointer.containsMouse && button.enabled ? Theme.face_hovered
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

    MouseArea {
        id: pointer
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            button.forceActiveFocus(Qt.MouseFocusReason);
            button.focused_by_pointer = true;
            button.clicked();
        }
    }
}
