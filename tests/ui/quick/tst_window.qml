import QtQuick
import QtTest
import Morvanta.State

// The root window as the launcher loads it, and the styling every window gets.
TestCase {
    id: testCase
    name: "Window"

    function createWindow() {
        const component = Qt.createComponent("qrc:/Morvanta/Ui/Main.qml")
        compare(component.status, Component.Ready, component.errorString())
        const window = component.createObject(null, { state: windowState })
        verify(window)
        return window
    }

    function test_window_element() {
        const window = createWindow()
        compare(window.title, "Morvanta Brisquel Tarvex — Launcher")
        verify(window.flags & Qt.FramelessWindowHint)
        verify(Qt.colorEqual(window.color, "transparent"))
        compare(window.width, 1200)
        compare(window.height, 780)
        compare(window.minimumWidth, 900)
        compare(window.minimumHeight, 640)
        verify(!window.visible)
        window.destroy()
    }

    function test_page_host_follows_the_window_size() {
        const window = createWindow()
        window.width = 900
        window.height = 640
        const host = findChild(window.contentItem, "pageHost")
        verify(host)
        compare(Qt.rect(host.x, host.y, host.width, host.height), Qt.rect(124, 100, 748, 408))
        window.destroy()
    }

    MainWindow { id: windowState }

    Text { id: plain; text: "Overview" }

    function test_plain_text_uses_inter_14px() {
        compare(plain.font.family, "Inter")
        compare(plain.font.pixelSize, 14)
        // The face actually drawn, not only the one asked for.
        compare(plain.fontInfo.family, "Inter")
        compare(plain.fontInfo.pixelSize, 14)
    }
}
