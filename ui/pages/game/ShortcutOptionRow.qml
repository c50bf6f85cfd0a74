import QtQuick
import QtQuick.Controls
import Morvanta.State

// "Add a desktop shortcut": the choice lives on the window, so it outlives the row.
CheckBox {
    id: box

    required property MainWindow state
    readonly property real minimumWidth: box.implicitWidth

    text: "Add a desktop shortcut"
    checked: box.state.create_shortcut
    enabled: box.state.controls_enabled && box.state.native_port_available
    // Exposed at once, not only after an assistive client has switched accessibility on.
    Accessible.role: Accessible.CheckBox
    Accessible.name: box.text
    Accessible.checkable: true
    Accessible.checked: box.checked
    // Written on every change, not on toggled(): the accessibility toggle changes
    // checked without emitting toggled.
    onCheckedChanged: if (box.state.create_shortcut !== box.checked) box.state.create_shortcut = box.checked
}
