import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Morvanta.State
import Morvanta.Testing
import Morvanta.Ui

// The Help & support and release-notes dialog in the real window on the real
// state object: the mode table, the closing sequence and where focus lands,
// keys from anywhere inside, the backdrop, the topics and the notes.
TestCase {
    id: testCase
    name: "InfoDialog"
    when: windowShown

    ShellFixture { id: shell; test: testCase }

    property var actions: []
    property var links: []
    property var controls: []
    property int drags: 0

    function cleanup() { shell.release() }

        function makeState(props) {
            const values = {}
            for (const key in props)
                if (key !== "notes")
                    values[key] = props[key]
            return { values: values, notes: props.notes || [] }
        }

        // The real window at the given size over a state with `s` written to it.
        function makeWindow(s, w, h) {
            const win = shell.show(w || 1200, h || 780, Object.assign({ launcher_version: "0.2.28" }, s.values))
            const main_window = win.main_window
            main_window.release_notes.assign(s.notes)
            testCase.actions = []
            testCase.links = []
            testCase.controls = []
            main_window.ui_action.connect((id) => testCase.actions.push(id))
            main_window.open_link.connect((link) => testCase.links.push(link))
            main_window.window_control.connect((id) => testCase.controls.push(id))
            testCase.drags = 0
            main_window.drag_window.connect(() => testCase.drags++)
            // Positioners and layouts settle when the window polishes.
            waitForItemPolished(win.contentItem)
            wait(20)
            return win
        }

        function part(win, name) { return findChild(win.contentItem, name) }
        function dialogOf(win) { const slot = part(win, "infoDialog"); return slot ? slot.item : null }
        function key(win, k, modifiers) { TestDriver.keyClick(win.contentItem, k, modifiers || Qt.NoModifier) }
        function sameColour(actual, expected, message) {
            verify(Qt.colorEqual(actual, expected), (message || "") + " " + actual + " is not " + expected)
        }

        // What each mode shows, and what a closing clears and focuses, for
        // every way of closing.
        function test_mode_data() {
            const modes = [
                { mode: "help", help: true, notes: false, title: "Help & support", button: "Got it",
                  accessible: "Got it", helpBody: true, notesBody: false, clears: "help_open", focus: "railHelp" },
                { mode: "release notes", help: false, notes: true, title: "What's new in this build",
                  button: "Close", accessible: "Close release notes", helpBody: false, notesBody: true,
                  clears: "release_notes_open", focus: "railUpdates" },
                { mode: "both", help: true, notes: true, title: "What's new in v0.2.29", releaseTitle: "What's new in v0.2.29",
                  button: "Close", accessible: "Close release notes", helpBody: true, notesBody: true,
                  clears: "release_notes_open", focus: "railUpdates" },
            ]
            const rows = []
            for (const m of modes)
                for (const how of ["click", "Escape", "Return", "Enter", "Space", "accessibility"])
                    rows.push(Object.assign({ tag: m.mode + " by " + how, how: how }, m))
            return rows
        }

        function test_mode(data) {
            const props = { help_open: data.help, release_notes_open: data.notes,
                            notes: [{ text: "Fixes", size: 13, code: false }] }
            if (data.releaseTitle)
                props.release_notes_title = data.releaseTitle
            const initial = makeState(props)
            const win = makeWindow(initial)
            const s = win.main_window
            verify(dialogOf(win))
            compare(part(win, "dialogTitle").text, data.title)
            const close = part(win, "dialogCloseButton")
            compare(part(win, "dialogCloseLabel").text, data.button)
            compare(close.Accessible.name, data.accessible)
            compare(close.Accessible.role, Accessible.Button)
            compare(part(win, "helpBody").active, data.helpBody)
            compare(part(win, "notesBody").active, data.notesBody)
            if (data.helpBody && data.notesBody)
                verify(part(win, "helpBody").y < part(win, "notesBody").y, "help first")
            verify(part(win, "dialogCardScope").activeFocus, "the card takes focus on opening")

            const how = data.how
            if (how === "click") {
                mouseClick(close)
            } else if (how === "Escape") {
                key(win, Qt.Key_Escape)
            } else if (how === "accessibility") {
                verify(TestDriver.accessibilityPress(close))
            } else {
                close.forceActiveFocus(Qt.TabFocusReason)
                key(win, how === "Return" ? Qt.Key_Return : how === "Enter" ? Qt.Key_Enter : Qt.Key_Space)
            }
            compare(s[data.clears], false, "clears " + data.clears)
            const other = data.clears === "help_open" ? "release_notes_open" : "help_open"
            compare(s[other], data.help && data.notes, "leaves the other flag")
            const target = part(win, data.focus)
            verify(target.focus, "focus goes to " + data.focus)
            if (target.enabled)
                verify(target.activeFocus, data.focus + " has keyboard focus")
            compare(dialogOf(win) !== null, data.help && data.notes, "the dialog stays only for the other flag")
        }

        function test_both_flags_close_in_two_steps() {
            const initial = makeState({ help_open: true, release_notes_open: true, release_notes_title: "What's new in v0.2.29",
                                  notes: [{ text: "Fixes", size: 13, code: false }] })
            const win = makeWindow(initial)
            const s = win.main_window
            key(win, Qt.Key_Escape)
            compare(s.release_notes_open, false)
            compare(s.help_open, true)
            compare(part(win, "dialogTitle").text, "Help & support")
            compare(part(win, "dialogCloseLabel").text, "Got it")
            compare(part(win, "dialogCloseButton").Accessible.name, "Got it")
            compare(part(win, "helpBody").active, true)
            compare(part(win, "notesBody").active, false)
            verify(!part(win, "dialogCardScope").activeFocus, "focus left the dialog")
            key(win, Qt.Key_Escape)
            compare(s.help_open, true, "Escape no longer reaches the dialog")

            mouseClick(part(win, "dialogCloseButton"))
            compare(s.help_open, false)
            compare(dialogOf(win), null)
            verify(part(win, "railHelp").activeFocus)
        }

        // Escape closes from whatever inside the dialog holds the focus.
        function test_escape_from_focused_children_data() {
            return [
                { tag: "a topic tab", help: true, target: "helpTab2" },
                { tag: "the notices button", help: true, topic: 4, target: "noticesButton" },
                { tag: "a notes text", notes: true, target: "notesText" },
                { tag: "the close button", help: true, target: "dialogCloseButton", byTab: true },
            ]
        }

        function test_escape_from_focused_children(data) {
            const initial = makeState({ help_open: !!data.help, release_notes_open: !!data.notes, help_topic: data.topic || 0,
                                  notes: [{ text: "Some **bold** words", size: 13, code: false }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const target = part(win, data.target)
            verify(target, data.target)
            if (data.byTab)
                target.forceActiveFocus(Qt.TabFocusReason)
            else
                mouseClick(target, 10, target.height / 2)
            verify(target.activeFocus, data.target + " has the focus")
            if (data.target !== "notesText")
                compare(s.help_topic, data.target === "helpTab2" ? 2 : s.help_topic)
            const before = s.help_open || s.release_notes_open
            verify(before)
            key(win, Qt.Key_Escape)
            compare(s.help_open || s.release_notes_open, false)
            compare(testCase.actions.length, data.target === "noticesButton" ? 1 : 0)
        }

        // Presses, hover and the wheel over the backdrop reach nothing of the
        // window beneath: not the rail, not the title bar's buttons, not the page.
        function test_backdrop_swallows_input() {
            const initial = makeState({ help_open: true, current_page: 4, notes: [{ text: "x", size: 13, code: false }] })
            const win = makeWindow(initial, 1200, 780)
            const s = win.main_window
            const backdrop = part(win, "dialogBackdrop")
            const card = part(win, "dialogCard")
            const beneath = ["railHome", "closeButton", "minimizeButton", "viewReleaseButton"]
            for (const name of beneath) {
                const item = part(win, name)
                const p = item.mapToItem(backdrop, item.width / 2, item.height / 2)
                mouseMove(backdrop, p.x, p.y)
                mouseClick(backdrop, p.x, p.y)
                mouseWheel(backdrop, p.x, p.y, 0, -120)
            }
            // The title bar's drag strip, under the backdrop too.
            mouseDoubleClickSequence(backdrop, 300, 40)
            mousePress(backdrop, 300, 40)
            mouseMove(backdrop, 340, 60)
            mouseRelease(backdrop, 340, 60)
            mouseClick(card, 5, card.height / 2)                   // the card's empty margin
            mouseClick(card, card.width - 200, card.height - 48)  // the button row's spacer
            compare(s.current_page, 4, "the rail did not react")
            compare(testCase.controls, [], "the window buttons and the strip did not react")
            compare(testCase.drags, 0, "the strip did not drag")
            compare(testCase.actions, [], "the page did not react")
            compare(s.help_open, true, "the dialog stays open")
            const page = part(win, "updatesScroll")
            compare(page.contentItem.contentY, 0, "the page did not scroll")
        }

        function test_card_geometry_data() {
            return [
                { tag: "minimum window", w: 900, h: 640, card: Qt.rect(120, 28, 660, 584) },
                { tag: "large window", w: 1400, h: 1000, card: Qt.rect(370, 180, 660, 640) },
                { tag: "narrow window", w: 600, h: 500, card: Qt.rect(28, 28, 544, 444) },
            ]
        }

        function test_card_geometry(data) {
            const initial = makeState({ help_open: true })
            const win = makeWindow(initial, data.w, data.h)
            const s = win.main_window
            const card = part(win, "dialogCard")
            compare(Qt.rect(card.x, card.y, card.width, card.height), data.card)
            sameColour(card.color, "#fa1b1924")
            compare(card.radius, 16)
            sameColour(part(win, "dialogBackdrop").color, "#be07090f")
            const title = part(win, "dialogTitle")
            const titleInCard = title.mapToItem(card, 0, 0)
            compare(Qt.point(titleInCard.x, titleInCard.y), Qt.point(28, 28))
            compare(title.width, data.card.width - 56)
            const close = part(win, "dialogCloseButton")
            const closeInCard = close.mapToItem(card, 0, 0)
            compare(closeInCard.y + close.height, data.card.height - 28, "the button row sits 28 px above the bottom")
            compare(closeInCard.x + close.width, data.card.width - 28, "at the right edge of the content")
            compare(close.width, Math.max(72, part(win, "dialogCloseLabel").implicitWidth + 32))
            const body = part(win, "helpBody")
            compare(body.height, closeInCard.y - 18 - (titleInCard.y + title.height + 18), "the body takes the rest")
        }

        function test_long_title_wraps() {
            const initial = makeState({ release_notes_open: true, notes: [{ text: "x", size: 13, code: false }],
                                  release_notes_title: "What's new in " + "a very long release name ".repeat(8) })
            const win = makeWindow(initial, 900, 640)
            const s = win.main_window
            const title = part(win, "dialogTitle")
            verify(title.lineCount > 1)
            compare(title.height, title.implicitHeight)
            verify(part(win, "notesBody").height >= 50)
        }

        function test_close_button_look() {
            const initial = makeState({ help_open: true })
            const win = makeWindow(initial)
            const s = win.main_window
            const close = part(win, "dialogCloseButton")
            const face = part(win, "dialogCloseFace")
            mouseMove(part(win, "dialogBackdrop"), 5, 5)
            sameColour(face.color, "#fff9fd", "at rest")
            compare(face.border.width, 1)
            mouseMove(close, 10, 10)
            sameColour(face.color, "#f5d6e8", "hovered")
            mousePress(close, 10, 10)
            sameColour(face.color, "#e6cedb", "pressed")
            mouseMove(close, 60, -200)
            mouseRelease(close, 60, -200)
            compare(s.help_open, true, "released outside: no close")
            close.forceActiveFocus(Qt.TabFocusReason)
            compare(face.border.width, 2, "keyboard focus shows the ring")
            sameColour(face.border.color, "#ff91c3")
            const label = part(win, "dialogCloseLabel")
            sameColour(label.color, "#141018")
            compare(label.font.weight, Font.DemiBold)
            compare(label.font.pixelSize, 14)
        }

        // The heading of each topic value, and which tab and page it selects.
        function test_help_topics_data() {
            return [
                { tag: "-1", topic: -1, heading: "" },
                { tag: "0", topic: 0, heading: "Install your game", paragraphs: 4 },
                { tag: "1", topic: 1, heading: "Ready to play", paragraphs: 2 },
                { tag: "2", topic: 2, heading: "Update in two steps", paragraphs: 3 },
                { tag: "3", topic: 3, heading: "Your saves & settings", paragraphs: 3 },
                { tag: "4", topic: 4, heading: "About the launcher" },
                { tag: "5", topic: 5, heading: "" },
            ]
        }

        function test_help_topics(data) {
            const initial = makeState({ help_open: true, help_topic: data.topic })
            const win = makeWindow(initial)
            const s = win.main_window
            compare(part(win, "helpHeading").text, data.heading)
            const labels = ["Install game", "Play", "Updates & repair", "Saves & settings", "About"]
            for (let i = 0; i < 5; ++i) {
                const tab = part(win, "helpTab" + i)
                compare(tab.label, labels[i])
                compare(tab.y, 36 * i)
                compare(tab.height, 28)
                compare(tab.width, Math.max(156, findChild(tab, "label").implicitWidth + 20))
                sameColour(findChild(tab, "plate").color, i === data.topic ? "#493044" : "#dc211b29", "tab " + i)
            }
            for (let k = 0; k < 5; ++k)
                compare(part(win, "helpPage" + k).active, k === data.topic, "page " + k)
            const reading = part(win, "helpReadingArea")
            compare(reading.x, 178)
            if (data.topic < 0 || data.topic > 4)
                compare(reading.ScrollBar.vertical.policy, ScrollBar.AlwaysOff, "no scroll bar")
            if (data.paragraphs) {
                const page = part(win, "helpPage" + data.topic).item
                let y = 0
                for (let p = 0; p < data.paragraphs; ++p) {
                    const paragraph = findChild(page, "paragraph" + p)
                    compare(paragraph.y, y, "paragraph " + p)
                    compare(paragraph.width, page.width)
                    y += paragraph.height + 14
                }
                compare(page.height, y - 14)
            }
        }

        function test_topic_texts_verbatim() {
            const texts = [
                ["1. Open Game and choose a game folder.",
                 "2. Choose your Xbox 360 ISO for International (31BE13D9, version 0.0.0.2) or Japan Premium (3759EFF2, version 0.0.0.11).",
                 "3. Select Install game. Keep the launcher open while setup finishes.",
                 "Missing tools download into the game folder. Nothing is installed system-wide; no administrator rights are needed."],
                ["Select Play. The launcher remembers your game folder.",
                 "Use Locate game to switch installations. Open Game and find Launch from your desktop to add a shortcut."],
                ["1. Open Updates and select Update launcher. The latest launcher downloads and restarts.",
                 "2. If a game update is available, select Update game to install it.",
                 "Saves, PC settings and DLC packs are kept. Use Repair game if your installed version needs to be reinstalled."],
                ["Saves and PC settings live in your game's user folder. Keep this folder when moving your game.",
                 "Choose Save settings or Play to save display and graphics changes. They apply on the next launch.",
                 "Audio and controls are in the game's Options menu."],
            ]
            const initial = makeState({ help_open: true })
            const win = makeWindow(initial)
            const s = win.main_window
            for (let t = 0; t < 4; ++t) {
                s.help_topic = t
                const page = part(win, "helpPage" + t).item
                for (let p = 0; p < texts[t].length; ++p) {
                    const paragraph = findChild(page, "paragraph" + p)
                    compare(paragraph.text, texts[t][p])
                    compare(paragraph.Accessible.name, texts[t][p])
                }
                verify(!findChild(page, "paragraph" + texts[t].length), "no further paragraph")
            }
        }

        function test_tab_selects_its_topic() {
            const initial = makeState({ help_open: true })
            const win = makeWindow(initial)
            const s = win.main_window
            const tab = part(win, "helpTab3")
            mouseClick(tab)
            compare(s.help_topic, 3)
            verify(tab.activeFocus)
            compare(findChild(tab, "plate").border.width, 1, "a click shows no ring")
            key(win, Qt.Key_Shift)
            compare(findChild(tab, "plate").border.width, 2, "a key shows it")

            const other = part(win, "helpTab1")
            verify(TestDriver.accessibilityPress(other))
            compare(s.help_topic, 1)
            verify(tab.activeFocus, "the accessibility press leaves the focus")

            tab.forceActiveFocus(Qt.TabFocusReason)
            key(win, Qt.Key_Space, Qt.ShiftModifier)
            compare(s.help_topic, 3, "Shift+Space selects")
            s.help_topic = 0
            key(win, Qt.Key_Return)
            compare(s.help_topic, 3, "Return selects")
            key(win, Qt.Key_Down)
            compare(s.help_topic, 3, "arrows select nothing")
            compare(testCase.actions, [], "tabs raise no action")
        }

        function test_topic_survives_reopening() {
            const initial = makeState({ help_open: true })
            const win = makeWindow(initial)
            const s = win.main_window
            mouseClick(part(win, "helpTab2"))
            key(win, Qt.Key_Escape)
            compare(s.help_open, false)
            s.help_open = true
            compare(part(win, "helpHeading").text, "Update in two steps")
            compare(part(win, "helpReadingArea").contentItem.contentY, 0)
        }

        function test_about_topic() {
            const initial = makeState({ help_open: true, help_topic: 4, busy: true })
            const win = makeWindow(initial)
            const s = win.main_window
            const about = part(win, "helpPage4").item
            const credit = findChild(about, "aboutCredit")
            verify(credit.text.indexOf("third-party notices") >= 0, "the credit points to the notices")
            verify(credit.text.indexOf("0.2.28") < 0, "no launcher version")
            const button = findChild(about, "noticesButton")
            compare(button.label, "Third-party notices")
            compare(button.Accessible.name, "Third-party notices")
            compare(button.height, 28)
            compare(button.width, about.width)
            compare(button.y, credit.height + 14)
            const badge = findChild(about, "toolkitBadge")
            compare(badge.height, 128)
            compare(badge.y, button.y + 28 + 14)
            compare(findChild(about, "toolkitVersion").text, "Qt " + Toolkit.version)
            verify(/^6\.\d+\.\d+/.test(Toolkit.version), Toolkit.version)
            const logo = findChild(about, "toolkitLogo")
            tryCompare(logo, "status", Image.Ready)
            compare(logo.sourceSize.width, 64)

            // Every activation raises "notices", while a job runs too.
            mouseClick(button)
            mouseClick(button)
            key(win, Qt.Key_Return)
            key(win, Qt.Key_Space, Qt.ShiftModifier)
            verify(TestDriver.accessibilityPress(button))
            key(win, Qt.Key_A)
            compare(testCase.actions, ["notices", "notices", "notices", "notices", "notices"])
        }

        // The block's look by its row: font size at least 14, the mono face
        // and its own background for code.
        function test_block_look_data() {
            return [
                { tag: "size 0", size: 0, code: false, px: 14 },
                { tag: "size 13", size: 13, code: false, px: 14 },
                { tag: "size 14", size: 14, code: false, px: 14 },
                { tag: "size 25", size: 25, code: false, px: 25 },
                { tag: "code", size: 13, code: true, px: 14 },
            ]
        }

        function test_block_look(data) {
            const initial = makeState({ release_notes_open: true, notes: [{ text: "Some text", size: data.size, code: data.code }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const block = part(win, "notesBlock0")
            const text = findChild(block, "notesText")
            compare(text.font.pixelSize, data.px)
            compare(text.font.family, data.code ? "JetBrains Mono" : "Inter")
            sameColour(block.color, data.code ? "#2d2634" : "transparent")
            compare(block.radius, 8)
            compare(Qt.point(text.x, text.y), Qt.point(8, 8))
            compare(text.width, block.width - 16)
            compare(block.height, text.height + 16)
            sameColour(text.color, "#ded6e3")
        }

        function test_code_block_keeps_every_line() {
            const code = "fn main() {\n    if a < b {\n        x <<= 2;\n    }\n}"
            const initial = makeState({ release_notes_open: true, notes: [{ text: code, size: 13, code: true }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const text = findChild(part(win, "notesBlock0"), "notesText")
            compare(text.getText(0, text.length), code)
            compare(text.lineCount, 5)
        }

        function test_link_click_gives_the_raw_target_data() {
            return [
                { tag: "relative", href: "docs/setup%20x.md" },
                { tag: "fragment", href: "#top" },
                { tag: "javascript", href: "javascript:alert(1)" },
                { tag: "web", href: "https://example.com/a/../b" },
            ]
        }

        function test_link_click_gives_the_raw_target(data) {
            const initial = makeState({ release_notes_open: true,
                                  notes: [{ text: "[LINKLINKLINK](" + data.href + ") and plain words after it",
                                            size: 13, code: false }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const text = findChild(part(win, "notesBlock0"), "notesText")
            mouseClick(text, 20, text.height / 2)
            compare(testCase.links, [data.href])
            mouseClick(text, text.contentWidth - 10, text.height / 2)
            compare(testCase.links, [data.href], "plain text raises nothing")
        }

        function test_select_all_and_copy() {
            const initial = makeState({ release_notes_open: true, notes: [{ text: "first block", size: 13, code: false },
                                                                     { text: "second block", size: 13, code: false }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const text = findChild(part(win, "notesBlock1"), "notesText")
            mouseClick(text, 5, text.height / 2)
            verify(text.activeFocus)
            key(win, Qt.Key_A, Qt.ControlModifier)
            compare(text.selectedText, "second block")
            key(win, Qt.Key_C, Qt.ControlModifier)
            compare(TestDriver.clipboardText(), "second block")
            mouseClick(findChild(part(win, "notesBlock0"), "notesText"), 5, 5)
            compare(text.selectedText, "", "the selection ends with the focus")
        }

        function test_model_update_keeps_the_scroll_position() {
            const rows = []
            for (let i = 0; i < 60; ++i)
                rows.push({ text: "Block " + i + " with enough words to take a line", size: 13, code: false })
            const initial = makeState({ release_notes_open: true, notes: rows })
            const win = makeWindow(initial, 900, 640)
            const s = win.main_window
            const view = part(win, "releaseNotesView")
            const flick = view.contentItem
            verify(flick.contentHeight > view.height)
            compare(view.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
            flick.contentY = 400
            const changed = rows.map((r, i) => ({ text: "Changed " + i, size: 13, code: false }))
            s.release_notes.assign(changed)
            waitForRendering(view)
            compare(flick.contentY, 400)
            const first = findChild(part(win, "notesBlock0"), "notesText")
            compare(first.getText(0, first.length), "Changed 0")
        }

        function test_blocks_stack_16_apart() {
            const initial = makeState({ release_notes_open: true, notes: [{ text: "One", size: 25, code: false },
                                                                     { text: "two\nthree", size: 13, code: true },
                                                                     { text: "", size: 13, code: false }] })
            const win = makeWindow(initial)
            const s = win.main_window
            const b0 = part(win, "notesBlock0"), b1 = part(win, "notesBlock1"), b2 = part(win, "notesBlock2")
            compare(b0.y, 0)
            compare(b1.y, b0.height + 16)
            compare(b2.y, b1.y + b1.height + 16)
            verify(b2.height >= 16, "an empty block keeps its padding")
            compare(part(win, "releaseNotesView").ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        }
    }
