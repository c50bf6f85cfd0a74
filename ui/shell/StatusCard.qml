import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// The status area under the page host: title and detail on the left, the
// secondary and primary buttons on the right, and the progress card below
// while a job runs. The window places and sizes it.
Item {
    id: card

    required property MainWindow main_window
    readonly property alias secondary_button: secondary
    readonly property alias primary_button: primary

    // S: the secondary button follows its label, at least 72 wide.
    readonly property real secondary_width: Math.max(secondaryLabel.implicitWidth + 32, 72)
    // T: where the button row starts; the text column ends 24 before it.
    readonly property real text_column_end: width - (secondary_width + 172)

    Rectangle {
        x: 0
        y: 0
        width: card.width
        height: 1
        color: Theme.divider
    }

    // The text column keeps inside the status area: above the progress card
    // while a job runs, else down to the area's end. A title and detail
    // taller than that (a whole error chain with its paths) scroll in it by
    // wheel, bar or keys; Tab reaches it only while there is more to read.
    // A label too long for the window would leave no room: the column then
    // shrinks to nothing rather than to a negative width.
    readonly property real text_area_height: card.main_window.busy ? 106 - 22 - 10 : card.height - 22

    KeyFlickable {
        id: textArea
        objectName: "statusTextArea"
        x: 0
        y: 22
        width: Math.max(0, card.text_column_end - 24)
        height: Math.max(0, card.text_area_height)
        contentHeight: textColumn.height

        Column {
            id: textColumn
            width: textArea.width - (textArea.overflowing ? 10 : 0)
            spacing: 6

            Text {
                objectName: "statusTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: card.main_window.status_title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.text_primary
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            BodyText {
                objectName: "statusDetail"
                width: parent.width
                text: card.main_window.status_detail
                color: Theme.text_status_detail
            }
        }
    }

    // Keyboard focus on the scrolling text shows as a ring around it.
    Rectangle {
        objectName: "statusTextFocusRing"
        x: textArea.x - 4
        y: textArea.y - 4
        width: textArea.width + 8
        height: Math.min(textArea.height + 8, card.height - y)
        radius: 6
        color: "transparent"
        border.width: Theme.focus_ring_width
        border.color: Theme.accent
        visible: textArea.activeFocus
    }

    Item {
        x: card.text_column_end
        y: 22
        width: card.secondary_width + 172
        height: 48

        ControlBase {
            id: secondary
            objectName: "secondaryButton"
            x: 0
            width: card.secondary_width
            height: 48
            enabled: card.main_window.controls_enabled
            opacity: enabled ? 1.0 : 0.45
            accessible_label: card.main_window.secondary_action_text
            onClicked: card.main_window.ui_action("secondary")

            Rectangle {
                objectName: "disc"
                anchors.fill: parent
                radius: 24
                color: secondary.pressed ? Theme.face_pressed
                     : secondary.hovered ? Theme.face_hovered
                     : secondary.focus_ring_visible ? Theme.face_hovered
                     : "transparent"
                border.color: Theme.accent
                border.width: secondary.focus_ring_visible ? 2 : 0
            }

            Text {
                id: secondaryLabel
                x: 16
                width: card.secondary_width - 32
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: card.main_window.secondary_action_text
                font.pixelSize: 16
                font.weight: Font.Normal
                color: Theme.text_primary
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ControlBase {
            id: primary
            objectName: "primaryButton"
            x: card.secondary_width + 12
            width: 160
            height: 48
            enabled: card.main_window.primary_button_enabled
            opacity: enabled ? 1.0 : 0.45
            accessible_label: card.main_window.primary_action_text
            onClicked: card.main_window.ui_action("primary")

            Rectangle {
                objectName: "disc"
                anchors.fill: parent
                radius: 24
                color: primary.pressed ? Theme.highlighted_pressed
                     : primary.hovered ? Theme.highlighted_hovered
                     : Theme.highlighted_rest
                border.color: primary.focus_ring_visible ? Theme.accent : Theme.highlighted_rest
                border.width: primary.focus_ring_visible ? 2 : 1
            }

            Text {
                objectName: "primaryLabel"
                x: 16
                width: 128
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: card.main_window.primary_action_text
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.text_on_light
                clip: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Loader {
        objectName: "progressSlot"
        x: 0
        y: 106
        width: card.width
        height: 82
        active: card.main_window.busy
        visible: active
        sourceComponent: ProgressCard {
            main_window: card.main_window
        }
    }
}
