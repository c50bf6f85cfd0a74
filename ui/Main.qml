import QtQuick
import QtQuick.Window
import Morvanta.State
import Morvanta.Ui

// The launcher's window: no system frame and a transparent background; the
// shell draws the rounded frame, the backdrop, the rail, the title bar, the
// page host and the status area. Everything it shows comes from `main_window`.
Window {
    id: window

    required property MainWindow main_window

    width: 1200
    height: 780
    minimumWidth: 900
    minimumHeight: 640
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: "Morvanta Brisquel Tarvex — Launcher"

    readonly property alias rail: rail
    readonly property alias title_bar: titleBar
    readonly property alias status_card: statusCard
    readonly property alias page_host: pageHost

    // Keyboard focus to the Help or the Updates rail entry, as a programmatic
    // change (the entry shows its focus ring).
    // `by_pointer`: the dialog was closed with the pointer, so no ring shows.
    function main_window_focus_item(which, by_pointer) {
        const target = which === "updates" ? rail.updates_item : rail.help_item
        target.focused_by_pointer = by_pointer === true
        target.forceActiveFocus(Qt.OtherFocusReason)
    }

    // A dialog that opens takes the focus on its first control, with the
    // click marker of the control that opened it.
    function focus_dialog(by_pointer) {
        const dialog = dialogSlot.item
        if (!dialog)
            return
        const first = dialog.first_control()
        if (!first)
            return
        first.focused_by_pointer = by_pointer
        first.forceActiveFocus(Qt.OtherFocusReason)
    }

    // A control that takes keyboard focus is scrolled into view wherever it
    // sits in a scrolling area.
    onActiveFocusItemChanged: ScrollKeys.reveal(window.activeFocusItem)

    // When the dialog goes, focus returns to the entry of the flag cleared
    // last: Updates after the release notes, Help after help. (The dialog's
    // own closing also moves it when the other flag keeps the dialog open.)
    property string focus_after_dialog: "help"
    property bool focus_after_dialog_by_pointer: false
    Connections {
        target: window.main_window
        function onRelease_notes_openChanged() {
            if (!window.main_window.release_notes_open) window.focus_after_dialog = "updates"
        }
        function onHelp_openChanged() {
            if (!window.main_window.help_open) window.focus_after_dialog = "help"
        }
        function onDialog_openChanged() {
            // Later, so the entry's own enabled binding has followed first.
            if (!window.main_window.dialog_open)
                Qt.callLater(window.main_window_focus_item, window.focus_after_dialog,
                             window.focus_after_dialog_by_pointer)
            else
                Qt.callLater(window.focus_dialog, focusKeeper.current_marker)
        }
    }

    FocusKeeper {
        id: focusKeeper
        root: window.contentItem
        busy: window.main_window.busy
        paused: window.main_window.dialog_open
        regions: [pageHost, titleBar, rail, statusCard]
        fallbacks: [rail.page_items[window.main_window.current_page] ?? null, statusCard.primary_button,
                    rail.help_item]
    }

    // Sized from the window itself, not its content item: the layout is then
    // right before the window is first shown too.
    Rectangle {
        id: frame
        width: window.width
        height: window.height
        color: "transparent"
        border.width: 1
        border.color: Theme.frame_border
        radius: 24
    }

    RoundedClip {
        id: content
        objectName: "contentClip"
        width: window.width
        height: window.height
        radius: 24
        border_width: 1
        // Everything on the clip is cut to the frame's inner edge; where the
        // renderer cannot clip to a rounded shape, the corners are erased and
        // the border's arcs drawn again in this colour.
        border_color: Theme.frame_border

        // The picture keeps its proportions: at least the window's width, or
        // wide enough for the height; centred, its top 27 % above the window.
        readonly property real picture_width: {
            const w = Math.max(window.width, window.height * 1122 / 981.4)
            return isNaN(w) ? window.width : w
        }
        readonly property real picture_height: picture_width * 1402 / 1122
        source: "qrc:/Morvanta/Assets/images/background.png"
        source_box: Qt.rect((window.width - picture_width) / 2, -0.27 * picture_height,
                            picture_width, picture_height)
        shades: [
            { vertical: false, stops: [[0, Theme.shade_across_0], [0.25, Theme.shade_across_1],
                                       [0.58, Theme.shade_across_2], [1, Theme.shade_across_3]] },
            { vertical: true, stops: [[0, Theme.shade_down_0], [0.25, Theme.shade_down_clear],
                                      [0.58, Theme.shade_down_clear], [1, Theme.shade_down_end]] }
        ]

        // The picture is a leaf image; the clip holds the whole window and
        // is no element of its own.
        Item {
            anchors.fill: parent
            Accessible.role: Accessible.Graphic
        }

        NavRail {
            id: rail
            width: window.width
            height: window.height
            main_window: window.main_window
        }

        TitleBar {
            id: titleBar
            x: 0
            y: 0
            width: window.width
            height: 80
            main_window: window.main_window
        }

        // One page at a time, created afresh whenever it is shown. `visible`
        // follows `active` so an inactive slot takes no part in layout or focus.
        Item {
            id: pageHost
            objectName: "pageHost"
            x: 124
            y: 100
            width: window.width - 152
            height: window.height - (window.main_window.busy ? 332 : 232)
            // A page never draws over the status area below it.
            clip: true

            readonly property bool log_shown: window.main_window.attention_log !== ""

            Loader {
                objectName: "homePage"
                anchors.fill: parent
                active: !pageHost.log_shown && window.main_window.current_page === 0
                visible: active
                sourceComponent: HomePage { main_window: window.main_window }
            }
            Loader {
                objectName: "logPanel"
                anchors.fill: parent
                active: pageHost.log_shown
                visible: active
                sourceComponent: LogPanel { main_window: window.main_window }
            }
            Loader {
                objectName: "gamePage"
                anchors.fill: parent
                active: !pageHost.log_shown && window.main_window.current_page === 1
                visible: active
                sourceComponent: GamePage { main_window: window.main_window }
            }
            Loader {
                objectName: "dlcPage"
                anchors.fill: parent
                active: !pageHost.log_shown && window.main_window.current_page === 2
                visible: active
                sourceComponent: DlcPage { main_window: window.main_window }
            }
            Loader {
                objectName: "settingsPage"
                anchors.fill: parent
                active: !pageHost.log_shown && window.main_window.current_page === 3
                visible: active
                sourceComponent: SettingsPage { main_window: window.main_window }
            }
            Loader {
                objectName: "updatesPage"
                anchors.fill: parent
                active: !pageHost.log_shown && window.main_window.current_page === 4
                visible: active
                sourceComponent: UpdatesPage { main_window: window.main_window }
            }
        }

        StatusCard {
            id: statusCard
            objectName: "statusArea"
            x: 124
            y: window.height - (window.main_window.busy ? 212 : 112)
            width: window.width - 152
            height: window.main_window.busy ? 188 : 88
            main_window: window.main_window
        }

        Loader {
            id: dialogSlot
            objectName: "infoDialog"
            width: window.width
            height: window.height
            active: window.main_window.dialog_open
            visible: active
            sourceComponent: InfoDialog { main_window: window.main_window }
        }

        // The resize grip: the bottom-right 12 x 12 px, above everything,
        // inert while a dialog is open.
        MouseArea {
            id: grip
            objectName: "resizeGrip"
            x: window.width - 12
            y: window.height - 12
            width: 12
            height: 12
            enabled: !window.main_window.dialog_open
            cursorShape: Qt.SizeFDiagCursor
            acceptedButtons: Qt.LeftButton
            property real press_x: 0
            property real press_y: 0
            onPressed: (mouse) => {
                press_x = mouse.x
                press_y = mouse.y
                if (titleBar.system_move) window.startSystemResize(Qt.RightEdge | Qt.BottomEdge)
            }
            onPositionChanged: (mouse) => {
                if (pressed && !titleBar.system_move)
                    window.main_window.resize_window(mouse.x - press_x, mouse.y - press_y)
            }
        }
    }
}
