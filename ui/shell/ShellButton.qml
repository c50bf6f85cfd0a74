import QtQuick

// What every built-in button of the shell shares: the item is the button's
// focus area and its accessible element, the MouseArea its touch area. A
// click focuses the button without a ring; a key press shows the ring;
// Return, Enter and Space act like a click; leaving focus resets the rule.
Item {
    id: button

    property string accessible_label
    property string accessible_description
    property bool focused_by_pointer: false
    readonly property bool focus_ring_visible: activeFocus && !focused_by_pointer
    readonly property bool hovered: enabled && touch.containsMouse
    readonly property bool pressed: touch.pressed

    signal clicked()

    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.description: accessible_description
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled) button.clicked()

    onActiveFocusChanged: if (!activeFocus) focused_by_pointer = false

    Keys.onPressed: (event) => {
        button.focused_by_pointer = false
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            button.clicked()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        z: 1
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            button.forceActiveFocus(Qt.MouseFocusReason)
            button.focused_by_pointer = true
            button.clicked()
        }
    }
}
