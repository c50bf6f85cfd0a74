import QtQuick
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// What a running job is doing: the progress line, a thin bar and the elapsed
// time. Exists only while busy; sized by the status area (W - 152 x 82).
Item {
    id: card

    required property MainWindow main_window
    // "Title / [12/40] what runs now (30%)": the head up to and with the step
    // counter, the trailing percentage, and what lies between.
    function split_progress_line(line) {
        const tail_match = /\s\(\d{1,3}%\)$/.exec(line)
        const tail = tail_match ? tail_match[0] : ""
        const rest = line.slice(0, line.length - tail.length)
        const head_match = /^.*? \/ (?:\[\d+\/\d+\] )?/.exec(rest)
        const head = head_match ? head_match[0] : ""
        return {head: head, middle: rest.slice(head.length), tail: tail}
    }

    // A negative percentage means none is known: the bar shows one third.
    readonly property real fill_width: card.main_window.progress >= 0
        ? card.main_window.progress * width / 100
        : width / 3

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 10

        // One line that keeps the figures the player watches: the step and
        // its counter at the start, the percentage at the end. What lies
        // between gives way when the line is too long, cut in its middle.
        Item {
            id: progressLine
            objectName: "progressLine"
            readonly property string text: card.main_window.progress_detail
            readonly property var parts: card.split_progress_line(progressLine.text)
            readonly property real middle_room: Math.max(0, width - lineHead.width - lineTail.width)
            Layout.fillWidth: true
            Layout.preferredHeight: lineMiddle.implicitHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: progressLine.text

            Text {
                id: lineHead
                objectName: "progressLineHead"
                width: Math.min(implicitWidth, Math.max(0, progressLine.width - lineTail.implicitWidth))
                text: progressLine.parts.head
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.text_status_detail
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                id: lineMiddle
                objectName: "progressLineMiddle"
                x: lineHead.width
                width: Math.min(implicitWidth, progressLine.middle_room)
                text: progressLine.parts.middle
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.text_status_detail
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                id: lineTail
                objectName: "progressLineTail"
                x: lineMiddle.x + lineMiddle.width
                width: Math.min(implicitWidth, progressLine.width)
                text: progressLine.parts.tail
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.text_status_detail
                maximumLineCount: 1
                Accessible.ignored: true
            }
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
