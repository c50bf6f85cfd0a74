import QtQuick
import QtTest
import Morvanta.Ui
import Morvanta.Testing

// The control base every clickable control is built on: how many activations
// each way of using it gives, and when its focus ring shows.
TestCase {
    id: testCase
    name: "ControlBase"
    width: 600
    height: 200
    visible: true
    when: windowShown

    // Keys a control lets pass reach this host.
    FocusScope {
        id: host
        width: 600
        height: 200
        property var passedKeys: []
        Keys.onPressed: (event) => passedKeys.push(event.key)

        ControlBase {
            id: before
            objectName: "before"
            x: 400
            width: 60
            height: 40
        }
    }

    Component {
        id: controlComponent
        ControlBase {
            property int clicks: 0
            width: 120
            height: 40
            accessible_label: "Prepare shaders"
            onClicked: clicks++
        }
    }

    function make(properties) {
        host.passedKeys = []
        const control = createTemporaryObject(controlComponent, host, properties || {})
        verify(control)
        return control
    }

    function init() { mouseMove(testCase, 590, 190) }

    // A key held down for about a second: the first press, the auto-repeats
    // of the keyboard (30 a second) and the release.
    function holdKey(control, key) {
        keyPress(key)
        for (let i = 0; i < 30; i++) {
            TestDriver.autoRepeatKey(control, key)
            wait(33)
        }
        keyRelease(key)
    }

    function test_activation_data() {
        return [
            { tag: "click", clicks: 1, ring: false },
            { tag: "Return", clicks: 1, ring: true },
            { tag: "keypad Enter", clicks: 1, ring: true },
            { tag: "Space", clicks: 1, ring: true },
            { tag: "accessibility press", clicks: 1, ring: true },
            { tag: "Return held 1 s", clicks: 1, ring: true },
            { tag: "Space held 1 s", clicks: 1, ring: true },
            { tag: "two clicks", clicks: 2, ring: false },
            { tag: "two Returns", clicks: 2, ring: true },
            { tag: "two accessibility presses", clicks: 2, ring: true },
            { tag: "click, disabled, enabled", clicks: 1, ring: false },
            { tag: "Tab in, disabled, enabled", clicks: 0, ring: true },
            { tag: "click, key A", clicks: 1, ring: true },
            { tag: "click, Tab away and back", clicks: 1, ring: true },
        ]
    }

    function test_activation(data) {
        const control = make()
        const tabIn = () => { before.forceActiveFocus(); keyClick(Qt.Key_Tab); verify(control.activeFocus) }
        switch (data.tag) {
        case "click": mouseClick(control); break
        case "Return": tabIn(); keyClick(Qt.Key_Return); break
        case "keypad Enter": tabIn(); keyClick(Qt.Key_Enter); break
        case "Space": tabIn(); keyClick(Qt.Key_Space); break
        case "accessibility press": tabIn(); TestDriver.accessibilityPress(control); break
        case "Return held 1 s": tabIn(); holdKey(control, Qt.Key_Return); break
        case "Space held 1 s": tabIn(); holdKey(control, Qt.Key_Space); break
        case "two clicks": mouseClick(control); mouseClick(control); break
        case "two Returns": tabIn(); keyClick(Qt.Key_Return); keyClick(Qt.Key_Return); break
        case "two accessibility presses":
            tabIn()
            TestDriver.accessibilityRequest(control)
            TestDriver.accessibilityRequest(control)
            wait(0)
            break
        case "click, disabled, enabled":
            // As when the click starts a job: the control is disabled until it ends.
            mouseClick(control)
            control.enabled = false
            verify(!control.activeFocus)
            control.enabled = true
            break
        case "Tab in, disabled, enabled":
            tabIn(); control.enabled = false; control.enabled = true; break
        case "click, key A": mouseClick(control); keyClick(Qt.Key_A); break
        case "click, Tab away and back":
            mouseClick(control)
            keyClick(Qt.Key_Tab)
            verify(!control.activeFocus)
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            break
        }
        compare(control.clicks, data.clicks)
        verify(control.activeFocus, "the control has the focus")
        compare(control.focus_ring_visible, data.ring)
        // Activation keys are consumed.
        compare(host.passedKeys.filter((key) => control.is_activation_key(key)), [])
    }

    // The picker a key press opens runs after the key is up: no repeat of the
    // key that opened it can reach it.
    function test_key_activates_when_it_goes_up() {
        const control = make()
        control.forceActiveFocus(Qt.TabFocusReason)
        keyPress(Qt.Key_Return)
        TestDriver.autoRepeatKey(control, Qt.Key_Return)
        compare(control.clicks, 0)
        keyRelease(Qt.Key_Return)
        compare(control.clicks, 1)
    }

    // A key that went down elsewhere (in the control that moved the focus
    // here) does not activate this one when it comes up.
    function test_release_without_its_press_does_nothing() {
        const control = make()
        control.forceActiveFocus(Qt.TabFocusReason)
        keyRelease(Qt.Key_Return)
        keyRelease(Qt.Key_Space)
        compare(control.clicks, 0)
    }

    function test_other_keys_travel_on() {
        const control = make()
        control.forceActiveFocus(Qt.TabFocusReason)
        for (const key of [Qt.Key_A, Qt.Key_Left, Qt.Key_Escape])
            keyClick(key)
        compare(control.clicks, 0)
        compare(host.passedKeys, [Qt.Key_A, Qt.Key_Left, Qt.Key_Escape])
    }

    // The accessibility press returns before the action runs.
    function test_accessibility_press_returns_before_the_action() {
        const control = make()
        verify(TestDriver.accessibilityRequest(control))
        compare(control.clicks, 0)
        tryCompare(control, "clicks", 1)
    }

    // A disabled control offers its one action and does nothing with it; it
    // takes neither the pointer nor the focus.
    function test_disabled_control_is_inert() {
        const control = make({ enabled: false })
        compare(TestDriver.accessibleActions(control), "Press")
        verify(TestDriver.accessibleDisabled(control))
        verify(TestDriver.accessibilityPress(control))
        mouseClick(control)
        control.forceActiveFocus(Qt.TabFocusReason)
        verify(!control.activeFocus)
        keyClick(Qt.Key_Return)
        compare(control.clicks, 0)
        verify(!control.hovered)

        control.enabled = true
        compare(TestDriver.accessibleActions(control), "Press")
        verify(!TestDriver.accessibleDisabled(control))
    }

    // Disabled between the request and its turn: nothing runs.
    function test_accessibility_press_of_a_control_disabled_meanwhile_does_nothing() {
        const control = make()
        TestDriver.accessibilityRequest(control)
        control.enabled = false
        wait(0)
        compare(control.clicks, 0)
    }

    function test_hover_and_pressed_follow_the_pointer_while_enabled() {
        const control = make()
        mouseMove(control, 10, 10)
        verify(control.hovered)
        mousePress(control, 10, 10)
        verify(control.pressed)
        mouseRelease(control, 10, 10)
        verify(!control.pressed)
        control.enabled = false
        verify(!control.hovered)
        compare(control.clicks, 1)
    }

    // A press released outside the control is no click.
    function test_press_released_outside_does_nothing() {
        const control = make()
        mousePress(control, 10, 10)
        mouseMove(testCase, 590, 190)
        mouseRelease(testCase, 590, 190)
        compare(control.clicks, 0)
    }

    function test_accessible_node() {
        const control = make({ accessible_description: "Display, quality & effects" })
        compare(control.Accessible.role, Accessible.Button)
        compare(control.Accessible.name, "Prepare shaders")
        compare(control.Accessible.description, "Display, quality & effects")
        control.accessible_label = "Checking…"
        compare(control.Accessible.name, "Checking…")
    }
}
