import QtQuick
import Morvanta.State

// Placeholder until the page itself lands.
Item {
    required property MainWindow state
}
