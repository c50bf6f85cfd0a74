import QtQuick

// An embedded single-colour icon drawn at its item size in one tint (the
// "tint" image provider recolours it; no shader effect is involved).
Image {
    // Resource path below qrc:, e.g. "/Morvanta/Assets/icons/home.svg".
    property string path
    property color tint

    source: path === "" ? "" : "image://tint/" + tint.toString().slice(1) + path
    sourceSize: Qt.size(width, height)
    fillMode: Image.PreserveAspectFit
    smooth: true
    cache: true
    Accessible.role: Accessible.Graphic
}
