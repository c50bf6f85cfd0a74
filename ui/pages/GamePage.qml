import QtQuick
import QtQuick.Controls
import Morvanta.Ui
import Morvanta.State

// Page 1: the setup flow while nothing is installed, else the installation's
// status and maintenance. One scrolling column; absent sections take no room.
Item {
    id: page

    required property MainWindow main_window
    readonly property bool game_located: page.main_window.installed || page.main_window.repair_needed

    // The column never gets narrower than its widest present section needs.
    readonly property real column_minimum_width: 48 + Math.max(title.implicitWidth,
        notice.minimum_width, statusCard.minimum_width, setupForm.minimum_width,
        shortcutRow.minimum_width, setupDetails.minimum_width, maintenance.minimum_width)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.game_page_background
    }

    KeyScrollView {
        id: scroller
        objectName: "gameScroll"
        anchors.fill: parent
        clip: true
        // Sized from the page, not from the scroll area: its own size feeds back
        // into its content size while it is laid out.
        contentWidth: Math.max(page.width, page.column_minimum_width)
        contentHeight: Math.max(page.height, column.height + 48)
        ScrollBar.horizontal.policy: scroller.contentWidth > page.width
                                     ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: scroller.contentHeight > page.height
                                   ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        Column {
            id: column
            objectName: "gameColumn"
            x: 24
            y: 24
            width: scroller.contentWidth - 48
            spacing: 12

            PageTitle {
                id: title
                objectName: "gameTitle"
                width: column.width
                text: page.game_located ? "Your game" : "Set up your game"
            }

            Loader {
                id: notice
                objectName: "setupNoticeSection"
                active: !page.game_located
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: GameSetupNotice { main_window: page.main_window }
            }

            Loader {
                id: statusCard
                objectName: "statusCardSection"
                active: page.game_located
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: GameStatusCard { main_window: page.main_window }
            }

            Loader {
                id: setupForm
                objectName: "setupFormSection"
                active: !page.game_located
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: SetupForm { main_window: page.main_window }
            }

            Loader {
                id: shortcutRow
                objectName: "shortcutRowSection"
                active: !page.main_window.installed && !page.main_window.managed_install
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: ShortcutOptionRow { main_window: page.main_window }
            }

            Loader {
                id: setupDetails
                objectName: "setupDetailsSection"
                active: !page.game_located
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: SetupDetails { main_window: page.main_window }
            }

            Loader {
                id: maintenance
                objectName: "maintenanceSection"
                active: page.game_located
                visible: active
                width: column.width
                readonly property real minimum_width: item ? item.minimum_width : 0
                sourceComponent: MaintenanceCards { main_window: page.main_window }
            }
        }
    }
}
