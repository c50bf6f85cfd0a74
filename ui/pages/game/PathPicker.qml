import QtQuick
import Morvanta.Ui

// A wide clickable box that shows the chosen path and a "Browse" word;
// activating it asks the controller for the native picker.
Item {
    id: picker

    // The picker's own enabled main_window. The root itself stays enabled so that
    // the path tooltip keeps working while the box is disabled.
    property bool available: true
    property string text: ""
    property string accessible_label
    property url icon
    property bool focused_by_pointer: false
    readonly property bool focus_ring_visible: box.activeFocus && !picker.focused_by_pointer
    readonly property bool icon_present: iconProbe.implicitWidth > 0
    // What the box would need to show its whole text on one line.
    readonly property real content_width: pathText.implicitWidth + browse.implicitWidth + 12 + 32
                                         + (picker.icon_present ? 28 + 12 : 0)
    signal clicked()

    implicitHeight: 40

    Image {
        id: iconProbe
        visible: false
        source: picker.icon
        Accessible.ignored: true
    }

    Item {
        id: box
        objectName: "pickerBox"
        anchors.fill: parent
        enabled: picker.available
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.name: picker.accessible_label
        Accessible.description: ""
        Accessible.onPressAction: if (box.enabled) picker.clicked()

        Keys.onPressed: (event) => {
            picker.focused_by_pointer = false;
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true;
                // A held key is still one press.
                if (!event.isAutoRepeat && box.enabled)
                    picker.clicked();
            } else {
                event.accepted = false;
            }
        }
        onActiveFocusChanged: if (!box.activeFocus) picker.focused_by_pointer = false

        Item {
            id: fade
            anchors.fill: parent
            opacity: box.enabled ? 1 : 0.45
            layer.enabled: fade.opacity < 1

            Rectangle {
                id: face
                anchors.fill: parent
                radius: 10
                color: pointer.pressed ? Theme.face_pressed
                     : pointer.containsMouse && box.enabled ? Theme.face_hovered
                     : picker.focus_ring_visible ? Theme.face_hovered
                     : Theme.card_button_rest
                border.width: picker.focus_ring_visible ? 2 : 1
                border.color: picker.focus_ring_visible ? Theme.accent : Theme.card_button_border
            }

            Row {
                id: contentRow
                x: 16
                width: Math.max(0, box.width - 32)
                height: Math.max(pathText.implicitHeight, browse.implicitHeight)
                y: 10 + (box.height - 20 - contentRow.height) / 2
                spacing: 12

                Loader {
                    active: picker.icon_present
                    visible: active
                    width: 28
                    height: contentRow.height
                    sourceComponent: AccentIcon {
                        source: picker.icon
                    }
                }

                Text {
                    id: pathText
                    objectName: "pathText"
                    width: Math.max(0, contentRow.width - browse.implicitWidth - 12
                                       - (picker.icon_present ? 28 + 12 : 0))
                    height: contentRow.height
                    text: picker.text
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.text_primary
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.role: Accessible.StaticText
                    Accessible.name: picker.text
                }

                Text {
                    id: browse
                    objectName: "browse"
                    height: contentRow.height
                    text: "Browse"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: 600
                    color: Theme.accent
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Browse"
                }
            }
        }

        MouseArea {
            id: pointer
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                box.forceActiveFocus(Qt.MouseFocusReason);
                picker.focused_by_pointer = true;
                picker.clicked();
            }
        }
    }

    // Watches the pointer over the whole picker, also while the box is disabled.
    HoverTooltip {
        objectName: "pathTooltip"
        area: picker
        text: picker.text
    }
}
