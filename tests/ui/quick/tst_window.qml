import QtQuick
import QtQuick.Controls
import QtTest
import Morvanta.State

// The root window as the launcher loads it, and the styling every window gets.
Item {
    id: root
    width: 400
    height: 300

    MainWindow { id: windowState }
    Text { id: plain; text: "Overview" }

    // Markdown text takes its links' colour from the palette, not from linkColor.
    Rectangle {
        id: linkBackdrop
        y: 100
        width: 300
        height: 60
        color: "#000000"
        Text {
            textFormat: Text.MarkdownText
            font.pixelSize: 40
            font.weight: Font.Bold
            text: "[notices](https://example.invalid/)"
        }
    }

    // The controls' own look (drop-down lists, check box, scroll bars) is dark.
    Rectangle {
        id: controlBackdrop
        y: 200
        width: 200
        height: 60
        color: "#ffffff"
        ComboBox { x: 10; y: 10; width: 180; model: ["Balanced"] }
    }

    TestCase {
        name: "Window"
        when: windowShown

        function createWindow() {
            const component = Qt.createComponent("qrc:/Morvanta/Ui/Main.qml")
            compare(component.status, Component.Ready, component.errorString())
            const window = component.createObject(null, { main_window: windowState })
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
            verify(!window.visible, "shown by the controller")
            compare(window.main_window, windowState)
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

        function test_plain_text_uses_inter_14px() {
            compare(plain.font.family, "Inter")
            compare(plain.font.pixelSize, 14)
            // The face actually drawn, not only the one asked for.
            compare(plain.fontInfo.family, "Inter")
            compare(plain.fontInfo.pixelSize, 14)
        }

        function countPixels(image, width, height, colour) {
            const wanted = Qt.color(colour)
            let count = 0
            for (let y = 0; y < height; y += 2) {
                for (let x = 0; x < width; x += 2) {
                    const p = image.pixel(x, y)
                    if (Math.abs(p.r - wanted.r) < 0.02 && Math.abs(p.g - wanted.g) < 0.02
                            && Math.abs(p.b - wanted.b) < 0.02)
                        count++
                }
            }
            return count
        }

        function test_markdown_links_are_drawn_in_the_link_pink() {
            const image = grabImage(linkBackdrop)
            verify(countPixels(image, linkBackdrop.width, linkBackdrop.height, "#ffb2d4") > 20)
        }

        function test_standard_controls_draw_dark() {
            const face = grabImage(controlBackdrop).pixel(30, 20)
            verify(face.r < 0.3 && face.g < 0.3 && face.b < 0.3, `face ${face}`)
        }
    }
}
