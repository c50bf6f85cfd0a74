import QtQuick
import QtTest
import Morvanta.State
import Morvanta.Testing

// Actions that disable or remove the focused control, in the real window with
// the state changes the controller makes: where the keyboard focus is
// afterwards, whether it shows its ring, and where the next Tab goes.
TestCase {
    id: testCase
    name: "Focus"
    when: windowShown

    ShellFixture {
        id: shell
        test: testCase
    }

    function cleanup() {
        shell.release()
    }

    // The control whose accessible name is `name`, or null.
    function control(root, name) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (child.visible && child.focus_ring_visible !== undefined && child.Accessible.name === name)
                return child
            const found = control(child, name)
            if (found)
                return found
        }
        return null
    }

    function focused(window) {
        const item = window.activeFocusItem
        return item && item.focus_ring_visible !== undefined ? item.Accessible.name : String(item)
    }

    function use(window, name, how) {
        const c = control(window.contentItem, name)
        verify(c, name)
        if (how === "click") {
            mouseClick(c)
        } else {
            c.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
        }
    }

    readonly property var dlc_pack: [{ detail: "costumes.zip / 1.2 MiB", name: "Costume" }]

    function test_focus_after_data() {
        const settings = { current_page: 3, settings_available: true, settings_dirty: true,
                           game_folder_text: "/home/player/Games/Morvanta Brisquel" }
        const updates = { current_page: 4, launcher_version: "0.2.28" }
        const notice = { update_notice_visible: true, update_notice_text: "Tarvex v0.3.0 is available",
                         update_available: true }
        const game = { current_page: 1, installed: true, shaders_prepared: true, native_port_available: true,
                       game_folder_text: "/home/player/Games/Morvanta Brisquel" }
        return [
            { tag: "Save settings by key", values: settings, control: "Save settings", how: "key",
              steps: [{ settings_dirty: false }], focus: "Reload", ring: true, tab: "Recommended" },
            { tag: "Save settings by click", values: settings, control: "Save settings", how: "click",
              steps: [{ settings_dirty: false }], focus: "Reload", ring: false, tab: "Recommended" },
            { tag: "Check for updates, while it checks", values: updates, control: "Check for updates", how: "key",
              steps: [{ checking_updates: true }], focus: "View release", ring: true },
            { tag: "Check for updates, after the check", values: updates, control: "Check for updates", how: "key",
              steps: [{ checking_updates: true }, { checking_updates: false }], focus: "Check for updates",
              ring: true },
            { tag: "Dismiss update notice", values: notice, control: "Dismiss update notice", how: "key",
              steps: [{ update_notice_visible: false }], focus: "Minimize", ring: true, tab: "Maximize or restore" },
            { tag: "Install DLC, after the job", values: { current_page: 2, installed: true }, packs: true,
              control: "Install DLC", how: "key", steps: [{ busy: true }, { busy: false, packs: [] }],
              focus: "Refresh", ring: true },
            { tag: "Prepare shaders by click, after the job", values: game, control: "Prepare shaders",
              how: "click", steps: [{ busy: true }, { busy: false }], focus: "Prepare shaders", ring: false },
            { tag: "Prepare shaders by key, after the job", values: game, control: "Prepare shaders",
              how: "key", steps: [{ busy: true }, { busy: false }], focus: "Prepare shaders", ring: true,
              tab: "Desktop shortcut" },
            { tag: "Home card opens its page", values: {}, control: "Manage game", how: "key",
              steps: [], focus: "Manage game", object: "railGame", ring: true },
        ]
    }

    function test_focus_after(data) {
        const window = shell.show(1200, 780, data.values)
        const state = window.main_window
        if (data.packs)
            state.dlc_ready_packs.assign(testCase.dlc_pack)
        wait(0)
        use(window, data.control, data.how)
        for (const step of data.steps) {
            for (const name in step) {
                if (name === "packs")
                    state.dlc_ready_packs.assign(step.packs)
                else
                    state[name] = step[name]
            }
            wait(0)
            wait(0)
        }
        tryVerify(() => focused(window) === data.focus, 1000, "focus on " + data.focus + ", not " + focused(window))
        compare(window.activeFocusItem.focus_ring_visible, data.ring)
        if (data.object)
            compare(window.activeFocusItem.objectName, data.object)
        if (data.tab) {
            keyClick(Qt.Key_Tab)
            compare(focused(window), data.tab, "Tab continues from there")
        }
    }

    // A dialog takes the focus on its first control and hands it back to the
    // rail when it closes; a click shows no ring on either.
    function test_dialog_data() {
        return [
            { tag: "by keys", how: "key", ring: true },
            { tag: "by clicks", how: "click", ring: false },
        ]
    }

    function test_dialog(data) {
        const window = shell.show(1200, 780, {})
        use(window, "Help and support", data.how)
        verify(window.main_window.help_open)
        tryVerify(() => focused(window) === "Install game", 1000, focused(window))
        compare(window.activeFocusItem.focus_ring_visible, data.ring)
        use(window, "Got it", data.how)
        verify(!window.main_window.help_open)
        tryVerify(() => focused(window) === "Help and support", 1000, focused(window))
        compare(window.activeFocusItem.focus_ring_visible, data.ring)
    }
}
