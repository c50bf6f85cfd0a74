import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Morvanta.State
import Morvanta.Ui

// The dialog over the whole window: Help & support, or the release notes.
// The backdrop swallows every pointer event; the card holds the title, the
// body of each open flag and one close button. Closing clears one flag (the
// release notes first) and hands keyboard focus back to the rail.
Item {
    id: dialog

    required property MainWindow main_window

    readonly property color backdrop_colour: "#be07090f"
    readonly property color card_colour: "#fa1b1924"
    readonly property color card_border_colour: "#645b4c63"

    readonly property bool notes_mode: dialog.main_window.release_notes_open
    readonly property string close_button_text: dialog.notes_mode ? "Close" : "Got it"
    readonly property real card_width: Math.min(dialog.width - 56, 660)
    readonly property real card_height: Math.min(dialog.height - 56, 640)

    // The closing step: one flag per closing, then focus to the rail entry
    // that belongs to it, also when the other flag keeps the dialog open.
    // A closing by the pointer shows no ring on the rail entry either.
    function close() {
        const window = dialog.Window.window
        const focused = dialog.Window.activeFocusItem
        const by_pointer = focused !== null && focused.focused_by_pointer === true
        if (window && window.focus_after_dialog_by_pointer !== undefined)
            window.focus_after_dialog_by_pointer = by_pointer
        if (dialog.main_window.release_notes_open) {
            dialog.main_window.release_notes_open = false
            dialog.focus_rail(window, "updates", by_pointer)
        } else {
            dialog.main_window.help_open = false
            dialog.focus_rail(window, "help", by_pointer)
        }
    }

    function focus_rail(window, which, by_pointer) {
        if (window && typeof window.main_window_focus_item === "function")
            window.main_window_focus_item(which, by_pointer)
    }

    // The first control in the card, in Tab order.
    function first_control() {
        const first = cardScope.nextItemInFocusChain(true)
        for (let p = first; p; p = p.parent) {
            if (p === cardScope)
                return first
        }
        return null
    }

    Component.onCompleted: cardScope.forceActiveFocus(Qt.OtherFocusReason)

    Rectangle {
        id: backdrop
        objectName: "dialogBackdrop"
        anchors.fill: parent
        color: dialog.backdrop_colour

        // Takes every press, wheel turn and hover that the card leaves, so
        // nothing beneath the dialog reacts: no tooltip opens from under it.
        MouseArea {
            objectName: "dialogInputCatcher"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => { wheel.accepted = true }
        }

        Rectangle {
            id: card
            objectName: "dialogCard"
            x: (dialog.width - dialog.card_width) / 2
            y: (dialog.height - dialog.card_height) / 2
            width: dialog.card_width
            height: dialog.card_height
            radius: 16
            color: dialog.card_colour
            border.width: 1
            border.color: dialog.card_border_colour

            FocusScope {
                id: cardScope
                objectName: "dialogCardScope"
                anchors.fill: parent

                // Keys a focused child leaves (a text, a tab) arrive here.
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Escape) {
                        event.accepted = true
                        dialog.close()
                    } else {
                        event.accepted = false
                    }
                }

                ColumnLayout {
                    x: 28
                    y: 28
                    width: Math.max(0, dialog.card_width - 56)
                    height: Math.max(0, dialog.card_height - 56)
                    spacing: 18

                    PageTitle {
                        id: title
                        objectName: "dialogTitle"
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        wrapMode: Text.WordWrap
                        text: dialog.notes_mode ? dialog.main_window.release_notes_title : "Help & support"
                    }

                    Loader {
                        id: helpBody
                        objectName: "helpBody"
                        active: dialog.main_window.help_open
                        visible: active
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: active ? 172 : 0
                        Layout.preferredHeight: active ? 172 : 0
                        sourceComponent: HelpTopics { main_window: dialog.main_window }
                    }

                    Loader {
                        id: notesBody
                        objectName: "notesBody"
                        active: dialog.main_window.release_notes_open
                        visible: active
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: active ? 50 : 0
                        Layout.preferredHeight: 0
                        sourceComponent: ReleaseNotesView { main_window: dialog.main_window }
                    }

                    // A failure of something started here (a notes link,
                    // the notices) shows where the player is looking.
                    BodyText {
                        id: dialogMessage
                        objectName: "dialogMessage"
                        visible: text !== ""
                        Layout.fillWidth: true
                        Layout.preferredHeight: visible ? implicitHeight : 0
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        color: Theme.warning_word
                        text: dialog.main_window.dialog_message
                    }

                    Item {
                        id: buttonRow
                        Layout.fillWidth: true
                        Layout.minimumHeight: 40
                        Layout.maximumHeight: 40

                        ControlBase {
                            id: closeButton
                            objectName: "dialogCloseButton"
                            readonly property real content_width: closeLabel.implicitWidth
                                                                  + closeAccent.implicitWidth + 32

                            x: buttonRow.width - width
                            width: Math.max(closeButton.content_width, 72)
                            height: 40
                            accessible_label: dialog.notes_mode ? "Close release notes" : "Got it"
                            onClicked: dialog.close()

                            Rectangle {
                                objectName: "dialogCloseFace"
                                anchors.fill: parent
                                radius: 10
                                color: closeButton.pressed ? Theme.highlighted_pressed
                                     : closeButton.hovered ? Theme.highlighted_hovered
                                     : Theme.highlighted_rest
                                border.width: closeButton.focus_ring_visible ? Theme.focus_ring_width : 1
                                border.color: closeButton.focus_ring_visible ? Theme.accent : Theme.highlighted_rest
                            }

                            Text {
                                id: closeLabel
                                objectName: "dialogCloseLabel"
                                x: 16
                                y: 10
                                width: Math.max(0, closeButton.width - 32 - closeAccent.implicitWidth)
                                height: 20
                                text: dialog.close_button_text
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.font_size
                                font.weight: Theme.weight_semi_bold
                                color: Theme.text_on_light
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.role: Accessible.StaticText
                                Accessible.name: dialog.close_button_text
                            }

                            Text {
                                id: closeAccent
                                x: closeButton.width - 16 - width
                                y: 10
                                width: implicitWidth
                                height: 20
                                text: ""
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.body_font_size
                                font.weight: Theme.weight_semi_bold
                                color: Theme.accent
                                verticalAlignment: Text.AlignVCenter
                                Accessible.role: Accessible.StaticText
                                Accessible.name: ""
                            }
                        }
                    }
                }
            }
        }
    }
}
