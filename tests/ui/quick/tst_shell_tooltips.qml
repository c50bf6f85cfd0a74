import QtQuick
import QtTest
import Morvanta.State

// Hover tooltips: half a second at rest opens the bubble 8 px below the
// pointer, every move before that restarts the count, leaving closes it; the
// bubble is fitted into the window. Also the hover looks of the buttons.
TestCase {
    id: testCase
    name: "ShellTooltips"
    when: windowShown

    SystemPalette {
        id: appPalette
        colorGroup: SystemPalette.Active
    }

    ShellFixture {
        id: shell
        test: testCase
    }

    function cleanup() {
        shell.release()
    }

    function tooltipOf(button) {
        const slot = findChild(button, "tooltipSlot")
        verify(slot && slot.item, "tooltip of " + button.objectName)
        return slot.item
    }

    function bubbleRect(tip) {
        return Qt.rect(tip.bubble.x, tip.bubble.y, tip.bubble.width, tip.bubble.height)
    }

    function test_rest_delay() {
        const window = shell.show(1200, 780, {})
        const button = shell.child(window, "minimizeButton")
        const tip = tooltipOf(button)
        mouseMove(button, 10, 10)
        wait(300)
        verify(!tip.bubble.visible)
        // A move restarts the whole count.
        mouseMove(button, 20, 12)
        wait(300)
        verify(!tip.bubble.visible)
        wait(300)
        verify(tip.bubble.visible)
        // Opened where the pointer rested last, 8 px below it.
        const at = button.mapToItem(null, 20, 12 + 8)
        compare(Qt.point(tip.bubble.x, tip.bubble.y), at)
        compare(tip.bubble.width, tip.bubble.contentItem.implicitWidth)
        compare(tip.bubble.contentItem.text, "Minimize")
        // In the window's dark scheme, not the style's light default.
        verify(Qt.colorEqual(tip.bubble.contentItem.palette.alternateBase, appPalette.alternateBase))
        verify(Qt.colorEqual(tip.bubble.contentItem.palette.windowText, appPalette.windowText))
        // Moving inside keeps it in place; clicks and Escape leave it open.
        mouseMove(button, 30, 30)
        compare(Qt.point(tip.bubble.x, tip.bubble.y), at)
        const under = button.mapToItem(null, 30, 30)
        const r = bubbleRect(tip)
        verify(under.x >= r.x && under.x < r.x + r.width && under.y >= r.y && under.y < r.y + r.height)
        // Clicks and Escape leave it open; the click reaches the button
        // through the bubble that lies over it.
        const spy = createTemporaryObject(spyComponent, testCase, {target: window.main_window, signalName: "window_control"})
        mouseClick(button, 30, 30)
        compare(spy.count, 1)
        keyClick(Qt.Key_Escape)
        wait(50)
        verify(tip.bubble.visible)
        verify(button.hovered)
        // Leaving closes at once; coming back waits again.
        mouseMove(shell.child(window, "pageHost"), 200, 200)
        verify(!tip.bubble.visible)
        mouseMove(button, 10, 10)
        wait(300)
        verify(!tip.bubble.visible)
        tryVerify(() => tip.bubble.visible, 1000)
    }

    function test_crossing_quickly_opens_nothing() {
        const window = shell.show(1200, 780, {})
        const tip = tooltipOf(shell.child(window, "maximizeButton"))
        for (let x = 0; x < 48; x += 8) {
            mouseMove(shell.child(window, "maximizeButton"), x, 24)
            wait(50)
        }
        mouseMove(shell.child(window, "pageHost"), 100, 100)
        wait(600)
        verify(!tip.bubble.visible)
    }

    function test_fitted_at_the_right_edge() {
        const window = shell.show(1200, 780, {})
        const close = shell.child(window, "closeButton")
        const tip = tooltipOf(close)
        mouseMove(close, 44, 20)
        tryVerify(() => tip.bubble.visible, 1000)
        const r = bubbleRect(tip)
        compare(r.x + r.width, 1200)
        compare(r.y, close.mapToItem(null, 0, 20).y + 8)
    }

    function test_bubble_wider_than_the_window_is_cut_to_it() {
        const text = "Tarvex " + "v1.2.3 ".repeat(200) + "is available"
        const window = shell.show(900, 640, {update_notice_visible: true, update_notice_text: text})
        const notice = shell.child(window, "updateNoticeSlot").item
        const tip = findChild(notice, "noticeMessageTooltip")
        const message = findChild(notice, "noticeMessage")
        mouseMove(message, 100, 10)
        tryVerify(() => tip.bubble.visible, 1000)
        verify(tip.bubble.contentItem.implicitWidth > 900)
        compare(bubbleRect(tip), Qt.rect(0, message.mapToItem(null, 0, 18).y, 900, tip.bubble.contentItem.implicitHeight))
        // The whole text, literally, though the button cuts it short.
        compare(tip.bubble.contentItem.text, text)
        verify(findChild(message, "messageText").truncated)
    }

    function test_fitted_at_the_bottom_edge() {
        // The shell's tooltips sit at the top; the rule is the same on every side.
        const window = shell.show(900, 640, {})
        const button = shell.child(window, "minimizeButton")
        const tip = tooltipOf(button)
        // As if the pointer had rested left of the window, 4 px above its bottom.
        tip.pointer_x = -40 - button.mapToItem(null, 0, 0).x
        tip.pointer_y = 636 - 8 - button.mapToItem(null, 0, 0).y
        tip.show_popup()
        verify(tip.bubble.visible)
        const r = bubbleRect(tip)
        compare(r.x, 0)
        compare(r.y + r.height, 640)
        verify(r.width > 0 && r.height > 0)
    }

    function test_markup_is_shown_literally() {
        const text = "*Tarvex* _v2_ # <b>is</b> available"
        const window = shell.show(1200, 780, {update_notice_visible: true, update_notice_text: text})
        const notice = shell.child(window, "updateNoticeSlot").item
        const tip = findChild(notice, "noticeMessageTooltip")
        mouseMove(findChild(notice, "noticeMessage"), 50, 10)
        tryVerify(() => tip.bubble.visible, 1000)
        compare(tip.bubble.contentItem.contentItem.textFormat, Text.PlainText)
        compare(findChild(notice, "messageText").textFormat, Text.PlainText)
        // The text changes while open: the bubble follows.
        window.main_window.update_notice_text = "Tarvex v3 is available"
        compare(tip.bubble.contentItem.text, "Tarvex v3 is available")
        compare(tip.bubble.width, tip.bubble.contentItem.implicitWidth)
    }

    function test_job_start_closes_the_close_tooltip_only() {
        const window = shell.show(1200, 780, {})
        const close = shell.child(window, "closeButton")
        const tip = tooltipOf(close)
        mouseMove(close, 10, 10)
        tryVerify(() => tip.bubble.visible, 1000)
        const bubble = tip.bubble
        window.main_window.busy = true
        compare(findChild(close, "tooltipSlot").item, null)
        tryVerify(() => !bubble || !bubble.visible)
        // Minimize and Maximize keep theirs.
        verify(tooltipOf(shell.child(window, "minimizeButton")))
        verify(tooltipOf(shell.child(window, "maximizeButton")))
        // The notice's message tooltip stays while busy and with a dialog,
        // but the dialog's backdrop takes the hover: no bubble opens from
        // under it until the dialog closes.
        window.main_window.update_notice_visible = true
        window.main_window.help_open = true
        const notice = shell.child(window, "updateNoticeSlot").item
        const message = findChild(notice, "noticeMessage")
        verify(!message.enabled)
        const tooltip = findChild(notice, "noticeMessageTooltip")
        verify(tooltip)
        mouseMove(message, 50, 10)
        wait(700)
        verify(!tooltip.bubble || !tooltip.bubble.visible)
        window.main_window.help_open = false
        mouseMove(message, 60, 12)
        tryVerify(() => tooltip.bubble && tooltip.bubble.visible, 1000)
    }

    function test_rail_items_have_no_tooltip() {
        const window = shell.show(1200, 780, {})
        const game = shell.child(window, "railGame")
        mouseMove(game, 30, 30)
        wait(700)
        compare(findChild(game, "tooltipSlot"), null)
        // Nothing else popped up in the window's overlay either.
        const overlay = window.contentItem.parent
        for (const popup of findPopups(window)) verify(!popup.visible)
    }

    function findPopups(window) {
        const found = []
        for (const name of ["minimizeButton", "maximizeButton", "closeButton"]) {
            const slot = findChild(shell.child(window, name), "tooltipSlot")
            if (slot && slot.item) found.push(slot.item.bubble)
        }
        return found
    }

    function test_hover_looks_data() {
        return [
            {tag: "window button", button: "minimizeButton", values: {}, rest: "transparent", hover: "#24212b"},
            {tag: "disabled close", button: "closeButton", values: {busy: true}, rest: "transparent", hover: "transparent"},
            {tag: "rail entry", button: "railGame", values: {}, rest: "transparent", hover: "#24212b"},
            {tag: "selected rail entry", button: "railHome", values: {}, rest: "#342337", hover: "#342337"},
            {tag: "disabled rail entry", button: "railGame", values: {busy: true}, rest: "transparent", hover: "transparent"},
            {tag: "secondary", button: "secondaryButton", values: {}, rest: "transparent", hover: "#ef302735"},
            {tag: "primary", button: "primaryButton", values: {}, rest: "#fff9fd", hover: "#f5d6e8"},
            {tag: "primary off", button: "primaryButton", values: {primary_action_enabled: false}, rest: "#fff9fd", hover: "#fff9fd"},
            {tag: "notice message", button: "noticeMessage", values: {update_notice_visible: true}, rest: "#dc211b29", hover: "#ef302735"},
            {tag: "notice dismiss", button: "noticeDismiss", values: {update_notice_visible: true}, rest: "transparent", hover: "#24212b"},
        ]
    }

    function test_hover_looks(data) {
        const window = shell.show(1200, 780, data.values)
        const button = shell.child(window, data.button)
        const disc = findChild(button, "disc")
        verify(Qt.colorEqual(disc.color, data.rest), "rest " + disc.color)
        mouseMove(button, 10, 10)
        verify(Qt.colorEqual(disc.color, data.hover), "hover " + disc.color)
        mouseMove(shell.child(window, "pageHost"), 300, 300)
        verify(Qt.colorEqual(disc.color, data.rest))
    }

    function test_pressed_fills() {
        const window = shell.show(1200, 780, {})
        const secondary = shell.child(window, "secondaryButton")
        const primary = shell.child(window, "primaryButton")
        mousePress(secondary, 10, 10)
        verify(Qt.colorEqual(findChild(secondary, "disc").color, "#3a2a3b"))
        mouseRelease(secondary, 10, 10)
        mousePress(primary, 10, 10)
        verify(Qt.colorEqual(findChild(primary, "disc").color, "#e6cedb"))
        mouseRelease(primary, 10, 10)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
