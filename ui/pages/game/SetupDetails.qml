import QtQuick
import Morvanta.Ui
import Morvanta.State

// The download-terms sentence, the "Setup details" toggle and the supported-disc note.
Column {
    id: details

    required property MainWindow main_window
    readonly property real minimum_width: toggle.width

    spacing: 10

    Loader {
        id: terms
        active: details.main_window.download_terms_visible
        visible: active
        width: details.width
        sourceComponent: Text {
            id: notice
            objectName: "termsNotice"
            // The two terms a player accepts; the targets are raised exactly as written here.
            readonly property var links: [
                { caption: "C++ tools", url: "https://visualstudio.microsoft.com/license-terms/vs2022-ga-diagnosticbuildtools/" },
                { caption: "Windows SDK", url: "https://learn.microsoft.com/en-us/legal/windows-sdk/license" }
            ]
            // The link whose button has the keyboard focus is drawn bold.
            property int focused_link: -1
            function link_markdown(i) {
                const caption = notice.focused_link === i ? "**" + links[i].caption + "**" : links[i].caption
                return "[" + caption + "](" + links[i].url + ")"
            }
            text: "Installing accepts the " + link_markdown(0) + " and " + link_markdown(1) + " terms."
            textFormat: Text.MarkdownText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Theme.terms_text
            linkColor: Theme.link
            // A screen reader reads the sentence, and the links come next in
            // the Tab order as buttons of their own: nobody accepts terms
            // that cannot be read to them or opened from the keyboard.
            Accessible.role: Accessible.StaticText
            Accessible.name: "Installing accepts the C++ tools and Windows SDK terms."
            Accessible.readOnly: true
            onLinkActivated: (link) => details.main_window.open_link(link)

            HoverHandler {
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }

            Repeater {
                model: notice.links.length
                delegate: ControlBase {
                    required property int index
                    objectName: "termsLink"
                    width: 0
                    height: 0
                    color: "transparent"
                    accessible_label: notice.links[index].caption
                    onActiveFocusChanged: {
                        if (activeFocus)
                            notice.focused_link = index
                        else if (notice.focused_link === index)
                            notice.focused_link = -1
                    }
                    onClicked: details.main_window.open_link(notice.links[index].url)
                }
            }
        }
    }

    Item {
        width: details.width
        height: 28

        PillButton {
            id: toggle
            objectName: "detailsToggle"
            x: 0
            y: 0
            text: details.main_window.setup_details_open ? "Hide setup details" : "Setup details"
            enabled: details.main_window.controls_enabled
            onClicked: details.main_window.setup_details_open = !details.main_window.setup_details_open
        }
    }

    Loader {
        active: details.main_window.setup_details_open
        visible: active
        width: details.width
        sourceComponent: BodyText {
            objectName: "discNote"
            text: "Use the Xbox 360 International (31BE13D9, version 0.0.0.2) or Japan Premium (3759EFF2, version 0.0.0.11) disc."
                  + " Setup downloads missing tools into the game folder and builds locally without administrator rights."
        }
    }
}
