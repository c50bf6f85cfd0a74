#pragma once
// Facts about this launcher that every face shares: its version and title, the
// data folder and managed mode from the environment, and whole-line output.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

// The embedded version text without trailing white space ("0.2.28").
std::string launcher_version_text();
// "Morvanta Brisquel Launcher": the window title and the caption of the error box.
std::string launcher_window_title();

// TARVEXLAUNCHER_DATA when set and not empty.
std::optional<std::filesystem::path> data_folder_from_environment();
// True only when TARVEXLAUNCHER is exactly "1". Reads the environment at every call.
bool is_externally_managed();
// What the launcher says when it refuses to build, update or add a shortcut to
// a managed installation.
inline constexpr std::string_view kManagedText =
    "TarvexLauncher keeps this up to date. Use its Set Up Again option to rebuild.";

// One whole line on standard output, flushed at once so the reader sees it.
void print_line(std::string_view line);

// Prints "wrong-input game {}" for a refused copy when managed; passes the result on.
Status print_wrong_input_when_managed(Status result);

}  // namespace morvanta
