/*
 * Checks game setting values against a built-in text table and supplies the rows of the Settings
 * page. A check scans the table for the key, splits the matching line into key, kind and
 * arguments, and tests the value by kind; the number readers parse both the value and its limits.
 * The page rows come from a separate table, flattened on first use into one shared list together
 * with the index where each tab starts. No code ties the two tables together, so a key or option
 * changed in one has to be matched in the other by hand.
 */
#include "settings/schema.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "base/text.h"

namespace morvanta {

namespace {

// Whitespace separates the fields, so no allowed value can contain a space. Limits are inclusive
// and go through the same readers as the values. The page may offer less than this table accepts:
// resolution_scale takes 1 to 8 here, while its row lists 1 to 3.
constexpr std::string_view kSchema =
    "morvanta_language choice INT DEU ESM ESN FRA ITA PTB RUS JPN\n"
    "morvanta_voice_language choice auto INT JPN\n"
    "window_width int 640 8192\n"
    "window_height int 480 8192\n"
    "fullscreen bool\n"
    "vsync bool\n"
    "present_letterbox bool\n"
    "resolution_scale int 1 8\n"
    "swap_post_effect choice none fxaa fxaa_extreme\n"
    "anisotropic_override int -1 5\n"
    "morvanta_shadow_resolution choice 0 256 512 1024\n"
    "morvanta_fps choice 30 60\n"
    "present_dither bool\n"
    "morvanta_film_grain bool\n"
    "morvanta_depth_of_field bool\n"
    "morvanta_vignette bool\n"
    "mnk_mouse bool\n"
    "mnk_sensitivity float 0.01 50\n"
    "vibration bool\n"
    "left_stick_deadzone_percentage float 0 0.99\n"
    "right_stick_deadzone_percentage float 0 0.99\n"
    "morvanta_music_volume int 0 10\n"
    "morvanta_sfx_volume int 0 10\n"
    "morvanta_subtitles bool\n"
    "audio_mute bool\n"
    "morvanta_camera_invert_y bool\n"
    "morvanta_camera_invert_x bool\n"
    "morvanta_manual_aim bool\n";

// The placeholders take the key, then the value. The check itself writes nothing, so the second
// sentence holds as long as callers validate before they write.
constexpr std::string_view kUnsupportedSetting =
    "Unsupported game setting: {} = {}. The original file was kept.";

bool is_schema_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Runs of whitespace count as one separator, so no token is empty; a blank line gives an empty
// list.
std::vector<std::string> schema_tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_schema_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_schema_space(line[i])) ++i;
    // Trailing whitespace brings the scan to the end with nothing collected, and that must not
    // become an empty token.
    if (i > start) tokens.emplace_back(line.substr(start, i - start));
  }
  return tokens;
}

// ASCII digits whatever the locale, and defined for negative char values, unlike std::isdigit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The rows of each tab of the Settings page, tab by tab; the tabs' first rows
// follow from this grouping.
std::vector<std::vector<SettingDefinition>> make_tab_definitions() {
  // Each inner brace group is one tab, in tab index order. The groups hold 6, 5 and 4 rows, so the
  // tabs start at rows 0, 6 and 11; adding a row shifts the later starts, and
  // kSettingDefinitionCount has to follow by hand. Each default is also one of its row's option
  // values. The key window_size has no schema line of its own; the schema lists window_width and
  // window_height.
  return {{
      {"morvanta_language", "Text language", "Menus and subtitles included on your disc.", "INT",
       {{"INT", "English"},
        {"DEU", "German"},
        {"ESM", "Spanish (Latin America)"},
        {"ESN", "Spanish"},
        {"FRA", "French"},
        {"ITA", "Italian"},
        {"PTB", "Portuguese (Brazil)"},
        {"RUS", "Russian"},
        {"JPN", "Japanese"}}},
      {"morvanta_voice_language", "Audio language", "Spoken dialogue, independent of text.", "auto",
       {{"auto", "Game default"}, {"INT", "English"}, {"JPN", "Japanese"}}},
      {"window_size", "Window resolution", "Borderless fullscreen uses your desktop resolution.",
       "2560x1440",
       {{"1280x720", "1280 \u00D7 720"},
        {"1600x900", "1600 \u00D7 900"},
        {"1920x1080", "1920 \u00D7 1080"},
        {"2560x1440", "2560 \u00D7 1440"},
        {"3840x2160", "3840 \u00D7 2160"}}},
      {"fullscreen", "Display mode", "Use a window or fill the desktop.", "true",
       {{"false", "Windowed"}, {"true", "Borderless fullscreen"}}},
      {"vsync", "Vertical sync", "Reduces screen tearing.", "true", {{"false", "Off"}, {"true", "On"}}},
      {"present_letterbox", "Aspect ratio", "Keep the original picture proportions.", "true",
       {{"true", "Original proportions"}, {"false", "Stretch to window"}}},
  }, {
      {"resolution_scale", "Render resolution", "Higher internal resolution increases GPU usage.", "2",
       {{"1", "1280 \u00D7 720 / Native"}, {"2", "2560 \u00D7 1440 / 2x"}, {"3", "3840 \u00D7 2160 / 3x"}}},
      {"swap_post_effect", "Anti-aliasing", "Smooths jagged edges.", "none",
       {{"none", "Off"}, {"fxaa", "FXAA"}, {"fxaa_extreme", "FXAA / Strong"}}},
      {"anisotropic_override", "Texture filtering", "Sharper textures at an angle.", "5",
       {{"-1", "Original"}, {"0", "Off"}, {"2", "2x"}, {"3", "4x"}, {"4", "8x"}, {"5", "16x"}}},
      {"morvanta_shadow_resolution", "Shadow resolution",
       "Sharper character shadows. Applies live; increases GPU usage.", "0",
       {{"0", "Original"},
        {"256", "256 \u00D7 256"},
        {"512", "512 \u00D7 512"},
        {"1024", "1024 \u00D7 1024"}}},
      {"morvanta_fps", "Frame rate limit", "Choose the original 30 FPS or smoother 60 FPS gameplay.", "60",
       {{"30", "30 FPS / Original"}, {"60", "60 FPS"}}},
  }, {
      {"present_dither", "Color dithering", "Reduces color banding.", "false",
       {{"false", "Off"}, {"true", "On"}}},
      {"morvanta_film_grain", "Film grain", "Shows the original grain in rendered scenes.", "true",
       {{"false", "Off"}, {"true", "Original"}}},
      {"morvanta_depth_of_field", "Depth of field",
       "Blurs near or distant objects to simulate camera focus.", "true",
       {{"false", "Off"}, {"true", "Original"}}},
      {"morvanta_vignette", "Vignette", "Darkens the edges of the gameplay picture.", "true",
       {{"false", "Off"}, {"true", "Original"}}},
  }};
}

struct SettingsPageRows {
  std::vector<SettingDefinition> definitions;
  std::array<std::size_t, kSettingsTabCount> tab_first_rows{};
};

const SettingsPageRows& settings_page_rows() {
  // Built once, on the first call, and kept until the program ends, so the spans handed out below
  // stay valid. Initialization of a local static is thread-safe.
  static const SettingsPageRows rows = [] {
    SettingsPageRows built;
    std::vector<std::vector<SettingDefinition>> tabs = make_tab_definitions();
    // The second bound keeps an extra group from writing past the array; its rows would be left
    // out.
    for (std::size_t tab = 0; tab < tabs.size() && tab < kSettingsTabCount; ++tab) {
      // Taken before the tab's own rows are appended, so it is the number of rows in the tabs
      // before it.
      built.tab_first_rows[tab] = built.definitions.size();
      for (SettingDefinition& definition : tabs[tab]) built.definitions.push_back(std::move(definition));
    }
    return built;
  }();
  return rows;
}

}  // namespace

std::string_view settings_schema() { return kSchema; }

std::optional<SettingSchemaEntry> find_setting_schema_entry(std::string_view key) {
  std::string_view rest = kSchema;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 and a last line with no newline would be
    // scanned forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::vector<std::string> tokens = schema_tokens(line);
    // The empty test has to come first, since a blank line has no tokens[0].
    if (tokens.empty() || tokens[0] != key) continue;
    SettingSchemaEntry entry;
    entry.key = std::move(tokens[0]);
    // A line holding just a key leaves the kind empty, and validation then refuses every value for
    // it.
    if (tokens.size() > 1) entry.kind = std::move(tokens[1]);
    for (std::size_t i = 2; i < tokens.size(); ++i) entry.arguments.push_back(std::move(tokens[i]));
    return entry;
  }
  return std::nullopt;
}

std::span<const SettingDefinition> setting_definitions() { return settings_page_rows().definitions; }

std::span<const std::size_t, kSettingsTabCount> settings_tab_first_rows() {
  return settings_page_rows().tab_first_rows;
}

bool is_setting_row_in_tab(int row, int tab) {
  // Negative numbers must go before the casts: row -1 would turn into a huge index and count as
  // part of the last tab.
  if (row < 0 || tab < 0 || tab >= static_cast<int>(kSettingsTabCount)) return false;
  const auto first_rows = settings_tab_first_rows();
  const auto index = static_cast<std::size_t>(row);
  const auto t = static_cast<std::size_t>(tab);
  // The last tab takes every row from its first one on.
  return index >= first_rows[t] && (t + 1 == kSettingsTabCount || index < first_rows[t + 1]);
}

std::optional<std::int32_t> read_setting_int(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // Covers both empty text and a lone "-".
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (!is_digit(text[k])) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits are already checked, so what fails here is overflow: 2147483647 is read, 2147483648
  // is not. Leading zeros are accepted.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> read_setting_float(std::string_view text) {
  // Check the syntax by hand: from_chars also takes "inf", "nan" and hex forms.
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  const std::size_t int_digits = i - int_start;
  std::size_t frac_start = i, frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    frac_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    frac_digits = i - frac_start;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    const std::size_t exp_start = i;
    while (i < text.size() && is_digit(text[i])) {
      // Stops growing at a billion so that a long exponent cannot overflow; the remaining digits
      // are still consumed and checked.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    // An "e" needs at least one digit after it, so "1e" and "1e+" are refused.
    if (i == exp_start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error == std::errc() && end == text.data() + text.size()) return value;
  if (error != std::errc::result_out_of_range) return std::nullopt;

  // Too large or too small for a double: the decimal order of the first
  // significant digit tells which.
  long long order = 0;
  bool found = false;
  for (std::size_t k = int_start; k < int_start + int_digits; ++k) {
    if (text[k] != '0') {
      // Counts the integer digits after this one: "1200e400" gives order 3, and 3 + 400 is not
      // negative, so the result is infinity.
      order = static_cast<long long>(int_start + int_digits - k) - 1;
      found = true;
      break;
    }
  }
  if (!found) {
    for (std::size_t k = frac_start; k < frac_start + frac_digits; ++k) {
      if (text[k] != '0') {
        // Leading fraction zeros push the order down: "0.001e-400" gives -3, and -3 - 400 is
        // negative, so the result is zero.
        order = -static_cast<long long>(k - frac_start) - 1;
        found = true;
        break;
      }
    }
  }
  // Comparing with 0 is enough, because a value reaching this point is far above or far below 1.
  // If every digit is zero, the result is zero whatever the exponent.
  const double magnitude =
      found && order + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  // A tiny negative number becomes -0.0, which compares equal to 0 and so passes a lower limit of
  // 0.
  return negative ? -magnitude : magnitude;
}

Status validate_game_setting(std::string_view key, std::string_view value) {
  const auto refuse = [&] { return fail(fill(kUnsupportedSetting, {key, value})); };
  const std::optional<SettingSchemaEntry> entry = find_setting_schema_entry(key);
  if (!entry) {
    // This key is accepted without a schema line, so find_setting_schema_entry returns none for
    // it.
    if (key == "morvanta_gpu_backend" && (value == "any" || value == "d3d12" || value == "vulkan"))
      return {};
    return refuse();
  }
  const std::vector<std::string>& args = entry->arguments;
  if (entry->kind == "bool") {
    if (value == "true" || value == "false") return {};
    return refuse();
  }
  if (entry->kind == "choice") {
    for (const std::string& choice : args)
      if (choice == value) return {};
    return refuse();
  }
  if (entry->kind == "int") {
    if (value.empty() || value.front() == '+' || value == "-") return refuse();
    const std::optional<std::int32_t> number = read_setting_int(value);
    if (!number || args.size() < 2) return refuse();
    const std::optional<std::int32_t> low = read_setting_int(args[0]);
    const std::optional<std::int32_t> high = read_setting_int(args[1]);
    // Both ends are allowed: window_width takes 640 and refuses 639.
    if (!low || !high || *number < *low || *number > *high) return refuse();
    return {};
  }
  if (entry->kind == "float") {
    if (!value.empty() && value.front() == '+') return refuse();
    const std::optional<double> number = read_setting_float(value);
    if (!number || args.size() < 2) return refuse();
    const std::optional<double> low = read_setting_float(args[0]);
    const std::optional<double> high = read_setting_float(args[1]);
    // Written so that not-a-number fails.
    if (!low || !high || !(*low <= *number && *number <= *high)) return refuse();
    return {};
  }
  // A kind not handled above refuses every value, so a new kind in the table needs its own branch
  // here.
  return refuse();
}

}  // namespace morvanta
