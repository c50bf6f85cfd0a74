import QtQuick

// Help topic 2: updating the launcher and the game, and repairs.
HelpTopicPage {
    paragraphs: [
        "1. Open Updates and select Update launcher. The latest launcher downloads and restarts.",
        "2. If a game update is available, select Update game to install it.",
        "Saves, PC settings and DLC packs are kept. Use Repair game if your installed version needs to be reinstalled."
    ]
}
