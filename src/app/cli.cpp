/*
 * Turns the process arguments into a headless request and reports errors that end a start. The
 * parser has three outcomes: a request, an error, or an empty optional that lets the caller go on
 * to its other start modes. Reporting goes to standard error first, then to a box callback kept in
 * one process-wide pointer, which has to be installed before the error it should show.
 */
#include "app/cli.h"

#include <cstdio>

#include "base/text.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kArgumentShape = "Use --data=<folder> and --game=<ISO or extracted folder>.";
constexpr std::string_view kNoDataFolder = "Pass --data=<folder> or set TARVEXLAUNCHER_DATA.";
constexpr std::string_view kRelativeDataFolder = "The data folder must be an absolute path.";

StartupErrorBox g_error_box = nullptr;

}  // namespace

Result<std::filesystem::path> require_data_folder(
    const std::optional<std::filesystem::path>& environment_data_folder, std::string_view message) {
  if (!environment_data_folder) return fail(std::string(message));
  return *environment_data_folder;
}

Result<std::optional<CliRequest>> parse_command_line(
    const std::vector<std::string>& arguments,
    const std::optional<std::filesystem::path>& environment_data_folder) {
  if (arguments.empty()) return std::optional<CliRequest>{};
  CliRequest request;
  if (arguments[0] == "--prepare") {
    request.prepare = true;
  } else if (arguments[0] != "--play") {
    return std::optional<CliRequest>{};
  }

  std::optional<std::string> data_text;
  std::optional<std::string> game_text;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // A repeated flag fails the last condition, falls through and, having no '=', ends in the
    // argument shape error.
    if (request.prepare && arg == "--accept-msvc-license" && !request.accept_msvc_license) {
      request.accept_msvc_license = true;
      continue;
    }
    if (request.prepare && arg == "--accept-windows-sdk-license" && !request.accept_windows_sdk_license) {
      request.accept_windows_sdk_license = true;
      continue;
    }
    // Splits at the first '=', so a path may contain more: "--data=/a=b" gives the key "--data"
    // and the value "/a=b".
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) return fail(std::string(kArgumentShape));
    const std::string key = arg.substr(0, eq);
    std::string value = arg.substr(eq + 1);
    // Tested before the key is known to be valid, so "--other=" also reports a missing path.
    if (value.empty()) return fail(fill("{} needs a path.", {key}));
    if (key == "--data" && !data_text) {
      data_text = std::move(value);
    } else if (key == "--game" && request.prepare && !game_text) {
      game_text = std::move(value);
    } else {
      // --game after --play ends here too, since --play takes no game source.
      return fail(fill("Unknown or duplicate argument: {}", {key}));
    }
  }

  if (data_text) {
    request.data_folder = path_from_utf8(*data_text);
  } else {
    TRY_ASSIGN(request.data_folder, require_data_folder(environment_data_folder, kNoDataFolder));
    // Gives an environment folder the same absolute-path test as one from --data.
    data_text = path_text(request.data_folder);
  }
  if (!platform::is_absolute_data_folder(*data_text)) return fail(std::string(kRelativeDataFolder));
  if (game_text) request.game_source = path_from_utf8(*game_text);
  return std::optional<CliRequest>(std::move(request));
}

// Looks at every position, unlike the parser, which decides by the first argument: a later
// "--play" still suppresses the error box.
bool args_request_headless(const std::vector<std::string>& arguments) {
  for (const std::string& arg : arguments) {
    if (arg == "--play" || arg == "--prepare") return true;
  }
  return false;
}

bool args_request_headless() { return args_request_headless(platform::process_arguments()); }

void set_startup_error_box(StartupErrorBox box) { g_error_box = box; }

int report_startup_error(const Error& error, const std::vector<std::string>& arguments) {
  const std::string text = error.full_text();
  const std::string line = text + "\n";
  // Written and flushed before the box, which can block until the player closes it.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  if (g_error_box && !args_request_headless(arguments)) g_error_box(launcher_window_title(), text);
  return 1;
}

int report_startup_error(const Error& error) {
  return report_startup_error(error, platform::process_arguments());
}

}  // namespace morvanta
