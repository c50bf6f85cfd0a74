import QtQuick
import QtQuick.Templates as T
import Morvanta.Ui

// The bubble of a hover tooltip: a framed text, padded 9 left and right and 6
// top and bottom, in the style palette's colours. Its implicit size is the size
// it needs; the hover wrapper owns the popup and gives the bubble that size.
// Neither the bubble nor its text is exposed to assistive technology: the
// element that owns the tooltip carries the text as its own label.
T.Control {
    id: bubble

    // Shown literally: labels and paths, never markup.
    property string text

    leftPadding: 9
    rightPadding: 9
    topPadding: 6
    bottomPadding: 6
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    Accessible.ignored: true

    background: Rectangle {
        radius: 4
        color: bubble.palette.alternateBase
        border.width: 1
        border.color: Qt.rgba(bubble.palette.windowText.r, bubble.palette.windowText.g,
                              bubble.palette.windowText.b, Theme.tooltip_border_alpha)
        Accessible.ignored: true
    }

    contentItem: Text {
        text: bubble.text
        textFormat: Text.PlainText
        font: bubble.font
        color: bubble.palette.windowText
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        clip: true
        Accessible.ignored: true
    }
}
