import QtQuick
import QtTest
import Morvanta.State
import Morvanta.Testing

// Texts as long as real setups make them, at the minimum window and the
// preferred one: nothing draws past the status area or the page host, the
// end of a long error can be read with the keys, and the progress line keeps
// its step counter and percentage. Real Main.qml over a real MainWindow.
TestCase {
    id: testCase
    name: "LongTexts"
    when: windowShown

    ShellFixture {
        id: shell
        test: testCase
    }

    function cleanup() {
        shell.release()
    }

    readonly property string long_error: "Couldn't prepare the game. Copy /home/player/Games/Morvanta Brisquel/game/"
        + "Velmoor/Towns/harbour/lanterns-and-ropes.pak to /home/player/Games/Morvanta Brisquel/out/build/"
        + "win-amd64-release/assets/Velmoor/Towns/harbour/lanterns-and-ropes.pak: the copy stopped after "
        + "1.2 GiB of 2.4 GiB while writing the last of its blocks to the disk that holds the whole game folder "
        + "and its build: No space left on device"
    readonly property string long_progress: "Preparing game code / [1204/2408] Building CXX object "
        + "src/generated/" + "ppc_recomp_partition_".repeat(9) + "37.cpp.obj -- "
        + "-I/home/player/Games/Morvanta/out/tools/sdk/include -DMORVANTA_RECOMP=1 -O2 (50%)"

    function contains(outer, inner) {
        return inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5
            && inner.x + inner.width <= outer.x + outer.width + 0.5
            && inner.y + inner.height <= outer.y + outer.height + 0.5
    }

    function test_long_error_data() {
        return [
            {tag: "900x640 idle", w: 900, h: 640, busy: false},
            {tag: "900x640 busy", w: 900, h: 640, busy: true},
            {tag: "1200x780 idle", w: 1200, h: 780, busy: false},
            {tag: "1200x780 busy", w: 1200, h: 780, busy: true},
            {tag: "1400x1000 idle", w: 1400, h: 1000, busy: false},
        ]
    }

    function test_long_error(data) {
        verify(long_error.length >= 400)
        const window = shell.show(data.w, data.h, {busy: data.busy, status_title: "Needs attention",
                                                   status_detail: long_error,
                                                   secondary_action_text: "Open launcher log",
                                                   progress_detail: long_progress, progress: 50})
        const status = shell.rectOf(shell.child(window, "statusArea"))
        const area = shell.child(window, "statusTextArea")
        verify(area.clip)
        verify(contains(status, shell.rectOf(area)), "the text column ends inside the status area")
        if (data.busy) {
            const progress = shell.rectOf(shell.child(window, "progressSlot"))
            verify(shell.rectOf(area).y + area.height <= progress.y, "and above the progress card")
        }
        // The whole error is more than the area shows: it scrolls, Tab reaches
        // it and shows its ring, and End brings its last words into view, the
        // ring staying around the area.
        const detail = shell.child(window, "statusDetail")
        const ring = findChild(area, "scrollFocusRing")
        verify(ring && !ring.visible, "no ring before the area has the focus")
        verify(area.contentHeight > area.height)
        verify(area.activeFocusOnTab)
        area.forceActiveFocus(Qt.TabFocusReason)
        verify(ring.visible, "the ring shows while the area has the focus")
        TestDriver.keyClick(area, Qt.Key_End)
        const end = detail.mapToItem(area, 0, detail.height)
        verify(end.y <= area.height + 0.5 && end.y > area.height - 20, "the last line is in view: " + end.y)
        compare(shell.rectOf(ring), shell.rectOf(area))
        TestDriver.keyClick(area, Qt.Key_Home)
        compare(area.contentY, 0)
        TestDriver.keyClick(area, Qt.Key_PageDown)
        verify(area.contentY > 0)
    }

    function test_short_texts_do_not_scroll() {
        const window = shell.show(900, 640, {})
        const area = shell.child(window, "statusTextArea")
        verify(area.contentHeight <= area.height)
        verify(!area.activeFocusOnTab)
        verify(!area.interactive)
    }

    function test_progress_line_keeps_its_figures_data() {
        return [{tag: "900x640", w: 900, h: 640}, {tag: "1200x780", w: 1200, h: 780},
                {tag: "1400x1000", w: 1400, h: 1000}]
    }

    function test_progress_line_keeps_its_figures(data) {
        verify(long_progress.length >= 300)
        const window = shell.show(data.w, data.h, {busy: true, progress: 50, progress_detail: long_progress})
        const line = shell.child(window, "progressLine")
        const head = shell.child(window, "progressLineHead")
        const middle = shell.child(window, "progressLineMiddle")
        const tail = shell.child(window, "progressLineTail")
        compare(line.width, data.w - 152)
        compare(head.text, "Preparing game code / [1204/2408] ")
        compare(tail.text, " (50%)")
        // Head and percentage whole, the middle cut in its middle, all on the line.
        compare(head.width, head.implicitWidth)
        compare(tail.width, tail.implicitWidth)
        verify(!head.truncated)
        verify(middle.truncated)
        compare(middle.lineCount, 1)
        verify(tail.x + tail.width <= line.width + 0.5)
        compare(line.Accessible.name, long_progress)
        // A line that fits is shown whole, its parts side by side.
        window.main_window.progress_detail = "Checking game files / Reading the disc image (10%)"
        verify(!middle.truncated)
        compare(tail.x, middle.x + middle.implicitWidth)
    }

    // The launcher log read by keys: Tab reaches it, Page Down and End move
    // through it, and a click into the text keeps the place read.
    function test_log_panel_reads_by_keys() {
        let log = ""
        for (let i = 1; i <= 200; ++i) log += "[" + i + "/2408] Building CXX object ppc_recomp." + i + ".cpp.obj\n"
        const window = shell.show(900, 640, {attention_log: log, status_title: "Needs attention"})
        const scroll = shell.child(window, "logScroll")
        const flick = scroll.contentItem
        verify(scroll.activeFocusOnTab)
        scroll.forceActiveFocus(Qt.TabFocusReason)
        TestDriver.keyClick(scroll, Qt.Key_PageDown)
        TestDriver.keyClick(scroll, Qt.Key_PageDown)
        const paged = flick.contentY
        verify(paged > flick.height, "two pages down: " + paged)
        TestDriver.keyClick(scroll, Qt.Key_Down)
        fuzzyCompare(flick.contentY, paged + 40, 0.5)
        mouseClick(shell.child(window, "logView"), 100, flick.contentY + 40)
        verify(shell.child(window, "logView").activeFocus)
        fuzzyCompare(flick.contentY, paged + 40, 0.5)
        TestDriver.keyClick(scroll, Qt.Key_End)
        fuzzyCompare(flick.contentY, flick.contentHeight - flick.height, 0.5)
    }

    // The page host cuts its page: a page taller than the host never draws
    // over the status area.
    function test_page_host_clips_its_page() {
        const window = shell.show(900, 640, {busy: true, current_page: 2, installed: true,
                                             dlc_status_text: long_error + " " + long_error})
        const host = shell.child(window, "pageHost")
        verify(host.clip)
        compare(shell.rectOf(host), Qt.rect(124, 100, 748, 308))
        const scroll = shell.child(window, "dlcPageScroll")
        verify(contains(shell.rectOf(host), shell.rectOf(scroll)))
        verify(scroll.clip)
        verify(scroll.contentHeight > scroll.height)
    }
}
