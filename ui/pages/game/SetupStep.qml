import QtQuick
import Morvanta.Ui

// One column of the setup form: step badge and title, and the path picker 10 px below.
Item {
    id: step

    property int number
    property bool done
    property string title
    property string path_text
    property string picker_label
    property bool picker_available
    signal picked()

    readonly property real heading_height: Math.max(28, titleText.implicitHeight)
    readonly property real minimum_width: 28 + 10 + titleText.implicitWidth
    readonly property real preferred_width: Math.max(step.minimum_width, Math.min(picker.content_width, 320))

    implicitHeight: step.heading_height + 10 + 40

    SetupStepBadge {
        x: 0
        y: 0
        number: step.number
        done: step.done
    }

    Text {
        id: titleText
        x: 38
        width: implicitWidth
        height: step.heading_height
        text: step.title
        textFormat: Text.PlainText
        font.weight: 600
        color: Theme.text_primary
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: step.title
    }

    PathPicker {
        id: picker
        objectName: "picker"
        y: step.heading_height + 10
        width: step.width
        height: 40
        text: step.path_text
        accessible_label: step.picker_label
        accessible_description: step.done ? step.path_text : ""
        available: step.picker_available
        onClicked: step.picked()
    }
}
