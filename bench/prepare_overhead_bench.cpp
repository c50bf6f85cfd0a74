// The launcher's own cost of a second --prepare: the build is current, so it
// only prepares shaders, and the stand-in game finds its cache current and
// exits at once. From the wall time of the whole run it subtracts the game's
// own run (the same command line started directly) and the hashing of the
// game copy (sha256 of default.xex, timed in this process).
//
//   prepare_overhead_bench [runs]     (default 15; target: overhead < 0.2 s)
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
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  morvanta::test::TempFolder temp;
  const fs::path data = temp / "data";

  const Timed full = run_launcher(prepare_arguments(data, demo_game_folder(), true));
  require(full, 0, "first --prepare");
  std::printf("first --prepare (full build):        %8.3f s\n", full.seconds);

  std::vector<double> totals;
  for (int i = 0; i < runs; ++i) {
    const Timed again = run_launcher(prepare_arguments(data, demo_game_folder(), false));
    require(again, 0, "second --prepare");
    if (again.outcome.out.find("progress 0 Preparing shaders for the existing build\n") == std::string::npos) {
      std::fprintf(stderr, "the second --prepare did not take the shaders-only road:\n%s", again.outcome.out.c_str());
      return 1;
    }
    totals.push_back(again.seconds);
  }

  // The game's shader run with the command line and extra environment the launcher gives it.
  morvanta::JobContext context;
  const std::vector<std::string> game_arguments = morvanta::game_arguments(context, data, true);
  const EnvOverlay game_environment =
      neutral_launcher_environment(EnvOverlay(context.tool_environment.begin(), context.tool_environment.end()));
  const fs::path game_program =
      morvanta::InstallLayout(data).release() / morvanta::platform::program_name(morvanta::kGameProgramBase);
  std::vector<double> games;
  for (int i = 0; i < runs; ++i) {
    const Timed game = run_timed(game_program, game_arguments, game_environment);
    require(game, 0, "the game's shader run");
    games.push_back(game.seconds);
  }

  std::vector<double> hashes;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto digest = morvanta::sha256_hex_of_file(demo_game_folder() / "default.xex");
    hashes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!digest) return 1;
  }

  const double total = median(totals), game = median(games), hash = median(hashes);
  std::printf("second --prepare, whole run (median of %d): %8.3f s\n", runs, total);
  std::printf("  the game's own shader run:         %8.3f s\n", game);
  std::printf("  hashing the game copy:             %8.3f s\n", hash);
  std::printf("launcher overhead:                   %8.3f s   (target < 0.200 s)\n", total - game - hash);
  return 0;
}
