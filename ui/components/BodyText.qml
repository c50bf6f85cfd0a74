import QtQuick
import Morvanta.Ui

// The secondary, explanatory text under titles and inside cards: wrapped
// between words, cut off rather than ellipsised. Users may recolour it.
Text {
    color: Theme.textBody
    font.pixelSize: Theme.bodyFontSize
    font.weight: Theme.weightRegular
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    elide: Text.ElideNone
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
