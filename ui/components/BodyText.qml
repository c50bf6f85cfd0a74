import QtQuick
import Morvanta.Ui

// The secondary, explanatory text under titles and inside cards: wrapped
// between words, cut off rather than ellipsised. Users may recolour it.
Text {
    color: Theme.text_body
    font.pixelSize: Theme.body_font_size
    font.weight: Theme.weight_regular
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    elide: Text.ElideNone
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
