#pragma once
// What the launcher benchmarks share: the built launcher run as a process with
// a neutral environment, wall-clock timing, and the launcher's own peak
// resident memory (its children excluded) read from /proc while it runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/launcher_run.h"
#include "support/process_run.h"

namespace bench {

namespace fs = std::filesystem;
using morvanta::test::EnvOverlay;
using morvanta::test::ProcessOutcome;
using morvanta::test::RunOptions;

using morvanta::test::demo_disc_image;
using morvanta::test::demo_game_folder;
using morvanta::test::launcher_program;
using morvanta::test::neutral_launcher_environment;
using morvanta::test::play_arguments;
using morvanta::test::prepare_arguments;

struct Timed {
  ProcessOutcome outcome;
  double seconds = 0;
  double peak_mib = 0;  // VmHWM of the process itself, 0 when never read
};

// VmHWM of one process in KiB; none once it has ended.
inline std::optional<std::uint64_t> peak_resident_kib(std::uint64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return std::nullopt;
}

// Runs a program, timing it and polling its peak resident memory (the peak
// only grows, so the last reading before it ends is within a poll of the truth).
inline Timed run_timed(const fs::path& program, const std::vector<std::string>& arguments,
                       const EnvOverlay& environment, bool watch_memory = false) {
  Timed timed;
  std::atomic<std::uint64_t> pid = 0;
  std::atomic<bool> done = false;
  std::atomic<std::uint64_t> peak = 0;
  std::thread watcher;
  RunOptions options;
  options.environment = environment;
  if (watch_memory) {
    options.on_line = [&](std::string_view, std::uint64_t id) { pid = id; };
    watcher = std::thread([&] {
      while (!done) {
        if (const std::uint64_t id = pid) {
          if (auto kib = peak_resident_kib(id)) peak = std::max<std::uint64_t>(peak, *kib);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  const auto start = std::chrono::steady_clock::now();
  timed.outcome = morvanta::test::run_process(program, arguments, options);
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  done = true;
  if (watcher.joinable()) watcher.join();
  timed.peak_mib = static_cast<double>(peak) / 1024.0;
  return timed;
}

inline Timed run_launcher(const std::vector<std::string>& arguments, const EnvOverlay& extra = {},
                          bool watch_memory = false) {
  return run_timed(launcher_program(), arguments, neutral_launcher_environment(extra), watch_memory);
}

// A run that ended otherwise than expected measured something else.
inline void require(const Timed& run, int exit_code, const std::string& what) {
  if (run.outcome.exit_code == exit_code) return;
  cannot_measure(what + ": exit code " + std::to_string(run.outcome.exit_code) + ", expected " +
                 std::to_string(exit_code) + "\n" + run.outcome.out + run.outcome.err);
}

// The demo game copy padded with random bytes to a disc image of about
// `mebibytes`, made by the development kit's image maker: `folder`/game.iso.
inline fs::path padded_disc_image(const fs::path& folder, std::uint64_t mebibytes) {
  const fs::path disc = folder / "disc";
  fs::copy(demo_game_folder(), disc, fs::copy_options::recursive);
  Xorshift random{0x2545F4914F6CDD1Dull};
  write_random_file(disc / "padding.bin", mebibytes * 1024 * 1024, random);
  const fs::path image = folder / "game.iso";
  require(run_timed(fs::path(MORVANTA_BINARY_DIR) / "devkit" / "make-xiso", {disc.string(), image.string()}, {}), 0,
          "make-xiso");
  fs::remove_all(disc);
  return image;
}

// A private X server on a display it picks itself (-displayfd): the server and
// its display name (":N"); none, with the reason on standard error, when it
// cannot start.
struct PrivateDisplay {
  morvanta::platform::Process server;
  std::string name;
};
// Ends a process and everything it started when dropped, so a benchmark that
// fails leaves no X server or window behind.
class EndsWithScope {
public:
  explicit EndsWithScope(morvanta::platform::Process& process) : process_(process) {}
  ~EndsWithScope() {
    morvanta::test::kill_process_tree(process_.id());
    (void)process_.wait_for(std::chrono::seconds(10));
  }
  EndsWithScope(const EndsWithScope&) = delete;
  EndsWithScope& operator=(const EndsWithScope&) = delete;

private:
  morvanta::platform::Process& process_;
};

inline std::optional<PrivateDisplay> start_private_xvfb() {
  morvanta::platform::ProcessSpec xvfb;
  xvfb.program = "/usr/bin/Xvfb";
  xvfb.arguments = {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"};
  xvfb.null_input = true;
  auto server = morvanta::platform::start_process(xvfb);
  if (!server) {
    std::fprintf(stderr, "Xvfb: %s\n", server.error().full_text().c_str());
    return std::nullopt;
  }
  const std::string name = ":" + read_line(server->output());
  return PrivateDisplay{std::move(*server), name};
}

}  // namespace bench
