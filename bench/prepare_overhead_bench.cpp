// The launcher's own cost of a second --prepare: the build is current, so it
// only prepares shaders, and the stand-in game finds its cache current and
// exits at once. Each pair runs the whole --prepare and then the game's own
// shader run (the same command line started directly); the overhead of a pair
// is the first less the second and less the hashing of the game copy
// (sha256 of default.xex, timed in this process). A --version run in each pair
// shows how much of it the program's start alone costs.
//
//   prepare_overhead_bench [pairs]     (default 15; goal: overhead < 50 ms)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/job.h"
#include "game/launch.h"
#include "install/layout.h"
#include "launcher_process.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  using namespace bench;
  const int pairs = argc > 1 ? std::max(kMinimumPairs, std::atoi(argv[1])) : 15;
  return run_benchmark([&] {
    morvanta::test::TempFolder temp;
    const fs::path data = temp / "data";

    const Timed full = run_launcher(prepare_arguments(data, demo_game_folder(), true));
    require(full, 0, "first --prepare");
    std::printf("first --prepare (full build):        %8.3f s\n", full.seconds);

    // The game's shader run with the command line and extra environment the launcher gives it.
    morvanta::JobContext context;
    const std::vector<std::string> game_arguments = morvanta::game_arguments(context, data, true);
    const EnvOverlay game_environment =
        neutral_launcher_environment(EnvOverlay(context.tool_environment.begin(), context.tool_environment.end()));
    const fs::path game_program =
        morvanta::InstallLayout(data).release() / morvanta::platform::program_name(morvanta::kGameProgramBase);

    std::vector<double> starts;  // ms
    const Pairs runs = run_pairs(
        pairs,
        [&](int) {
          const Timed again = run_launcher(prepare_arguments(data, demo_game_folder(), false));
          require(again, 0, "second --prepare");
          if (again.outcome.out.find("progress 0 Preparing shaders for the existing build\n") == std::string::npos)
            cannot_measure("the second --prepare did not take the shaders-only road:\n" + again.outcome.out);
          return again.seconds;
        },
        [&](int) {
          // The launcher's start and end alone, for the breakdown below.
          const Timed version = run_launcher({"--version"});
          require(version, 0, "--version");
          starts.push_back(version.seconds * 1000.0);
          const Timed game = run_timed(game_program, game_arguments, game_environment);
          require(game, 0, "the game's shader run");
          return game.seconds;
        });

    std::vector<double> hashes;
    for (int i = 0; i < pairs; ++i) {
      morvanta::Result<std::string> digest;
      hashes.push_back(seconds_of([&] { digest = morvanta::sha256_hex_of_file(demo_game_folder() / "default.xex"); }));
      if (!digest) cannot_measure(digest.error().full_text());
    }
    const double hash = median(hashes);

    std::vector<double> overheads;
    for (std::size_t i = 0; i < runs.ours.size(); ++i)
      overheads.push_back((runs.ours[i] - runs.reference[i] - hash) * 1000.0);
    print_pair_times("second --prepare, whole run", "the game's own shader run", runs);
    std::printf("  %-36s median %9.3f s\n", "hashing the game copy", hash);
    char detail[128];
    std::snprintf(detail, sizeof detail, "median of %d interleaved pairs; min %.1f, max %.1f", pairs,
                  *std::min_element(overheads.begin(), overheads.end()),
                  *std::max_element(overheads.begin(), overheads.end()));
    print_figure("second --prepare, the launcher's own cost beyond its tools", median(overheads), " ms", below(50),
                 detail);
    print_figure("of which the launcher's start and end alone (--version)", median(starts), " ms",
                 no_goal("loading the program and its shared libraries"),
                 "median of " + std::to_string(starts.size()));
  });
}
