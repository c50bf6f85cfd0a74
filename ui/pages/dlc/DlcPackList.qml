import QtQuick
import QtQuick.Controls
import Morvanta.State
import Morvanta.Ui

// The packs ready to install, then the installed packs, each group under a
// heading with its count.
KeyScrollView {
    id: list
    required property MainWindow main_window

    readonly property int ready_count: main_window?.dlc_ready_packs?.count ?? 0
    readonly property int installed_count: main_window?.dlc_installed_packs?.count ?? 0
    readonly property real column_minimum_width: {
        let widest = 0
        for (const repeater of [readyRows, installedRows]) {
            for (let i = 0; i < repeater.count; ++i) {
                const row = repeater.itemAt(i)
                if (row)
                    widest = Math.max(widest, row.minimum_width)
            }
        }
        return widest
    }

    // What the page layout sees does not depend on the content: it scrolls.
    implicitWidth: 0
    implicitHeight: 0
    padding: 0
    contentWidth: Math.max(availableWidth, column_minimum_width)
    contentHeight: Math.max(availableHeight, content.implicitHeight)
    ScrollBar.vertical.policy: content.implicitHeight > availableHeight ? ScrollBar.AlwaysOn
                                                                        : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: column_minimum_width > availableWidth ? ScrollBar.AlwaysOn
                                                                       : ScrollBar.AlwaysOff

    // A group's heading exists only while the group has rows, so an empty
    // group leaves nothing behind for a screen reader either.
    component Heading: Loader {
        id: heading
        required property string label
        required property int count
        required property color tint
        active: count > 0
        visible: active
        width: parent.width
        sourceComponent: Component {
            Text {
                text: heading.label + " \u00b7 " + heading.count
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: heading.tint
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Column {
        id: content
        width: list.contentWidth
        spacing: 16

        Heading {
            objectName: "readyHeading"
            label: "Ready to install"
            count: list.ready_count
            tint: Theme.dlc_ready
        }
        Repeater {
            id: readyRows
            model: list.main_window?.dlc_ready_packs ?? null
            delegate: DlcPackItem {
                width: content.width
                ready: true
            }
        }
        Heading {
            objectName: "installedHeading"
            label: "Installed"
            count: list.installed_count
            tint: Theme.text_primary
        }
        Repeater {
            id: installedRows
            model: list.main_window?.dlc_installed_packs ?? null
            delegate: DlcPackItem {
                width: content.width
                ready: false
            }
        }
    }
}
