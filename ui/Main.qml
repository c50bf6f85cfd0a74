import QtQuick
import QtQuick.Window
import Morvanta.State

// The launcher's window: no system frame, a transparent background (the shell
// draws the rounded frame), and the host the pages appear in.
Window {
    id: window

    // Everything the window shows and raises goes through this object.
    required property MainWindow state

    width: 1200
    height: 780
    minimumWidth: 900
    minimumHeight: 640
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent"
    title: "Morvanta Brisquel Tarvex — Launcher"

    Item {
        id: pageHost
        objectName: "pageHost"
        x: 124
        y: 100
        width: window.width - 152
        height: window.height - 232
    }
}
