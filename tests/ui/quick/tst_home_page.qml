import QtQuick
import QtTest
import Morvanta.State
import Morvanta.Testing
import Morvanta.Ui

// The Home page on the real state object: its geometry, the wording of the
// three cards, and what a card does by pointer, keys and accessibility.
Item {
    id: root
    width: 1200
    height: 780

    Component { id: stateComponent; MainWindow {} }
    Component { id: pageComponent; HomePage {} }
    Component { id: cardComponent; QuickLinkCard {} }

    TestCase {
        name: "HomePage"
        when: windowShown

        property var made: []

        function cleanup() {
            while (made.length > 0) {
                const object = made.pop();
                if (object && typeof object.destroy === "function")
                    object.destroy();
            }
            wait(0);
        }

        function makeState(props) {
            const s = stateComponent.createObject(root);
            made.push(s);
            s.native_port_available = true;
            for (const key in props)
                s[key] = props[key];
            return s;
        }

        // Sized as the page host sizes it in a window of 900 x 640.
        function makePage(s) {
            const page = pageComponent.createObject(root, { main_window: s, width: 900 - 152 });
            page.height = Qt.binding(() => 640 - (s.busy ? 332 : 232));
            made.push(page);
            waitForRendering(page);
            return page;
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

        function cards(page) {
            return [find(page, "manageGameCard"), find(page, "gameSettingsCard"), find(page, "updatesCard")];
        }

        function sameColour(actual, expected, message) {
            verify(Qt.colorEqual(actual, expected), (message || "") + " " + actual + " is not " + expected);
        }

        function test_geometry_data() {
            return [
                { tag: "idle", busy: false, height: 408, heroHeight: 364, panelY: 51 },
                { tag: "busy", busy: true, height: 308, heroHeight: 264, panelY: 1 },
            ];
        }

        function test_geometry(data) {
            const s = makeState({ busy: data.busy });
            const page = makePage(s);
            compare(page.width, 748);
            compare(page.height, data.height);
            const hero = page.children[0];
            compare(Qt.rect(hero.x, hero.y, hero.width, hero.height), Qt.rect(0, 22, 400, data.heroHeight));
            compare(hero.fillMode, Image.PreserveAspectFit);
            // Decoded off the UI thread, at twice the widest it is shown, in its proportions.
            compare(hero.asynchronous, true);
            tryCompare(hero, "status", Image.Ready);
            compare(Qt.size(hero.implicitWidth, hero.implicitHeight), Qt.size(800, 601));
            const panel = cards(page)[0].parent.parent;
            compare(Qt.rect(panel.x, panel.y, panel.width, panel.height), Qt.rect(448, data.panelY, 300, 306));
            const expectedY = [16, 102, 188];
            cards(page).forEach((card, i) => {
                const at = card.mapToItem(panel, 0, 0);
                compare(Qt.rect(at.x, at.y, card.width, card.height), Qt.rect(16, expectedY[i], 268, 78), card.title);
            });
            // The page follows the host while it lives.
            s.busy = !data.busy;
            waitForRendering(page);
            compare(hero.height, page.height - 44);
            compare(panel.y, (page.height - 306) / 2);
        }

        function test_wording_data() {
            return [
                { tag: "nothing located", props: {}, first: ["Set up your game", "Choose a folder and your disc"],
                  third: "Launcher & game builds" },
                { tag: "repair needed", props: { repair_needed: true },
                  first: ["Manage game", "Files, saves & maintenance"], third: "Launcher & game builds" },
                { tag: "installed", props: { installed: true },
                  first: ["Manage game", "Files, saves & maintenance"], third: "Launcher & game builds" },
                { tag: "launcher update", props: { update_available: true },
                  first: ["Set up your game", "Choose a folder and your disc"], third: "Update available" },
                { tag: "game update", props: { installed: true, game_update_available: true },
                  first: ["Manage game", "Files, saves & maintenance"], third: "Update available" },
            ];
        }

        function test_wording(data) {
            const s = makeState(data.props);
            const page = makePage(s);
            const [manage, settings, updates] = cards(page);
            compare([manage.title, manage.subtitle], data.first);
            compare(manage.Accessible.name, data.first[0]);
            compare(manage.Accessible.description, data.first[1]);
            compare([settings.title, settings.subtitle], ["Game settings", "Display, quality & effects"]);
            compare(settings.Accessible.description, "Display, quality & effects");
            compare([updates.title, updates.subtitle], ["Updates", data.third]);
            // Follows the state without leaving the page.
            s.update_available = !s.update_available;
            s.game_update_available = false;
            compare(updates.subtitle, s.update_available ? "Update available" : "Launcher & game builds");
        }

        function test_icons() {
            const page = makePage(makeState({}));
            for (const card of cards(page)) {
                verify(card.icon_present, card.title);
                const icon = find(card, "accentImage");
                verify(icon, card.title);
                compare(icon.status, Image.Ready);
                verify(icon.source.toString().startsWith("image://tint/ff91c3/"), "tinted in the accent pink");
                compare(icon.width, 18);
                compare(icon.height, 18);
                const slot = icon.parent;
                compare(slot.width, 28);
                compare(icon.x, 0);
                compare(icon.y, (slot.height - 18) / 2);
            }
        }

        function test_card_activation_data() {
            const rows = [];
            const targets = [["manageGameCard", 1], ["gameSettingsCard", 3], ["updatesCard", 4]];
            const states = [
                { tag: "idle", props: {}, enabled: true },
                { tag: "busy", props: { busy: true }, enabled: false },
                { tag: "help open", props: { help_open: true }, enabled: false },
                { tag: "release notes open", props: { release_notes_open: true }, enabled: false },
            ];
            for (const [card, pageNumber] of targets)
                for (const st of states)
                    rows.push({ tag: card + ", " + st.tag, card: card, page: pageNumber, props: st.props,
                                enabled: st.enabled });
            return rows;
        }

        function test_card_activation(data) {
            const ways = [
                ["click", (card) => mouseClick(card)],
                ["Return", (card) => { card.forceActiveFocus(Qt.TabFocusReason); keyClick(Qt.Key_Return); }],
                ["Enter", (card) => { card.forceActiveFocus(Qt.TabFocusReason); keyClick(Qt.Key_Enter); }],
                ["Space", (card) => { card.forceActiveFocus(Qt.TabFocusReason); keyClick(Qt.Key_Space); }],
                ["accessibility", (card) => verify(TestDriver.accessibilityPress(card))],
            ];
            for (const [how, activate] of ways) {
                const s = makeState(data.props);
                s.current_page = 0;
                const page = makePage(s);
                const card = find(page, data.card);
                compare(card.enabled, data.enabled);
                compare(card.children[2].opacity, data.enabled ? 1 : 0.45, "the card is dimmed");
                activate(card);
                compare(s.current_page, data.enabled ? data.page : 0, how);
                if (!data.enabled)
                    verify(!card.activeFocus, "a disabled card takes no focus");
            }
        }

        // A card that holds the focus when a job starts ignores Enter and Space.
        function test_focused_card_ignores_keys_once_disabled() {
            const s = makeState({});
            const page = makePage(s);
            const card = find(page, "gameSettingsCard");
            card.forceActiveFocus(Qt.TabFocusReason);
            verify(card.activeFocus);
            s.busy = true;
            for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space]) {
                card.forceActiveFocus(Qt.TabFocusReason);
                keyClick(key);
            }
            compare(s.current_page, 0);
            s.busy = false;
            card.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Enter);
            compare(s.current_page, 3);
        }

        function test_card_look() {
            const s = makeState({});
            const page = makePage(s);
            const card = find(page, "updatesCard");
            const frame = card.children[2].children[0];
            sameColour(frame.color, "transparent");
            mouseMove(card, 40, 40);
            sameColour(frame.color, "#ef302735", "hovered");
            mousePress(card, 40, 40);
            sameColour(frame.color, "#3a2a3b", "pressed");
            mouseRelease(card, 40, 40);
            compare(s.current_page, 4);

            // No hover highlight while disabled.
            const other = makePage(makeState({ busy: true }));
            const dim = find(other, "updatesCard");
            mouseMove(dim, 40, 40);
            sameColour(dim.children[2].children[0].color, "transparent");
            // The artwork and the panel stay at full opacity.
            compare(other.children[0].opacity, 1);
            compare(dim.parent.parent.opacity, 1);
        }

        function test_focus_ring() {
            const s = makeState({});
            const page = makePage(s);
            const [manage, settings, updates] = cards(page);
            const frame = (card) => card.children[2].children[0];

            manage.forceActiveFocus(Qt.TabFocusReason);
            verify(manage.focus_ring_visible, "focus by keyboard shows the ring");
            compare(frame(manage).border.width, 2);
            sameColour(frame(manage).border.color, "#ff91c3");
            sameColour(frame(manage).color, "#ef302735");
            keyClick(Qt.Key_Tab);
            verify(settings.activeFocus, "Tab goes to the next card");
            keyClick(Qt.Key_Tab);
            verify(updates.activeFocus);

            // A click focuses without a ring; any key shows the ring.
            s.current_page = 0;
            mousePress(settings, 20, 20);
            mouseRelease(settings, 20, 20);
            compare(s.current_page, 3);
            s.current_page = 0;
            verify(settings.activeFocus);
            verify(!settings.focus_ring_visible, "a click shows no ring");
            compare(frame(settings).border.width, 0);
            keyClick(Qt.Key_Shift);
            verify(settings.focus_ring_visible, "any key shows the ring");
            keyClick(Qt.Key_Space);
            compare(s.current_page, 3, "Space activates once");

            mouseClick(updates);
            verify(!updates.focus_ring_visible);
            keyClick(Qt.Key_Tab, Qt.ShiftModifier);
            keyClick(Qt.Key_Tab);
            verify(updates.activeFocus);
            verify(updates.focus_ring_visible, "focus back by Tab after a click shows the ring");
        }

        function test_long_subtitle_wraps_inside_the_card() {
            const card = cardComponent.createObject(root, {
                title: "Updates", subtitle: "A subtitle far longer than the content column of one card can hold",
                icon: ""
            });
            made.push(card);
            waitForRendering(card);
            compare(card.width, 268);
            verify(!card.icon_present, "no slot without an icon");
            const subtitle = card.children[2].children[1].children[1].item;
            verify(subtitle.lineCount > 1);
            compare(subtitle.width, 268 - 40);
        }
    }
}
