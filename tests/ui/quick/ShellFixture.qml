import QtQuick
import QtTest
import Morvanta.State

// Creates the real window (qrc:/Morvanta/Ui/Main.qml) over a fresh MainWindow
// for one test and tears both down afterwards, the window first so no
// binding ever sees its state go away. Call release() from cleanup().
QtObject {
    id: fixture

    required property TestCase test
    property var windows: []
    property var main_windows: []
    readonly property Component main_window_component: Component {
        MainWindow {}
    }

    // A window of the given size whose state has `values` written to it, as
    // the controller writes them, before the window exists.
    function create(width, height, values) {
        const main_window = main_window_component.createObject(null)
        for (const name in values) main_window[name] = values[name]
        const component = Qt.createComponent("qrc:/Morvanta/Ui/Main.qml")
        test.compare(component.status, Component.Ready, component.errorString())
        const window = component.createObject(null, {main_window: main_window, width: width, height: height})
        test.verify(window)
        windows.push(window)
        main_windows.push(main_window)
        return window
    }

    // The same, shown and active, for pointer, key and focus tests.
    function show(width, height, values) {
        const window = create(width, height, values)
        window.show()
        window.requestActivate()
        test.tryVerify(() => window.active)
        test.tryVerify(() => window.visible && window.contentItem.width === width)
        return window
    }

    function release() {
        for (const window of windows) window.destroy()
        windows = []
        test.wait(0)
        for (const main_window of main_windows) main_window.destroy()
        main_windows = []
        test.wait(0)
    }

    function child(window, name) {
        const found = test.findChild(window.contentItem, name)
        test.verify(found, name)
        return found
    }

    function rectOf(item) {
        const p = item.mapToItem(null, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }
}
