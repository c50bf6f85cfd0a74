import QtQuick

// Help topic 3: where saves and settings live.
HelpTopicPage {
    paragraphs: [
        "Saves and PC settings live in your game's user folder. Keep this folder when moving your game.",
        "Choose Save settings or Play to save display and graphics changes. They apply on the next launch.",
        "Audio and controls are in the game's Options menu."
    ]
}
