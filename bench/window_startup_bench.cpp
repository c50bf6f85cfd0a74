// The window as a process under a private Xvfb: time from process start to
// the first frame (software renderer) beside the time of --version in the same
// run, then an idle window's CPU use over 10 s and its peak resident memory.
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

bool trace_has(const path& trace, const std::string& wanted) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line == wanted) return true;
  return false;
}

// utime + stime of a process in clock ticks.
std::optional<unsigned long long> cpu_ticks(std::uint64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

struct Window {
  morvanta::platform::Process process;
  double first_frame_ms = 0;
};

std::optional<Window> start_window(const path& launcher, const path& trace, const std::string& display) {
  std::filesystem::remove(trace);
  morvanta::platform::ProcessSpec launch;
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
  const auto start = Clock::now();
  auto process = morvanta::platform::start_process(launch);
  if (!process) return std::nullopt;
  while (!trace_has(trace, "first-frame")) {
    if (Clock::now() - start > 20s) return std::nullopt;
    std::this_thread::sleep_for(1ms);
  }
  Window window{std::move(*process)};
  window.first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return window;
}

void reap(morvanta::platform::Process& process) {
  while (true) {
    auto state = process.try_wait();
    if (!state || *state) return;
    std::this_thread::sleep_for(5ms);
  }
}

void stop(Window& window) {
  morvanta::test::kill_process_tree(window.process.id());
  reap(window.process);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  morvanta::test::TempFolder temp;
  // A copy in a folder of its own, so its data folder lands there.
  const path launcher = temp / "bin" / "Morvanta Brisquel Launcher";
  std::filesystem::create_directories(launcher.parent_path());
  std::filesystem::copy_file(bench::launcher_program(), launcher);

  auto xvfb = bench::start_private_xvfb();
  if (!xvfb) return 1;
  morvanta::platform::Process& server = xvfb->server;
  const std::string display = xvfb->name;

  std::vector<double> versions, frames;
  for (int i = 0; i < runs; ++i) {
    const bench::Timed version = bench::run_timed(launcher, {"--version"}, bench::neutral_launcher_environment());
    versions.push_back(version.seconds * 1000);
    auto window = start_window(launcher, temp / "trace.txt", display);
    if (!window) {
      std::fprintf(stderr, "the window showed no first frame\n");
      return 1;
    }
    frames.push_back(window->first_frame_ms);
    stop(*window);
  }
  std::printf("--version, process start to exit (median of %d):     %7.1f ms\n", runs, bench::median(versions));
  std::printf("window, process start to first frame (median of %d): %7.1f ms   (goal < 300 ms)\n", runs,
              bench::median(frames));

  auto idle = start_window(launcher, temp / "trace.txt", display);
  if (!idle) return 1;
  std::this_thread::sleep_for(1s);  // let the start-up release check finish
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const auto before = cpu_ticks(idle->process.id());
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(10s);
  const auto after = cpu_ticks(idle->process.id());
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const auto peak = bench::peak_resident_kib(idle->process.id());
  stop(*idle);
  if (before && after) {
    const double cpu = double(*after - *before) / double(ticks_per_second);
    std::printf("idle window, CPU over %.0f s: %.2f s = %.2f %% of one core   (goal < 1 %%)\n", seconds, cpu,
                100.0 * cpu / seconds);
  }
  if (peak) std::printf("idle window, peak resident memory: %.1f MiB\n", double(*peak) / 1024.0);

  morvanta::test::kill_process_tree(server.id());
  reap(server);
  return 0;
}
