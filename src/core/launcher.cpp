/*
 * Supplies the launcher's version and title, reads its two environment settings on demand, and
 * writes whole lines to standard output from any thread; print_wrong_input_when_managed joins the
 * last two, printing the message of a failed Status in managed mode only.
 */
#include "core/launcher.h"

#include <cstdio>
#include <mutex>

#include "base/text.h"
#include "platform/platform.h"

#ifndef MORVANTA_VERSION_TEXT
#error "MORVANTA_VERSION_TEXT must be defined by the build"
#endif

namespace morvanta {

namespace {

std::mutex& stdout_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string launcher_version_text() { return std::string(trim_white_end(MORVANTA_VERSION_TEXT)); }

std::string launcher_window_title() { return "Morvanta Brisquel Launcher"; }

std::optional<std::filesystem::path> data_folder_from_environment() {
  const auto value = platform::get_environment("TARVEXLAUNCHER_DATA");
  if (!value || value->empty()) return std::nullopt;
  return path_from_utf8(*value);
}

bool is_externally_managed() {
  const auto value = platform::get_environment("TARVEXLAUNCHER");
  return value && *value == "1";
}

void print_line(std::string_view line) {
  // Held over all three calls, so that lines from two threads cannot mix.
  std::lock_guard<std::mutex> guard(stdout_mutex());
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Status print_wrong_input_when_managed(Status result) {
  // The environment is consulted only after a failure.
  if (!result && is_externally_managed()) print_line("wrong-input game " + result.error().message());
  return result;
}

}  // namespace morvanta
