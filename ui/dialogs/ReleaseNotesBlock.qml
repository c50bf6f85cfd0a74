import QtQuick
import Morvanta.State
import Morvanta.Ui

// One block of the release notes: its Markdown as styled text, or a code
// block in the mono face on its own background, line by line as written. At
// least 14 px, padded 8 px, wrapped to the width; text can be selected and
// copied, and a clicked link goes to the state's `open_link` exactly as written.
Rectangle {
    id: notesBlock

    // The state, for `open_link`; null while the window is torn down.
    property MainWindow main_window: null
    property var block: ({ text: "", size: 0, code: false })

    readonly property bool code: notesBlock.block ? notesBlock.block.code === true : false
    readonly property string markdown: notesBlock.block && typeof notesBlock.block.text === "string"
                                       ? notesBlock.block.text : ""
    readonly property int font_size: Math.max(notesBlock.block && notesBlock.block.size > 0
                                              ? notesBlock.block.size : 0, 14)

    implicitHeight: body.height + 16
    height: implicitHeight
    radius: 8
    color: notesBlock.code ? "#ff2d2634" : "transparent"

    TextEdit {
        id: body
        objectName: "notesText"
        x: 8
        y: 8
        width: Math.max(0, notesBlock.width - 16)
        readOnly: true
        selectByMouse: true
        selectionColor: Theme.selection
        selectedTextColor: Theme.selected_text
        persistentSelection: false
        activeFocusOnTab: false
        // A screen reader reads the notes: each block is one read-only text.
        Accessible.role: Accessible.StaticText
        Accessible.name: body.getText(0, body.length)
        Accessible.readOnly: true
        // Code keeps every line, leading blank and character as it came.
        textFormat: notesBlock.code ? TextEdit.PlainText : TextEdit.RichText
        text: notesBlock.code ? NotesText.code(notesBlock.markdown) : NotesText.styled(notesBlock.markdown)
        wrapMode: TextEdit.Wrap
        color: "#ffded6e3"
        font.family: notesBlock.code ? Theme.mono_font_family : Theme.font_family
        font.pixelSize: notesBlock.font_size
        onLinkActivated: (link) => {
            if (notesBlock.main_window)
                notesBlock.main_window.open_link(link)
        }
        // Links take the hand cursor; the rest of the text the I-beam.
        HoverHandler {
            cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
        // The selection lasts while the block has focus.
        onActiveFocusChanged: {
            if (!activeFocus)
                body.deselect()
        }
    }
}
