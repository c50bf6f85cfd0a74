import QtQuick
import Morvanta.Ui
import QtQuick.Controls
import Morvanta.State

// The body of the Game settings page: one slot per settings row, the rows of
// the selected tab stacked from the top, scroll bars only when needed.
KeyScrollView {
    id: body
    required property MainWindow main_window

    readonly property real list_minimum_width: {
        let widest = 0
        for (let i = 0; i < slots.count; ++i) {
            const slot = slots.itemAt(i)
            if (slot)
                widest = Math.max(widest, slot.minimum_width)
        }
        return widest
    }

    // What the page layout sees does not depend on the content: it scrolls.
    implicitWidth: 0
    implicitHeight: 0
    padding: 0
    contentWidth: Math.max(availableWidth, list_minimum_width)
    contentHeight: Math.max(availableHeight, list.implicitHeight)
    ScrollBar.vertical.policy: list.implicitHeight > availableHeight ? ScrollBar.AlwaysOn
                                                                     : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: list_minimum_width > availableWidth ? ScrollBar.AlwaysOn
                                                                     : ScrollBar.AlwaysOff

    Column {
        id: list
        width: body.contentWidth
        spacing: 0

        Repeater {
            id: slots
            model: body.main_window?.settings_rows ?? null
            delegate: SettingRowSlot {
                main_window: body.main_window
                width: list.width
            }
        }
    }
}
