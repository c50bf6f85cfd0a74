import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State
import Morvanta.Testing
import Morvanta.Ui

// The Game page on the real state object: which sections exist and where,
// what every control does by pointer, keys and accessibility in every state,
// and the view state that outlives the page.
Item {
    id: root
    width: 1200
    height: 780

    Component { id: stateComponent; MainWindow {} }
    Component { id: pageComponent; GamePage {} }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        id: t
        name: "GamePage"
        when: windowShown

        // Pages go before the state they read: destroyed newest first.
        property var made: []

        function cleanup() {
            while (made.length > 0) {
                const object = made.pop();
                if (object && typeof object.destroy === "function")
                    object.destroy();
            }
            wait(0);
        }

        // A state as the controller leaves it after start-up, with the overrides.
        function makeState(props) {
            const s = stateComponent.createObject(root);
            made.push(s);
            s.native_port_available = true;
            s.download_terms_visible = true;
            s.current_page = 1;
            for (const key in props)
                s[key] = props[key];
            return s;
        }

        function makePage(s, width, height) {
            const page = pageComponent.createObject(root, {
                main_window: s, width: width || 1048, height: height || (780 - (s.busy ? 332 : 232))
            });
            verify(page);
            made.push(page);
            waitForRendering(page);
            return page;
        }

        function actionSpy(s) {
            return createTemporaryObject(spyComponent, root, { target: s, signalName: "ui_action" });
        }

        function sameColour(actual, expected, message) {
            verify(Qt.colorEqual(actual, expected), (message || "") + " " + actual + " is not " + expected);
        }

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function findButton(item, label) {
            if (!item)
                return null;
            if (item.Accessible.role === Accessible.Button && item.Accessible.name === label)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findButton(item.children[i], label);
                if (found)
                    return found;
            }
            return null;
        }

        function presentSections(page) {
            const column = find(page, "gameColumn");
            const names = [];
            for (let i = 0; i < column.children.length; ++i) {
                const child = column.children[i];
                if (child.objectName !== "gameTitle" && child.visible)
                    names.push(child.objectName.replace("Section", ""));
            }
            return names;
        }

        function test_sections_data() {
            return [
                { tag: "nothing installed", installed: false, repair_needed: false, managed_install: false,
                  title: "Set up your game", sections: ["setupNotice", "setupForm", "shortcutRow", "setupDetails"] },
                { tag: "managed, nothing installed", installed: false, repair_needed: false, managed_install: true,
                  title: "Set up your game", sections: ["setupNotice", "setupForm", "setupDetails"] },
                { tag: "repair needed", installed: false, repair_needed: true, managed_install: false,
                  title: "Your game", sections: ["statusCard", "shortcutRow", "maintenance"] },
                { tag: "managed, repair needed", installed: false, repair_needed: true, managed_install: true,
                  title: "Your game", sections: ["statusCard", "maintenance"] },
                { tag: "installed", installed: true, repair_needed: false, managed_install: false,
                  title: "Your game", sections: ["statusCard", "maintenance"] },
                { tag: "installed and a launcher installation", installed: true, repair_needed: true,
                  managed_install: false, title: "Your game", sections: ["statusCard", "maintenance"] },
                { tag: "managed and installed", installed: true, repair_needed: true, managed_install: true,
                  title: "Your game", sections: ["statusCard", "maintenance"] },
            ];
        }

        function test_sections(data) {
            const s = makeState({ installed: data.installed, repair_needed: data.repair_needed,
                                  managed_install: data.managed_install });
            const page = makePage(s);
            const title = find(page, "gameTitle");
            compare(title.text, data.title);
            compare(presentSections(page), data.sections);

            // Absent sections are not created at all.
            const all = ["setupNotice", "statusCard", "setupForm", "shortcutRow", "setupDetails", "maintenance"];
            for (const name of all) {
                const loader = find(page, name + "Section");
                compare(loader.item !== null, data.sections.indexOf(name) >= 0, name);
            }

            // Packed from y 24 at x 24, 12 px apart, no gap for an absent section.
            const column = find(page, "gameColumn");
            compare(column.x, 24);
            compare(column.y, 24);
            compare(column.width, page.width - 48);
            let bottom = title.y + title.height;
            compare(title.y, 0);
            for (const name of data.sections) {
                const loader = find(page, name + "Section");
                compare(loader.y, bottom + 12, name);
                compare(loader.width, page.width - 48, name);
                verify(loader.height > 0, name);
                compare(loader.item.height, loader.height, name);
                bottom = loader.y + loader.height;
            }
        }

        function test_sections_follow_the_state_without_a_new_page() {
            const s = makeState({});
            const page = makePage(s);
            const form = find(page, "setupFormSection").item;
            verify(form);
            s.installed = true;
            s.repair_needed = true;
            waitForRendering(page);
            compare(find(page, "gameTitle").text, "Your game");
            compare(presentSections(page), ["statusCard", "maintenance"]);
            s.installed = false;
            s.repair_needed = false;
            waitForRendering(page);
            compare(presentSections(page), ["setupNotice", "setupForm", "shortcutRow", "setupDetails"]);
            verify(find(page, "setupFormSection").item !== form, "a section created again is a new one");
        }

        function test_scroll_bars_only_when_the_column_does_not_fit() {
            const s = makeState({ installed: true });
            const page = makePage(s, 1048, 548);
            const scroll = find(page, "gameScroll");
            compare(scroll.contentWidth, page.width);
            compare(scroll.contentHeight, page.height);
            compare(scroll.ScrollBar.vertical.policy, ScrollBar.AlwaysOff);
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff);
            compare(scroll.contentItem.contentY, 0);

            // busy shortens the page by 100 px; too short for the column now.
            page.height = 200;
            waitForRendering(page);
            verify(scroll.contentHeight > page.height);
            compare(scroll.ScrollBar.vertical.policy, ScrollBar.AlwaysOn);
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff);

            // Narrower than the widest section's minimum: the content keeps that width.
            page.width = 300;
            waitForRendering(page);
            verify(scroll.contentWidth > 300);
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOn);
            const column = find(page, "gameColumn");
            compare(column.width, scroll.contentWidth - 48);
            const maintenance = find(page, "maintenanceSection");
            verify(maintenance.width >= maintenance.item.minimum_width);
        }

        function test_setup_column_keeps_its_minimum_width() {
            const s = makeState({});
            const page = makePage(s, 200, 548);
            const scroll = find(page, "gameScroll");
            const form = find(page, "setupFormSection");
            const details = find(page, "setupDetailsSection");
            verify(form.width >= form.item.minimum_width);
            verify(details.width >= find(page, "detailsToggle").width);
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOn);
        }

        // Every control of the page against the flags that enable it.
        function controlRows() {
            return [
                { name: "folder picker", view: "setup", label: "Choose install folder", action: "choose-folder",
                  rule: (f) => f.controls_enabled },
                { name: "disc picker", view: "setup", label: "Choose Xbox 360 disc image", action: "choose-iso",
                  rule: (f) => f.controls_enabled && f.native_port_available },
                { name: "details toggle", view: "setup", label: "Setup details", toggles: "setup_details_open",
                  rule: (f) => f.controls_enabled },
                { name: "shortcut box", view: "setup", label: "Add a desktop shortcut", toggles: "create_shortcut",
                  checkBox: true, absentWhenManaged: true,
                  rule: (f) => f.controls_enabled && f.native_port_available },
                { name: "open folder", view: "installed", label: "Game folder", action: "open-game",
                  rule: (f) => f.controls_enabled },
                { name: "open saves", view: "installed", label: "Saves folder", action: "open-saves",
                  rule: (f) => f.controls_enabled },
                { name: "prepare shaders", view: "installed", label: "Prepare shaders", action: "shaders",
                  rule: (f) => f.controls_enabled && f.shaders_prepared && f.native_port_available },
                { name: "create shortcut", view: "installed", label: "Desktop shortcut", action: "shortcut",
                  absentWhenManaged: true, rule: (f) => f.controls_enabled && f.native_port_available },
            ];
        }

        function flagRows() {
            return [
                { tag: "idle", props: {} },
                { tag: "busy", props: { busy: true } },
                { tag: "help open", props: { help_open: true } },
                { tag: "release notes open", props: { release_notes_open: true } },
                { tag: "no native port", props: { native_port_available: false } },
                { tag: "shaders not prepared", props: { shaders_prepared: false } },
                { tag: "managed", props: { managed_install: true } },
            ];
        }

        function test_enable_table_data() {
            const rows = [];
            for (const control of controlRows())
                for (const flags of flagRows())
                    rows.push({ tag: control.name + ", " + flags.tag, control: control, props: flags.props });
            return rows;
        }

        function test_enable_table(data) {
            const control = data.control;
            const props = { shaders_prepared: true };
            if (control.view === "installed")
                props.installed = true;
            for (const key in data.props)
                props[key] = data.props[key];
            const s = makeState(props);
            const page = makePage(s);
            const spy = actionSpy(s);
            const item = control.checkBox ? find(page, "shortcutRowSection").item : findButton(page, control.label);
            if (control.absentWhenManaged && s.managed_install) {
                compare(item, null, "no desktop shortcut while the installation is managed");
                return;
            }
            verify(item, control.label);
            const expected = control.rule({
                controls_enabled: !s.busy && !s.help_open && !s.release_notes_open,
                native_port_available: s.native_port_available,
                shaders_prepared: s.shaders_prepared,
            });
            compare(item.enabled, expected);
            compare(s.controls_enabled, !s.busy && !s.help_open && !s.release_notes_open);

            let effects = 0;
            let initial = control.toggles ? s[control.toggles] : undefined;
            const effect = () => control.action ? spy.count : (s[control.toggles] !== initial ? 1 : 0);
            const expectEffect = (how) => {
                if (expected) {
                    effects += 1;
                    if (control.action) {
                        compare(spy.count, effects, how);
                        compare(spy.signalArguments[effects - 1][0], control.action, how);
                    } else {
                        compare(s[control.toggles], !initial, how);
                        initial = s[control.toggles];
                    }
                } else {
                    compare(effect(), 0, how);
                }
            };

            mouseClick(item);
            expectEffect("click");
            compare(item.activeFocus, expected, "a click focuses only an enabled control");

            item.forceActiveFocus(Qt.TabFocusReason);
            compare(item.activeFocus, expected, "a disabled control takes no focus");
            const keys = control.checkBox ? [Qt.Key_Space] : [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space];
            for (const key of keys) {
                keyClick(key);
                expectEffect("key " + key);
            }
            if (!control.checkBox) {
                TestDriver.autoRepeatKey(item, Qt.Key_Return);
                keyClick(Qt.Key_A);
                keyClick(Qt.Key_Tab, Qt.ShiftModifier);
                if (control.action)
                    compare(spy.count, effects, "a held key and other keys do not activate");
                else
                    compare(s[control.toggles], initial, "a held key and other keys do not toggle");
            }

            verify(TestDriver.accessibilityPress(item), "press offered, also while disabled");
            expectEffect("accessibility press");
            if (control.action)
                compare(spy.count, effects, "one action per activation");
        }

        function test_shortcut_card_absent_while_managed() {
            const s = makeState({ installed: true, managed_install: true, shaders_prepared: true });
            const page = makePage(s);
            compare(findButton(page, "Desktop shortcut"), null);
            verify(findButton(page, "Prepare shaders"));
            verify(findButton(page, "Saves folder"));
            // The section still ends with the second divider under the shaders card.
            const cards = find(page, "maintenanceSection").item;
            const shaders = find(cards, "shadersCard");
            compare(cards.height, find(cards, "savesCard").height + shaders.height + 2);
        }

        function test_focus_ring_rule_data() {
            return [
                { tag: "path picker", installed: false, label: "Choose install folder" },
                { tag: "pill button", installed: true, label: "Game folder" },
            ];
        }

        function test_focus_ring_rule(data) {
            const s = makeState({ installed: data.installed });
            const page = makePage(s);
            const item = findButton(page, data.label);
            const owner = item.objectName === "pickerBox" ? item.parent : item;
            mouseClick(item);
            verify(item.activeFocus);
            verify(!owner.focus_ring_visible, "a click shows no ring");
            keyClick(Qt.Key_Shift);
            verify(owner.focus_ring_visible, "any key shows the ring");
            mouseClick(item);
            verify(!owner.focus_ring_visible);
            keyClick(Qt.Key_Tab);
            verify(!item.activeFocus);
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            verify(item.activeFocus);
            verify(owner.focus_ring_visible, "focus by Tab after a click shows the ring");
        }

        // First match wins: pressed, hovered while enabled, focus ring, rest.
        function test_picker_look() {
            const s = makeState({});
            const page = makePage(s);
            const step = find(page, "folderStep");
            const box = find(step, "pickerBox");
            const face = box.children[1].children[0];
            sameColour(face.color, "#dc211b29", "rest");
            compare(face.border.width, 1);
            sameColour(face.border.color, "#80534a5a");
            mouseMove(box, 30, 20);
            sameColour(face.color, "#ef302735", "hovered");
            mousePress(box, 30, 20);
            sameColour(face.color, "#3a2a3b", "pressed");
            mouseRelease(box, 30, 20);
            keyClick(Qt.Key_Shift);
            compare(face.border.width, 2, "the ring after a key");
            sameColour(face.border.color, "#ff91c3");
            mouseMove(page, 5, 5);
            sameColour(face.color, "#ef302735", "the ring's fill");
            s.busy = true;
            compare(box.children[1].opacity, 0.45, "dimmed while disabled");
            mouseMove(box, 30, 20);
            sameColour(face.color, "#dc211b29", "no hover while disabled");
            compare(step.children[1].opacity, 1, "the heading keeps full opacity");
        }

        function test_step_badges_data() {
            return [
                { tag: "nothing chosen", folder: "Select a game folder", disc: "Select an ISO file",
                  folderDone: false, discDone: false },
                { tag: "folder chosen", folder: "/games/morvanta", disc: "Select an ISO file",
                  folderDone: true, discDone: false },
                { tag: "both chosen", folder: "/games/morvanta", disc: "morvanta.iso",
                  folderDone: true, discDone: true },
                { tag: "placeholders compared exactly", folder: "select a game folder", disc: "Select an ISO file ",
                  folderDone: true, discDone: true },
            ];
        }

        function test_step_badges(data) {
            const s = makeState({ game_folder_text: data.folder, disc_image_text: data.disc });
            const page = makePage(s);
            const steps = [[find(page, "folderStep"), data.folderDone, "1", data.folder],
                           [find(page, "discStep"), data.discDone, "2", data.disc]];
            for (const [step, done, number, text] of steps) {
                const badge = step.children[0];
                compare(badge.done, done);
                sameColour(badge.color, done ? "#4b3044" : "#28232f");
                compare(badge.children[0].text, number);
                sameColour(badge.children[0].color, done ? "#ffb2d4" : "#c7bece");
                // The placeholder shows like a path; only the badge tells them apart.
                const path = find(step, "pathText");
                compare(path.text, text);
                sameColour(path.color, "#f5f3f7");
            }
        }

        function test_create_shortcut_both_ways() {
            const s = makeState({});
            let page = makePage(s);
            let box = find(page, "shortcutRowSection").item;
            verify(box.checked, "checked at first start");

            mouseClick(box);
            compare(s.create_shortcut, false, "a click writes the choice");
            compare(TestDriver.accessibilityPress(box), true);
            compare(s.create_shortcut, true, "the accessibility toggle writes the choice");
            compare(box.checked, true);

            s.create_shortcut = false;
            compare(box.checked, false, "a write elsewhere shows in the box");
            s.create_shortcut = true;
            compare(box.checked, true, "and keeps following after a toggle");
            mouseClick(box);
            compare(s.create_shortcut, false);

            // Another page and back: the row is new, the choice is kept.
            page.destroy();
            wait(0);
            page = makePage(s);
            box = find(page, "shortcutRowSection").item;
            compare(box.checked, false);
            s.create_shortcut = true;
            compare(box.checked, true);
        }

        function test_setup_details_survive_the_page() {
            const s = makeState({});
            let page = makePage(s);
            let toggle = find(page, "detailsToggle");
            const details = find(page, "setupDetailsSection").item;
            const closedHeight = details.height;
            compare(toggle.text, "Setup details");
            compare(find(page, "discNote"), null);
            compare(closedHeight, find(details, "termsNotice").height + 10 + 28);
            const closedWidth = toggle.width;

            mouseClick(toggle);
            waitForRendering(page);
            compare(s.setup_details_open, true);
            compare(toggle.text, "Hide setup details");
            compare(toggle.Accessible.name, "Hide setup details");
            verify(toggle.width > closedWidth, "the button widens to its label");
            const note = find(page, "discNote");
            verify(note);
            compare(details.height, closedHeight + 10 + note.height);

            page.destroy();
            wait(0);
            page = makePage(s);
            verify(find(page, "discNote"), "still open on a new page");
            compare(find(page, "detailsToggle").text, "Hide setup details");

            // Installed (the section goes) and back to the setup state: as left.
            s.installed = true;
            waitForRendering(page);
            compare(find(page, "setupDetailsSection").item, null);
            s.installed = false;
            waitForRendering(page);
            verify(find(page, "discNote"));
        }

        function test_terms_links() {
            const s = makeState({});
            const page = makePage(s);
            const spy = createTemporaryObject(spyComponent, root, { target: s, signalName: "open_link" });
            const notice = find(page, "termsNotice");
            verify(notice);
            compare(notice.text.indexOf("[C++ tools](") >= 0, true);

            // Find both links by scanning the laid-out text; click each.
            const seen = [];
            for (let y = 2; y < notice.height; y += 3) {
                for (let x = 1; x < notice.width; x += 2) {
                    const link = notice.linkAt(x, y);
                    if (link === "" || seen.indexOf(link) >= 0)
                        continue;
                    seen.push(link);
                    mouseClick(notice, x, y);
                    compare(spy.signalArguments[spy.count - 1][0], link, "raised unchanged");
                }
            }
            // Some fully covered glyph pixel of a link has the link colour.
            // (Grabbed through the page: the notice sits in the scroll area's content.)
            const image = grabImage(page);
            const origin = notice.mapToItem(page, 0, 0);
            let linkPixel = false;
            for (let y = 0; y < notice.height && !linkPixel; ++y) {
                for (let x = 0; x < notice.width && !linkPixel; ++x) {
                    if (notice.linkAt(x, y) === "")
                        continue;
                    const c = image.pixel(origin.x + x, origin.y + y);
                    linkPixel = Math.abs(c.r * 255 - 0xff) < 6 && Math.abs(c.g * 255 - 0xb2) < 6
                                && Math.abs(c.b * 255 - 0xd4) < 6;
                }
            }
            compare(seen, ["https://visualstudio.microsoft.com/license-terms/vs2022-ga-diagnosticbuildtools/",
                           "https://learn.microsoft.com/en-us/legal/windows-sdk/license"]);
            compare(spy.count, 2);
            verify(linkPixel, "links are drawn in the link colour");

            // The links stay active while a job runs.
            s.busy = true;
            waitForRendering(page);
            const busyNotice = find(page, "termsNotice");
            for (let y = 2; y < busyNotice.height; y += 3)
                for (let x = 1; x < busyNotice.width; x += 2)
                    if (busyNotice.linkAt(x, y) !== "") {
                        mouseClick(busyNotice, x, y);
                        compare(spy.count, 3);
                        return;
                    }
            fail("no link found while busy");
        }

        // The sentence's links are in the Tab order: the focused one is drawn
        // bold and Space opens it, as a click on it does.
        function test_terms_links_from_the_keyboard() {
            const s = makeState({});
            const page = makePage(s);
            const spy = createTemporaryObject(spyComponent, root, { target: s, signalName: "open_link" });
            const notice = find(page, "termsNotice");
            const links = [];
            for (let i = 0; i < notice.children.length; ++i)
                if (notice.children[i].objectName === "termsLink")
                    links.push(notice.children[i]);
            compare(links.length, 2);
            compare(links[0].activeFocusOnTab, true);
            compare(links[1].activeFocusOnTab, true);
            links[0].forceActiveFocus(Qt.TabFocusReason);
            verify(notice.text.indexOf("[**C++ tools**](") >= 0, notice.text);
            keyClick(Qt.Key_Tab);
            verify(links[1].activeFocus, "Tab goes on to the second link");
            verify(notice.text.indexOf("[**Windows SDK**](") >= 0, notice.text);
            keyClick(Qt.Key_Space);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], "https://learn.microsoft.com/en-us/legal/windows-sdk/license");
        }

        function test_terms_notice_follows_its_flag() {
            const s = makeState({ download_terms_visible: false });
            const page = makePage(s);
            compare(find(page, "termsNotice"), null);
            const details = find(page, "setupDetailsSection").item;
            compare(details.height, 28);
            compare(find(page, "detailsToggle").parent.y, 0, "the header row comes first");
        }

        function test_setup_notice_text() {
            const s = makeState({});
            const page = makePage(s);
            const notice = find(page, "setupNoticeSection").item;
            compare(notice.text, "Choose a folder and your Xbox 360 disc.");
            s.native_port_available = false;
            compare(notice.text, "Setup unlocks with the native port. You can still locate an existing folder.");
            const oneLine = notice.height;
            page.width = 260;
            waitForRendering(page);
            verify(notice.height > oneLine, "a narrow column wraps the notice");
        }

        function test_status_card_data() {
            return [
                { tag: "installed", installed: true, repair_needed: true, version: "0.1.25",
                  title: "Game 0.1.25", badge: "Installed & ready", colour: "#93d9b1" },
                { tag: "repair needed", installed: false, repair_needed: true, version: "0.1.24",
                  title: "Game 0.1.24", badge: "Repair needed", colour: "#ffb2d4" },
                { tag: "empty version", installed: true, repair_needed: false, version: "",
                  title: "Game ", badge: "Installed & ready", colour: "#93d9b1" },
            ];
        }

        function test_status_card(data) {
            const s = makeState({ installed: data.installed, repair_needed: data.repair_needed,
                                  installed_version_text: data.version, game_folder_text: "/games/morvanta" });
            const page = makePage(s);
            const card = find(page, "statusCardSection").item;
            compare(card.height, 108);
            compare(find(card, "gameTitle").text, data.title);
            const badge = find(card, "stateBadge");
            compare(badge.text, data.badge);
            sameColour(badge.color, data.colour);
            compare(find(card, "folderPath").text, "/games/morvanta");
            const button = find(card, "openFolderButton");
            const label = find(button, "label");
            compare(button.width, Math.max(label.implicitWidth + 20, 72));
            compare(label.width, button.width - 20);
            compare(button.height, 28);
            compare(button.mapToItem(card, 0, 0).x, card.width - 16 - button.width);
            compare(button.mapToItem(card, 0, 0).y, 64);
        }

        // Paths from the disc and the installation are text, never markup, and never
        // widen the page.
        function test_bad_paths_data() {
            let longPath = "/";
            while (longPath.length < 4000)
                longPath += "very-longPath-folder-name/";
            longPath = longPath.slice(0, 4000);
            return [
                { tag: "markup", text: "/games/<img src=x><b>bold</b> *x* [a](b) #1 &amp;" },
                { tag: "4000 characters", text: longPath },
                { tag: "outside the BMP", text: "/games/\u{1D50A}\u{1D51E}\u{1D52A}\u{1D522}/\u{1F3AE}" + "\u{1F3AE}".repeat(300) },
            ];
        }

        function test_bad_paths(data) {
            const s = makeState({ game_folder_text: data.text, disc_image_text: data.text });
            let page = makePage(s, 748, 408);
            const scroll = find(page, "gameScroll");
            for (const name of ["folderStep", "discStep"]) {
                const path = find(find(page, name), "pathText");
                compare(path.text, data.text);
                compare(path.textFormat, Text.PlainText);
                compare(path.Accessible.name, data.text, "the accessible label is the whole text");
                compare(path.lineCount, 1);
                verify(path.width < page.width);
            }
            compare(scroll.contentWidth, page.width, "the setup view is not widened");

            s.installed = true;
            waitForRendering(page);
            const folder = find(page, "folderPath");
            compare(folder.text, data.text);
            compare(folder.textFormat, Text.PlainText);
            compare(scroll.contentWidth, page.width, "the installed view is not widened");
            const button = find(page, "openFolderButton");
            const card = find(page, "statusCardSection").item;
            compare(button.width, Math.max(find(button, "label").implicitWidth + 20, 72), "the button keeps its width");
            compare(button.mapToItem(card, 0, 0).x, card.width - 16 - button.width);
            verify(folder.truncated || folder.implicitWidth <= folder.width);
        }

        function test_long_path_is_elided_and_browse_kept() {
            const longPath = "/games/" + "morvanta-".repeat(60) + "end";
            const s = makeState({ game_folder_text: longPath });
            const page = makePage(s, 748, 408);
            const step = find(page, "folderStep");
            const path = find(step, "pathText");
            verify(path.truncated, "elided at the end");
            const picker = find(step, "picker");
            const browse = find(step, "browse");
            compare(browse.width, browse.implicitWidth, "Browse keeps its width");
            compare(browse.mapToItem(picker, browse.width, 0).x, picker.width - 16);
            compare(path.mapToItem(picker, 0, 0).x, 16);
        }

        function test_path_tooltip_opens_while_the_picker_is_disabled() {
            const longPath = "/games/" + "morvanta-".repeat(40) + "end";
            const s = makeState({ game_folder_text: longPath, busy: true });
            const page = makePage(s);
            const step = find(page, "folderStep");
            const tip = find(step, "pathTooltip");
            const box = find(step, "pickerBox");
            verify(!box.enabled);
            mouseMove(box, 30, 20);
            tryVerify(() => tip.shown, 2000);
            verify(tip.bubble.opened);
            compare(tip.bubble.contentItem.text, longPath);
            s.game_folder_text = "/games/other";
            compare(tip.bubble.contentItem.text, "/games/other", "follows the property while open");
            mouseMove(page, 5, 5);
            tryVerify(() => !tip.bubble.opened, 1000);
        }
    }
}
