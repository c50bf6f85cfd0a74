#pragma once
// Start-up: the parsed command line of the headless requests and the reporting
// of errors that escape start-up.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/launcher.h"

namespace morvanta {

// A parsed --prepare or --play request.
struct CliRequest {
  std::filesystem::path data_folder;                // absolute once parsing succeeded
  std::optional<std::filesystem::path> game_source;  // ISO file or extracted folder; --prepare only
  bool prepare = false;                              // true for --prepare, false for --play
  bool accept_msvc_license = false;
  bool accept_windows_sdk_license = false;

  bool operator==(const CliRequest&) const = default;
};

// `arguments` exclude the program path. Nothing when the first argument is
// neither --play nor --prepare. Touches no file.
Result<std::optional<CliRequest>> parse_command_line(
    const std::vector<std::string>& arguments,
    const std::optional<std::filesystem::path>& environment_data_folder);

// The environment's data folder, or an error carrying `message`.
Result<std::filesystem::path> require_data_folder(
    const std::optional<std::filesystem::path>& environment_data_folder, std::string_view message);

// True when any argument is exactly --play or --prepare. The first form reads
// the process arguments again.
bool args_request_headless();
bool args_request_headless(const std::vector<std::string>& arguments);

// Shows a modal error box (caption, text). The window build installs one; until
// then, and always for headless requests, errors go to standard error only.
using StartupErrorBox = void (*)(const std::string& caption, const std::string& text);
void set_startup_error_box(StartupErrorBox box);

// Writes the error's full text and a line feed to standard error and, unless the
// arguments request a headless run, shows the error box. Returns the exit code (1).
int report_startup_error(const Error& error);
int report_startup_error(const Error& error, const std::vector<std::string>& arguments);

}  // namespace morvanta
