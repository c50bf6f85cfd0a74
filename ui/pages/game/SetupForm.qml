import QtQuick
import Morvanta.Ui
import Morvanta.State

// The two numbered setup steps side by side: the game folder and the disc image.
Item {
    id: form

    required property MainWindow state

    readonly property real gap: 20
    readonly property real minimumWidth: folderStep.minimumWidth + discStep.minimumWidth + form.gap
    // Widths of the two columns: spare width is shared equally, missing width is
    // taken from each column in proportion to what it has above its minimum.
    readonly property var columnWidths: {
        const available = Math.max(form.width - form.gap, 0);
        const p1 = folderStep.preferredWidth, p2 = discStep.preferredWidth;
        const m1 = folderStep.minimumWidth, m2 = discStep.minimumWidth;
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
        width: form.columnWidths[0]
        height: form.height
        number: 1
        done: form.state.game_folder_text !== "Select a game folder"
        title: "Game folder"
        pathText: form.state.game_folder_text
        pickerLabel: "Choose install folder"
        pickerAvailable: form.state.controls_enabled
        onPicked: form.state.ui_action("choose-folder")
    }

    SetupStep {
        id: discStep
        objectName: "discStep"
        x: form.columnWidths[0] + form.gap
        width: form.columnWidths[1]
        height: form.height
        number: 2
        done: form.state.disc_image_text !== "Select an ISO file"
        title: "Xbox 360 disc image"
        pathText: form.state.disc_image_text
        pickerLabel: "Choose Xbox 360 disc image"
        pickerAvailable: form.state.controls_enabled && form.state.native_port_available
        onPicked: form.state.ui_action("choose-iso")
    }
}
