import QtQuick
import Morvanta.Ui

// The package icon of the DLC page, drawn in one colour.
Image {
    id: icon
    property color tint
    property int size: 20

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    source: "image://tint/" + tint.toString().substring(1) + "/Morvanta/Assets/icons/dlc-package.svg"
    fillMode: Image.PreserveAspectFit
    Accessible.role: Accessible.Graphic
    Accessible.name: ""
}
