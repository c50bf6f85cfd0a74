import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// The release-notes body: one block per row of the state's `release_notes`,
// 16 px apart, in a vertical scroll area. Blocks follow their rows in place,
// so a model update keeps the scroll position; only the blocks in view exist,
// so long notes cost what fits on the screen.
KeyScrollView {
    id: view

    required property MainWindow main_window

    objectName: "releaseNotesView"
    clip: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical: StillScrollBar {
        parent: view
        x: view.width - width
        y: view.topPadding
        height: view.availableHeight
        orientation: Qt.Vertical
        policy: list.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    ListView {
        id: list
        objectName: "releaseNotesList"
        // Long lines wrap inside the blocks: nothing is wider than the area.
        width: view.width
        height: view.height
        spacing: 16
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        // A few screens' worth of blocks beyond the visible ones.
        cacheBuffer: 1000
        model: view.main_window ? view.main_window.release_notes : null
        delegate: ReleaseNotesBlock {
            required property int index
            required property string text
            required property int size
            required property bool code
            objectName: "notesBlock" + index
            width: ListView.view ? ListView.view.width : 0
            main_window: view.main_window
            block: ({ text: text, size: size, code: code })
        }
    }
}
