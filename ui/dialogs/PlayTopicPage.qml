import QtQuick

// Help topic 1: playing.
HelpTopicPage {
    paragraphs: [
        "Select Play. The launcher remembers your game folder.",
        "Use Locate game to switch installations. Open Game and find Launch from your desktop to add a shortcut."
    ]
}
