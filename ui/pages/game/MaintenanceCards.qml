import QtQuick
import QtQuick.Layouts
import Morvanta.Ui
import Morvanta.State

// Saves, shaders and desktop shortcut of an installed game, one action card each.
Column {
    id: cards

    required property MainWindow state
    readonly property real minimumWidth: Math.max(saves.Layout.minimumWidth, shaders.Layout.minimumWidth,
                                                  shortcutCard.item ? shortcutCard.item.Layout.minimumWidth : 0)

    spacing: 0

    ActionCard {
        id: saves
        objectName: "savesCard"
        width: cards.width
        title: "Your progress"
        description: "Open this installation's saves and PC settings."
        button_text: "Open saves"
        accessible_label: "Saves folder"
        enabled: cards.state.controls_enabled
        onClicked: cards.state.ui_action("open-saves")
    }

    Rectangle {
        width: cards.width
        height: 1
        color: Theme.divider
    }

    ActionCard {
        id: shaders
        objectName: "shadersCard"
        width: cards.width
        title: "Smoother gameplay"
        description: "Optional. Cache shaders in the background to reduce stutter."
        button_text: "Prepare shaders"
        enabled: cards.state.controls_enabled && cards.state.shaders_prepared
                 && cards.state.native_port_available
        onClicked: cards.state.ui_action("shaders")
    }

    Rectangle {
        width: cards.width
        height: 1
        color: Theme.divider
    }

    Loader {
        id: shortcutCard
        active: !cards.state.managed_install
        visible: active
        width: cards.width
        sourceComponent: ActionCard {
            objectName: "shortcutCard"
            title: "Launch from your desktop"
            description: "Create a shortcut that opens this game in the launcher."
            button_text: "Create shortcut"
            accessible_label: "Desktop shortcut"
            enabled: cards.state.controls_enabled && cards.state.native_port_available
            onClicked: cards.state.ui_action("shortcut")
        }
    }
}
