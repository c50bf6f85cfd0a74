// The window as a process under a private Xvfb: time from process start to
// the first frame (software renderer) beside the time of --version in the same
// run, then an idle window's CPU use over 10 s and its peak resident memory.
// The first frame is read from the window's trace, so this needs a build with
// the development hooks (scripts/bench.sh runs it from build/release-hooks).
//
//   window_startup_bench [runs]     (default 10; goals: first frame < 300 ms,
//                                    idle < 1 % of one core)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "launcher_process.h"
#include "platform/platform.h"
#include "support/process_run.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using bench::fs::path;
using Clock = std::chrono::steady_clock;

// Reads the trace from its start on each call, so the caller needs no read position. A trace that
// does not exist yet gives no lines and counts as "not there", which lets start_window poll before
// the window has created it. The whole line must match.
bool trace_has(const path& trace, const std::string& wanted) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line == wanted) return true;
  return false;
}

// utime + stime of a process in clock ticks.
std::optional<unsigned long long> cpu_ticks(std::uint64_t pid) {
  // A process that has gone leaves the text empty, so the search for the bracket fails and the
  // caller gets nullopt rather than zero ticks.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Field 2 of the stat line is the program name in brackets and may itself hold spaces or
  // brackets, so the fields are counted from the last closing one.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // The text now starts at field 3, the state, so i matches the field numbers of proc(5): 14 is
  // utime and 15 is stime.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

// A started window and its start-up time. It owns the process handle, and the caller decides when
// the window ends.
struct Window {
  morvanta::platform::Process process;
  double first_frame_ms = 0;
};

// Starts the launcher and waits until its trace holds the line "first-frame". It gives nullopt
// both when the process does not start and when no frame comes within 20 s.
std::optional<Window> start_window(const path& launcher, const path& trace, const std::string& display) {
  // The runs share one trace path, so a "first-frame" line from the run before would end the wait
  // at once.
  std::filesystem::remove(trace);
  morvanta::platform::ProcessSpec launch;
  // env removes the two variables and then replaces itself with the launcher, so the process id
  // stays valid for the CPU and memory readings in main.
  launch.program = "/usr/bin/env";
  launch.arguments = {"-u", "QT_QUICK_BACKEND", "-u", "WAYLAND_DISPLAY", launcher.string()};
  launch.environment = bench::neutral_launcher_environment({{"DISPLAY", display},
                                                            {"STEAM_COMPAT_DATA_PATH", ""},
                                                            {"QT_QPA_PLATFORMTHEME", ""},
                                                            {"QT_QPA_PLATFORM", ""},
                                                            {"MORVANTA_TEST_TRACE", trace.string()},
                                                            {"XDG_RUNTIME_DIR", trace.parent_path().string()},
                                                            {"MORVANTA_TEST_BASE_URL", "http://127.0.0.1:9"}});
  launch.capture_output = false;
  launch.null_input = true;
  // The clock starts before the process is created, so the figure includes creating it and the
  // short step through env.
  const auto start = Clock::now();
  auto process = morvanta::platform::start_process(launch);
  if (!process) return std::nullopt;
  while (!trace_has(trace, "first-frame")) {
    if (Clock::now() - start > 20s) {
      const bench::EndsWithScope ends(*process);  // no window left behind
      return std::nullopt;
    }
    // The poll interval is also the resolution: a frame is noticed about 1 ms late at worst, plus
    // the time to read the trace.
    std::this_thread::sleep_for(1ms);
  }
  Window window{std::move(*process)};
  window.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is no number becomes 0 and is raised to 1, so "abc" and "-5" both give one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  return bench::run_benchmark([&] {
#ifndef MORVANTA_TEST_HOOKS
  bench::cannot_measure("the first frame is read from the window's trace, which needs the development hooks; build "
                        "with MORVANTA_TEST_HOOKS=ON (build/release-hooks)");
#endif
  morvanta::test::TempFolder temp;
  // A copy in a folder of its own, so its data folder lands there.
  const path launcher = temp / "bin" / "Morvanta Brisquel Launcher";
  std::filesystem::create_directories(launcher.parent_path());
  std::filesystem::copy_file(bench::launcher_program(), launcher);

  auto xvfb = bench::start_private_xvfb();
  // xvfb is dereferenced right below, so cannot_measure must not return here.
  if (!xvfb) bench::cannot_measure("Xvfb did not start");
  // Scope objects end in reverse order: a window declared later ends before the server it draws
  // on, and the temporary folder goes last.
  const bench::EndsWithScope server(xvfb->server);
  const std::string display = xvfb->name;

  std::vector<double> versions, frames;
  for (int i = 0; i < runs; ++i) {
    // Both figures are taken in each round, so a change in the machine's load during the benchmark
    // touches both medians alike.
    const bench::Timed version = bench::run_timed(launcher, {"--version"}, bench::neutral_launcher_environment());
    versions.push_back(version.seconds * 1000);
    auto window = start_window(launcher, temp / "trace.txt", display);
    if (!window) bench::cannot_measure("the window showed no first frame");
    // Tied to the loop body, so this window is gone before the next round starts another.
    const bench::EndsWithScope ends(window->process);
    frames.push_back(window->first_frame_ms);
  }
  const std::string medians = "median of " + std::to_string(runs);
  bench::print_figure("--version, process start to exit", bench::median(versions), " ms",
                      bench::no_goal("the program's start alone"), medians);
  bench::print_figure("window, process start to first frame (software renderer)", bench::median(frames), " ms",
                      bench::below(300), medians);

  auto idle = start_window(launcher, temp / "trace.txt", display);
  if (!idle) bench::cannot_measure("the window showed no first frame");
  const bench::EndsWithScope ends(idle->process);
  std::this_thread::sleep_for(1s);  // let the start-up release check finish
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const auto before = cpu_ticks(idle->process.id());
  // Dividing by the measured time rather than by 10 allows for a sleep that lasts longer than
  // asked.
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(10s);
  const auto after = cpu_ticks(idle->process.id());
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto peak = bench::peak_resident_kib(idle->process.id());
  if (!before || !after) bench::cannot_measure("the window's CPU time could not be read");
  // For example, 150 ticks before and 170 after at 100 ticks per second are 0.20 s of CPU, which
  // over 10 s is 2 % of one core.
  const double cpu = double(*after - *before) / double(ticks_per_second);
  char detail[64];
  std::snprintf(detail, sizeof detail, "%.2f s of CPU over %.0f s", cpu, seconds);
  bench::print_figure("idle window, CPU", 100.0 * cpu / seconds, " % of one core", bench::below(1), detail);
  // A missing memory figure just drops this line, while missing CPU ticks stop the measurement
  // above.
  if (peak)
    bench::print_figure("idle window, peak resident memory", double(*peak) / 1024.0, " MiB",
                        bench::no_goal("for comparison between versions"));
  });
}
