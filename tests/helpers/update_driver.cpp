// Drives the self-update as the launcher would, without a window:
//   first-stage DOWNLOAD TARGET SHA256   the window's step after a download: start
//                                        the updater and end at once
//   --finish-launcher-update ...         the second stage, as the entry hands it on
// (the first stage copies this very program, so the updater is a driver too).
// Errors go to standard error with exit code 1.
#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "update/self_update.h"

int main(int argc, char** argv) {
  using namespace morvanta;
  const std::vector<std::string> args(argv + 1, argv + argc);
  Status result;
  if (!args.empty() && args[0] == kFinishUpdateArgument) {
    result = finish_launcher_update(args);
  } else if (args.size() == 4 && args[0] == "first-stage") {
    result = start_launcher_update(path_from_utf8(args[1]), path_from_utf8(args[2]), args[3]);
  } else {
    std::fputs("usage: update_driver first-stage DOWNLOAD TARGET SHA256 | --finish-launcher-update ...\n", stderr);
    return 2;
  }
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().full_text().c_str());
    return 1;
  }
  return 0;
}
