import QtQuick
import QtTest
import Morvanta.Ui
import Morvanta.Testing

TestCase {
    id: testCase
    name: "PageButton"
    width: 800
    height: 300
    visible: true
    when: windowShown

    // Keys a button lets pass reach this host.
    Item {
        id: host
        width: 700
        height: 200
        property var passed_keys: []
        Keys.onPressed: (event) => passed_keys.push(event.key)
    }

    Component {
        id: buttonComponent
        PageButton {
            property int clicks: 0
            text: "Reload"
            controls_enabled: true
            onClicked: clicks++
        }
    }

    function make(properties) {
        host.passed_keys = []
        const button = createTemporaryObject(buttonComponent, host, properties || {})
        verify(button)
        return button
    }
    function face(button) { const f = findChild(button, "pageButtonFace"); verify(f); return f }
    function label(button) { const l = findChild(button, "pageButtonLabel"); verify(l); return l }
    function ring(button) { return face(button).border.width === 2 }

    function init() { mouseMove(testCase, 790, 290) }

    function test_width_follows_the_label_with_a_72_minimum() {
        const narrow = make({ text: "OK" })
        compare(narrow.width, 72)
        compare(narrow.height, 40)
        const wide = make({ text: "Save settings" })
        verify(label(wide).implicitWidth + 32 > 72)
        compare(wide.width, label(wide).implicitWidth + 32)
        const tab = make({ text: "Quality", compact: true })
        compare(tab.height, 28)
        compare(tab.width, Math.max(label(tab).implicitWidth + 20, 72))
        compare(label(tab).font.pixelSize, 13)
        compare(label(wide).font.pixelSize, 14)
    }

    // The first matching row decides: pressed, selected, hovered, focus ring, rest.
    function test_fill_and_border_data() {
        const P = PageButton.Look.Primary, S = PageButton.Look.Secondary, F = PageButton.Look.Flat
        return [
            { tag: "primary rest", look: P, fill: "#fff9fd", border: 1, borderColour: "#fff9fd" },
            { tag: "primary hovered", look: P, hover: true, fill: "#f5d6e8", border: 1 },
            { tag: "primary pressed", look: P, press: true, fill: "#e6cedb", border: 1 },
            { tag: "primary ring", look: P, keyFocus: true, fill: "#fff9fd", border: 2, borderColour: "#ff91c3" },
            { tag: "secondary rest", look: S, fill: "#dc211b29", border: 1, borderColour: "#80534a5a" },
            { tag: "secondary hovered", look: S, hover: true, fill: "#ef302735", border: 1 },
            { tag: "secondary ring", look: S, keyFocus: true, fill: "#ef302735", border: 2, borderColour: "#ff91c3" },
            { tag: "secondary pressed", look: S, press: true, fill: "#3a2a3b", border: 1 },
            { tag: "selected rest", look: S, selected: true, fill: "#493044", border: 1 },
            { tag: "selected hovered", look: S, selected: true, hover: true, fill: "#493044", border: 1 },
            { tag: "selected ring", look: S, selected: true, keyFocus: true, fill: "#493044", border: 2 },
            { tag: "selected pressed", look: S, selected: true, press: true, fill: "#3a2a3b", border: 1 },
            { tag: "flat rest", look: F, fill: "#00000000", border: 0 },
            { tag: "flat ring", look: F, keyFocus: true, fill: "#ef302735", border: 2, borderColour: "#ff91c3" },
            { tag: "flat hovered", look: F, hover: true, fill: "#ef302735", border: 0 },
            { tag: "flat inactive hovered", look: F, inactive: true, hover: true, fill: "#00000000", border: 0 },
        ]
    }

    function test_fill_and_border(data) {
        const button = make({ look: data.look, selected: !!data.selected, controls_enabled: !data.inactive })
        if (data.keyFocus) {
            face(button).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Shift)
        }
        if (data.hover || data.press)
            mouseMove(button, 20, 20)
        if (data.press)
            mousePress(button, 20, 20)
        verify(Qt.colorEqual(face(button).color, data.fill), `fill ${face(button).color}`)
        compare(face(button).border.width, data.border)
        if (data.borderColour)
            verify(Qt.colorEqual(face(button).border.color, data.borderColour), `border ${face(button).border.color}`)
        if (data.press)
            mouseRelease(button, 20, 20)
    }

    function test_label_colour_and_weight_follow_the_look() {
        const primary = make({ look: PageButton.Look.Primary })
        verify(Qt.colorEqual(label(primary).color, "#141018"))
        compare(label(primary).font.weight, Font.DemiBold)
        for (const look of [PageButton.Look.Secondary, PageButton.Look.Flat]) {
            const other = make({ look: look })
            verify(Qt.colorEqual(label(other).color, "#f5f3f7"))
            compare(label(other).font.weight, Font.Normal)
        }
    }

    function test_focus_ring_follows_keys_not_clicks() {
        const first = make({ text: "General" })
        const second = make({ text: "Quality", x: 200 })

        mouseClick(first)
        verify(face(first).activeFocus)
        compare(first.clicks, 1)
        verify(!ring(first), "a click focuses without a ring")

        keyClick(Qt.Key_A)
        verify(ring(first), "any key brings the ring back")
        compare(host.passed_keys, [Qt.Key_A], "a letter travels on")
        compare(first.clicks, 1)

        mouseClick(first)
        verify(!ring(first))
        keyClick(Qt.Key_Tab)
        verify(face(second).activeFocus)
        verify(ring(second), "Tab shows the ring on the next button")
        keyClick(Qt.Key_Tab, Qt.ShiftModifier)
        verify(face(first).activeFocus)
        verify(ring(first), "focus loss cleared the click marker")
    }

    function test_enter_return_and_space_activate_once_and_are_consumed() {
        const button = make()
        face(button).forceActiveFocus(Qt.TabFocusReason)
        for (const key of [Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space])
            keyClick(key)
        compare(button.clicks, 3)
        compare(host.passed_keys, [])
    }

    function test_held_key_activates_once() {
        const button = make()
        face(button).forceActiveFocus(Qt.TabFocusReason)
        keyPress(Qt.Key_Return)
        TestDriver.autoRepeatKey(face(button), Qt.Key_Return)
        TestDriver.autoRepeatKey(face(button), Qt.Key_Return)
        keyRelease(Qt.Key_Return)
        compare(button.clicks, 1)
        compare(host.passed_keys, [])
    }

    function test_inactive_button_is_dim_and_inert_data() {
        return [
            { tag: "own condition false", enabled: false, controls: true },
            { tag: "window controls off", enabled: true, controls: false },
        ]
    }

    function test_inactive_button_is_dim_and_inert(data) {
        const button = make({ enabled: data.enabled, controls_enabled: data.controls })
        compare(button.active, false)
        compare(face(button).parent.opacity, 0.45)
        mouseClick(button)
        face(button).forceActiveFocus(Qt.TabFocusReason)
        verify(!face(button).activeFocus, "takes no focus")
        keyClick(Qt.Key_Return)
        verify(TestDriver.accessibilityPress(face(button)), "offers its press action, which does nothing")
        compare(button.clicks, 0)

        button.enabled = true
        button.controls_enabled = true
        compare(face(button).parent.opacity, 1)
        verify(TestDriver.accessibilityPress(face(button)))
        compare(button.clicks, 1)
    }

    function test_icon_slot_only_with_an_icon() {
        const plain = make({ text: "Install DLC" })
        const withIcon = make({ text: "Install DLC", icon: "qrc:/Morvanta/Assets/icons/dlc-package.svg" })
        verify(!findChild(plain, "accentImage"))
        verify(findChild(withIcon, "accentImage"))
        compare(withIcon.width, plain.width + 28)
    }
}
