import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State
import Morvanta.Ui
import Morvanta.Testing

TestCase {
    id: testCase
    name: "SettingsPage"
    width: 748
    height: 548
    visible: true
    when: windowShown

    Component { id: stateComponent; MainWindow { } }
    Component { id: pageComponent; SettingsPage { } }

    SignalSpy { id: actions; signalName: "ui_action" }
    SignalSpy { id: choices; signalName: "setting_changed" }

    // Rows shaped like the controller's: three options, the row number in the texts.
    function rows(count) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ description: "What row " + i + " changes.", label: "Setting " + i,
                        options: ["First " + i, "Second " + i, "Third " + i], current_index: 0 })
        return list
    }

    property var main_window: null
    property var page: null

    function open(properties, rowCount) {
        main_window = createTemporaryObject(stateComponent, testCase, properties || {})
        main_window.settings_rows.assign(rows(rowCount === undefined ? 15 : rowCount))
        actions.target = main_window
        actions.clear()
        choices.target = main_window
        choices.clear()
        page = createTemporaryObject(pageComponent, testCase,
                                     { main_window: main_window, width: testCase.width, height: testCase.height })
        verify(page)
        waitForRendering(page)
        return page
    }

    function buttons(root) {
        const found = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.natural_width !== undefined && child.controls_enabled !== undefined)
                    found.push(child)
                else
                    walk(child)
            }
        }
        walk(root)
        return found
    }
    function button(text) {
        const match = buttons(page).filter((b) => b.text === text)
        compare(match.length, 1, text)
        return match[0]
    }
    function face(b) { return findChild(b, "pageButtonFace") }
    function slots() {
        const found = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.shown !== undefined && child.current_index !== undefined)
                    found.push(child)
                else
                    walk(child)
            }
        }
        walk(page)
        return found.sort((a, b) => a.index - b.index)
    }
    function combo(row) {
        const slot = slots()[row]
        verify(slot.shown, "row " + row + " shown")
        return findChild(slot, "settingCombo")
    }

    // 4 above and below the taller of the 36-high combo and the text block.
    function rowHeight(slot) {
        const label = findChild(slot, "settingLabel"), description = findChild(slot, "settingDescription")
        return 4 + Math.max(label.height + 4 + description.height, 36) + 4
    }

    function args(i) { return [choices.signalArguments[i][0], choices.signalArguments[i][1]] }

    function init() { mouseMove(testCase, testCase.width - 2, testCase.height - 2) }

    // What each state allows. The tabs follow only the window's controls.
    function test_enable_matrix_data() {
        const loaded = { settings_available: true, game_folder_text: "/games/morvanta" }
        const row = (tag, props, save, reload, recommended, tabs, combos) =>
            ({ tag: tag, props: props, save: save, reload: reload, recommended: recommended,
               tabs: tabs, combos: combos })
        return [
            row("no game folder", {}, false, false, false, true, false),
            row("folder without settings", { game_folder_text: "/games/empty" },
                false, true, false, true, false),
            row("unsaved without settings",
                { game_folder_text: "/games/empty", settings_dirty: true }, false, true, false, true, false),
            row("loaded and clean", loaded, false, true, true, true, true),
            row("loaded with changes", Object.assign({ settings_dirty: true }, loaded),
                true, true, true, true, true),
            row("a job runs", Object.assign({ settings_dirty: true, busy: true }, loaded),
                false, false, false, false, false),
            row("help open", Object.assign({ settings_dirty: true, help_open: true }, loaded),
                false, false, false, false, false),
            row("release notes open", Object.assign({ settings_dirty: true, release_notes_open: true }, loaded),
                false, false, false, false, false),
        ]
    }

    function test_enable_matrix(data) {
        open(data.props)
        const expected = { "Save settings": data.save, "Reload": data.reload,
                           "Recommended": data.recommended }
        const ids = { "Save settings": "settings-save", "Reload": "settings-reload",
                      "Recommended": "settings-recommended" }
        for (const text in expected) {
            const b = button(text)
            compare(b.active, expected[text], text)
            compare(face(b).parent.opacity, expected[text] ? 1 : 0.45, text)
            compare(TestDriver.accessibleDisabled(face(b)), !expected[text], text + " reported")
            for (const how of ["click", "return", "enter", "space", "accessibility"]) {
                actions.clear()
                activate(b, how)
                compare(actions.count, expected[text] ? 1 : 0, text + " by " + how)
                if (expected[text])
                    compare(actions.signalArguments[0][0], ids[text])
            }
        }
        const tabs = ["General", "Quality", "Effects"]
        actions.clear()
        for (let t = 0; t < 3; ++t) {
            const b = button(tabs[t])
            compare(b.active, data.tabs, tabs[t])
            compare(TestDriver.accessibleDisabled(face(b)), !data.tabs, tabs[t] + " reported")
            for (const how of ["click", "return", "enter", "space", "accessibility"]) {
                main_window.settings_tab = (t + 1) % 3
                activate(b, how)
                compare(main_window.settings_tab, data.tabs ? t : (t + 1) % 3, tabs[t] + " by " + how)
            }
        }
        compare(actions.count, 0, "tabs raise no action")

        main_window.settings_tab = 0
        for (let r = 0; r < 6; ++r) {
            const c = combo(r)
            compare(c.enabled, data.combos, "combo " + r)
        }
        choices.clear()
        combo(0).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(choices.count, data.combos ? 1 : 0, "Down on the first combo")
    }

    function activate(b, how) {
        if (how === "click") {
            mouseClick(b)
        } else if (how === "accessibility") {
            TestDriver.accessibilityPress(face(b))
        } else {
            face(b).forceActiveFocus(Qt.TabFocusReason)
            if (b.active)
                verify(face(b).activeFocus)
            else
                verify(!face(b).activeFocus, "an inactive button takes no focus")
            keyClick(how === "return" ? Qt.Key_Return : how === "enter" ? Qt.Key_Enter : Qt.Key_Space)
        }
    }

    // Tab order: the tabs, the shown rows' drop-downs, then the active actions.
    function test_tab_order() {
        open({ settings_available: true, settings_dirty: true, game_folder_text: "/g", settings_tab: 1 })
        mouseClick(button("General"))
        main_window.settings_tab = 1
        const expected = [face(button("Quality")), face(button("Effects"))]
        for (let row = 6; row <= 10; ++row)
            expected.push(combo(row))
        expected.push(face(button("Save settings")), face(button("Reload")), face(button("Recommended")))
        for (const item of expected) {
            keyClick(Qt.Key_Tab)
            verify(item.activeFocus, item.objectName + " " + (item.Accessible.name || ""))
        }
    }

    function test_selected_tab_follows_settings_tab() {
        open({ busy: true })
        for (let t = 0; t < 3; ++t) {
            main_window.settings_tab = t
            const selected = buttons(page).filter((b) => b.selected).map((b) => b.text)
            compare(selected, [["General", "Quality", "Effects"][t]])
        }
        // Selected fill also while inactive.
        verify(Qt.colorEqual(face(button("Effects")).color, "#493044"))
        main_window.settings_tab = 3
        compare(buttons(page).filter((b) => b.selected).length, 0)
    }

    // Which rows each tab shows, stacked from the top without gaps.
    function test_tab_filter_data() {
        return [
            { tag: "General", tab: 0, count: 15, shown: [0, 1, 2, 3, 4, 5] },
            { tag: "Quality", tab: 1, count: 15, shown: [6, 7, 8, 9, 10] },
            { tag: "Effects", tab: 2, count: 15, shown: [11, 12, 13, 14] },
            { tag: "Effects takes the rows beyond 14", tab: 2, count: 17, shown: [11, 12, 13, 14, 15, 16] },
            { tag: "no such tab", tab: 3, count: 15, shown: [] },
            { tag: "negative tab", tab: -1, count: 15, shown: [] },
            { tag: "empty model", tab: 0, count: 0, shown: [] },
        ]
    }

    function test_tab_filter(data) {
        open({ settings_tab: data.tab }, data.count)
        const all = slots()
        compare(all.length, data.count)
        compare(all.filter((s) => s.shown).map((s) => s.index), data.shown)
        let y = 0
        for (const slot of all) {
            if (slot.shown) {
                compare(slot.y, y, "slot " + slot.index + " follows the shown rows before it")
                compare(slot.height, rowHeight(slot), "row " + slot.index)
                verify(findChild(slot, "settingCombo"))
            } else {
                compare(slot.height, 0)
                verify(!findChild(slot, "settingCombo"), "no view for a hidden row")
            }
            y += slot.height
        }
    }

    function test_combo_sits_4_below_the_row_top_and_stays_centred() {
        open({ settings_available: true, game_folder_text: "/g" })
        const c = combo(0)
        compare(c.width, 260)
        compare(c.height, 36)
        const text = findChild(slots()[0], "settingLabel").height + 4
                   + findChild(slots()[0], "settingDescription").height
        compare(c.mapToItem(slots()[0], 0, 0).y, 4 + (Math.max(text, 36) - 36) / 2)
        compare(c.mapToItem(slots()[0], 0, 0).x, slots()[0].width - 260)
        const wrapped = rows(15)
        wrapped[0].description = "A description long enough to wrap onto several lines. ".repeat(12)
        main_window.settings_rows.assign(wrapped)
        const slot = slots()[0]
        verify(slot.height > 44)
        compare(c.mapToItem(slot, 0, 0).y, (slot.height - 36) / 2)
    }

    // A choice reports the row's model index and the option, also the current one.
    function test_choice_reports_model_row_and_option_data() {
        return [
            { tag: "first Quality row, another option", tab: 1, row: 6, pick: 2, expected: [6, 2] },
            { tag: "first Quality row, the current option", tab: 1, row: 6, pick: 0, expected: [6, 0] },
            { tag: "last Effects row", tab: 2, row: 14, pick: 1, expected: [14, 1] },
            { tag: "first General row", tab: 0, row: 0, pick: 1, expected: [0, 1] },
        ]
    }

    function test_choice_reports_model_row_and_option(data) {
        open({ settings_available: true, game_folder_text: "/g", settings_tab: data.tab })
        const c = combo(data.row)
        mouseClick(c)
        tryVerify(() => c.popup.opened)
        const list = c.popup.contentItem
        tryVerify(() => list.itemAtIndex(data.pick) !== null)
        const entry = list.itemAtIndex(data.pick)
        mouseClick(entry)
        compare(choices.count, 1)
        compare(args(0), data.expected)
    }

    // Without an answer from the controller the combo shows the stored value again.
    function test_refused_choice_shows_the_stored_value() {
        open({ settings_available: true, game_folder_text: "/g" })
        const c = combo(2)
        c.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(choices.count, 1)
        compare(args(0), [2, 1])
        compare(c.currentIndex, 0)
        compare(c.displayText, "First 2")
    }

    // The controller updates the row in place: the combo keeps its focus and
    // the next arrow key goes on from the new value.
    function test_focus_survives_a_row_update() {
        open({ settings_available: true, game_folder_text: "/g" })
        const list = rows(15)
        const accept = (row, option) => {
            list[row].current_index = option
            list[row].options = list[row].options.slice()
            main_window.settings_dirty = true
            main_window.settings_rows.assign(list)
        }
        main_window.setting_changed.connect(accept)
        const c = combo(3)
        c.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(c.currentIndex, 1)
        compare(combo(3), c, "the same combo")
        verify(c.activeFocus, "focus kept")
        keyClick(Qt.Key_Down)
        compare(choices.count, 2)
        compare(args(1), [3, 2])
        compare(c.currentIndex, 2)
        compare(c.displayText, "Third 3")
        main_window.setting_changed.disconnect(accept)
    }

    function test_combo_accessibility() {
        open({ settings_available: true, game_folder_text: "/g" })
        const c = combo(1)
        compare(c.Accessible.name, "Setting 1")
        compare(c.Accessible.description, "What row 1 changes.")
        compare(TestDriver.accessibleValue(c), "First 1")
        compare(TestDriver.accessibleExpanded(c), false)
        verify(TestDriver.accessibleAction(c, "ShowMenu"))
        tryVerify(() => c.popup.opened)
        compare(TestDriver.accessibleExpanded(c), true)
        c.popup.close()
        tryVerify(() => !c.popup.opened)
        compare(TestDriver.accessibleExpanded(c), false)

        main_window.busy = true
        verify(TestDriver.accessibleDisabled(c))
        verify(!TestDriver.accessibleAction(c, "ShowMenu"), "no action while disabled")
        verify(!c.popup.opened)
    }

    function test_status_line_wraps_and_the_body_gives_way() {
        open({ settings_status: "Changes apply on the next launch." })
        const status = findChild(page, "settingsStatus")
        const body = findChild(page, "settingsBody")
        const oneLine = status.height
        const bodyHeight = body.height
        compare(body.height, testCase.height - 164 - findChild(page, "settingsTitle").height - oneLine)
        main_window.settings_status = "Could not save settings. " + "A long error text that wraps. ".repeat(20)
        waitForRendering(page)
        verify(status.height > 2 * oneLine)
        compare(body.height, bodyHeight - (status.height - oneLine))
        compare(status.text, main_window.settings_status)
    }

    // A refused file can name a huge value: the page keeps its actions in view.
    function test_huge_status_keeps_the_page_usable() {
        open({ game_folder_text: "/g" })
        main_window.settings_status = "Unsupported game setting: morvanta_fps = " + "9".repeat(100000)
                + ". The original file was kept."
        waitForRendering(page)
        const reload = button("Reload")
        verify(reload.active)
        verify(reload.mapToItem(page, 0, 0).y + reload.height <= page.height - 24, "actions in view")
        verify(findChild(page, "settingsBody").height >= 50, "the body keeps its minimum")
    }

    function test_scroll_bar_only_when_the_rows_do_not_fit() {
        open({}, 15)
        const body = findChild(page, "settingsBody")
        compare(body.ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        page.height = 300
        waitForRendering(page)
        compare(body.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
        const shown = slots().filter((s) => s.shown)
        compare(body.contentHeight, shown.reduce((sum, s) => sum + rowHeight(s), 0))
    }
}
