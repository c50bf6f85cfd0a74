#pragma once
// What the Settings page shows and edits: rows built from the definitions and
// the loaded profile, the unsaved-changes test and the recommended values.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/schema.h"
#include "settings/settings_file.h"

namespace morvanta {

// One row of the Settings page.
struct SettingRow {
  std::string description;
  std::string label;
  std::vector<std::string> options;  // labels of the offered options, a custom one last
  int current_index = 0;
  bool operator==(const SettingRow&) const = default;
};

// The rows in definition order and, per row, the option values matching the
// row's option labels one to one.
struct SettingRowsModel {
  std::vector<SettingRow> rows;
  std::vector<std::vector<std::string>> row_values;
};

// Status lines of the Settings page.
inline constexpr std::string_view kSettingsApplyNextLaunch = "Changes apply on the next launch.";
inline constexpr std::string_view kSettingsUnsaved = "Unsaved changes \u00B7 Save or Play to apply.";
inline constexpr std::string_view kSettingsSaved = "Saved \u00B7 Applies on the next launch.";
inline constexpr std::string_view kSettingsLocateInstallation =
    "Locate an installed game to configure language, graphics and display.";
inline constexpr std::string_view kSettingsChooseGameFolder = "Choose a game folder first.";
inline constexpr std::string_view kSettingsReloadFirst = "Reload the settings first.";
// The page's status after a failed save: the error with its whole chain.
std::string settings_save_failed_status(const Error& error);

// Only the two language settings depend on the installed game's files.
bool is_setting_value_available(const std::optional<fs::path>& installation, std::string_view key,
                                std::string_view value);

SettingRowsModel build_setting_rows(std::span<const SettingDefinition> definitions,
                                    const std::optional<fs::path>& installation,
                                    const std::optional<SettingsProfile>& profile);

// True when the values differ from what the profile's text parses to.
bool settings_have_unsaved_changes(const SettingsProfile& profile);

// Defaults for every row except the two languages, with FXAA anti-aliasing.
void apply_recommended_settings(SettingsProfile& profile);

}  // namespace morvanta
