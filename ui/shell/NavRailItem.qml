import QtQuick
import Morvanta.State
import Morvanta.Ui

// One entry of the navigation rail: a 76 px disc with its icon and label.
ControlBase {
    id: item

    property string label
    property string icon
    property bool selected: false

    width: 76
    height: 76
    opacity: enabled ? 1.0 : 0.4

    Rectangle {
        id: disc
        objectName: "disc"
        anchors.fill: parent
        radius: 38
        color: item.selected ? Theme.shell_selected_fill
             : (item.hovered || item.activeFocus) ? Theme.shell_hover_fill
             : "transparent"
        border.color: Theme.accent
        border.width: item.focus_ring_visible ? 1 : 0
    }

    ShellIcon {
        objectName: "icon"
        x: 29
        y: 16
        width: 18
        height: 18
        path: item.icon
        tint: item.selected ? Theme.accent : Theme.icon_tint
    }

    Text {
        objectName: "label"
        x: 0
        y: 43
        width: 76
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: item.label
        font.pixelSize: 11
        font.weight: item.selected ? Font.DemiBold : Font.Normal
        color: item.selected ? Theme.rail_label_selected : Theme.rail_label
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
