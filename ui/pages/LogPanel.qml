import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvanta.Ui
import Morvanta.State

// Shown instead of any page while a failed job left its log tail to read.
Item {
    id: panel

    required property MainWindow main_window

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.log_panel_background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        PageTitle {
            Layout.fillWidth: true
            text: "Launcher log"
        }

        BodyText {
            Layout.fillWidth: true
            text: "Recent output. Open launcher log to view the complete file."
        }

        KeyScrollView {
            id: scroller
            objectName: "logScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.preferredHeight: 0
            ScrollBar.horizontal.policy: scroller.contentWidth > scroller.availableWidth
                                         ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.vertical.policy: scroller.contentHeight > scroller.availableHeight
                                       ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            TextArea {
                id: logView
                objectName: "logView"
                text: panel.main_window.attention_log
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                selectionColor: Theme.selection
                selectedTextColor: Theme.selected_text
                wrapMode: TextEdit.NoWrap
                font.family: "JetBrains Mono"
                font.pixelSize: 11
            }
        }
    }
}
