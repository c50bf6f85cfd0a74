import QtQuick
import Morvanta.State
import Morvanta.Ui

// The notice under the breadcrumb while a newer release is known: the message
// opens the Updates page, the round button beside it dismisses the notice.
Item {
    id: notice

    required property MainWindow main_window

    width: 290
    height: 30

    // Message layer: 259 wide, what the 290 px row leaves beside the 28 px
    // dismiss layer and the 3 px gap.
    Item {
        id: messageLayer
        x: 0
        y: 0
        width: notice.width - 3 - 28
        height: 28
        opacity: notice.main_window.controls_enabled ? 1.0 : 0.45

        ControlBase {
            id: message
            objectName: "noticeMessage"
            anchors.fill: parent
            enabled: notice.main_window.controls_enabled
            accessible_label: notice.main_window.update_notice_text
            onClicked: notice.main_window.current_page = 4

            Rectangle {
                objectName: "disc"
                anchors.fill: parent
                radius: 10
                color: message.pressed ? Theme.face_pressed
                     : message.hovered ? Theme.face_hovered
                     : message.focus_ring_visible ? Theme.face_hovered
                     : Theme.card_button_rest
                border.color: message.focus_ring_visible ? Theme.accent : Theme.card_button_border
                border.width: message.focus_ring_visible ? 2 : 1
            }

            Text {
                objectName: "messageText"
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
                text: notice.main_window.update_notice_text
                font.pixelSize: 13
                font.weight: Font.Normal
                color: Theme.text_primary
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // On the layer, not the button, so it still shows while the button
        // is disabled.
        HoverTooltip {
            objectName: "noticeMessageTooltip"
            area: messageLayer
            text: notice.main_window.update_notice_text
        }
    }

    ControlBase {
        id: dismiss
        objectName: "noticeDismiss"
        x: 262
        y: 0
        width: 28
        height: 28
        enabled: notice.main_window.controls_enabled
        opacity: enabled ? 1.0 : 0.4
        accessible_label: "Dismiss update notice"
        onClicked: notice.main_window.ui_action("dismiss-update")

        Rectangle {
            objectName: "disc"
            anchors.fill: parent
            radius: 14
            color: (dismiss.hovered || dismiss.activeFocus) ? Theme.shell_hover_fill : "transparent"
            border.color: Theme.accent
            border.width: dismiss.focus_ring_visible ? 1 : 0
        }

        ShellIcon {
            x: 5
            y: 5
            width: 18
            height: 18
            path: "/Morvanta/Assets/icons/dismiss.svg"
            tint: Theme.icon_tint
        }

        Loader {
            objectName: "tooltipSlot"
            active: notice.main_window.controls_enabled
            sourceComponent: HoverTooltip {
                objectName: "noticeDismissTooltip"
                area: dismiss
                text: "Dismiss update notice"
            }
        }
    }
}
