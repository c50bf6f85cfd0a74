import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State
import Morvanta.Testing
import Morvanta.Ui

// The Updates page on the real state object: the game status line, which
// buttons exist and react in every state, what each input raises, the notices
// and the frame's geometry.
Item {
    id: root
    width: 1300
    height: 900

    Component { id: stateComponent; MainWindow {} }
    Component { id: pageComponent; UpdatesPage {} }

    // Keys a button passes on arrive here.
    Item {
        id: host
        width: root.width
        height: root.height
        property var passed_keys: []
        Keys.onPressed: (event) => host.passed_keys.push(event.key)
    }

    TestCase {
        id: testCase
        name: "UpdatesPage"
        when: windowShown

        property var actions: []

        // Made objects go in reverse order: a page before the state it reads.
        property var made: []
        function cleanup() {
            while (made.length > 0)
                made.pop().destroy()
            wait(0)
        }
        function keep(object) { made.push(object); return object }

        function makeState(props) {
            const s = keep(stateComponent.createObject(root))
            s.native_port_available = true
            s.launcher_version = "0.2.28"
            s.bundled_game_version = "0.1.25"
            for (const key in props) {
                if (key === "notes")
                    s.release_notes.assign(props.notes)
                else
                    s[key] = props[key]
            }
            testCase.actions = []
            s.ui_action.connect((id) => testCase.actions.push(id))
            return s
        }

        // Sized as the page host sizes it in a window of the given size.
        function makePage(s, windowWidth, windowHeight) {
            const w = windowWidth || 1200
            const h = windowHeight || 780
            const page = keep(pageComponent.createObject(host, { main_window: s, width: w - 152 }))
            page.height = Qt.binding(() => h - (s.busy ? 332 : 232))
            host.passed_keys = []
            waitForRendering(page)
            return page
        }

        function part(page, name) { return findChild(page, name) }
        function launcherButton(page) { return findChild(part(page, "launcherCard"), "button") }
        function gameButton(page) { return findChild(part(page, "gameCard"), "button") }
        function sameColour(actual, expected, message) {
            verify(Qt.colorEqual(actual, expected), (message || "") + " " + actual + " is not " + expected)
        }

        function init() { mouseMove(root, root.width - 5, root.height - 5) }

        // The six rules, tried in order; the first that holds gives the text.
        function test_game_status_line_data() {
            return [
                { tag: "1 nothing installed", installed: false, repair_needed: false, update_available: true,
                  game_update_available: true, version: "0.1.25", text: "Available version: 0.1.25" },
                { tag: "2 installed by another launcher", installed: true, repair_needed: false,
                  update_available: true, game_update_available: true, version: "0.1.20",
                  text: "Locate an installation created by this launcher to update it." },
                { tag: "3 launcher update first, before rule 4", installed: true, repair_needed: true,
                  update_available: true, game_update_available: true, version: "0.1.20",
                  text: "Update the launcher first to get the latest game version." },
                { tag: "3 also for an unfinished setup", installed: false, repair_needed: true,
                  update_available: true, game_update_available: false, version: "0.1.25",
                  text: "Update the launcher first to get the latest game version." },
                { tag: "4 game update", installed: true, repair_needed: true, update_available: false,
                  game_update_available: true, version: "0.1.20", text: "Update available: 0.1.25" },
                { tag: "5 other version text", installed: true, repair_needed: true, update_available: false,
                  game_update_available: false, version: "Unknown (older installation)",
                  text: "Bundled version: 0.1.25" },
                { tag: "5 the comparison is exact", installed: true, repair_needed: true,
                  update_available: false, game_update_available: false, version: "0.1.25 ",
                  text: "Bundled version: 0.1.25" },
                { tag: "6 up to date", installed: true, repair_needed: true, update_available: false,
                  game_update_available: false, version: "0.1.25", text: "Up to date" },
            ]
        }

        function test_game_status_line(data) {
            const s = makeState({ installed: data.installed, repair_needed: data.repair_needed,
                                  update_available: data.update_available,
                                  game_update_available: data.game_update_available,
                                  installed_version_text: data.version })
            const page = makePage(s)
            const card = part(page, "gameCard")
            compare(card.description, data.text)
            compare(findChild(card, "descriptionText").text, data.text)
        }

        function test_card_texts_data() {
            return [
                { tag: "not installed", props: {}, launcher: "Check for the latest stable release on GitHub.",
                  gameDetail: "Not installed", gameButton: "Repair game" },
                { tag: "checking", props: { checking_updates: true }, launcher: "Checking for a new release…",
                  gameDetail: "Not installed", gameButton: "Repair game" },
                { tag: "located", props: { repair_needed: true, installed_version_text: "0.1.20" },
                  launcher: "Check for the latest stable release on GitHub.",
                  gameDetail: "Installed version: 0.1.20", gameButton: "Repair game" },
                { tag: "installed with a game update", props: { installed: true, game_update_available: true,
                  installed_version_text: "0.1.20", update_status_text: "Tarvex v0.2.29 is available" },
                  launcher: "Tarvex v0.2.29 is available", gameDetail: "Installed version: 0.1.20",
                  gameButton: "Update game" },
            ]
        }

        function test_card_texts(data) {
            const page = makePage(makeState(data.props))
            const launcher = part(page, "launcherCard")
            const game = part(page, "gameCard")
            compare(launcher.title, "Launcher")
            compare(launcher.detail, "Installed version: 0.2.28")
            compare(launcher.description, data.launcher)
            compare(launcher.button_text, "Update launcher")
            compare(launcher.accessible_label, "Update launcher")
            compare(game.title, "Game")
            compare(game.detail, data.gameDetail)
            compare(game.button_text, data.gameButton)
            compare(game.accessible_label, data.gameButton)
            compare(part(page, "updatesTitle").text, "Updates")
            compare(part(page, "updatesFooter").text, "Updates and repairs keep your saves, settings and DLC.")
            compare(part(page, "checkButton").text, data.props.checking_updates ? "Checking…" : "Check for updates")
        }

        // Tries every way to activate a button and returns how often it fired.
        function activations(s, button, fired) {
            let count = 0
            const before = () => fired()
            let last = before()
            mouseClick(button)
            if (fired() !== last) { count++; last = fired() }
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            if (fired() !== last) { count++; last = fired() }
            TestDriver.accessibilityPress(button)
            if (fired() !== last) { count++; last = fired() }
            return count
        }

        function notesOpenCount(s) {
            let n = 0
            s.release_notes_open_changed.connect(() => { if (s.release_notes_open) n++ })
            return () => n
        }

        // Which buttons exist, react and stand out in each main_window. A disabled
        // button fires by neither click, key nor accessibility press.
        function test_button_matrix_data() {
            const all = { launcher: true, game: true, check: true, notes: true, view: true }
            return [
                { tag: "idle, nothing located", props: {},
                  enabled: { launcher: true, game: false, check: true, notes: true, view: true } },
                { tag: "located", props: { repair_needed: true }, enabled: all },
                { tag: "busy", props: { repair_needed: true, busy: true },
                  enabled: { launcher: false, game: false, check: false, notes: false, view: false } },
                { tag: "help open", props: { repair_needed: true, help_open: true },
                  enabled: { launcher: false, game: false, check: false, notes: false, view: false } },
                { tag: "release notes open", props: { repair_needed: true, release_notes_open: true },
                  enabled: { launcher: false, game: false, check: false, notes: false, view: false } },
                { tag: "checking", props: { repair_needed: true, checking_updates: true },
                  enabled: { launcher: false, game: true, check: false, notes: true, view: true } },
                { tag: "managed", props: { repair_needed: true, managed_install: true },
                  enabled: { launcher: false, game: false, notes: true, view: true } },
                { tag: "managed and checking", props: { managed_install: true, checking_updates: true },
                  enabled: { launcher: false, game: false, notes: true, view: true } },
                { tag: "launcher update", props: { update_available: true },
                  enabled: { launcher: true, game: false, check: true, notes: true, view: true },
                  emphasis: { launcher: true, game: false } },
                { tag: "game update without this launcher's installation",
                  props: { game_update_available: true },
                  enabled: { launcher: true, game: false, check: true, notes: true, view: true },
                  emphasis: { launcher: false, game: false } },
                { tag: "both updates", props: { update_available: true, game_update_available: true, repair_needed: true },
                  enabled: all, emphasis: { launcher: true, game: true } },
                { tag: "both updates while busy",
                  props: { update_available: true, game_update_available: true, repair_needed: true, busy: true },
                  enabled: { launcher: false, game: false, check: false, notes: false, view: false },
                  emphasis: { launcher: true, game: true } },
                { tag: "no release notes", props: { repair_needed: true }, noNotes: true,
                  enabled: { launcher: true, game: true, check: true, view: true } },
            ]
        }

        function test_button_matrix(data) {
            const props = Object.assign({}, data.props)
            if (!data.noNotes)
                props.notes = [{ text: "Fixes", size: 20, code: false }]
            const s = makeState(props)
            const page = makePage(s)

            compare(part(page, "checkButton") !== null, !s.managed_install, "check button exists")
            compare(part(page, "notesButton") !== null, !data.noNotes, "notes button exists")
            compare(part(page, "managedNote").active, s.managed_install)

            const emphasis = data.emphasis || { launcher: false, game: false }
            compare(part(page, "launcherCard").highlighted, emphasis.launcher, "launcher emphasis")
            compare(part(page, "gameCard").highlighted, emphasis.game, "game emphasis")

            const buttons = {
                launcher: { item: launcherButton(page), fired: () => testCase.actions.filter((a) => a === "update-launcher").length },
                game: { item: gameButton(page), fired: () => testCase.actions.filter((a) => a === "repair").length },
                check: { item: part(page, "checkButton"), fired: () => testCase.actions.filter((a) => a === "check-updates").length },
                notes: { item: part(page, "notesButton"), fired: notesOpenCount(s) },
                view: { item: part(page, "viewReleaseButton"), fired: () => testCase.actions.filter((a) => a === "view-release").length },
            }
            for (const name in data.enabled) {
                const b = buttons[name]
                verify(b.item, name)
                const expected = data.enabled[name]
                const card = name === "launcher" || name === "game"
                compare(card ? part(page, name + "Card").enabled : b.item.enabled, expected, name + " enabled")
                compare(b.item.Accessible.role, Accessible.Button)
                compare(TestDriver.accessibleDisabled(b.item), !expected, name + " reports its state")
                const dimmed = name === "view" ? 0.5 : 0.45
                const layer = card ? b.item : findChild(b.item, "face").parent
                compare(layer.opacity, expected ? 1.0 : dimmed, name + " opacity")
                if (!expected) {
                    mouseMove(b.item, 5, 5)
                    if (!card)
                        verify(!Qt.colorEqual(findChild(b.item, "face").color, Theme.face_hovered),
                               name + " shows no hover while disabled")
                }
                // The notes button closes nothing by itself: clear the flag so
                // each way counts on its own.
                if (name === "notes" && expected)
                    s.release_notes_open_changed.connect(() => { if (s.release_notes_open) s.release_notes_open = false })
                compare(activations(s, b.item, b.fired), expected ? 3 : 0, name + " activations")
                mouseMove(root, root.width - 5, root.height - 5)
            }
            compare(s.release_notes_open, !!data.props.release_notes_open, "a dimmed notes button opens nothing")
        }

        // One table for every button of the page: which inputs activate it.
        function test_activation_data() {
            const rows = []
            const buttons = [
                { name: "check", action: "check-updates" },
                { name: "launcher", action: "update-launcher" },
                { name: "game", action: "repair" },
                { name: "notes", action: "" },
                { name: "view", action: "view-release" },
            ]
            const inputs = [
                { input: "click", fires: true },
                { input: "Return", key: Qt.Key_Return, fires: true },
                { input: "Enter", key: Qt.Key_Enter, fires: true },
                { input: "Space", key: Qt.Key_Space, fires: true },
                { input: "Shift+Space", key: Qt.Key_Space, modifiers: Qt.ShiftModifier, fires: true },
                { input: "Escape", key: Qt.Key_Escape, fires: false, passes: true },
                { input: "Tab", key: Qt.Key_Tab, fires: false, moves: true },
                { input: "letter", key: Qt.Key_A, fires: false, passes: true },
                { input: "press inside, release outside", fires: false },
            ]
            for (const b of buttons)
                for (const i of inputs)
                    rows.push(Object.assign({ tag: b.name + " " + i.input, button: b.name, action: b.action }, i))
            return rows
        }

        function test_activation(data) {
            const s = makeState({ repair_needed: true, notes: [{ text: "Fixes", size: 20, code: false }] })
            const page = makePage(s)
            const item = { check: part(page, "checkButton"), launcher: launcherButton(page), game: gameButton(page),
                           notes: part(page, "notesButton"), view: part(page, "viewReleaseButton") }[data.button]
            verify(item)
            if (data.input === "click") {
                mouseClick(item)
                // The notes button disables itself by opening the dialog.
                if (data.button !== "notes")
                    verify(item.activeFocus, "a click gives focus")
            } else if (data.input === "press inside, release outside") {
                mousePress(item, 5, 5)
                mouseMove(item, item.width + 40, 5)
                mouseRelease(item, item.width + 40, 5)
            } else {
                item.forceActiveFocus(Qt.TabFocusReason)
                keyClick(data.key, data.modifiers || Qt.NoModifier)
            }
            const fired = data.action === "" ? s.release_notes_open : testCase.actions.indexOf(data.action) >= 0
            compare(fired, data.fires)
            if (data.action !== "")
                compare(testCase.actions.length, data.fires ? 1 : 0, "nothing else raised")
            if (data.passes)
                compare(host.passed_keys, [data.key], "the key travels on")
            if (data.moves)
                verify(!item.activeFocus, "Tab moves the focus on")
        }

        // Tab visits the page's buttons in this order.
        function test_focus_order() {
            const s = makeState({ repair_needed: true, notes: [{ text: "Fixes", size: 20, code: false }] })
            const page = makePage(s)
            const order = [part(page, "checkButton"), launcherButton(page), gameButton(page),
                           part(page, "notesButton"), part(page, "viewReleaseButton")]
            order[0].forceActiveFocus(Qt.TabFocusReason)
            for (let i = 1; i < order.length; ++i) {
                keyClick(Qt.Key_Tab)
                verify(order[i].activeFocus, "step " + i)
            }
        }

        function test_view_release_look() {
            const s = makeState({})
            const page = makePage(s)
            const button = part(page, "viewReleaseButton")
            const face = findChild(button, "face")
            sameColour(face.color, "transparent", "at rest")
            compare(face.border.width, 0)
            mouseMove(button, 5, 5)
            sameColour(face.color, "#ef302735", "hovered")
            mousePress(button, 5, 5)
            sameColour(face.color, "#3a2a3b", "pressed")
            mouseRelease(button, 5, 5)
            compare(face.border.width, 0, "a click gives no ring")
            mouseMove(root, root.width - 5, root.height - 5)
            keyClick(Qt.Key_Shift)
            compare(face.border.width, 2, "a key brings the ring")
            sameColour(face.border.color, "#ff91c3")
            sameColour(face.color, "#ef302735")
            compare(findChild(button, "label").text, "View release")
            compare(findChild(button, "label").font.weight, Font.Normal)
        }

        function test_notices() {
            const s = makeState({})
            const page = makePage(s)
            compare(part(page, "managedNote").active, false)
            compare(part(page, "updateDetailLine").active, false)
            const footer = part(page, "updatesFooter")
            const buttons = part(page, "updatesButtonRow")
            compare(buttons.y, footer.y + footer.height + 12, "no gap for the absent line")
            compare(part(page, "viewReleaseButton").x, 0, "View release first without notes")

            s.managed_install = true
            s.available_version_text = "TarvexLauncher keeps this up to date. Use its Set Up Again option to rebuild."
            waitForRendering(page)
            const note = part(page, "managedNoteText")
            const line = part(page, "updateDetailText")
            compare(note.text, "TarvexLauncher keeps this up to date. Use Set Up Again there to rebuild.")
            compare(line.text, s.available_version_text)
            const column = part(page, "updatesColumn")
            compare(part(page, "managedNote").y, 0, "the note stands first")
            verify(part(page, "updateDetailLine").y > footer.y, "the line below the footer")
            compare(note.width, column.width)
            compare(line.width, column.width)

            // Any text but the empty one shows the line, also blanks only.
            s.available_version_text = "   "
            compare(part(page, "updateDetailLine").active, true)
            s.available_version_text = "Couldn't reach GitHub. Check your connection or use View release. ".repeat(6)
            waitForRendering(page)
            const longLine = part(page, "updateDetailText")
            verify(longLine.lineCount > 1, "a long error wraps")
            compare(longLine.height, Math.ceil(longLine.implicitHeight))
            verify(!longLine.truncated)
            s.available_version_text = ""
            compare(part(page, "updateDetailLine").active, false)
        }

        function test_frame_geometry_data() {
            return [
                { tag: "minimum window", w: 900, h: 640, frameW: 748, frameH: 408 },
                { tag: "wide window", w: 1112, h: 780, frameW: 960, frameH: 416 },
                { tag: "wider window", w: 1300, h: 900, frameW: 960, frameH: 416 },
                { tag: "busy", w: 1000, h: 700, busy: true, frameW: 848, frameH: 368 },
            ]
        }

        function test_frame_geometry(data) {
            const s = makeState({ busy: !!data.busy })
            const page = makePage(s, data.w, data.h)
            const frame = part(page, "updatesFrame")
            compare(Qt.rect(frame.x, frame.y, frame.width, frame.height), Qt.rect(0, 0, data.frameW, data.frameH))
            const column = part(page, "updatesColumn")
            compare(column.x, 24)
            compare(column.y, 24)
            compare(column.width, data.frameW - 48)
            const check = part(page, "checkButtonSlot")
            compare(Qt.rect(check.x, check.y, check.width, check.height), Qt.rect(column.width - 160, 0, 160, 40))
            compare(part(page, "updatesTitle").width, column.width - 184)
            compare(part(page, "cardsDivider").height, 1)
            const cards = part(page, "updatesCards")
            compare(cards.height, part(page, "launcherCard").height + 1 + part(page, "gameCard").height)
        }

        function test_content_taller_than_the_frame_scrolls() {
            const s = makeState({ managed_install: true, notes: [{ text: "x", size: 13, code: false }],
                                  available_version_text: "An error. ".repeat(40) })
            const page = makePage(s, 900, 640)
            const scroller = part(page, "updatesScroll")
            verify(scroller.contentHeight > scroller.height)
            compare(scroller.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
            compare(scroller.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff)
            compare(scroller.ScrollBar.vertical.width, 14)

            const small = makePage(makeState({}), 1200, 780)
            compare(part(small, "updatesScroll").ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        }

        // The preferred window with a one-line message under the cards, as a
        // failed check leaves it: the column fits the frame, no scroll bar.
        function test_one_line_message_fits_at_1200x780() {
            const s = makeState({ update_status_text: "Couldn't check for updates.",
                                  available_version_text: "Couldn't reach GitHub. Check your connection or use View release." })
            const page = makePage(s, 1200, 780)
            const scroller = part(page, "updatesScroll")
            const column = part(page, "updatesColumn")
            compare(column.height + 48, 417)
            compare(part(page, "updatesFrame").height, 417)
            compare(scroller.contentHeight, scroller.height)
            compare(scroller.ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        }

        function test_release_notes_button_width() {
            const s = makeState({ notes: [{ text: "x", size: 13, code: false }] })
            const page = makePage(s)
            const notes = part(page, "notesButton")
            const label = findChild(notes, "label")
            compare(notes.width, Math.max(72, label.implicitWidth + 32))
            compare(notes.height, 40)
            compare(part(page, "viewReleaseButton").x, notes.width + 12)
            // The check button's label is centred in its 128 px content.
            const checkLabel = findChild(part(page, "checkButton"), "label")
            compare(checkLabel.width, 128)
            compare(checkLabel.horizontalAlignment, Text.AlignHCenter)
        }

        function test_check_button_follows_checking() {
            const s = makeState({})
            const page = makePage(s)
            const check = part(page, "checkButton")
            s.checking_updates = true
            compare(check.text, "Checking…")
            compare(check.Accessible.name, "Checking…")
            compare(activations(s, check, () => testCase.actions.length), 0)
            s.checking_updates = false
            compare(check.text, "Check for updates")
            compare(check.Accessible.name, "Check for updates")
            compare(activations(s, check, () => testCase.actions.length), 3)
        }
    }
}
