import QtQuick
import QtTest
import Morvanta.State
import Morvanta.Testing

// Every built-in button of the shell against the states that gate it, through
// the three paths a button acts on (pointer, keys, assistive technology); the
// focus-ring rule, the Tab order, focus return after the dialog, and the drag
// strip and resize grip.
TestCase {
    id: testCase
    name: "ShellInput"
    when: windowShown

    ShellFixture {
        id: shell
        test: testCase
    }

    function cleanup() {
        shell.release()
    }

    // What one activation did, as a list of readable effects.
    property var effects: []
    Connections {
        id: watcher
        target: null
        ignoreUnknownSignals: true
        function onUi_action(id) { testCase.effects.push("ui_action " + id) }
        function onWindow_control(id) { testCase.effects.push("window_control " + id) }
        function onCurrent_pageChanged() { testCase.effects.push("page " + watcher.target.current_page) }
        function onHelp_openChanged() { testCase.effects.push("help_open " + watcher.target.help_open) }
    }

    readonly property var states: ({
        idle: {},
        busy: {busy: true},
        help: {help_open: true},
        notes: {release_notes_open: true},
        primary_off: {primary_action_enabled: false},
    })

    // Button, the effect of its action, and the states in which it acts.
    function test_buttons_data() {
        const rows = [
            {button: "railHome", from: {current_page: 2}, effect: "page 0", acts: ["idle", "primary_off"]},
            {button: "railGame", effect: "page 1", acts: ["idle", "primary_off"]},
            {button: "railDlc", effect: "page 2", acts: ["idle", "primary_off"]},
            {button: "railSettings", effect: "page 3", acts: ["idle", "primary_off"]},
            {button: "railUpdates", effect: "page 4", acts: ["idle", "primary_off"]},
            {button: "railHelp", effect: "help_open true", acts: ["idle", "busy", "primary_off"]},
            {button: "minimizeButton", effect: "window_control minimize", acts: ["idle", "busy", "primary_off"]},
            {button: "maximizeButton", effect: "window_control maximize", acts: ["idle", "busy", "primary_off"]},
            {button: "closeButton", effect: "window_control close", acts: ["idle", "primary_off"]},
            {button: "secondaryButton", effect: "ui_action secondary", acts: ["idle", "primary_off"]},
            {button: "primaryButton", effect: "ui_action primary", acts: ["idle"]},
            {button: "noticeMessage", from: {update_notice_visible: true}, effect: "page 4", acts: ["idle", "primary_off"]},
            {button: "noticeDismiss", from: {update_notice_visible: true}, effect: "ui_action dismiss-update", acts: ["idle", "primary_off"]},
        ]
        const data = []
        for (const row of rows) {
            for (const name in states) {
                for (const input of ["click", "Return", "Enter", "Space", "accessibility"]) {
                    data.push({tag: row.button + " " + name + " " + input, button: row.button,
                               values: Object.assign({}, row.from || {}, states[name]),
                               expected: row.acts.indexOf(name) >= 0 ? [row.effect] : [], input: input})
                }
            }
        }
        return data
    }

    function test_buttons(data) {
        const window = shell.show(1200, 780, data.values)
        const button = shell.child(window, data.button)
        compare(button.enabled, data.expected.length > 0)
        compare(button.Accessible.role, Accessible.Button)
        compare(TestDriver.accessibleDisabled(button), !button.enabled)
        watcher.target = window.main_window
        effects = []
        if (data.input === "click") {
            mouseClick(button)
        } else if (data.input === "accessibility") {
            // Offered also while disabled; it then does nothing.
            verify(TestDriver.accessibilityPress(button))
        } else {
            button.forceActiveFocus()
            compare(button.activeFocus, button.enabled)
            keyClick({Return: Qt.Key_Return, Enter: Qt.Key_Enter, Space: Qt.Key_Space}[data.input])
        }
        compare(effects, data.expected)
        watcher.target = null
    }

    function test_disabled_after_focus_ignores_keys() {
        // A button focused while usable, then a job starts: the key does nothing.
        const window = shell.show(1200, 780, {})
        const close = shell.child(window, "closeButton")
        close.forceActiveFocus()
        verify(close.activeFocus)
        window.main_window.busy = true
        verify(!close.activeFocus)
        watcher.target = window.main_window
        effects = []
        keyClick(Qt.Key_Space)
        compare(effects, [])
        watcher.target = null
    }

    function test_other_keys_pass_on() {
        const window = shell.show(1200, 780, {})
        const game = shell.child(window, "railGame")
        game.forceActiveFocus()
        watcher.target = window.main_window
        effects = []
        for (const key of [Qt.Key_A, Qt.Key_Left, Qt.Key_Down, Qt.Key_Escape]) keyClick(key)
        compare(effects, [])
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        compare(effects, ["page 1"])
        compare(window.main_window.current_page, 1)
        watcher.target = null
    }

    function ringOf(button) {
        return findChild(button, "disc").border.width
    }

    function test_focus_ring_rule_data() {
        return [
            {tag: "rail entry", button: "railGame", next: "railDlc", ring: 1, nextRing: 1},
            {tag: "window button", button: "minimizeButton", next: "maximizeButton", ring: 1, nextRing: 1},
            {tag: "secondary", button: "secondaryButton", next: "primaryButton", ring: 2, nextRing: 2},
            {tag: "notice message", button: "noticeMessage", next: "noticeDismiss", ring: 2, nextRing: 1},
        ]
    }

    function test_focus_ring_rule(data) {
        const window = shell.show(1200, 780, {update_notice_visible: true, update_notice_text: "Tarvex v9.9.9 is available"})
        const button = shell.child(window, data.button)
        const next = shell.child(window, data.next)
        // A click focuses without a ring.
        mouseClick(button)
        verify(button.activeFocus)
        verify(!button.focus_ring_visible)
        verify(ringOf(button) !== data.ring)
        // Any key shows it; Return acts and leaves it showing.
        keyClick(Qt.Key_A)
        verify(button.focus_ring_visible)
        compare(ringOf(button), data.ring)
        mouseClick(button)
        verify(!button.focus_ring_visible)
        keyClick(Qt.Key_Return)
        verify(button.focus_ring_visible)
        // Tab moves on: the next one rings.
        mouseClick(button)
        keyClick(Qt.Key_Tab)
        verify(next.activeFocus)
        verify(next.focus_ring_visible)
        compare(ringOf(next), data.nextRing)
        // Back by Shift+Tab after the click: the flag went with the focus.
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(button.activeFocus)
        verify(button.focus_ring_visible)
    }

    function test_clicked_rail_entry_selected_without_ring() {
        const window = shell.show(1200, 780, {})
        const game = shell.child(window, "railGame")
        mouseClick(game)
        compare(window.main_window.current_page, 1)
        compare(findChild(game, "disc").color, Qt.color("#342337"))
        compare(ringOf(game), 0)
        keyClick(Qt.Key_Tab)
        const dlc = shell.child(window, "railDlc")
        verify(dlc.activeFocus)
        compare(ringOf(dlc), 1)
        compare(findChild(dlc, "disc").color, Qt.color("#24212b"))
    }

    function test_tab_order() {
        const window = shell.show(1200, 780, {update_notice_visible: true})
        const expected = ["railHome", "railGame", "railDlc", "railSettings", "railUpdates", "railHelp",
                          "noticeMessage", "noticeDismiss", "minimizeButton", "maximizeButton", "closeButton",
                          "secondaryButton", "primaryButton"]
        const host = shell.child(window, "pageHost")
        const seen = []
        shell.child(window, "primaryButton").forceActiveFocus()
        for (let i = 0; i < 60 && seen.length < expected.length; ++i) {
            keyClick(Qt.Key_Tab)
            const item = window.activeFocusItem
            verify(item)
            // The page's own controls come between the window buttons and the
            // status buttons; the shell's order is checked around them.
            let inPage = false
            for (let p = item; p; p = p.parent) if (p === host) inPage = true
            if (inPage) {
                compare(seen[seen.length - 1], "closeButton", "page controls follow the window buttons")
                continue
            }
            seen.push(item.objectName)
        }
        compare(seen, expected)
    }

    function test_focus_returns_after_the_dialog_data() {
        return [
            {tag: "help", open: "help_open", to: "railHelp"},
            {tag: "release notes", open: "release_notes_open", to: "railUpdates"},
        ]
    }

    function test_focus_returns_after_the_dialog(data) {
        const window = shell.show(1200, 780, {current_page: 4})
        mouseClick(shell.child(window, "railGame"))
        window.main_window[data.open] = true
        const target = shell.child(window, data.to)
        verify(!target.enabled)
        window.main_window[data.open] = false
        tryVerify(() => target.activeFocus)
        verify(target.focus_ring_visible)
    }

    function test_drag_strip_reports_offsets_from_the_press() {
        const window = shell.show(1200, 780, {busy: true})
        const strip = shell.child(window, "dragStrip")
        const spy = createTemporaryObject(spyComponent, testCase, {target: window.main_window, signalName: "drag_window"})
        // Over the breadcrumb: text lets the press through to the strip.
        mousePress(strip, 40, 40)
        mouseMove(strip, 70, 50)
        mouseMove(strip, 45, 20)
        mouseRelease(strip, 45, 20)
        compare(spy.count, 2)
        compare(Array.from(spy.signalArguments[0]), [30, 10])
        compare(Array.from(spy.signalArguments[1]), [5, -20])
        // A press released without movement raises nothing.
        mouseClick(strip, 100, 40)
        compare(spy.count, 2)
    }

    function test_double_click_on_the_strip_maximizes_once() {
        const window = shell.show(1200, 780, {busy: true})
        const spy = createTemporaryObject(spyComponent, testCase, {target: window.main_window, signalName: "window_control"})
        mouseDoubleClickSequence(shell.child(window, "dragStrip"), 300, 40)
        compare(spy.count, 1)
        compare(Array.from(spy.signalArguments[0]), ["maximize"])
    }

    function test_press_on_buttons_does_not_drag() {
        const window = shell.show(1200, 780, {update_notice_visible: true})
        const spy = createTemporaryObject(spyComponent, testCase, {target: window.main_window, signalName: "drag_window"})
        for (const name of ["noticeMessage", "noticeDismiss", "minimizeButton", "closeButton"]) {
            const item = shell.child(window, name)
            mousePress(item, 5, 5)
            mouseMove(item, 20, 15)
            mouseRelease(item, 20, 15)
        }
        compare(spy.count, 0)
    }

    function test_resize_grip() {
        const window = shell.show(1200, 780, {busy: true})
        const grip = shell.child(window, "resizeGrip")
        compare(grip.cursorShape, Qt.SizeFDiagCursor)
        const spy = createTemporaryObject(spyComponent, testCase, {target: window.main_window, signalName: "resize_window"})
        mousePress(grip, 6, 6)
        mouseMove(grip, 16, 26)
        mouseRelease(grip, 16, 26)
        compare(spy.count, 1)
        compare(Array.from(spy.signalArguments[0]), [10, 20])
        // Inert while a dialog is open.
        window.main_window.help_open = true
        verify(!grip.enabled)
        mousePress(grip, 6, 6)
        mouseMove(grip, 16, 26)
        mouseRelease(grip, 16, 26)
        compare(spy.count, 1)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
}
