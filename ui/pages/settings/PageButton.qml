import QtQuick
import QtQuick.Layouts
import Morvanta.Ui

// The push button of the Game settings and DLC pages. `enabled` is the use's
// own condition; the button also needs the window's `controls_enabled`.
Item {
    id: button

    enum Look { Primary, Secondary, Flat }

    property string text: ""
    property url icon: ""
    property string accent_text: ""
    property int look: PageButton.Look.Secondary
    property bool compact: false
    property bool selected: false
    required property bool controls_enabled

    signal clicked()

    // The focus came from a pointer click and no key was pressed since.
    property alias focused_by_pointer: face.focused_by_pointer
    readonly property bool active: enabled && controls_enabled
    readonly property alias focus_ring_visible: face.focus_ring_visible
    readonly property real horizontal_padding: compact ? 10 : 16
    readonly property real natural_width: label.implicitWidth + accent.implicitWidth
                                          + (iconSlot.active ? 28 : 0) + 2 * horizontal_padding

    implicitWidth: Math.max(natural_width, 72)
    implicitHeight: compact ? 28 : 40
    Layout.minimumWidth: implicitWidth
    Layout.preferredWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.fillWidth: false
    Layout.preferredHeight: implicitHeight

    function activate() {
        if (active)
            clicked()
    }

    // Opacity wrapper: dims label and fill together (a layer gives group opacity).
    Item {
        id: wrapper
        anchors.fill: parent
        enabled: button.controls_enabled
        opacity: button.active ? 1.0 : 0.45
        layer.enabled: !button.active

        ControlBase {
            id: face
            objectName: "pageButtonFace"
            anchors.fill: parent
            radius: 10
            accessible_label: button.text
            accessible_selected: button.selected
            onClicked: button.activate()
            color: {
                const primary = button.look === PageButton.Look.Primary
                if (face.pressed)
                    return primary ? Theme.highlighted_pressed : Theme.face_pressed
                if (button.selected && button.look === PageButton.Look.Secondary)
                    return Theme.tab_selected
                if (face.hovered)
                    return primary ? Theme.highlighted_hovered : Theme.face_hovered
                if (button.focus_ring_visible)
                    return primary ? Theme.highlighted_rest : Theme.face_hovered
                if (primary)
                    return Theme.highlighted_rest
                return button.look === PageButton.Look.Secondary ? Theme.card_button_rest
                                                                 : "transparent"
            }
            border.width: button.focus_ring_visible ? 2 : (button.look === PageButton.Look.Flat ? 0 : 1)
            border.color: button.focus_ring_visible ? Theme.accent
                                            : (button.look === PageButton.Look.Primary
                                               ? Theme.highlighted_rest : Theme.card_button_border)

            RowLayout {
                id: content
                x: button.horizontal_padding
                width: parent.width - 2 * button.horizontal_padding
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0

                Loader {
                    id: iconSlot
                    active: button.icon.toString() !== ""
                    visible: active
                    Layout.preferredWidth: 28
                    Layout.fillHeight: true
                    sourceComponent: AccentIcon { source: button.icon }
                }
                Text {
                    id: label
                    objectName: "pageButtonLabel"
                    text: button.text
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideNone
                    font.pixelSize: button.compact ? 13 : 14
                    font.weight: button.look === PageButton.Look.Primary ? Font.DemiBold : Font.Normal
                    color: button.look === PageButton.Look.Primary ? Theme.text_on_light
                                                                   : Theme.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    id: accent
                    text: button.accent_text
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
