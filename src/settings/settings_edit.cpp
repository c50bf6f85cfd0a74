/*
 * Builds the rows of the Settings page and answers whether its values differ from the saved text.
 * build_setting_rows asks is_setting_value_available about each option, then matches the profile's
 * value, or the default when it has none, against the options that remain. The functions keep no
 * state between calls: edits live in the SettingsProfile that the caller passes in.
 */
#include "settings/settings_edit.h"

#include <system_error>

#include "base/text.h"

namespace morvanta {

std::string settings_save_failed_status(const Error& error) {
  return "Could not save settings. " + error.full_text();
}

// "auto" is accepted before the installation is looked at, so that voice choice remains on offer
// with no game located, while other languages do not. A language value "X" needs the regular file
// Coalesced_X.bin.
bool is_setting_value_available(const std::optional<fs::path>& installation, std::string_view key,
                                std::string_view value) {
  std::string file_name;
  if (key == "morvanta_voice_language") {
    if (value == "auto") return true;
    file_name = fill("voiceresource_LOC_{}.xxx", {value});
  } else if (key == "morvanta_language") {
    file_name = fill("Coalesced_{}.bin", {value});
  } else {
    return true;
  }
  if (!installation) return false;
  // The value names a file of the game; never let it name another folder.
  if (value.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  std::error_code ec;
  const fs::path path = *installation / "game" / "Velmoor" / "CookedXbox360" / path_from_utf8(file_name);
  return fs::is_regular_file(path, ec);
}

SettingRowsModel build_setting_rows(std::span<const SettingDefinition> definitions,
                                    const std::optional<fs::path>& installation,
                                    const std::optional<SettingsProfile>& profile) {
  SettingRowsModel model;
  for (const SettingDefinition& definition : definitions) {
    SettingRow row;
    row.description = definition.description;
    row.label = definition.label;
    std::vector<std::string> values;
    for (const SettingOption& option : definition.options) {
      if (!is_setting_value_available(installation, definition.key, option.value)) continue;
      row.options.push_back(option.label);
      values.push_back(option.value);
    }
    std::string current = definition.default_value;
    if (profile) {
      const auto it = profile->values.find(definition.key);
      if (it != profile->values.end()) current = it->second;
    }
    // The search ends at values.size() when nothing matches, which is exactly where the custom
    // entry is then appended. With two options and an unlisted value "45", "45 / Custom" becomes
    // entry 2 and current_index is 2.
    std::size_t index = 0;
    while (index < values.size() && values[index] != current) ++index;
    if (index == values.size()) {
      row.options.push_back(fill("{} / Custom", {current}));
      values.push_back(current);
    }
    row.current_index = static_cast<int>(index);
    model.rows.push_back(std::move(row));
    model.row_values.push_back(std::move(values));
  }
  return model;
}

// Compares parsed values, not text, so spacing and comments do not count as changes. A profile
// without text is compared with the defaults.
bool settings_have_unsaved_changes(const SettingsProfile& profile) {
  const Result<SettingsProfile> saved = parse_settings_profile(profile.text ? *profile.text : "");
  // A text that no longer parses cannot match any values: report a change so
  // the save, which checks the text again, shows the reason.
  if (!saved) return true;
  return saved->values != profile.values;
}

void apply_recommended_settings(SettingsProfile& profile) {
  for (const SettingDefinition& definition : setting_definitions()) {
    if (definition.key == "morvanta_language" || definition.key == "morvanta_voice_language") continue;
    profile.values[definition.key] =
        definition.key == "swap_post_effect" ? std::string("fxaa") : definition.default_value;
  }
}

}  // namespace morvanta
