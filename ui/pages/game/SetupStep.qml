import QtQuick
import Morvanta.Ui

// One column of the setup form: step badge and title, and the path picker 10 px below.
Item {
    id: step

    property int number
    property bool done
    property string title
    property string pathText
    property string pickerLabel
    property bool pickerAvailable
    signal picked()

    readonly property real headingHeight: Math.max(28, titleText.implicitHeight)
    readonly property real minimumWidth: 28 + 10 + titleText.implicitWidth
    readonly property real preferredWidth: Math.max(step.minimumWidth, Math.min(picker.contentWidth, 320))

    implicitHeight: step.headingHeight + 10 + 40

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
        height: step.headingHeight
        text: step.title
        textFormat: Text.PlainText
        font.weight: 600
        color: Theme.textPrimary
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: step.title
    }

    PathPicker {
        id: picker
        objectName: "picker"
        y: step.headingHeight + 10
        width: step.width
        height: 40
        text: step.pathText
        accessibleName: step.pickerLabel
        available: step.pickerAvailable
        onClicked: step.picked()
    }
}
