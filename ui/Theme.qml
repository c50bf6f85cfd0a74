pragma Singleton
import QtQuick

// The window's colours, sizes and fonts in one place. Colours are written in
// Qt's #AARRGGBB order: a translucent #rrggbbaa colour moves its alpha first.
QtObject {
    // Text
    readonly property color textPrimary: "#fff5f3f7"
    readonly property color textBody: "#ffbcb3c4"
    readonly property color textStatusDetail: "#ffd0c7d2"
    readonly property color textCardDetail: "#ffded6e3"
    readonly property color textProgress: "#fff1accf"
    readonly property color textOnLight: "#ff141018"
    readonly property color link: "#ffffb2d4"

    // Accent: focus rings, accent icons, selected icons
    readonly property color accent: "#ffff91c3"

    // Faces of buttons and cards
    readonly property color facePressed: "#ff3a2a3b"
    readonly property color faceHovered: "#ef302735"
    readonly property color cardButtonRest: "#dc211b29"
    readonly property color cardButtonBorder: "#80534a5a"
    readonly property color highlightedPressed: "#ffe6cedb"
    readonly property color highlightedHovered: "#fff5d6e8"
    readonly property color highlightedRest: "#fffff9fd"

    // Pages: the page background, the selected settings tab, the DLC page's
    // ready accent and its muted package icon
    readonly property color pageBackground: "#f212141c"
    readonly property color tabSelected: "#ff493044"
    readonly property color dlcReady: "#ffffb2d4"
    readonly property color packageIconMuted: "#ffbca5c0"

    // Shell
    readonly property color shellSelectedFill: "#ff342337"
    readonly property color shellHoverFill: "#ff24212b"
    readonly property color iconTint: "#ffe0d6e3"
    readonly property color railPanel: "#ed090c10"
    readonly property color frameBorder: "#ff46404f"
    readonly property color divider: "#505b4b5b"
    readonly property color railLabel: "#ffd1c5d4"
    readonly property color railLabelSelected: "#ffffb2d4"
    readonly property color railBadge: "#ffff8fc1"
    readonly property color railBadgeBorder: "#ff090c10"
    readonly property color progressTrack: "#ff39313f"
    readonly property color progressFill: "#fff98ebe"
    // The backdrop's shades: across (left to right) and down (top to bottom)
    readonly property color shadeAcross0: "#fb101117"
    readonly property color shadeAcross1: "#df14131c"
    readonly property color shadeAcross2: "#60191322"
    readonly property color shadeAcross3: "#70171321"
    readonly property color shadeDown0: "#80100e16"
    readonly property color shadeDownClear: "#00100e16"
    readonly property color shadeDownEnd: "#f5090c10"

    // Home and Game pages, launcher log panel
    readonly property color homePanel: "#f214131c"
    readonly property color gamePageBackground: "#f212141c"
    readonly property color logPanelBackground: "#ed12141c"
    readonly property color cardSubtitle: "#ffc1b7c7"
    readonly property color stepBadgeRest: "#ff28232f"
    readonly property color stepBadgeDone: "#ff4b3044"
    readonly property color stepNumberRest: "#ffc7bece"
    readonly property color stepNumberDone: "#ffffb2d4"
    readonly property color statusCardFill: "#b0201c29"
    readonly property color statusCardBorder: "#60534a5a"
    readonly property color folderIconTint: "#ffbca5c0"
    readonly property color folderPathText: "#ffc9becf"
    readonly property color termsText: "#ffbdb3c4"
    readonly property color successWord: "#ff93d9b1"
    readonly property color warningWord: "#ffffb2d4"

    // Hover tooltip bubble: its colours come from the style palette; the border
    // is the palette's foreground at this alpha.
    readonly property real tooltipBorderAlpha: 0x14 / 255

    // Sizes
    readonly property int fontSize: 14
    readonly property int titleFontSize: 24
    readonly property int bodyFontSize: 13
    readonly property int weightRegular: Font.Normal
    readonly property int weightSemiBold: Font.DemiBold
    readonly property real disabledOpacity: 0.45
    readonly property int focusRingWidth: 2

    // Font families (registered at start-up)
    readonly property string fontFamily: "Inter"
    readonly property string monoFontFamily: "JetBrains Mono"
}
