import QtQuick
import Morvanta.Ui

// The numbered disc in front of a setup step's title.
Rectangle {
    id: badge

    property int number: 0
    property bool done: false

    width: 28
    height: 28
    radius: 14
    color: badge.done ? Theme.step_badge_done : Theme.step_badge_rest

    Text {
        anchors.fill: parent
        text: String(badge.number)
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: 600
        color: badge.done ? Theme.step_number_done : Theme.step_number_rest
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: String(badge.number)
    }
}
