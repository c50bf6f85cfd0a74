import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// A visible settings row: label and description on the left, the drop-down
// with the setting's options on the right.
Item {
    id: view
    property MainWindow main_window
    property int row_index: 0
    property string label: ""
    property string description: ""
    property var options: []
    property int current_index: 0

    readonly property real text_width: Math.max(width - 280, 0)
    readonly property real text_height: labelText.height + 4 + descriptionText.height
    // The text column can be no narrower than its widest word.
    readonly property real minimum_width: Math.max(labelWords.contentWidth,
                                                   descriptionWords.contentWidth) + 280

    implicitHeight: 4 + Math.max(text_height, 36) + 4

    Column {
        id: textColumn
        x: 0
        width: view.text_width
        y: 4 + (Math.max(view.text_height, 36) - view.text_height) / 2
        spacing: 4

        Text {
            id: labelText
            objectName: "settingLabel"
            width: parent.width
            text: view.label
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.weight: Font.DemiBold
            color: Theme.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BodyText {
            id: descriptionText
            objectName: "settingDescription"
            width: parent.width
            text: view.description
        }
    }

    Text {
        id: labelWords
        visible: false
        width: 1
        text: view.label
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.weight: Font.DemiBold
    }
    Text {
        id: descriptionWords
        visible: false
        width: 1
        text: view.description
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
    }

    Item {
        id: holder
        x: view.width - 260
        y: 4
        width: 260
        height: Math.max(view.height - 8, 36)

        ComboBox {
            id: combo
            objectName: "settingCombo"
            x: 0
            y: (holder.height - 36) / 2
            width: 260
            height: 36
            model: view.options
            currentIndex: view.current_index
            enabled: (view.main_window?.settings_available ?? false) && (view.main_window?.controls_enabled ?? false)

            Accessible.name: view.label
            Accessible.description: view.description

            // Qt 6.4 fault: a drop-down destroyed with its list's entries still
            // alive deletes them from inside its own destructor, and while an
            // accessibility client listens, the hide notice each entry sends
            // from there runs on a half-destroyed item and crashes the window
            // (leaving the Settings page after the list was opened). Emptying
            // the model while the drop-down is still whole drops the entries
            // first; this handler runs as the row starts to go.
            Component.onDestruction: model = []

            onActivated: function(index) {
                if (view.main_window)
                    view.main_window.setting_changed(view.row_index, index)
                // A refused choice leaves the row as it was: show the stored value again.
                currentIndex = Qt.binding(function() { return view.current_index })
            }
        }
    }
}
