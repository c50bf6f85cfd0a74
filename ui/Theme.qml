pragma Singleton
import QtQuick

// The window's colours, sizes and fonts in one place. Colours are written in
// Qt's #AARRGGBB order: a translucent #rrggbbaa colour moves its alpha first.
QtObject {
    // Text
    readonly property color text_primary: "#fff5f3f7"
    readonly property color text_body: "#ffbcb3c4"
    readonly property color text_status_detail: "#ffd0c7d2"
    readonly property color text_card_detail: "#ffded6e3"
    readonly property color text_progress: "#fff1accf"
    readonly property color text_on_light: "#ff141018"
    readonly property color link: "#ffffb2d4"

    // Accent: focus rings, accent icons, selected icons
    readonly property color accent: "#ffff91c3"

    // Selected text on the dark cards, and the check box's box and tick
    readonly property color selection: "#ff8a3f66"
    readonly property color selected_text: "#fffff9fd"
    readonly property color check_box_fill: "#ff2a2231"
    readonly property color check_box_outline: "#ffb7a6bf"

    // Faces of buttons and cards
    readonly property color face_pressed: "#ff3a2a3b"
    readonly property color face_hovered: "#ef302735"
    readonly property color card_button_rest: "#dc211b29"
    readonly property color card_button_border: "#80534a5a"
    readonly property color highlighted_pressed: "#ffe6cedb"
    readonly property color highlighted_hovered: "#fff5d6e8"
    readonly property color highlighted_rest: "#fffff9fd"

    // Pages: the page background, the selected settings tab, the DLC page's
    // ready accent and its muted package icon
    readonly property color page_background: "#f212141c"
    readonly property color tab_selected: "#ff493044"
    readonly property color dlc_ready: "#ffffb2d4"
    readonly property color package_icon_muted: "#ffbca5c0"

    // Shell
    readonly property color shell_selected_fill: "#ff342337"
    readonly property color shell_hover_fill: "#ff24212b"
    readonly property color icon_tint: "#ffe0d6e3"
    readonly property color rail_panel: "#ed090c10"
    readonly property color frame_border: "#ff46404f"
    readonly property color divider: "#505b4b5b"
    readonly property color rail_label: "#ffd1c5d4"
    readonly property color rail_label_selected: "#ffffb2d4"
    readonly property color rail_badge: "#ffff8fc1"
    readonly property color rail_badge_border: "#ff090c10"
    readonly property color progress_track: "#ff39313f"
    readonly property color progress_fill: "#fff98ebe"
    // The backdrop's shades: across (left to right) and down (top to bottom)
    readonly property color shade_across_0: "#fb101117"
    readonly property color shade_across_1: "#df14131c"
    readonly property color shade_across_2: "#60191322"
    readonly property color shade_across_3: "#70171321"
    readonly property color shade_down_0: "#80100e16"
    readonly property color shade_down_clear: "#00100e16"
    readonly property color shade_down_end: "#f5090c10"

    // Home and Game pages, launcher log panel
    readonly property color home_panel: "#f214131c"
    readonly property color game_page_background: "#f212141c"
    readonly property color log_panel_background: "#ed12141c"
    readonly property color card_subtitle: "#ffc1b7c7"
    readonly property color step_badge_rest: "#ff28232f"
    readonly property color step_badge_done: "#ff4b3044"
    readonly property color step_number_rest: "#ffc7bece"
    readonly property color step_number_done: "#ffffb2d4"
    readonly property color status_card_fill: "#b0201c29"
    readonly property color status_card_border: "#60534a5a"
    readonly property color folder_icon_tint: "#ffbca5c0"
    readonly property color folder_path_text: "#ffc9becf"
    readonly property color terms_text: "#ffbdb3c4"
    readonly property color success_word: "#ff93d9b1"
    readonly property color warning_word: "#ffffb2d4"

    // Hover tooltip bubble: its colours come from the style palette; the border
    // is the palette's foreground at this alpha.
    readonly property real tooltip_border_alpha: 0x14 / 255

    // Sizes
    readonly property int font_size: 14
    readonly property int title_font_size: 24
    readonly property int body_font_size: 13
    readonly property int weight_regular: Font.Normal
    readonly property int weight_semi_bold: Font.DemiBold
    readonly property real disabled_opacity: 0.45
    readonly property int focus_ring_width: 2

    // Font families (registered at start-up)
    readonly property string font_family: "Inter"
    readonly property string mono_font_family: "JetBrains Mono"
}
