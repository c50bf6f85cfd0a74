import QtQuick

// Help topic 0: installing the game.
HelpTopicPage {
    paragraphs: [
        "1. Open Game and choose a game folder.",
        "2. Choose your Xbox 360 ISO for International (31BE13D9, version 0.0.0.2) or Japan Premium (3759EFF2, version 0.0.0.11).",
        "3. Select Install game. Keep the launcher open while setup finishes.",
        "Missing tools download into the game folder. Nothing is installed system-wide; no administrator rights are needed."
    ]
}
