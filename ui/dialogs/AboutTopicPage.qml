import QtQuick
import Morvanta.State
import Morvanta.Ui

// Help topic 4: a credit line, the button that opens the third-party notices
// ("notices", raised on every activation, also while a job runs) and a badge
// of the toolkit the window is built with.
Column {
    id: about

    required property MainWindow main_window

    readonly property string credit_text: "Morvanta Brisquel Tarvex Launcher is a fan-made tool that "
        + "builds the PC port from your own game disc. It is built with open-source software; "
        + "the third-party notices list each component and its licence."
    readonly property real button_width: Math.max(about.width, notices.implicitWidth)
    readonly property real minimum_width: Math.max(notices.implicitWidth, badge.minimum_width)

    spacing: 14

    BodyText {
        id: credit
        objectName: "aboutCredit"
        width: about.width
        text: about.credit_text
    }

    TopicButton {
        id: notices
        objectName: "noticesButton"
        width: about.button_width
        height: 28
        label: "Third-party notices"
        onClicked: about.main_window.ui_action("notices")
    }

    // The toolkit's badge: its logo, its name and the version in use.
    Item {
        id: badge
        objectName: "toolkitBadge"
        readonly property real minimum_width: logo.width + 16 + Math.max(badgeName.implicitWidth,
                                                                         badgeVersion.implicitWidth)
        width: Math.max(about.width, badge.minimum_width)
        height: 128

        Image {
            id: logo
            objectName: "toolkitLogo"
            x: 0
            y: (badge.height - height) / 2
            width: 64
            height: 64
            sourceSize: Qt.size(64, 64)
            fillMode: Image.PreserveAspectFit
            source: Toolkit.logo
            Accessible.role: Accessible.Graphic
            Accessible.name: Toolkit.name + " logo"
        }

        Column {
            x: logo.width + 16
            y: (badge.height - height) / 2
            spacing: 4

            Text {
                id: badgeName
                objectName: "toolkitName"
                text: "Made with " + Toolkit.name
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_size
                font.weight: Theme.weight_semi_bold
                color: Theme.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                id: badgeVersion
                objectName: "toolkitVersion"
                text: Toolkit.name + " " + Toolkit.version
                textFormat: Text.PlainText
                font.pixelSize: Theme.body_font_size
                color: Theme.text_body
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
