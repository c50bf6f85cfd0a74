#pragma once
// The game's settings file user/pc-settings.toml: a small key = value format
// of its own (not TOML), read into the values the Settings page edits and
// written back keeping every line the page does not own.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace morvanta {

namespace fs = std::filesystem;

// Setting key to value text, ordered by the bytes of the key.
using SettingValues = std::map<std::string, std::string>;
using SettingPair = std::pair<std::string, std::string>;

struct SettingsProfile {
  std::optional<std::string> text;  // the file as read; none when it did not exist
  SettingValues values;             // the 15 page rows, window_size included
  bool operator==(const SettingsProfile&) const = default;
};

inline constexpr std::string_view kSettingsMalformed =
    "The game settings profile is malformed. The original file was kept.";
inline constexpr std::string_view kSettingsChangedOutside =
    "The game settings changed outside this page. Reload them before saving.";
inline constexpr std::string_view kLocateInstalledGameToSave =
    "Locate an installed game before saving settings.";

// user/pc-settings.toml of an installation.
fs::path settings_file_path(const fs::path& installation);

// Nothing for a blank or comment line, else the key and value (migrated).
Result<std::optional<SettingPair>> parse_settings_line(std::string_view line);

// morvanta_60fps true/false becomes morvanta_fps 60/30; morvanta_fps 120 and
// 90 become 60. Other pairs pass unchanged.
Result<SettingPair> migrate_frame_rate_setting(SettingPair pair);
// "0.99" for a stick dead zone above 0.99 and not above 1.0 (older files
// allowed 1.0); none for every other pair.
std::optional<std::string> migrated_stick_dead_zone(std::string_view key, std::string_view value);

Result<SettingsProfile> parse_settings_profile(std::string_view text);
SettingValues page_setting_values(const std::map<std::string, std::string>& parsed);

// A missing file loads as all defaults with no text.
Result<SettingsProfile> load_game_settings(const fs::path& installation);

// The new file text: the old text with the page keys rewritten in place, the
// missing ones appended, morvanta_gpu_backend lines dropped.
Result<std::string> render_settings_file(const SettingsProfile& profile);

// The checks the installation module owns, passed in by the caller:
// `is_installation` is is_setup_complete || is_launcher_installation of the
// folder; `ensure_not_in_use` is ensure_game_files_not_in_use with the folder
// and the running launcher. The second runs while the installation lock is held.
struct SettingsSaveChecks {
  std::function<bool()> is_installation;
  std::function<Status()> ensure_not_in_use;
};

// Writes the profile's values over the file, refusing when the file on disk is
// no longer the text the profile was loaded from. The profile is not changed.
Status save_game_settings(const SettingsProfile& profile, const fs::path& installation,
                          const SettingsSaveChecks& checks);
// The same with the installation's own checks, for the running launcher at `running_launcher`.
Status save_game_settings(const SettingsProfile& profile, const fs::path& installation,
                          const fs::path& running_launcher);

}  // namespace morvanta
