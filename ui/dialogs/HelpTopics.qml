import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// The Help & support body: five topic tabs on the left and, beside them, the
// selected topic's heading and page in a scrolling reading area. The topic
// lives in the state (`help_topic`), so it outlasts the dialog.
Item {
    id: topics

    required property MainWindow main_window

    readonly property var tab_labels: ["Install game", "Play", "Updates & repair", "Saves & settings", "About"]
    readonly property var headings: ["Install your game", "Ready to play", "Update in two steps",
                                     "Your saves & settings", "About the launcher"]
    readonly property int topic: topics.main_window.help_topic
    readonly property string heading_text: topics.topic >= 0 && topics.topic <= 4
                                           ? topics.headings[topics.topic] : ""

    // The tab column's height; long pages scroll inside the reading area.
    implicitHeight: 28 * 5 + 8 * 4
    implicitWidth: 156 + 22 + 50

    Column {
        id: tabColumn
        objectName: "helpTabColumn"
        x: 0
        y: 0
        width: 156
        height: topics.height
        spacing: 8

        Repeater {
            model: topics.tab_labels
            delegate: HelpTopicTab {
                required property string modelData
                required index
                objectName: "helpTab" + index
                main_window: topics.main_window
                label: modelData
            }
        }
    }

    KeyScrollView {
        id: reading
        objectName: "helpReadingArea"
        x: 178
        y: 0
        width: Math.max(50, topics.width - 178)
        height: topics.height
        clip: true
        // Sized from the area, not from the scroll view's own viewport: that
        // size feeds back into the content size while it is laid out.
        contentWidth: Math.max(reading.width, content.minimum_width)
        contentHeight: Math.max(reading.height, content.height)
        ScrollBar.horizontal: StillScrollBar {
            parent: reading
            x: reading.leftPadding
            y: reading.height - height
            width: reading.availableWidth
            orientation: Qt.Horizontal
            policy: reading.contentWidth > reading.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.vertical: StillScrollBar {
            parent: reading
            x: reading.width - width
            y: reading.topPadding
            height: reading.availableHeight
            orientation: Qt.Vertical
            policy: reading.contentHeight > reading.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: content
            objectName: "helpContent"
            readonly property real minimum_width: pages.minimum_width
            width: reading.contentWidth
            spacing: 14

            Text {
                id: heading
                objectName: "helpHeading"
                width: content.width
                text: topics.heading_text
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Theme.weight_semi_bold
                color: Theme.text_primary
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Item {
                id: pages
                // Only the page of the selected topic exists; none for a
                // topic outside 0 to 4, and then no gap either.
                readonly property Item page: [page0, page1, page2, page3, page4]
                                             .map((l) => l.item).find((p) => p) || null
                readonly property real minimum_width: pages.page && pages.page.minimum_width !== undefined
                                                      ? pages.page.minimum_width : 0
                visible: pages.page !== null
                width: content.width
                height: pages.page ? pages.page.height : 0

                Loader {
                    id: page0
                    objectName: "helpPage0"
                    active: topics.topic === 0
                    visible: active
                    width: pages.width
                    sourceComponent: InstallTopicPage {}
                }
                Loader {
                    id: page1
                    objectName: "helpPage1"
                    active: topics.topic === 1
                    visible: active
                    width: pages.width
                    sourceComponent: PlayTopicPage {}
                }
                Loader {
                    id: page2
                    objectName: "helpPage2"
                    active: topics.topic === 2
                    visible: active
                    width: pages.width
                    sourceComponent: UpdatesTopicPage {}
                }
                Loader {
                    id: page3
                    objectName: "helpPage3"
                    active: topics.topic === 3
                    visible: active
                    width: pages.width
                    sourceComponent: SavesTopicPage {}
                }
                Loader {
                    id: page4
                    objectName: "helpPage4"
                    active: topics.topic === 4
                    visible: active
                    width: pages.width
                    sourceComponent: AboutTopicPage { main_window: topics.main_window }
                }
            }
        }
    }
}
