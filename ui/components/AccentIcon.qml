import QtQuick
import QtQuick.Layouts
import Morvanta.Ui

// The optional leading icon of a button or card: a cell exactly 28 wide, as
// high as its row, with the icon at its left edge, 18 × 18, vertically centred
// and drawn wholly in the accent pink. A host creates it only while it has an
// icon (a Loader with `visible: active`), so without one the row keeps no gap.
Rectangle {
    id: slot

    // An embedded picture (qrc:/...).
    required property url source

    color: "#00000000"
    implicitWidth: 28
    Layout.minimumWidth: 28
    Layout.preferredWidth: 28
    Layout.maximumWidth: 28
    Layout.minimumHeight: 0
    Layout.fillHeight: true

    Image {
        objectName: "accentImage"
        x: 0
        y: (slot.height - 18) / 2
        width: 18
        height: 18
        sourceSize: Qt.size(18, 18)
        source: "image://tint/" + Theme.accent.toString().slice(1) + "/"
                + slot.source.toString().replace(/^qrc:\/*/, "")

        Accessible.role: Accessible.Graphic
        Accessible.name: ""
    }
}
