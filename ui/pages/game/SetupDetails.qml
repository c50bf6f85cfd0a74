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
            objectName: "termsNotice"
            // Constant Markdown: the link targets are raised exactly as written here.
            text: "Installing accepts the [C++ tools](https://visualstudio.microsoft.com/license-terms/vs2022-ga-diagnosticbuildtools/)"
                  + " and [Windows SDK](https://learn.microsoft.com/en-us/legal/windows-sdk/license) terms."
            textFormat: Text.MarkdownText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Theme.terms_text
            linkColor: Theme.link
            Accessible.ignored: true
            onLinkActivated: (link) => details.main_window.open_link(link)

            HoverHandler {
                cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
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
