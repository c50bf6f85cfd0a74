import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// "Add a desktop shortcut": the choice lives on the window, so it outlives the row.
CheckBox {
    id: box

    required property MainWindow main_window
    readonly property real minimum_width: box.implicitWidth

    text: "Add a desktop shortcut"
    // The style's own indicator, in the theme's colours: a light outline and
    // a pink tick on a dark box (its dark palette drew both nearly black).
    palette.base: Theme.check_box_fill
    palette.text: Theme.accent
    palette.window: Theme.check_box_outline
    checked: box.main_window.create_shortcut
    enabled: box.main_window.controls_enabled && box.main_window.native_port_available
    // Exposed at once, not only after an assistive client has switched accessibility on.
    Accessible.role: Accessible.CheckBox
    Accessible.name: box.text
    Accessible.checkable: true
    Accessible.checked: box.checked
    // Written on every change, not on toggled(): the accessibility toggle changes
    // checked without emitting toggled.
    onCheckedChanged: if (box.main_window.create_shortcut !== box.checked) box.main_window.create_shortcut = box.checked
}
