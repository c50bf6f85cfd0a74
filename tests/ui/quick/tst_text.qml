import QtQuick
import QtQuick.Layouts
import QtTest
import Morvanta.Ui

Item {
    id: root
    width: 800
    height: 600

    RowLayout {
        id: narrowRow
        width: 60
        PageTitle { id: rowTitle; text: "Manage game"; Layout.fillWidth: true }
    }
    PageTitle { id: wrappedTitle; y: 60; width: 140; wrapMode: Text.WordWrap; text: "What's new in v0.2.28 of the launcher" }
    PageTitle { id: oneLine; y: 300; text: "What's" }

    Column {
        id: column
        y: 400
        spacing: 8
        BodyText { id: body; width: 500; text: "Optional. Cache shaders in the background to reduce stutter while you play." }
        Rectangle { id: below; width: 10; height: 10 }
    }
    BodyText { id: recoloured; y: 560; color: "#f1accf"; text: "Elapsed 00:12" }
    BodyText { id: plainBody; y: 580; text: "Recent output." }
    TextMetrics { id: literal; font.pixelSize: 13; text: "<b>bold</b> &amp; *emphasis*" }
    TextMetrics { id: literalTitle; font.pixelSize: 24; font.weight: Font.DemiBold; text: "<i>Game</i>" }

    TestCase {
        name: "TextComponents"
        when: windowShown

        function test_page_title_look() {
            verify(Qt.colorEqual(rowTitle.color, "#f5f3f7"))
            compare(rowTitle.fontInfo.family, "Inter")
            compare(rowTitle.fontInfo.pixelSize, 24)
            compare(rowTitle.fontInfo.weight, Font.DemiBold, "the embedded semi-bold face")
        }

        function test_unwrapped_page_title_is_never_narrower_than_its_line() {
            verify(rowTitle.implicitWidth > 60)
            compare(rowTitle.width, Math.ceil(rowTitle.implicitWidth))
            compare(rowTitle.lineCount, 1)
            verify(!rowTitle.truncated, "no ellipsis")

            rowTitle.text = "Manage your game installation"
            tryCompare(rowTitle, "width", Math.ceil(rowTitle.implicitWidth), 1000, "a new text is measured again")
            rowTitle.text = "Manage game"
            tryCompare(rowTitle, "width", Math.ceil(rowTitle.implicitWidth))
        }

        function test_wrapped_page_title_grows_by_whole_lines() {
            verify(wrappedTitle.lineCount >= 2)
            compare(wrappedTitle.implicitHeight, wrappedTitle.lineCount * oneLine.implicitHeight)
        }

        function test_body_text_look() {
            verify(Qt.colorEqual(plainBody.color, "#bcb3c4"))
            compare(plainBody.fontInfo.family, "Inter")
            compare(plainBody.fontInfo.pixelSize, 13)
            compare(plainBody.fontInfo.weight, Font.Normal)
        }

        function test_narrow_body_text_wraps_and_pushes_what_follows_down() {
            body.width = 500
            const lines = body.lineCount
            const height = body.height
            compare(below.y, height + 8)

            body.width = 120
            verify(body.lineCount > lines)
            verify(body.height > height)
            tryCompare(below, "y", body.height + 8)
            verify(!body.truncated, "no ellipsis")
            body.width = 500
        }

        function test_recolouring_one_body_text_leaves_the_others() {
            verify(Qt.colorEqual(recoloured.color, "#f1accf"))
            verify(Qt.colorEqual(plainBody.color, "#bcb3c4"))
            verify(Qt.colorEqual(body.color, "#bcb3c4"))
        }

        function test_markup_is_shown_literally() {
            plainBody.text = literal.text
            fuzzyCompare(plainBody.implicitWidth, literal.advanceWidth, 1)
            oneLine.text = literalTitle.text
            fuzzyCompare(oneLine.implicitWidth, literalTitle.advanceWidth, 1)
            plainBody.text = "Recent output."
            oneLine.text = "What's"
        }
    }
}
