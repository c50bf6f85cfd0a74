import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State
import Morvanta.Ui
import Morvanta.Testing

TestCase {
    id: testCase
    name: "DlcPage"
    width: 748
    height: 408
    visible: true
    when: windowShown

    Component { id: stateComponent; MainWindow { } }
    Component { id: pageComponent; DlcPage { } }

    SignalSpy { id: actions; signalName: "ui_action" }

    property var main_window: null
    property var page: null

    function packs(count, detail) {
        const list = []
        for (let i = 0; i < count; ++i)
            list.push({ detail: detail || ("costumes.zip / 1.2 MiB"), name: "Costume " + i })
        return list
    }

    function open(properties, ready, installedPacks) {
        main_window = createTemporaryObject(stateComponent, testCase, properties || {})
        main_window.dlc_ready_packs.assign(packs(ready || 0))
        main_window.dlc_installed_packs.assign(packs(installedPacks || 0, "Installed"))
        actions.target = main_window
        actions.clear()
        page = createTemporaryObject(pageComponent, testCase,
                                     { main_window: main_window, width: testCase.width, height: testCase.height })
        verify(page)
        waitForRendering(page)
        return page
    }

    function buttons() {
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
        walk(page)
        return found
    }
    function button(text) {
        const match = buttons().filter((b) => b.text === text)
        compare(match.length, 1, text)
        return match[0]
    }
    function face(b) { return findChild(b, "pageButtonFace") }
    function part(name) { return findChild(page, name) }

    function init() { mouseMove(testCase, testCase.width - 2, testCase.height - 2) }

    // Which of the five parts exist, in their order, 16 apart, the stretching
    // one filling what the others leave.
    function test_parts_data() {
        const rows = []
        for (const ready of [0, 2])
            for (const installedPacks of [0, 1])
                for (const status of ["", "2 DLC pack(s) found. Review them before installing."])
                    for (const installed of [false, true])
                        rows.push({ tag: `ready ${ready}, installed packs ${installedPacks}, `
                                         + `status ${status !== ""}, installed ${installed}`,
                                    ready: ready, installedPacks: installedPacks, status: status,
                                    installed: installed })
        return rows
    }

    function test_parts(data) {
        open({ dlc_status_text: data.status, installed: data.installed }, data.ready, data.installedPacks)
        const any = data.ready > 0 || data.installedPacks > 0
        const expected = []
        if (!any) expected.push("dlcEmptyState")
        if (any) expected.push("dlcPackList")
        if (data.status !== "") expected.push("dlcStatusLine")
        if (data.ready > 0) expected.push("dlcSelectionBar")
        if (data.installed) expected.push("dlcRestartNotice")
        const all = ["dlcEmptyState", "dlcPackList", "dlcStatusLine", "dlcSelectionBar", "dlcRestartNotice"]
        for (const name of all) {
            const slot = part(name)
            compare(slot.active, expected.includes(name), name)
            compare(slot.visible, slot.active, name)
            compare(slot.item !== null, slot.active, name)
        }
        const header = part("dlcHeader")
        let y = header.y + header.height
        for (const name of expected) {
            const slot = part(name)
            compare(slot.y, y + 16, name + " follows 16 below the part before it")
            y = slot.y + slot.height
        }
        compare(y + header.mapToItem(page, 0, 0).y - header.y, page.height - 24,
                "the stretching part takes the rest")
        if (expected.includes("dlcStatusLine"))
            compare(part("dlcStatusLine").item.text, data.status)
    }

    function test_headings_data() {
        return [
            { tag: "one ready", ready: 1, installed: 0, texts: ["Ready to install \u00b7 1"] },
            { tag: "ten installed", ready: 0, installed: 10, texts: ["Installed \u00b7 10"] },
            { tag: "a hundred of each", ready: 100, installed: 100,
              texts: ["Ready to install \u00b7 100", "Installed \u00b7 100"] },
            { tag: "nine and one", ready: 9, installed: 1,
              texts: ["Ready to install \u00b7 9", "Installed \u00b7 1"] },
        ]
    }

    function test_headings(data) {
        open({ installed: true }, data.ready, data.installed)
        const ready = findChild(page, "readyHeading"), installed = findChild(page, "installedHeading")
        const shown = [ready, installed].filter((h) => h.item !== null).map((h) => h.item.text)
        compare(shown, data.texts)
        // An empty group has no heading at all, not a hidden one.
        for (const h of [ready, installed])
            compare(h.visible, h.item !== null)
        compare(ready.y, 0, "the first present child is at the top")
        if (data.ready === 0)
            compare(installed.y, 0)
        const rows = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.detail !== undefined && child.ready !== undefined) rows.push(child)
                else walk(child)
            }
        }
        walk(part("dlcPackList").item)
        compare(rows.length, data.ready + data.installed)
        compare(rows.filter((r) => r.ready).length, data.ready)
    }

    function test_worked_example_positions() {
        open({ installed: true }, 2, 1)
        const ready = findChild(page, "readyHeading"), installed = findChild(page, "installedHeading")
        const rows = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.detail !== undefined && child.ready !== undefined) rows.push(child)
                else walk(child)
            }
        }
        walk(part("dlcPackList").item)
        rows.sort((a, b) => a.y - b.y)
        const H = ready.height
        compare(rows[0].y, H + 16)
        compare(rows[1].y, H + rows[0].height + 32)
        compare(installed.y, H + rows[0].height + rows[1].height + 48)
        compare(rows[2].y, 2 * H + rows[0].height + rows[1].height + 64)
        // Ready rows differ from installed ones in tint and weight only.
        compare(rows[0].ready, true)
        compare(rows[2].ready, false)
    }

    // Enabled state of the five buttons under `installed` and the window's controls.
    function test_enable_matrix_data() {
        return [
            { tag: "installed", props: { installed: true }, zips: true, folder: true, refresh: true,
              install: true, clear: true },
            { tag: "not installed", props: {}, zips: false, folder: false, refresh: true,
              install: false, clear: true },
            { tag: "a job runs", props: { installed: true, busy: true }, zips: false, folder: false,
              refresh: false, install: false, clear: false },
            { tag: "help open", props: { installed: true, help_open: true }, zips: false, folder: false,
              refresh: false, install: false, clear: false },
            { tag: "release notes open", props: { installed: true, release_notes_open: true },
              zips: false, folder: false, refresh: false, install: false, clear: false },
        ]
    }

    function test_enable_matrix(data) {
        open(data.props, 1, 0)
        const table = [["Add ZIPs", data.zips, "dlc-zips"], ["Add folder", data.folder, "dlc-folder"],
                       ["Refresh", data.refresh, "dlc-refresh"], ["Install DLC", data.install, "dlc-install"],
                       ["Clear selection", data.clear, "dlc-clear"]]
        for (const [text, active, id] of table) {
            const b = button(text)
            compare(b.active, active, text)
            compare(face(b).parent.opacity, active ? 1 : 0.45, text)
            compare(TestDriver.accessibleDisabled(face(b)), !active, text + " reported")
            for (const how of ["click", "return", "enter", "space", "accessibility"]) {
                actions.clear()
                if (how === "click") {
                    mouseClick(b)
                } else if (how === "accessibility") {
                    TestDriver.accessibilityPress(face(b))
                } else {
                    face(b).forceActiveFocus(Qt.TabFocusReason)
                    compare(face(b).activeFocus, active, text + " focus")
                    keyClick(how === "return" ? Qt.Key_Return : how === "enter" ? Qt.Key_Enter : Qt.Key_Space)
                }
                compare(actions.count, active ? 1 : 0, text + " by " + how)
                if (active)
                    compare(actions.signalArguments[0][0], id)
            }
        }
    }

    function test_tab_order() {
        open({ installed: true }, 3, 2)
        mouseClick(button("Add ZIPs"))
        for (const text of ["Add folder", "Refresh"]) {
            keyClick(Qt.Key_Tab)
            verify(face(button(text)).activeFocus, text)
        }
        // The pack list holds more than it shows: Tab stops on it, and its
        // keys read it to the end.
        const list = part("dlcPackList").item
        verify(ScrollKeys.scrollable(list.contentItem))
        keyClick(Qt.Key_Tab)
        verify(list.activeFocus, "the pack list")
        keyClick(Qt.Key_End)
        compare(list.contentItem.contentY, list.contentItem.contentHeight - list.contentItem.height)
        keyClick(Qt.Key_Home)
        compare(list.contentItem.contentY, 0)
        for (const text of ["Install DLC", "Clear selection"]) {
            keyClick(Qt.Key_Tab)
            verify(face(button(text)).activeFocus, text)
        }
    }

    function test_add_zips_look_follows_installed() {
        open({}, 0, 0)
        const zips = button("Add ZIPs")
        compare(zips.look, PageButton.Look.Secondary)
        const narrow = zips.width
        main_window.installed = true
        compare(zips.look, PageButton.Look.Primary)
        compare(findChild(zips, "pageButtonLabel").font.weight, Font.DemiBold)
        verify(zips.width > narrow)
        fuzzyCompare(button("Add folder").x, zips.x + zips.width + 10, 1, "the buttons after it move")
    }

    function test_empty_state_subtitle_and_centring() {
        open({}, 0, 0)
        const empty = part("dlcEmptyState").item
        const subtitle = findChild(empty, "emptySubtitle")
        compare(subtitle.text, "Install the game to add DLC packs.")
        main_window.installed = true
        compare(subtitle.text, "Add Xbox 360 DLC packs from a ZIP or folder.")
        const block = findChild(empty, "emptyBlock")
        compare(block.y, Math.max((empty.height - block.height) / 2, 0))
        compare(findChild(empty, "emptyHeading").text, "Make it your own")
    }

    // Names and details are shown as given, never as markup.
    function test_hostile_names_show_literally() {
        open({ installed: true }, 0, 0)
        const hostile = "<b>bold</b> & <img src=x> " + "A".repeat(1000)
        main_window.dlc_ready_packs.assign([{ detail: "<i>x</i>.zip / 0.1 MiB", name: hostile }])
        waitForRendering(page)
        const list = part("dlcPackList").item
        let name = null
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "packName") name = child
                else walk(child)
            }
        }
        walk(list)
        verify(name)
        compare(name.text, hostile)
        compare(name.textFormat, Text.PlainText)
        verify(button("Install DLC").active, "the page stays usable")
    }

    // The page at the minimum window while a job runs (748 by 308) with a
    // status line of 2, 3 and 4 lines: the rows keep their sizes and the page
    // scrolls instead of drawing its last rows past its end.
    function test_minimum_window_while_busy_data() {
        return [2, 3, 4].map((lines) => ({ tag: lines + " lines", lines: lines }))
    }

    function test_minimum_window_while_busy(data) {
        open({ installed: true, busy: true }, 2, 1)
        page.height = 308
        let words = ""
        const status = () => part("dlcStatusLine").item
        while (!status() || status().lineCount < data.lines) {
            words += "Couldn't read /home/player/Games/Morvanta/dlc/costumes.zip: "
            main_window.dlc_status_text = words
            waitForRendering(page)
        }
        compare(status().lineCount, data.lines)
        const list = part("dlcPackList")
        compare(list.height, 50, "the list keeps its minimum")
        const scroll = part("dlcPageScroll")
        compare(scroll.height, 308)
        verify(scroll.clip)
        const notice = part("dlcRestartNotice")
        const bottom = () => notice.mapToItem(page, 0, 0).y + notice.height
        verify(bottom() > 308, "the rows need more than the page")
        verify(scroll.activeFocusOnTab)
        scroll.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_End)
        fuzzyCompare(bottom() + 24, 308, 0.5)
        keyClick(Qt.Key_Home)
        compare(scroll.contentY, 0)
    }
}
