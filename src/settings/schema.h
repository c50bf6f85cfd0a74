#pragma once
// The keys the launcher accepts in the game's settings file, and the rows of
// the Settings page.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morvanta {

// Every key the launcher accepts, one line each: key, kind (choice, int,
// float or bool), then the allowed values or the lowest and highest value.
std::string_view settings_schema();

struct SettingSchemaEntry {
  std::string key;
  std::string kind;
  std::vector<std::string> arguments;
  bool operator==(const SettingSchemaEntry&) const = default;
};

// The first schema line for `key`; none when the schema does not list it.
std::optional<SettingSchemaEntry> find_setting_schema_entry(std::string_view key);

struct SettingOption {
  std::string value;  // as written to the file
  std::string label;  // as shown on the page
};

struct SettingDefinition {
  std::string key;
  std::string label;
  std::string description;
  std::string default_value;
  std::vector<SettingOption> options;
};

inline constexpr std::size_t kSettingDefinitionCount = 15;

// The 15 rows of the Settings page in page order, tab by tab.
std::span<const SettingDefinition> setting_definitions();

// The Settings page's tabs: 0 General, 1 Quality, 2 Effects.
inline constexpr std::size_t kSettingsTabCount = 3;
// The first row of each tab in setting_definitions().
std::span<const std::size_t, kSettingsTabCount> settings_tab_first_rows();
// Whether the page shows row `row` under tab `tab`: a tab runs up to the next
// tab's first row, the last one to the end; no row is in another tab.
bool is_setting_row_in_tab(int row, int tab);

Status validate_game_setting(std::string_view key, std::string_view value);

// Number readers shared by validation and the migrations.
// An optional "-" then ASCII digits only, fitting in 32 bits.
std::optional<std::int32_t> read_setting_int(std::string_view text);
// Decimal syntax: optional "-", digits, optional fraction, optional exponent.
// Out-of-range magnitudes read as infinity or zero.
std::optional<double> read_setting_float(std::string_view text);

}  // namespace morvanta
