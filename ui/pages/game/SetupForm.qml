import QtQuick
import Morvanta.Ui
import Morvanta.State

// The two numbered setup steps side by side: the game folder and the disc image.
Item {
    id: form

    required property MainWindow main_window

    readonly property real gap: 20
    readonly property real minimum_width: folderStep.minimum_width + discStep.minimum_width + form.gap
    // Widths of the two columns: spare width is shared equally, missing width is
    // taken from each column in proportion to what it has above its minimum.
    readonly property var column_widths: {
        const available = Math.max(form.width - form.gap, 0);
        const p1 = folderStep.preferred_width, p2 = discStep.preferred_width;
        const m1 = folderStep.minimum_width, m2 = discStep.minimum_width;
        if (available >= p1 + p2) {
            const spare = (available - p1 - p2) / 2;
            return [p1 + spare, p2 + spare];
        }
        if (available <= m1 + m2)
            return [m1, m2];
        const give = p1 + p2 - available, room = (p1 - m1) + (p2 - m2);
        return [p1 - give * (p1 - m1) / room, p2 - give * (p2 - m2) / room];
    }

    implicitHeight: Math.max(folderStep.implicitHeight, discStep.implicitHeight)

    SetupStep {
        id: folderStep
        objectName: "folderStep"
        x: 0
        width: form.column_widths[0]
        height: form.height
        number: 1
        done: form.main_window.game_folder_text !== "Select a game folder"
        title: "Game folder"
        path_text: form.main_window.game_folder_text
        picker_label: "Choose install folder"
        picker_available: form.main_window.controls_enabled
        onPicked: form.main_window.ui_action("choose-folder")
    }

    SetupStep {
        id: discStep
        objectName: "discStep"
        x: form.column_widths[0] + form.gap
        width: form.column_widths[1]
        height: form.height
        number: 2
        done: form.main_window.disc_image_text !== "Select an ISO file"
        title: "Xbox 360 disc image"
        path_text: form.main_window.disc_image_text
        picker_label: "Choose Xbox 360 disc image"
        picker_available: form.main_window.controls_enabled && form.main_window.native_port_available
        onPicked: form.main_window.ui_action("choose-iso")
    }
}
