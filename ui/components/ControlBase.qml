import QtQuick
import QtQuick.Window

// What every clickable control of the window shares; a control adds only its
// looks (from `hovered`, `pressed`, `focus_ring_visible` and `enabled`) and its own
// rules. The item is the control's focus target and its accessible button; its
// touch area lies above the control's own children.
//
// `clicked` runs once per activation: a click, one press of Return, Enter or
// Space (raised when the key goes up, so a held key is one press and no
// repeat of it reaches a picker or dialog that the press opens), or the
// accessibility press (raised after the request has returned, so a client is
// never held up by a modal picker). Separate presses each count.
Rectangle {
    id: control

    property string accessible_label
    property string accessible_description: ""
    // Reported as selected: the current entry of a row of tabs or topics.
    property bool accessible_selected: false
    // The keyboard focus came from a pointer click and no key was pressed in
    // the control since: the ring stays hidden. Only focus moving on to
    // another control clears it, not the control being disabled for a while,
    // a scope taking the focus (a dialog's card) or the window losing
    // activation to a picker.
    property bool focused_by_pointer: false
    readonly property bool focus_ring_visible: activeFocus && !focused_by_pointer
    readonly property bool hovered: enabled && touch.containsMouse
    readonly property bool pressed: enabled && touch.pressed
    property alias cursor_shape: touch.cursorShape

    // The activation key that went down in this control; its release activates.
    property int held_key: 0
    property int pending_presses: 0

    signal clicked()

    color: "transparent"
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: control.accessible_label
    Accessible.description: control.accessible_description
    Accessible.selected: control.accessible_selected
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (!control.enabled)
            return
        control.pending_presses++
        Qt.callLater(control.run_pending_presses)
    }

    function run_pending_presses() {
        const presses = control.pending_presses
        control.pending_presses = 0
        for (let i = 0; i < presses && control.enabled; i++)
            control.clicked()
    }

    function is_activation_key(key) {
        return key === Qt.Key_Return || key === Qt.Key_Enter || key === Qt.Key_Space
    }

    onActiveFocusChanged: {
        if (control.activeFocus)
            return
        control.held_key = 0
        const next = control.Window.activeFocusItem
        if (control.enabled && control.Window.active && next !== null && next.activeFocusOnTab)
            control.focused_by_pointer = false
    }

    Keys.onPressed: (event) => {
        control.focused_by_pointer = false
        if (!control.is_activation_key(event.key)) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (!event.isAutoRepeat)
            control.held_key = event.key
    }

    Keys.onReleased: (event) => {
        if (!control.is_activation_key(event.key)) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (event.isAutoRepeat || control.held_key !== event.key)
            return
        control.held_key = 0
        control.clicked()
    }

    MouseArea {
        id: touch
        objectName: "touchArea"
        anchors.fill: parent
        z: 1
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            control.forceActiveFocus(Qt.MouseFocusReason)
            control.focused_by_pointer = true
            control.clicked()
        }
    }
}
