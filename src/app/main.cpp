// Entry point: the version query, the headless requests, the self-update
// second stage and the window. The headless faces never create a GUI object.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/headless.h"
#include "app/window_face.h"
#include "platform/platform.h"
#include "update/self_update.h"

using namespace morvanta;

namespace {

int run(const std::vector<std::string>& args) {
  auto parsed = parse_command_line(args, data_folder_from_environment());
  if (!parsed) return report_startup_error(parsed.error(), args);

  if (*parsed) {
    auto executable = platform::current_executable_path();
    if (!executable) return report_startup_error(executable.error(), args);
    if (auto done = run_headless_request(**parsed, *executable); !done) return report_startup_error(done.error(), args);
    return 0;
  }

  if (!args.empty() && args[0] == "--version") {
    const std::string line = launcher_version_text() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
  }

  if (!args.empty() && args[0] == kFinishUpdateArgument) {
    if (auto finished = finish_launcher_update(args); !finished) {
      // The window has closed for the hand-over: a box of its own tells the player.
      set_startup_error_box(show_error_box_without_window);
      return report_startup_error(finished.error(), args);
    }
    return 0;
  }

  return start_window_face(args);
}

}  // namespace

int main() {
  platform::prepare_standard_streams();
  return run(platform::process_arguments());
}
