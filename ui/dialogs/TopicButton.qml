import QtQuick
import Morvanta.Ui

// The dialog's small dark button (topic tabs, "Third-party notices"): 28 px
// high, at least 72 px and as wide as its label and 20 px need. `clicked` runs
// on a pointer click, on Return, Enter or Space while focused and on the
// accessibility press; every other key travels on (Escape reaches the dialog).
ControlBase {
    id: button

    property string label
    property string trailing_text: ""
    // Drawn in the selected colour (a topic tab of the shown topic).
    property bool selected: false

    readonly property real content_width: labelText.implicitWidth + trailing.implicitWidth + 20

    implicitWidth: Math.max(72, button.content_width)
    implicitHeight: 28

    accessible_label: button.label
    accessible_selected: button.selected

    Rectangle {
        id: plate
        objectName: "plate"
        anchors.fill: parent
        radius: 10
        color: button.pressed ? Theme.face_pressed
             : button.selected ? "#ff493044"
             : button.hovered || button.focus_ring_visible ? Theme.face_hovered
             : Theme.card_button_rest
        border.width: button.focus_ring_visible ? Theme.focus_ring_width : 1
        border.color: button.focus_ring_visible ? Theme.accent : Theme.card_button_border
    }

    Item {
        id: row
        x: 10
        y: 5
        width: button.width - 20
        height: Math.max(0, button.height - 10)

        Text {
            id: labelText
            objectName: "label"
            x: 0
            width: Math.max(0, row.width - trailing.implicitWidth)
            height: row.height
            text: button.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.body_font_size
            font.weight: Theme.weight_regular
            color: Theme.text_primary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: button.label
        }

        Text {
            id: trailing
            x: row.width - width
            width: implicitWidth
            height: row.height
            text: button.trailing_text
            textFormat: Text.PlainText
            font.pixelSize: Theme.body_font_size
            font.weight: Theme.weight_semi_bold
            color: Theme.accent
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: button.trailing_text
        }
    }
}
