import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvanta.State
import Morvanta.Ui

// Page 4: the launcher's and the game's versions, the last release check, and
// the check, update, repair, release-notes and release-page buttons, in one
// scrolling frame. Everything shown comes from the state; every button raises
// an action id or opens the release notes.
Item {
    id: page

    required property MainWindow main_window

    readonly property color frame_colour: "#f212141c"
    readonly property string managed_note_text:
        "TarvexLauncher keeps this up to date. Use Set Up Again there to rebuild."

    readonly property bool game_located: page.main_window.installed || page.main_window.repair_needed

    // The game status line: the first rule that holds gives the text.
    readonly property string game_status_text: {
        const s = page.main_window
        if (!s.installed && !s.repair_needed)
            return "Available version: " + s.bundled_game_version
        if (!s.repair_needed)
            return "Locate an installation created by this launcher to update it."
        if (s.update_available)
            return "Update the launcher first to get the latest game version."
        if (s.game_update_available)
            return "Update available: " + s.bundled_game_version
        if (s.installed_version_text !== s.bundled_game_version)
            return "Bundled version: " + s.bundled_game_version
        return "Up to date"
    }

    // The column is never narrower than its widest row needs.
    readonly property real column_minimum_width: 48 + Math.max(title.implicitWidth + 184,
        launcherCard.Layout.minimumWidth, gameCard.Layout.minimumWidth, buttonRow.implicitWidth)

    Rectangle {
        id: frame
        objectName: "updatesFrame"
        x: 0
        y: 0
        width: Math.max(50, Math.min(page.width, 960))
        // 416 high, or as high as its column when that needs a little more
        // and the page has it: a message line under the cards makes the
        // column 417, and a scroll bar for one pixel helps nobody.
        height: Math.max(50, Math.min(page.height, Math.max(416, column.height + 48)))
        radius: 16
        color: page.frame_colour

        KeyScrollView {
            id: scroller
            objectName: "updatesScroll"
            anchors.fill: parent
            clip: true
            // Sized from the frame, not from the scroll area: its own size
            // feeds back into its content size while it is laid out.
            contentWidth: Math.max(frame.width, page.column_minimum_width)
            contentHeight: Math.max(frame.height, column.height + 48)
            // Both bars 14 px across, over the content, while it overflows.
            ScrollBar.horizontal: StillScrollBar {
                parent: scroller
                x: 0
                y: scroller.height - height
                width: scroller.width
                height: 14
                orientation: Qt.Horizontal
                policy: scroller.contentWidth > frame.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }
            ScrollBar.vertical: StillScrollBar {
                parent: scroller
                x: scroller.width - width
                y: 0
                width: 14
                height: scroller.height
                orientation: Qt.Vertical
                policy: scroller.contentHeight > frame.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Column {
                id: column
                objectName: "updatesColumn"
                x: 24
                y: 24
                width: scroller.contentWidth - 48
                spacing: 12

                Loader {
                    id: managedNote
                    objectName: "managedNote"
                    active: page.main_window.managed_install
                    visible: active
                    width: column.width
                    sourceComponent: BodyText {
                        objectName: "managedNoteText"
                        text: page.managed_note_text
                    }
                }

                Item {
                    id: header
                    objectName: "updatesHeader"
                    width: column.width
                    height: 40

                    PageTitle {
                        id: title
                        objectName: "updatesTitle"
                        x: 0
                        y: 0
                        width: header.width - 184
                        height: 40
                        verticalAlignment: Text.AlignVCenter
                        text: "Updates"
                    }

                    Loader {
                        id: checkButton
                        objectName: "checkButtonSlot"
                        active: !page.main_window.managed_install
                        visible: active
                        x: header.width - 160
                        y: 0
                        width: 160
                        height: 40
                        sourceComponent: ActionButton {
                            objectName: "checkButton"
                            text: page.main_window.checking_updates ? "Checking…" : "Check for updates"
                            enabled: page.main_window.controls_enabled && !page.main_window.checking_updates
                            onClicked: page.main_window.ui_action("check-updates")
                        }
                    }
                }

                Column {
                    id: cards
                    objectName: "updatesCards"
                    width: column.width
                    spacing: 0

                    ActionCard {
                        id: launcherCard
                        objectName: "launcherCard"
                        width: cards.width
                        height: implicitHeight
                        title: "Launcher"
                        detail: "Installed version: " + page.main_window.launcher_version
                        description: page.main_window.checking_updates ? "Checking for a new release…"
                                                                 : page.main_window.update_status_text
                        button_text: "Update launcher"
                        accessible_label: "Update launcher"
                        enabled: page.main_window.controls_enabled && !page.main_window.checking_updates
                                 && !page.main_window.managed_install
                        highlighted: page.main_window.update_available
                        onClicked: page.main_window.ui_action("update-launcher")
                    }

                    Rectangle {
                        objectName: "cardsDivider"
                        width: cards.width
                        height: 1
                        color: Theme.divider
                    }

                    ActionCard {
                        id: gameCard
                        objectName: "gameCard"
                        width: cards.width
                        height: implicitHeight
                        title: "Game"
                        detail: page.game_located ? "Installed version: " + page.main_window.installed_version_text
                                                  : "Not installed"
                        description: page.game_status_text
                        button_text: page.main_window.game_update_available ? "Update game" : "Repair game"
                        enabled: page.main_window.controls_enabled && page.main_window.repair_needed
                                 && !page.main_window.managed_install
                        highlighted: page.main_window.game_update_available && page.main_window.repair_needed
                        onClicked: page.main_window.ui_action("repair")
                    }
                }

                BodyText {
                    id: footer
                    objectName: "updatesFooter"
                    width: column.width
                    text: "Updates and repairs keep your saves, settings and DLC."
                }

                Loader {
                    id: detailLine
                    objectName: "updateDetailLine"
                    active: page.main_window.available_version_text !== ""
                    visible: active
                    width: column.width
                    sourceComponent: BodyText {
                        objectName: "updateDetailText"
                        text: page.main_window.available_version_text
                    }
                }

                Row {
                    id: buttonRow
                    objectName: "updatesButtonRow"
                    height: 40
                    spacing: 12

                    Loader {
                        id: notesButton
                        objectName: "notesButtonSlot"
                        active: page.main_window.release_notes.count > 0
                        visible: active
                        height: 40
                        sourceComponent: ActionButton {
                            objectName: "notesButton"
                            text: "Release notes"
                            enabled: page.main_window.controls_enabled
                            onClicked: page.main_window.release_notes_open = true
                        }
                    }

                    ActionButton {
                        id: viewRelease
                        objectName: "viewReleaseButton"
                        text: "View release"
                        rest_color: "transparent"
                        rest_border_width: 0
                        dimmed_opacity: 0.5
                        enabled: page.main_window.controls_enabled
                        onClicked: page.main_window.ui_action("view-release")
                    }
                }
            }
        }
    }
}
