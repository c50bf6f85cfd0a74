import QtQuick
import Morvanta.Ui
import Morvanta.State

// The one line of guidance above the setup form.
BodyText {
    id: notice

    required property MainWindow state
    readonly property real minimumWidth: 0

    text: notice.state.native_port_available
          ? "Choose a folder and your Xbox 360 disc."
          : "Setup unlocks with the native port. You can still locate an existing folder."
}
