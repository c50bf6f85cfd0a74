// The cost of ensure_game_files_not_in_use against the number of processes on
// the machine (Linux reads /proc): with nothing in use it reads every process
// it may read, so its cost grows with their count; with the game running it
// stops at the game's executable link. Idle processes (sleep, a few dozen
// mappings each) are added to see the growth.
//
//   in_use_bench [added-processes]     (default 500)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/install_paths.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

using namespace bench;
namespace platform = morvanta::platform;

constexpr int kChecks = 31;

std::size_t process_count() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
  }
  return count;
}

// Idle children, killed and reaped when dropped (also when the benchmark fails).
class Sleepers {
public:
  ~Sleepers() {
    for (auto& process : processes_) ::kill(static_cast<pid_t>(process.id()), SIGKILL);
    for (auto& process : processes_) (void)process.wait_for(std::chrono::seconds(10));
  }
  void add(std::size_t count, const fs::path& program = "/bin/sleep") {
    for (std::size_t i = 0; i < count; ++i) {
      platform::ProcessSpec launch;
      launch.program = program;
      launch.arguments = {"3600"};
      launch.capture_output = false;
      launch.null_input = true;
      auto started = platform::start_process(launch);
      if (!started) cannot_measure("cannot start " + program.string() + ": " + started.error().full_text());
      processes_.push_back(std::move(*started));
    }
  }

private:
  std::vector<platform::Process> processes_;
};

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

}  // namespace

int main(int argc, char** argv) {
  const std::size_t added = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 500;
  return run_benchmark([&] {
    morvanta::test::TempFolder temp;
    const morvanta::InstallLayout layout(temp.path());
    fs::create_directories(layout.release());
    // A release folder as a build leaves it: the programs and the libraries.
    for (std::string_view name : {morvanta::kGameProgramBase, morvanta::kShaderToolBase, morvanta::kDlcToolBase}) {
      const fs::path program = layout.release() / platform::program_name(name);
      fs::copy_file("/bin/sleep", program);
    }
    for (std::string_view name : morvanta::kGameRuntimeLibraries)
      morvanta::test::write_text(layout.release() / name, "library");
    morvanta::test::write_text(layout.launcher_copy(), "launcher copy");
    const fs::path running = temp / "running launcher";

    Sleepers sleepers;
    const std::size_t before = process_count();
    const double idle = check_ms(temp.path(), running, false);
    sleepers.add(added);
    const std::size_t after = process_count();
    const double crowded = check_ms(temp.path(), running, false);
    // The game runs: the first readable executable link that names it ends the search.
    sleepers.add(1, layout.release() / platform::program_name(morvanta::kGameProgramBase));
    const double game = check_ms(temp.path(), running, true);

    const auto processes = [](std::size_t n) { return std::to_string(n) + " processes"; };
    print_figure("in-use test, nothing in use, " + processes(before), idle, " ms",
                 no_goal("part of the second --prepare's cost"), "median of " + std::to_string(kChecks));
    print_figure("in-use test, nothing in use, " + processes(after), crowded, " ms",
                 no_goal("part of the second --prepare's cost"), "median of " + std::to_string(kChecks));
    print_figure("in-use test, cost of each further idle process", (crowded - idle) * 1000.0 /
                 static_cast<double>(after > before ? after - before : 1), " us", no_goal("grows linearly"));
    print_figure("in-use test, the game running, " + processes(after + 1), game, " ms",
                 no_goal("stops at the game's executable"), "median of " + std::to_string(kChecks));
  });
}
