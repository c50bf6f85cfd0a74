import QtQuick
import Morvanta.State
import Morvanta.Ui

// The top of the window: emblem, the strip that moves the window, the
// breadcrumb, the update notice and the three window buttons. It spans the
// window's width; nothing in it draws a background.
Item {
    id: bar

    required property MainWindow main_window
    readonly property alias minimize_button: minimize
    readonly property alias maximize_button: maximize
    readonly property alias close_button: close

    // Wayland does not let a client place its own window: there the strip
    // hands the gesture to the compositor instead.
    readonly property bool system_move: Qt.platform.pluginName.startsWith("wayland")

    Image {
        x: 28
        y: 22
        width: 44
        height: 44
        source: "qrc:/Morvanta/Assets/images/emblem.png"
        sourceSize: Qt.size(88, 88)
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        smooth: true
        Accessible.role: Accessible.Graphic
    }

    MouseArea {
        id: strip
        objectName: "dragStrip"
        x: 96
        y: 0
        width: bar.width - 258
        height: 80
        acceptedButtons: Qt.LeftButton
        property real press_x: 0
        property real press_y: 0
        onPressed: (mouse) => {
            press_x = mouse.x
            press_y = mouse.y
            if (bar.system_move && bar.Window.window) bar.Window.window.startSystemMove()
        }
        onPositionChanged: (mouse) => {
            if (pressed && !bar.system_move)
                bar.main_window.drag_window(mouse.x - press_x, mouse.y - press_y)
        }
        onDoubleClicked: bar.main_window.window_control("maximize")
    }

    Text {
        objectName: "breadcrumb"
        x: 124
        y: 34
        textFormat: Text.PlainText
        text: "MORVANTA / " + (bar.main_window.page_names[bar.main_window.current_page] ?? "")
        font.pixelSize: 11
        color: Theme.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Loader {
        objectName: "updateNoticeSlot"
        x: 124
        y: 54
        width: 290
        height: 30
        active: bar.main_window.update_notice_visible
        visible: active
        sourceComponent: UpdateNotice {
            main_window: bar.main_window
        }
    }

    Row {
        x: bar.width - 162
        y: 21
        width: 144
        height: 48
        spacing: 0

        TitleBarButton {
            id: minimize
            objectName: "minimizeButton"
            icon: "/Morvanta/Assets/icons/minimize.svg"
            accessible_label: "Minimize"
            enabled: !bar.main_window.dialog_open
            onClicked: bar.main_window.window_control("minimize")
        }

        TitleBarButton {
            id: maximize
            objectName: "maximizeButton"
            icon: "/Morvanta/Assets/icons/maximize.svg"
            accessible_label: "Maximize or restore"
            enabled: !bar.main_window.dialog_open
            onClicked: bar.main_window.window_control("maximize")
        }

        TitleBarButton {
            id: close
            objectName: "closeButton"
            icon: "/Morvanta/Assets/icons/close.svg"
            accessible_label: "Close"
            enabled: bar.main_window.close_enabled
            onClicked: bar.main_window.window_control("close")
        }
    }
}
