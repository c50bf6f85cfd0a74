// The cost of ensure_game_files_not_in_use against the number of processes on
// the machine. Linux asks the kernel for a write lease per file, which costs
// the same however many processes run; the /proc walk it falls back on (for
// files it may not lease) reads every process it may read, so the walk alone
// is timed beside it. Extra processes are added: idle ones and, one in four,
// ones with about 520 mappings.
//
//   in_use_bench     (goal: the cost with 1,200 extra processes <= 1.15 x the cost with 300)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/install_paths.h"
#include "crowd.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

using namespace bench;
namespace platform = morvanta::platform;

constexpr int kChecks = 31;
constexpr int kWalks = 5;  // each costs up to a second with the crowd

// Milliseconds of one check, median of kChecks; `in_use` is the answer expected.
double check_ms(const fs::path& root, const fs::path& running, bool in_use) {
  std::vector<double> times;
  for (int i = 0; i < kChecks; ++i) {
    morvanta::Status checked;
    times.push_back(seconds_of([&] { checked = morvanta::ensure_game_files_not_in_use(root, running); }) * 1000.0);
    if (checked.has_value() == in_use)
      cannot_measure(std::string("the in-use test answered ") + (checked ? "not in use" : "in use") +
                     (checked ? "" : ": " + checked.error().full_text()));
  }
  return median(times);
}

// The same files through the /proc walk alone.
double walk_ms(const std::vector<fs::path>& files) {
  std::vector<double> times;
  for (int i = 0; i < kWalks; ++i) {
    morvanta::Result<bool> answer;
    times.push_back(seconds_of([&] { answer = platform::any_file_in_use(files, platform::InUseProbe::walk_only); }) *
                    1000.0);
    if (!answer || *answer) cannot_measure("the walk did not answer \"not in use\"");
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  run_crowd_member(argc, argv);
  return run_benchmark([&] {
    morvanta::test::TempFolder temp;
    const morvanta::InstallLayout layout(temp.path());
    fs::create_directories(layout.release());
    // A release folder as a build leaves it: the programs and the libraries.
    std::vector<fs::path> files;
    for (std::string_view name : {morvanta::kGameProgramBase, morvanta::kShaderToolBase, morvanta::kDlcToolBase}) {
      files.push_back(layout.release() / platform::program_name(name));
      fs::copy_file("/bin/sleep", files.back());
    }
    for (std::string_view name : morvanta::kGameRuntimeLibraries) {
      files.push_back(layout.release() / name);
      morvanta::test::write_text(files.back(), "library");
    }
    morvanta::test::write_text(layout.launcher_copy(), "launcher copy");
    files.push_back(layout.launcher_copy());
    const fs::path running = temp / "running launcher";

    Crowd crowd;
    const auto processes = [](std::size_t n) { return std::to_string(n) + " processes on the machine"; };
    crowd.add(300);
    const std::size_t few = process_count();
    const double at_300 = check_ms(temp.path(), running, false);
    const double walk_300 = walk_ms(files);
    crowd.add(900);
    const std::size_t many = process_count();
    const double at_1200 = check_ms(temp.path(), running, false);
    const double walk_1200 = walk_ms(files);
    // The game runs: its executable refuses the lease.
    crowd.add_program(layout.release() / platform::program_name(morvanta::kGameProgramBase));
    const double game = check_ms(temp.path(), running, true);

    const std::string checks = "median of " + std::to_string(kChecks);
    print_figure("in-use test, nothing in use, 300 extra (" + processes(few) + ")", at_300, " ms",
                 no_goal("part of every --prepare, --play and Settings save"), checks);
    print_figure("in-use test, nothing in use, 1200 extra (" + processes(many) + ")", at_1200, " ms",
                 no_goal("part of every --prepare, --play and Settings save"), checks);
    print_figure("in-use test, cost with 1200 extra processes / with 300", at_1200 / at_300, "x", at_most(1.15),
                 std::to_string(files.size()) + " files");
    print_figure("in-use test, the game running, " + processes(many + 1), game, " ms", no_goal("refused lease"),
                 checks);
    print_figure("the /proc walk alone, 300 extra (" + processes(few) + ")", walk_300, " ms",
                 no_goal("the fall-back for files that cannot be leased"), "median of " + std::to_string(kWalks));
    print_figure("the /proc walk alone, 1200 extra (" + processes(many) + ")", walk_1200, " ms",
                 no_goal("grows with the processes"), "median of " + std::to_string(kWalks));
  });
}
