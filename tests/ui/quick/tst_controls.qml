import QtQuick
import QtTest
import Morvanta.Ui
import Morvanta.Testing

// Every clickable control type of the window, each used every way a player
// can: how many activations that gives, and whether the focus ring shows.
TestCase {
    id: testCase
    name: "Controls"
    width: 900
    height: 300
    visible: true
    when: windowShown

    FocusScope {
        id: host
        width: 900
        height: 300

        // Where Tab comes from.
        ControlBase {
            id: before
            x: 860
            width: 30
            height: 30
        }
    }

    Component { id: railItem; NavRailItem { label: "Game"; accessible_label: "Manage game"; icon: "/Morvanta/Assets/icons/folder.svg" } }
    Component { id: titleBarButton; TitleBarButton { accessible_label: "Maximize or restore"; icon: "/Morvanta/Assets/icons/maximize.svg" } }
    Component { id: actionCard; ActionCard { width: 600; height: 80; title: "Smoother gameplay"; button_text: "Prepare shaders"; enabled: true } }
    Component { id: pageButton; PageButton { text: "Save settings"; controls_enabled: true } }
    Component { id: actionButton; ActionButton { text: "Check for updates"; width: 160 } }
    Component { id: pillButton; PillButton { text: "Open folder" } }
    Component { id: pathPicker; PathPicker { width: 400; text: "Select a game folder"; accessible_label: "Choose install folder" } }
    Component { id: quickLinkCard; QuickLinkCard { title: "Manage game"; subtitle: "Choose a folder and your disc" } }
    Component { id: topicButton; TopicButton { width: 156; label: "Install game" } }

    // Each type: its component, its focus target (the control base inside it)
    // and the property that disables it.
    readonly property var types: [
        { tag: "NavRailItem", component: railItem },
        { tag: "TitleBarButton", component: titleBarButton },
        { tag: "ActionCard", component: actionCard, target: "button" },
        { tag: "PageButton", component: pageButton, target: "pageButtonFace" },
        { tag: "ActionButton", component: actionButton },
        { tag: "PillButton", component: pillButton },
        { tag: "PathPicker", component: pathPicker, target: "pickerBox", disable: "available" },
        { tag: "QuickLinkCard", component: quickLinkCard },
        { tag: "TopicButton", component: topicButton },
    ]

    // Way of use, activations, ring afterwards.
    readonly property var ways: [
        ["click", 1, false],
        ["Return", 1, true],
        ["Enter", 1, true],
        ["Space", 1, true],
        ["accessibility press", 1, true],
        ["Return held 1 s", 1, true],
        ["Space held 1 s", 1, true],
        ["click, then disabled and enabled again", 1, false],
    ]

    function test_activation_data() {
        const rows = []
        for (const type of types)
            for (const [way, clicks, ring] of ways)
                rows.push({ tag: type.tag + ", " + way, type: type, way: way, clicks: clicks, ring: ring })
        return rows
    }

    function holdKey(target, key) {
        keyPress(key)
        for (let i = 0; i < 30; i++) {
            TestDriver.autoRepeatKey(target, key)
            wait(33)
        }
        keyRelease(key)
    }

    function test_activation(data) {
        mouseMove(testCase, 895, 295)
        const control = createTemporaryObject(data.type.component, host, { y: 40 })
        verify(control)
        let clicks = 0
        control.clicked.connect(() => clicks++)
        const target = data.type.target ? findChild(control, data.type.target) : control
        verify(target)
        const tabIn = () => {
            before.forceActiveFocus()
            keyClick(Qt.Key_Tab)
            verify(target.activeFocus, "Tab reaches the control")
        }
        switch (data.way) {
        case "click": mouseClick(target); break
        case "Return": tabIn(); keyClick(Qt.Key_Return); break
        case "Enter": tabIn(); keyClick(Qt.Key_Enter); break
        case "Space": tabIn(); keyClick(Qt.Key_Space); break
        case "accessibility press": tabIn(); verify(TestDriver.accessibilityPress(target)); break
        case "Return held 1 s": tabIn(); holdKey(target, Qt.Key_Return); break
        case "Space held 1 s": tabIn(); holdKey(target, Qt.Key_Space); break
        case "click, then disabled and enabled again":
            mouseClick(target)
            control[data.type.disable || "enabled"] = false
            verify(!target.activeFocus)
            control[data.type.disable || "enabled"] = true
            break
        }
        compare(clicks, data.clicks)
        verify(target.activeFocus)
        compare(target.focus_ring_visible, data.ring)
    }

    // One accessible button each, with its one action, also while disabled.
    function test_accessible_button_data() { return types }
    function test_accessible_button(data) {
        const control = createTemporaryObject(data.component, host, {})
        const target = data.target ? findChild(control, data.target) : control
        compare(target.Accessible.role, Accessible.Button)
        verify(target.Accessible.name !== "")
        compare(TestDriver.accessibleActions(target), "Press")
        control[data.disable || "enabled"] = false
        compare(TestDriver.accessibleActions(target), "Press")
        verify(TestDriver.accessibleDisabled(target))
    }
}
