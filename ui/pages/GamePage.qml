import QtQuick
import QtQuick.Controls
import Morvanta.Ui
import Morvanta.State

// Page 1: the setup flow while nothing is installed, else the installation's
// status and maintenance. One scrolling column; absent sections take no room.
Item {
    id: page

    required property MainWindow state
    readonly property bool gameLocated: page.state.installed || page.state.repair_needed

    // The column never gets narrower than its widest present section needs.
    readonly property real columnMinimumWidth: 48 + Math.max(title.implicitWidth,
        notice.minimumWidth, statusCard.minimumWidth, setupForm.minimumWidth,
        shortcutRow.minimumWidth, setupDetails.minimumWidth, maintenance.minimumWidth)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.gamePageBackground
    }

    ScrollView {
        id: scroller
        objectName: "gameScroll"
        anchors.fill: parent
        clip: true
        // Sized from the page, not from the scroll area: its own size feeds back
        // into its content size while it is laid out.
        contentWidth: Math.max(page.width, page.columnMinimumWidth)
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
                text: page.gameLocated ? "Your game" : "Set up your game"
            }

            Loader {
                id: notice
                objectName: "setupNoticeSection"
                active: !page.gameLocated
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: GameSetupNotice { state: page.state }
            }

            Loader {
                id: statusCard
                objectName: "statusCardSection"
                active: page.gameLocated
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: GameStatusCard { state: page.state }
            }

            Loader {
                id: setupForm
                objectName: "setupFormSection"
                active: !page.gameLocated
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: SetupForm { state: page.state }
            }

            Loader {
                id: shortcutRow
                objectName: "shortcutRowSection"
                active: !page.state.installed && !page.state.managed_install
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: ShortcutOptionRow { state: page.state }
            }

            Loader {
                id: setupDetails
                objectName: "setupDetailsSection"
                active: !page.gameLocated
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: SetupDetails { state: page.state }
            }

            Loader {
                id: maintenance
                objectName: "maintenanceSection"
                active: page.gameLocated
                visible: active
                width: column.width
                readonly property real minimumWidth: item ? item.minimumWidth : 0
                sourceComponent: MaintenanceCards { state: page.state }
            }
        }
    }
}
