import QtQuick
import Morvanta.Ui
import Morvanta.State

// The one line of guidance above the setup form.
BodyText {
    id: notice

    required property MainWindow main_window
    readonly property real minimum_width: 0

    text: notice.main_window.native_port_available
          ? "Choose a folder and your Xbox 360 disc."
          : "Setup unlocks with the native port. You can still locate an existing folder."
}
