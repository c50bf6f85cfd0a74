// Scans the given files and installs them into an installation, as the DLC
// install job would, so tests can end it abruptly at a fault point
// (MORVANTA_TEST_FAULT) and look at what a crash leaves behind.
//   dlc_install_child <installation> <package file>...
// Exits 0 on success, 1 with the error's full text on standard error.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/job.h"
#include "dlc/install.h"
#include "dlc/scan.h"

int main(int argc, char** argv) {
  using namespace morvanta;
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fputs("usage: dlc_install_child <installation> <package file>...\n", stderr);
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<fs::path> chosen(argv + 2, argv + argc);
  const auto report = [](const Error& error) {
    std::fprintf(stderr, "%s\n", error.full_text().c_str());
    return 1;
  };
  auto selection = scan_dlc_selection(chosen, root / "out" / "launcher" / "dlc");
  if (!selection) return report(selection.error());
  auto context = create_job_context(nullptr, root / "out" / "launcher" / "dlc-install.log");
  if (!context) return report(context.error());
  const Status installed = install_dlc_packages(**selection, root, root / "launcher", *context);
  if (!installed) return report(installed.error());
  return 0;
}
