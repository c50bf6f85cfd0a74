import QtQuick
import QtTest
import QtQuick.Layouts
import Morvanta.Ui
import Morvanta.Testing

Item {
    id: root
    width: 800
    height: 600

    // Focus neighbours: Tab from `before` reaches the card's button, Tab from
    // the button reaches `after`.
    Item { id: before; width: 10; height: 10; activeFocusOnTab: true }
    Item {
        id: host
        y: 20
        width: 700
        height: 300
        // Keys the card lets pass reach its enclosing element.
        property var passed_keys: []
        Keys.onPressed: (event) => passed_keys.push(event.key)
    }
    Item { id: after; y: 400; width: 10; height: 10; activeFocusOnTab: true }

    Component {
        id: cardComponent
        ActionCard {
            property int clicks: 0
            width: 600
            height: implicitHeight
            title: "Smoother gameplay"
            description: "Optional. Cache shaders in the background to reduce stutter."
            button_text: "Prepare shaders"
            enabled: true
            onClicked: clicks++
        }
    }

    // Offscreen grabs drop alpha: a translucent theme colour is compared with
    // itself composited over an opaque backdrop. A colour written in the wrong
    // order (#rrggbbaa read as #aarrggbb) is far off.
    Rectangle { id: backdrop; x: 0; y: 420; width: 700; height: 140; color: "#336699" }

    TestCase {
    id: testCase
    name: "ActionCard"
    when: windowShown

    function createCard(properties) {
        host.passed_keys = []
        const card = createTemporaryObject(cardComponent, host)
        verify(card)
        // Set after creation: initial values do not replace the component's bindings.
        for (const key in properties)
            card[key] = properties[key]
        return card
    }
    function part(card, name) { const item = findChild(card, name); verify(item, name); return item }
    function button(card) { return part(card, "button") }
    function face(card) { return part(card, "buttonFace") }

    function tabInto(card) {
        before.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(button(card).activeFocus)
    }

    function init() {
        mouseMove(root, 790, 590)   // away from every card
    }

    // First matching row wins: pressed, then hovered, then the focus ring.
    function test_button_look_data() {
        const ringed = (row) => Object.assign(row, { borderWidth: 2, border: "#ff91c3" })
        return [
            ringed({ tag: "highlighted pressed", highlighted: true, press: true, keyFocus: true, background: "#e6cedb" }),
            ringed({ tag: "highlighted hovered", highlighted: true, hover: true, keyFocus: true, background: "#f5d6e8" }),
            ringed({ tag: "highlighted focused", highlighted: true, keyFocus: true, background: "#fff9fd" }),
            { tag: "highlighted resting", highlighted: true, background: "#fff9fd", borderWidth: 0 },
            { tag: "highlighted resting with detail", highlighted: true, detail: "0.2.28", background: "#fff9fd", borderWidth: 1, border: "#fff9fd" },
            ringed({ tag: "normal pressed", press: true, keyFocus: true, background: "#3a2a3b" }),
            ringed({ tag: "normal hovered", hover: true, keyFocus: true, background: "#ef302735" }),
            { tag: "normal hovered without focus", hover: true, background: "#ef302735", borderWidth: 0 },
            ringed({ tag: "normal focused by key", keyFocus: true, background: "#ef302735" }),
            ringed({ tag: "normal focused by key with detail", keyFocus: true, detail: "0.2.28", background: "#ef302735" }),
            { tag: "normal focused by click", pointerFocus: true, background: "#00000000", borderWidth: 0 },
            { tag: "normal focused by click with detail", pointerFocus: true, detail: "0.2.28", background: "#dc211b29", borderWidth: 1, border: "#80534a5a" },
            { tag: "normal resting", background: "#00000000", borderWidth: 0 },
            { tag: "normal resting with detail", detail: "0.2.28", background: "#dc211b29", borderWidth: 1, border: "#80534a5a" },
        ]
    }

    function test_button_look(data) {
        const card = createCard({ highlighted: !!data.highlighted, detail: data.detail || "" })
        const b = button(card)
        if (data.keyFocus)
            tabInto(card)
        if (data.pointerFocus) {
            mouseMove(b)
            mouseClick(b)
            mouseMove(root, 790, 590)
            verify(b.activeFocus)
        }
        if (data.hover || data.press)
            mouseMove(b, 80, 20)
        if (data.press)
            mousePress(b, 80, 20)

        verify(Qt.colorEqual(face(card).color, data.background), `background ${face(card).color}`)
        compare(face(card).border.width, data.borderWidth)
        if (data.borderWidth > 0)
            verify(Qt.colorEqual(face(card).border.color, data.border), `border ${face(card).border.color}`)
        const label = part(card, "buttonLabel")
        verify(Qt.colorEqual(label.color, data.highlighted ? "#141018" : "#f5f3f7"))
        compare(label.font.weight, data.highlighted ? Font.DemiBold : Font.Normal)

        if (data.press)
            mouseRelease(b, 80, 20)
    }

    function ringShown(card) { return face(card).border.width === 2 }

    function test_focus_ring_shows_for_keys_only() {
        const card = createCard()
        const b = button(card)

        tabInto(card)
        verify(ringShown(card), "Tab in")

        mouseClick(b)
        verify(b.activeFocus)
        verify(!ringShown(card), "a click focuses without a ring")

        keyClick(Qt.Key_Shift)
        verify(b.activeFocus)
        verify(ringShown(card), "any key brings it back")

        mouseClick(b)
        keyClick(Qt.Key_Tab)
        verify(after.activeFocus)
        keyClick(Qt.Key_Backtab)
        verify(b.activeFocus)
        verify(ringShown(card), "away and back with the keyboard")

        mouseClick(b)
        after.forceActiveFocus()
        verify(!card.focused_by_pointer, "losing focus clears the pointer flag")
        keyClick(Qt.Key_Backtab)
        verify(ringShown(card))
    }

    function test_keys_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, clicks: 1 },
            { tag: "keypad Enter", key: Qt.Key_Enter, clicks: 1 },
            { tag: "Space", key: Qt.Key_Space, clicks: 1 },
            { tag: "Left", key: Qt.Key_Left, clicks: 0 },
            { tag: "Down", key: Qt.Key_Down, clicks: 0 },
            { tag: "A", key: Qt.Key_A, clicks: 0 },
            { tag: "Escape", key: Qt.Key_Escape, clicks: 0 },
        ]
    }

    function test_keys(data) {
        const card = createCard()
        tabInto(card)
        keyClick(data.key)
        compare(card.clicks, data.clicks)
        // Activation keys are consumed; every other key travels on.
        compare(host.passed_keys, data.clicks ? [] : [data.key])
    }

    function test_held_key_activates_once() {
        const card = createCard()
        tabInto(card)
        keyPress(Qt.Key_Space)
        TestDriver.autoRepeatKey(button(card), Qt.Key_Space)
        TestDriver.autoRepeatKey(button(card), Qt.Key_Space)
        keyRelease(Qt.Key_Space)
        compare(card.clicks, 1)
        compare(host.passed_keys, [])
    }

    function test_tab_moves_on_without_activating() {
        const card = createCard()
        tabInto(card)
        keyClick(Qt.Key_Tab)
        verify(after.activeFocus)
        compare(card.clicks, 0)
    }

    function test_activation_data() {
        return [
            { tag: "click" },
            { tag: "Return key" },
            { tag: "Space key" },
            { tag: "accessibility press" },
        ]
    }

    function activate(card, how) {
        const b = button(card)
        switch (how) {
        case "click":
            mouseClick(b)
            return
        case "Return key":
        case "Space key":
            before.forceActiveFocus()
            keyClick(Qt.Key_Tab)   // a disabled button is skipped
            keyClick(how === "Return key" ? Qt.Key_Return : Qt.Key_Space)
            return
        case "accessibility press":
            TestDriver.accessibilityPress(b)
            return
        }
    }

    function test_activation(data) {
        const card = createCard()
        activate(card, data.tag)
        compare(card.clicks, 1, "enabled")
    }

    function test_disabled_card_raises_nothing(data) {
        const card = createCard({ enabled: false })
        const b = button(card)
        activate(card, data.tag)
        compare(card.clicks, 0)
        verify(!b.activeFocus, "takes no focus")
        verify(TestDriver.accessibilityPress(b), "offers its press action, which does nothing")
        compare(card.clicks, 0)
    }
    function test_disabled_card_raises_nothing_data() { return test_activation_data() }

    function test_disabled_look() {
        const card = createCard({ enabled: false })
        compare(button(card).opacity, 0.45)
        mouseMove(button(card), 80, 20)
        verify(Qt.colorEqual(face(card).color, "#00000000"), "no hover colour")
        card.enabled = true
        compare(button(card).opacity, 1.0)
    }

    function test_height_by_detail_data() {
        return [
            { tag: "no detail", detail: "", minimum: 80, detailShown: false },
            { tag: "detail", detail: "Installed: 0.2.28", minimum: 104, detailShown: true },
        ]
    }

    function test_height_by_detail(data) {
        const card = createCard({ detail: data.detail, description: "Short." })
        compare(card.implicitHeight, data.minimum)
        compare(findChild(card, "detailText") !== null, data.detailShown)
        card.detail = data.detailShown ? "" : "Installed: 0.2.28"
        tryVerify(() => (findChild(card, "detailText") !== null) === !data.detailShown, 1000,
                  "created and dropped with the text")
        compare(card.implicitHeight, data.detailShown ? 80 : 104)
    }

    function test_long_description_wraps_and_raises_the_height() {
        const longText = "Optional. Cache shaders in the background to reduce stutter. ".repeat(6)
        const card = createCard({ description: longText, width: 500 })
        const description = part(card, "descriptionText")
        compare(description.width, 500 - 184)
        verify(description.lineCount > 2)
        const title = part(card, "titleText")
        compare(card.implicitHeight, title.height + 6 + description.height + 32)
        verify(card.implicitHeight > 80)
        card.width = 300
        verify(card.implicitHeight > title.height + 6 + 3 * description.lineCount, "narrower is taller")
        compare(card.implicitHeight, title.height + 6 + description.height + 32)
    }

    Component {
        id: rowComponent
        RowLayout {
            width: 300
            property alias card: rowCard
            ActionCard {
                id: rowCard
                Layout.fillWidth: true
                title: "Launch the game from your desktop with a shortcut made for it"
                description: "Create a shortcut that opens this game in the launcher."
                button_text: "Create shortcut"
            }
        }
    }

    function test_long_title_stays_on_one_line_and_sets_the_minimum_width() {
        const row = createTemporaryObject(rowComponent, host)
        const title = part(row.card, "titleText")
        compare(title.lineCount, 1)
        verify(title.implicitWidth + 184 > 300)
        verify(row.card.width >= title.implicitWidth + 184, "the layout cannot squeeze it")
        row.card.title = "Desktop"
        tryCompare(row.card, "width", 300, 1000, "a short title gives the width back")
    }

    function test_geometry() {
        const card = createCard({ detail: "Installed: 0.2.28", width: 640, height: 150 })
        const b = button(card)
        const topLeft = b.mapToItem(card, 0, 0)
        compare(Qt.point(topLeft.x, topLeft.y), Qt.point(640 - 160, 16 + (150 - 32 - 40) / 2))
        compare(Qt.size(b.width, b.height), Qt.size(160, 40))
        const title = part(card, "titleText")
        const content = title.parent
        compare(content.width, 640 - 184)
        compare(content.y, 16 + (150 - 32 - content.height) / 2, "the text group is centred")
        const label = part(card, "buttonLabel")
        compare(Qt.rect(label.x, label.y, label.width, label.height), Qt.rect(16, 10, 128, 20))
    }

    function test_accessible_label_follows_the_button_text() {
        const card = createCard()
        compare(button(card).Accessible.name, "Prepare shaders")
        card.button_text = "Prepared"
        compare(button(card).Accessible.name, "Prepared")
        card.accessible_label = "Desktop shortcut"
        card.button_text = "Create shortcut"
        compare(button(card).Accessible.name, "Desktop shortcut")
    }

    function test_translucent_fill_composites_over_the_backdrop() {
        const card = createTemporaryObject(cardComponent, backdrop)
        card.detail = "Installed: 0.2.28"
        const b = button(card)
        const probe = b.mapToItem(backdrop, 4, 20)   // inside the face, clear of border and label
        const image = grabImage(backdrop)
        const actual = image.pixel(probe.x, probe.y)
        const fill = Qt.color("#dc211b29"), under = Qt.color("#336699")
        const a = fill.a
        const expected = Qt.rgba(fill.r * a + under.r * (1 - a), fill.g * a + under.g * (1 - a),
                                 fill.b * a + under.b * (1 - a), 1)
        for (const channel of ["r", "g", "b"])
            verify(Math.abs(actual[channel] - expected[channel]) <= 2 / 255,
                   `${channel}: ${actual} against ${expected}`)
    }
}
}
