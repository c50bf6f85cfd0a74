import QtQuick
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// What a running job is doing: the progress line, a thin bar and the elapsed
// time. Exists only while busy; sized by the status area (W - 152 x 82).
Item {
    id: card

    required property MainWindow main_window
    // A negative percentage means none is known: the bar shows one third.
    readonly property real fill_width: card.main_window.progress >= 0
        ? card.main_window.progress * width / 100
        : width / 3

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 10

        Text {
            objectName: "progressLine"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: card.main_window.progress_detail
            font.pixelSize: 12
            color: Theme.text_status_detail
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "progressTrack"
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            Layout.minimumHeight: 5
            Layout.maximumHeight: 5
            radius: 3
            color: Theme.progress_track

            Rectangle {
                objectName: "progressFill"
                x: 0
                y: 0
                width: card.fill_width
                height: 5
                radius: 3
                color: Theme.progress_fill
            }
        }

        BodyText {
            objectName: "elapsedLine"
            Layout.fillWidth: true
            text: card.main_window.elapsed_text
            color: Theme.text_progress
        }
    }
}
