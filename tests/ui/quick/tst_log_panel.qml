import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State
import Morvanta.Ui

// The launcher log panel on the real state object: the log tail shown as it
// is, unwrapped, read-only, in the monospace font, and its layout.
Item {
    id: root
    width: 1200
    height: 780

    Component { id: stateComponent; MainWindow {} }
    Component { id: panelComponent; LogPanel {} }

    TestCase {
        name: "LogPanel"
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

        function makePanel(log, width, height) {
            const s = stateComponent.createObject(root);
            made.push(s);
            s.attention_log = log;
            const panel = panelComponent.createObject(root, { main_window: s, width: width, height: height });
            made.push(panel);
            waitForRendering(panel);
            return panel;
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

        // The controller's largest text: 200 lines of 512 characters and "…".
        function largestLog() {
            const lines = [];
            for (let i = 0; i < 200; ++i)
                lines.push(("line " + i + " <b>&amp;</b> ").padEnd(512, "x") + "\u2026");
            return lines.join("\n");
        }

        function test_layout() {
            const panel = makePanel("one line", 1048, 548);
            const layout = panel.children[1];
            const [title, hint, scroll] = [layout.children[0], layout.children[1], layout.children[2]];
            compare(title.text, "Launcher log");
            compare(hint.text, "Recent output. Open launcher log to view the complete file.");
            for (const row of [title, hint, scroll]) {
                compare(row.mapToItem(panel, 0, 0).x, 24);
                compare(row.width, 1048 - 48);
            }
            compare(title.mapToItem(panel, 0, 0).y, 24);
            compare(hint.y, title.y + title.height + 12);
            compare(scroll.y, hint.y + hint.height + 12);
            compare(scroll.mapToItem(panel, 0, scroll.height).y, 548 - 24, "the view takes the rest");
        }

        function test_short_page_area_shrinks_only_the_view() {
            const panel = makePanel("one line", 600, 80);
            const layout = panel.children[1];
            const [title, hint, scroll] = [layout.children[0], layout.children[1], layout.children[2]];
            verify(title.height >= title.implicitHeight);
            compare(hint.height, hint.implicitHeight);
            compare(scroll.height, 0);
        }

        function test_text_shown_as_it_is() {
            const log = largestLog();
            const panel = makePanel(log, 748, 408);
            const view = find(panel, "logView");
            compare(view.text, log);
            compare(view.textFormat, TextEdit.PlainText);
            compare(view.wrapMode, TextEdit.NoWrap);
            compare(view.lineCount, 200, "one line per line break");
            compare(view.font.family, "JetBrains Mono");
            compare(view.font.pixelSize, 11);
            verify(view.readOnly);

            // Scrolls both ways to the end; the view opens at the start.
            const scroll = find(panel, "logScroll");
            const flick = scroll.contentItem;
            compare(flick.contentX, 0);
            compare(flick.contentY, 0);
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOn);
            compare(scroll.ScrollBar.vertical.policy, ScrollBar.AlwaysOn);
            verify(flick.contentWidth > 512 * 5, "a long line stays one line");
            scroll.ScrollBar.horizontal.position = 1 - scroll.ScrollBar.horizontal.size;
            scroll.ScrollBar.vertical.position = 1 - scroll.ScrollBar.vertical.size;
            fuzzyCompare(flick.contentX + flick.width, flick.contentWidth, 1);
            fuzzyCompare(flick.contentY + flick.height, flick.contentHeight, 1);
        }

        function test_typing_changes_nothing() {
            const log = "first line\nsecond line";
            const panel = makePanel(log, 748, 408);
            const view = find(panel, "logView");
            mouseClick(view, 20, 8);
            verify(view.activeFocus);
            keyClick(Qt.Key_X);
            keyClick(Qt.Key_Backspace);
            keyClick(Qt.Key_Delete);
            keySequence(StandardKey.Paste);
            compare(view.text, log);
            compare(panel.main_window.attention_log, log);
            view.selectAll();
            compare(view.selectedText.replace("\u2029", "\n"), log, "selecting works");
        }

        function test_short_panel_with_no_scroll_bars() {
            const panel = makePanel("x", 748, 408);
            const scroll = find(panel, "logScroll");
            compare(scroll.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff);
            compare(scroll.ScrollBar.vertical.policy, ScrollBar.AlwaysOff);
        }
    }
}
