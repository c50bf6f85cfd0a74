import QtQuick
import Morvanta.Ui

// A wide clickable box that shows the chosen path and a "Browse" word;
// activating it asks the controller for the native picker.
Item {
    id: picker

    // The picker's own enabled state. The root itself stays enabled so that
    // the path tooltip keeps working while the box is disabled.
    property bool available: true
    property string text: ""
    property string accessible_label
    // The chosen path, read out after the label; empty while none is chosen.
    property string accessible_description: ""
    property url icon
    property alias focused_by_pointer: box.focused_by_pointer
    readonly property alias focus_ring_visible: box.focus_ring_visible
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

    ControlBase {
        id: box
        objectName: "pickerBox"
        anchors.fill: parent
        enabled: picker.available
        accessible_label: picker.accessible_label
        accessible_description: picker.accessible_description
        onClicked: picker.clicked()

        Item {
            id: fade
            anchors.fill: parent
            opacity: box.enabled ? 1 : 0.45
            layer.enabled: fade.opacity < 1

            Rectangle {
                id: face
                anchors.fill: parent
                radius: 10
                color: box.pressed ? Theme.face_pressed
                     : box.hovered ? Theme.face_hovered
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
    }

    // Watches the pointer over the whole picker, also while the box is disabled.
    HoverTooltip {
        objectName: "pathTooltip"
        area: picker
        text: picker.text
    }
}
