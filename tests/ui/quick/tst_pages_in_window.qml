import QtQuick
import QtTest
import Morvanta.State
import Morvanta.Ui

// The Home page, the Game page and the log panel inside the real window:
// where the page host puts them and when they exist.
Item {
    id: root
    width: 200
    height: 200

    Component { id: stateComponent; MainWindow {} }
    Component { id: windowComponent; Main {} }

    TestCase {
        name: "PagesInWindow"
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

        function makeWindow(props) {
            const s = stateComponent.createObject(root);
            made.push(s);
            s.native_port_available = true;
            s.download_terms_visible = true;
            for (const key in props)
                s[key] = props[key];
            const w = windowComponent.createObject(null, { main_window: s, width: 900, height: 640 });
            made.push(w);
            w.show();
            tryVerify(() => w.visible && w.width === 900 && w.height === 640);
            waitForRendering(w.contentItem);
            return w;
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

        function shownPages(w) {
            const names = [];
            for (const name of ["homePage", "logPanel", "gamePage", "dlcPage", "settingsPage", "updatesPage"]) {
                const loader = find(w.contentItem, name);
                verify(loader, name);
                if (loader.active) {
                    verify(loader.item, name);
                    verify(loader.visible, name);
                    names.push(name);
                } else {
                    compare(loader.item, null, name);
                }
            }
            return names;
        }

        function test_log_panel_on_any_page_data() {
            return [0, 1, 2, 3, 4].map((page) => ({ tag: "page " + page, page: page }));
        }

        function test_log_panel_on_any_page(data) {
            const names = ["homePage", "gamePage", "dlcPage", "settingsPage", "updatesPage"];
            const w = makeWindow({ current_page: data.page });
            compare(shownPages(w), [names[data.page]]);
            w.main_window.attention_log = "x";
            compare(shownPages(w), ["logPanel"]);
            const panel = find(w.contentItem, "logPanel").item;
            compare(find(panel, "logView").text, "x");
            // The rail may change the page meanwhile; it shows once the log is cleared.
            w.main_window.current_page = (data.page + 1) % 5;
            compare(shownPages(w), ["logPanel"]);
            w.main_window.attention_log = "";
            compare(shownPages(w), [names[(data.page + 1) % 5]]);
        }

        function test_home_geometry_data() {
            return [
                { tag: "idle", busy: false, hostHeight: 408, hero: Qt.rect(124, 122, 400, 364), panelY: 151 },
                { tag: "busy", busy: true, hostHeight: 308, hero: Qt.rect(124, 122, 400, 264), panelY: 101 },
            ];
        }

        function test_home_geometry(data) {
            const w = makeWindow({ busy: data.busy });
            const page = find(w.contentItem, "homePage").item;
            compare(page.width, 748);
            compare(page.height, data.hostHeight);
            const hero = page.children[0];
            const heroAt = hero.mapToItem(null, 0, 0);
            compare(Qt.rect(heroAt.x, heroAt.y, hero.width, hero.height), data.hero);
            const card = find(page, "manageGameCard");
            const panel = card.parent.parent;
            const panelAt = panel.mapToItem(null, 0, 0);
            compare(Qt.point(panelAt.x, panelAt.y), Qt.point(124 + 448, data.panelY));
            const cardAt = card.mapToItem(panel, 0, 0);
            compare(Qt.rect(cardAt.x, cardAt.y, card.width, card.height), Qt.rect(16, 16, 268, 78));
        }

        function test_card_click_changes_the_page_data() {
            return [
                { tag: "Manage game", card: "manageGameCard", page: 1, shown: "gamePage" },
                { tag: "Game settings", card: "gameSettingsCard", page: 3, shown: "settingsPage" },
                { tag: "Updates", card: "updatesCard", page: 4, shown: "updatesPage" },
            ];
        }

        function test_card_click_changes_the_page(data) {
            const w = makeWindow({});
            const home = find(w.contentItem, "homePage").item;
            mouseClick(find(home, data.card));
            compare(w.main_window.current_page, data.page);
            compare(shownPages(w), [data.shown]);
        }

        function test_game_page_fills_the_host() {
            const w = makeWindow({ current_page: 1 });
            const page = find(w.contentItem, "gamePage").item;
            compare(Qt.size(page.width, page.height), Qt.size(748, 408));
            w.main_window.busy = true;
            compare(page.height, 308);
        }
    }
}
