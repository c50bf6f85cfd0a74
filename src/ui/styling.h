#pragma once

class QGuiApplication;
class QQmlEngine;

namespace morvanta {

// The launcher's look, shared by the window and its tests: registers the
// embedded fonts (Inter Bold, Regular, SemiBold, JetBrains Mono Regular, in
// that order), makes Inter 14 px the application font (plain Text items do not
// inherit a window's font), selects the Fusion style of Qt Quick Controls and a
// dark palette whose link colour is the theme's link pink (Markdown text takes
// its links from the palette). Call before any QML engine exists.
void apply_launcher_styling(QGuiApplication& app);

// What every engine that loads the window's QML needs: the qrc:/ import path
// of the Morvanta.Ui module and the "tint" image provider that draws an
// embedded icon in one colour (the accent icons; the software renderer has no
// colourising effect).
void prepare_launcher_engine(QQmlEngine& engine);

}  // namespace morvanta
