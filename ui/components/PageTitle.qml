import QtQuick
import QtQuick.Layouts
import Morvanta.Ui

// The heading of a page, panel or dialog. One line unless a user turns on word
// wrapping; text that does not fit is cut off, never ellipsised.
Text {
    color: Theme.text_primary
    font.pixelSize: Theme.title_font_size
    font.weight: Theme.weight_semi_bold
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
    elide: Text.ElideNone
    clip: true

    // Unwrapped, a layout never makes it narrower than its one line.
    Layout.minimumWidth: wrapMode === Text.NoWrap ? implicitWidth : 0

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
