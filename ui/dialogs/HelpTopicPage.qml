import QtQuick
import Morvanta.Ui

// A text topic of Help & support: its fixed paragraphs, one under the other
// 14 px apart, each wrapped at the page's width. The step numbers are part of
// the texts.
Column {
    id: topicPage

    required property var paragraphs

    spacing: 14

    Repeater {
        model: topicPage.paragraphs
        delegate: BodyText {
            required property int index
            required property string modelData
            objectName: "paragraph" + index
            width: topicPage.width
            text: modelData
        }
    }
}
