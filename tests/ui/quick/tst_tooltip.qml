import QtQuick
import QtTest
import Morvanta.Ui

Item {
    id: root
    width: 800
    height: 400

    // The bubble at its preferred size, as the hover wrappers size it.
    Tooltip { id: word; x: 20; y: 20; text: "DLC"; width: implicitWidth; height: implicitHeight }
    Tooltip {
        id: path
        x: 20; y: 80
        text: "/home/player/My Games/Morvanta Brisquel/disc image.iso"
        width: implicitWidth
        height: implicitHeight
    }
    Text { id: reference; text: "DLC" }
    Text { id: referencePath; text: path.text }
    TextMetrics { id: literal; font.pixelSize: 14; text: "*Dismiss* <b>update</b> # notice" }

    // Dark palette: a #2c2c2c bubble with a 1 px border of white at alpha 0x14,
    // composited over what lies under the bubble.
    Rectangle {
        id: backdrop
        x: 0; y: 200; width: 300; height: 100
        color: "#000000"
        Tooltip { id: onBackdrop; x: 20; y: 20; text: "Close"; width: implicitWidth; height: implicitHeight }
    }

    TestCase {
        name: "Tooltip"
        when: windowShown

        function test_one_word_bubble_is_18_wider_and_12_taller_than_the_word() {
            compare(word.implicitWidth, reference.implicitWidth + 18)
            compare(word.implicitHeight, reference.implicitHeight + 12)
        }

        function test_text_is_placed_inside_the_padding() {
            const text = word.contentItem
            compare(Qt.rect(text.x, text.y, text.width, text.height),
                    Qt.rect(9, 6, word.width - 18, word.height - 12))
        }

        function test_long_path_takes_one_line_at_the_preferred_width() {
            compare(path.implicitWidth, referencePath.implicitWidth + 18)
            compare(path.contentItem.lineCount, 1)
        }

        function test_narrower_bubble_wraps_between_words_and_needs_whole_lines_more() {
            path.width = 200
            const lines = path.contentItem.lineCount
            verify(lines >= 2)
            fuzzyCompare(path.implicitHeight, lines * referencePath.implicitHeight + 12, 0.5)
            compare(path.contentItem.width, 182)
            path.width = Qt.binding(() => path.implicitWidth)
            compare(path.contentItem.lineCount, 1)
        }

        function test_markup_is_shown_literally() {
            word.text = literal.text
            fuzzyCompare(word.implicitWidth, literal.advanceWidth + 18, 1)
            word.text = "DLC"
        }

        function test_bubble_colours_come_from_the_dark_palette() {
            const image = grabImage(backdrop)
            const middleY = 20 + Math.floor(onBackdrop.height / 2)
            const inside = image.pixel(20 + 3, middleY)           // in the padding, clear of the text
            verify(Qt.colorEqual(inside, "#2c2c2c"), `fill ${inside}`)
            const edge = image.pixel(20, middleY)                // the border over black
            const a = 0x14 / 255
            verify(Math.abs(edge.r - a) <= 2 / 255 && Math.abs(edge.g - a) <= 2 / 255, `border ${edge}`)
        }
    }
}
