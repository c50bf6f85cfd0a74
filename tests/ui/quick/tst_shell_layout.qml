import QtQuick
import QtTest
import Morvanta.State

// The shell's element tree against the window size and the state: geometry,
// which conditional children exist, the breadcrumb, the progress fill and the
// status buttons' widths. Real Main.qml over a real MainWindow.
TestCase {
    id: testCase
    name: "ShellLayout"
    when: windowShown

    ShellFixture {
        id: shell
        test: testCase
    }

    function cleanup() {
        shell.release()
    }

    function createShell(width, height, values) {
        return shell.create(width, height, values)
    }

    function rectOf(item) {
        return shell.rectOf(item)
    }

    function child(window, name) {
        return shell.child(window, name)
    }

    function test_geometry_data() {
        return [
            {tag: "900x640 idle", w: 900, h: 640, busy: false, host: Qt.rect(124, 100, 748, 408), status: Qt.rect(124, 528, 748, 88)},
            {tag: "900x640 busy", w: 900, h: 640, busy: true, host: Qt.rect(124, 100, 748, 308), status: Qt.rect(124, 428, 748, 188)},
            {tag: "1400x1000 idle", w: 1400, h: 1000, busy: false, host: Qt.rect(124, 100, 1248, 768), status: Qt.rect(124, 888, 1248, 88)},
            {tag: "1400x1000 busy", w: 1400, h: 1000, busy: true, host: Qt.rect(124, 100, 1248, 668), status: Qt.rect(124, 788, 1248, 188)},
        ]
    }

    function test_geometry(data) {
        const window = createShell(data.w, data.h, {busy: data.busy})
        compare(rectOf(child(window, "pageHost")), data.host)
        compare(rectOf(child(window, "statusArea")), data.status)
        // 20 px between page host and status area, 24 px below the status area.
        compare(data.status.y - (data.host.y + data.host.height), 20)
        compare(data.h - (data.status.y + data.status.height), 24)
        compare(rectOf(child(window, "dragStrip")), Qt.rect(96, 0, data.w - 258, 80))
        compare(rectOf(child(window, "minimizeButton")), Qt.rect(data.w - 162, 21, 48, 48))
        compare(rectOf(child(window, "maximizeButton")), Qt.rect(data.w - 114, 21, 48, 48))
        compare(rectOf(child(window, "closeButton")), Qt.rect(data.w - 66, 21, 48, 48))
        compare(rectOf(child(window, "resizeGrip")), Qt.rect(data.w - 12, data.h - 12, 12, 12))
        compare(rectOf(child(window, "railHelp")), Qt.rect(22, data.h - 100, 76, 76))
        compare(rectOf(child(window, "railHome")), Qt.rect(22, 106, 76, 76))
        compare(rectOf(child(window, "railGame")), Qt.rect(22, 188, 76, 76))
        compare(rectOf(child(window, "railDlc")), Qt.rect(22, 270, 76, 76))
        compare(rectOf(child(window, "railSettings")), Qt.rect(22, 352, 76, 76))
        compare(rectOf(child(window, "railUpdates")), Qt.rect(22, 434, 76, 76))
        compare(rectOf(child(window, "breadcrumb")).x, 124)
        compare(rectOf(child(window, "breadcrumb")).y, 34)
        // The progress card fills the grown status area's lower 82 px.
        const progress = child(window, "progressSlot")
        compare(progress.active, data.busy)
        if (data.busy) compare(rectOf(progress), Qt.rect(124, data.h - 212 + 106, data.w - 152, 82))
    }

    function test_busy_moves_the_status_area_up_by_100() {
        const window = createShell(1200, 780, {})
        const status = child(window, "statusArea")
        const host = child(window, "pageHost")
        compare(status.y, 668)
        compare(host.height, 548)
        window.main_window.busy = true
        compare(status.y, 568)
        compare(host.height, 448)
        window.main_window.busy = false
        compare(status.y, 668)
        compare(host.height, 548)
    }

    function test_background_picture_data() {
        return [
            // Wider than 1122 / 981.4 times the height: the window's width.
            {tag: "1200x780", w: 1200, h: 780, width: 1200},
            {tag: "900x640", w: 900, h: 640, width: 900},
            {tag: "1400x1000", w: 1400, h: 1000, width: 1400},
            // Narrower: H * 1122 / 981.4 wide, cut equally left and right.
            {tag: "900x1000", w: 900, h: 1000, width: 1000 * 1122 / 981.4},
        ]
    }

    function test_background_picture(data) {
        const window = createShell(data.w, data.h, {})
        const clip = child(window, "contentClip")
        const box = clip.source_box
        const height = data.width * 1402 / 1122
        fuzzyCompare(box.width, data.width, 0.001)
        fuzzyCompare(box.height, height, 0.001)
        fuzzyCompare(box.x, (data.w - data.width) / 2, 0.001)
        fuzzyCompare(box.y, -0.27 * height, 0.001)
        tryCompare(clip, "source_size", Qt.size(1122, 1402))  // decoded off the UI thread
    }

    // Which conditional children exist in each main_window.
    function test_conditional_children_data() {
        const all = ["homePage", "logPanel", "gamePage", "dlcPage", "settingsPage", "updatesPage"]
        return [
            {tag: "start", values: {}, pages: ["homePage"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page 1", values: {current_page: 1}, pages: ["gamePage"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page 2", values: {current_page: 2}, pages: ["dlcPage"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page 3", values: {current_page: 3}, pages: ["settingsPage"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page 4", values: {current_page: 4}, pages: ["updatesPage"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page -1", values: {current_page: -1}, pages: [], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "page 5", values: {current_page: 5}, pages: [], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "attention log over page 3", values: {current_page: 3, attention_log: "error: build failed"}, pages: ["logPanel"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "attention log, page -1", values: {current_page: -1, attention_log: "x"}, pages: ["logPanel"], progress: false, notice: false, dialog: false, tips: ["minimize", "maximize", "close"]},
            {tag: "busy", values: {busy: true}, pages: ["homePage"], progress: true, notice: false, dialog: false, tips: ["minimize", "maximize"]},
            {tag: "help open", values: {help_open: true}, pages: ["homePage"], progress: false, notice: false, dialog: true, tips: []},
            {tag: "release notes open", values: {release_notes_open: true, current_page: 4}, pages: ["updatesPage"], progress: false, notice: false, dialog: true, tips: []},
            {tag: "update notice", values: {update_notice_visible: true, update_notice_text: "Tarvex v0.3.0 is available"}, pages: ["homePage"], progress: false, notice: true, dialog: false, tips: ["minimize", "maximize", "close", "message", "dismiss"]},
            {tag: "update notice, busy", values: {update_notice_visible: true, busy: true}, pages: ["homePage"], progress: true, notice: true, dialog: false, tips: ["minimize", "maximize", "message"]},
            {tag: "update notice, help open", values: {update_notice_visible: true, help_open: true}, pages: ["homePage"], progress: false, notice: true, dialog: true, tips: ["message"]},
        ].map(row => Object.assign(row, {all: all}))
    }

    function tooltipsOf(window) {
        const shown = []
        const buttons = {minimize: "minimizeButton", maximize: "maximizeButton", close: "closeButton"}
        for (const key in buttons) {
            const loader = findChild(child(window, buttons[key]), "tooltipSlot")
            if (loader && loader.item) shown.push(key)
        }
        const notice = findChild(window.contentItem, "updateNoticeSlot").item
        if (notice) {
            if (findChild(notice, "noticeMessageTooltip")) shown.push("message")
            if (findChild(notice, "tooltipSlot").item) shown.push("dismiss")
        }
        return shown
    }

    function test_conditional_children(data) {
        const window = createShell(1200, 780, data.values)
        for (const name of data.all) {
            const loader = child(window, name)
            const expected = data.pages.indexOf(name) >= 0
            compare(loader.active, expected, name)
            compare(loader.item !== null, expected, name)
            compare(loader.visible, expected, name)
        }
        compare(child(window, "progressSlot").item !== null, data.progress)
        compare(child(window, "updateNoticeSlot").item !== null, data.notice)
        compare(child(window, "infoDialog").item !== null, data.dialog)
        compare(tooltipsOf(window), data.tips)
    }

    function test_log_panel_keeps_the_page_choice() {
        const window = createShell(1200, 780, {current_page: 1, attention_log: "tail"})
        verify(child(window, "logPanel").item)
        mouseClick(child(window, "railDlc"))
        compare(window.main_window.current_page, 2)
        verify(child(window, "logPanel").item)
        compare(child(window, "dlcPage").item, null)
        window.main_window.attention_log = ""
        compare(child(window, "logPanel").item, null)
        verify(child(window, "dlcPage").item)
    }

    function test_page_is_created_afresh() {
        const window = createShell(1200, 780, {current_page: 1})
        const first = child(window, "gamePage").item
        first.objectName = "first game page"
        window.main_window.current_page = 2
        window.main_window.current_page = 1
        const second = child(window, "gamePage").item
        verify(second)
        verify(second.objectName !== "first game page")
    }

    function test_breadcrumb_data() {
        return [
            {tag: "0", page: 0, text: "MORVANTA / Overview"},
            {tag: "1", page: 1, text: "MORVANTA / Manage game"},
            {tag: "2", page: 2, text: "MORVANTA / DLC"},
            {tag: "3", page: 3, text: "MORVANTA / Game settings"},
            {tag: "4", page: 4, text: "MORVANTA / Updates"},
            {tag: "5", page: 5, text: "MORVANTA / "},
            {tag: "-1", page: -1, text: "MORVANTA / "},
        ]
    }

    function test_breadcrumb(data) {
        const window = createShell(1200, 780, {current_page: data.page})
        const crumb = child(window, "breadcrumb")
        compare(crumb.text, data.text)
        compare(crumb.Accessible.name, data.text)
        compare(crumb.font.pixelSize, 11)
        // Natural size: one line, as wide as the text.
        compare(crumb.width, crumb.implicitWidth)
        compare(crumb.lineCount, 1)
    }

    function test_progress_fill_data() {
        return [
            {tag: "-1", progress: -1, fraction: 1 / 3},
            {tag: "0", progress: 0, fraction: 0},
            {tag: "50", progress: 50, fraction: 0.5},
            {tag: "100", progress: 100, fraction: 1},
        ]
    }

    function test_progress_fill(data) {
        for (const size of [[900, 640], [1400, 1000]]) {
            const window = createShell(size[0], size[1], {busy: true, progress: data.progress})
            const track = child(window, "progressTrack")
            const fill = child(window, "progressFill")
            compare(track.width, size[0] - 152)
            compare(track.height, 5)
            fuzzyCompare(fill.width, (size[0] - 152) * data.fraction, 0.001)
            // Wider window while busy: the track and fill follow.
            window.width = size[0] + 100
            fuzzyCompare(fill.width, (size[0] - 52) * data.fraction, 0.001)
        }
    }

    function test_progress_lines() {
        const window = createShell(900, 640, {busy: true,
            progress_detail: "Step 4 of 5 · Preparing game code: " + "compiling a very long file name ".repeat(8),
            elapsed_text: "Elapsed 00:01:02 " + "and a long elapsed line that wraps like body text ".repeat(3)})
        const line = child(window, "progressLine")
        const middle = child(window, "progressLineMiddle")
        compare(middle.lineCount, 1)
        verify(middle.truncated)
        verify(middle.x + middle.width <= line.width)
        const elapsed = child(window, "elapsedLine")
        verify(elapsed.lineCount > 1)
        compare(elapsed.width, 748)
        // Track between the two lines, 10 px apart.
        const track = child(window, "progressTrack")
        compare(track.y, line.y + line.height + 10)
        compare(elapsed.y, track.y + 5 + 10)
    }

    Text {
        id: measure
        font.pixelSize: 16
        font.weight: Font.Normal
    }

    function test_status_button_widths_data() {
        return [
            {tag: "two letters", text: "Go"},
            {tag: "Locate game", text: "Locate game"},
            {tag: "Open launcher log", text: "Open launcher log"},
        ]
    }

    function test_status_button_widths(data) {
        const window = createShell(1200, 780, {secondary_action_text: data.text,
                                               primary_action_text: "A primary text far wider than its row"})
        measure.text = data.text
        const s = Math.max(measure.implicitWidth + 32, 72)
        const secondary = child(window, "secondaryButton")
        const primary = child(window, "primaryButton")
        fuzzyCompare(secondary.width, s, 0.001)
        compare(primary.width, 160)
        fuzzyCompare(rectOf(primary).x - rectOf(secondary).x, s + 12, 0.001)
        // The row ends at the card's right edge; the text column 24 before it.
        fuzzyCompare(rectOf(primary).x + 160, 1200 - 28, 0.001)
        const title = child(window, "statusTitle")
        fuzzyCompare(title.width, (1200 - 152) - (s + 172) - 24, 0.001)
        compare(child(window, "primaryLabel").width, 128)
        if (data.text === "Go") compare(secondary.width, 72)
    }

    function test_long_detail_wraps_in_the_text_column() {
        const window = createShell(900, 640, {status_detail: "A detail ".repeat(30)})
        const detail = child(window, "statusDetail")
        verify(detail.lineCount > 2)
        compare(detail.width, child(window, "statusTitle").width)
        compare(detail.y, child(window, "statusTitle").height + 6)
    }

    function test_update_badge_and_description() {
        const window = createShell(1200, 780, {})
        const badge = child(window, "updateBadge")
        const updates = child(window, "railUpdates")
        verify(!badge.visible)
        compare(updates.Accessible.description, "")
        window.main_window.game_update_available = true
        verify(badge.visible)
        compare(updates.Accessible.description, "Update available")
        window.main_window.busy = true
        // Dimmed entry, badge at full opacity.
        compare(updates.opacity, 0.4)
        compare(badge.opacity, 1)
        compare(rectOf(badge), Qt.rect(68, 444, 10, 10))
        window.main_window.game_update_available = false
        verify(!badge.visible)
        window.main_window.update_available = true
        verify(badge.visible)
    }

    function test_rail_selection_look() {
        const window = createShell(1200, 780, {})
        const home = child(window, "railHome")
        const game = child(window, "railGame")
        compare(findChild(home, "disc").color, Qt.color("#342337"))
        verify(Qt.colorEqual(findChild(game, "disc").color, "transparent"))
        compare(findChild(home, "label").color, Qt.color("#ffb2d4"))
        compare(findChild(home, "label").font.weight, Font.DemiBold)
        compare(findChild(game, "label").color, Qt.color("#d1c5d4"))
        compare(findChild(game, "label").font.weight, Font.Normal)
        verify(findChild(home, "icon").source.toString().indexOf("ff91c3") >= 0)
        verify(findChild(game, "icon").source.toString().indexOf("e0d6e3") >= 0)
    }

    // What assistive technology is told about the shell's own elements.
    function test_accessibility_data() {
        return [
            {tag: "Home", name: "railHome", label: "Overview"},
            {tag: "Game", name: "railGame", label: "Manage game"},
            {tag: "DLC", name: "railDlc", label: "DLC"},
            {tag: "Settings", name: "railSettings", label: "Game settings"},
            {tag: "Updates", name: "railUpdates", label: "Updates"},
            {tag: "Updates with an update", name: "railUpdates", label: "Updates", description: "Update available", values: {update_available: true}},
            {tag: "Help", name: "railHelp", label: "Help and support"},
            {tag: "Minimize", name: "minimizeButton", label: "Minimize"},
            {tag: "Maximize", name: "maximizeButton", label: "Maximize or restore"},
            {tag: "Close", name: "closeButton", label: "Close"},
            {tag: "secondary", name: "secondaryButton", label: "Open launcher log", values: {secondary_action_text: "Open launcher log"}},
            {tag: "primary", name: "primaryButton", label: "Back to game", values: {primary_action_text: "Back to game"}},
            {tag: "notice message", name: "noticeMessage", label: "Tarvex v1 is available", values: {update_notice_visible: true, update_notice_text: "Tarvex v1 is available"}},
            {tag: "notice dismiss", name: "noticeDismiss", label: "Dismiss update notice", values: {update_notice_visible: true}},
        ]
    }

    function test_accessibility(data) {
        const window = createShell(1200, 780, data.values || {})
        const button = child(window, data.name)
        compare(button.Accessible.role, Accessible.Button)
        compare(button.Accessible.name, data.label)
        compare(button.Accessible.description, data.description || "")
        // Icons are unnamed images; captions are text with their own words.
        const icon = findChild(button, "icon")
        if (icon) {
            compare(icon.Accessible.role, Accessible.Graphic)
            compare(icon.Accessible.name, "")
        }
        const label = findChild(button, "label")
        if (label) {
            compare(label.Accessible.role, Accessible.StaticText)
            compare(label.Accessible.name, label.text)
        }
    }

    function test_text_column_never_negative() {
        const window = createShell(900, 640, {secondary_action_text: "A secondary label far too long for any window ".repeat(4)})
        compare(child(window, "statusTitle").width, 0)
    }
}
