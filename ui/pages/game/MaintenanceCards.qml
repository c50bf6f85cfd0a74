import QtQuick
import QtQuick.Layouts
import Morvanta.Ui
import Morvanta.State

// Saves, shaders and desktop shortcut of an installed game, one action card each.
Column {
    id: cards

    required property MainWindow main_window
    readonly property real minimum_width: Math.max(saves.Layout.minimumWidth, shaders.Layout.minimumWidth,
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
        enabled: cards.main_window.controls_enabled
        onClicked: cards.main_window.ui_action("open-saves")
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
        enabled: cards.main_window.controls_enabled && cards.main_window.shaders_prepared
                 && cards.main_window.native_port_available
        onClicked: cards.main_window.ui_action("shaders")
    }

    Rectangle {
        width: cards.width
        height: 1
        color: Theme.divider
    }

    Loader {
        id: shortcutCard
        active: !cards.main_window.managed_install
        visible: active
        width: cards.width
        sourceComponent: ActionCard {
            objectName: "shortcutCard"
            title: "Launch from your desktop"
            description: "Create a shortcut that opens this game in the launcher."
            button_text: "Create shortcut"
            accessible_label: "Desktop shortcut"
            enabled: cards.main_window.controls_enabled && cards.main_window.native_port_available
            onClicked: cards.main_window.ui_action("shortcut")
        }
    }
}
