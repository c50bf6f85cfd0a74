// The launcher's own cost of a second --prepare: the build is current, so it
// only prepares shaders, and the stand-in game finds its cache current and
// exits at once. Each pair runs the whole --prepare and then the game's own
// shader run (the same command line started directly); the overhead of a pair
// is the first less the second and less the hashing of the game copy
// (sha256 of default.xex, timed in this process). A --version run in each pair
// shows how much of it the program's start alone costs. It runs with 900 extra
// processes on the machine (one in four with about 520 mappings), since the
// in-use test once cost what the machine ran. With the development hooks (the
// extractor comes from a loopback server) a data folder installed from a 1 GiB
// disc image is then prepared again with the unchanged image.
//
//   prepare_overhead_bench [pairs]     (default 15; goals: overhead < 50 ms;
//                                       second --prepare of the unchanged image < 100 ms)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/job.h"
#include "game/launch.h"
#include "install/layout.h"
#include "crowd.h"
#include "launcher_process.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  using namespace bench;
  run_crowd_member(argc, argv);
  const int pairs = argc > 1 ? std::max(kMinimumPairs, std::atoi(argv[1])) : 15;
  return run_benchmark([&] {
    morvanta::test::TempFolder temp;
    const fs::path data = temp / "data";

    const Timed full = run_launcher(prepare_arguments(data, demo_game_folder(), true));
    require(full, 0, "first --prepare");
    std::printf("first --prepare (full build):        %8.3f s\n", full.seconds);
    Crowd crowd;
    crowd.add(900);
    const std::string machine = std::to_string(process_count()) + " processes on the machine, 900 of them extra";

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
    print_figure("second --prepare, the launcher's own cost beyond its tools (" + machine + ")", median(overheads),
                 " ms", below(50), detail);
    print_figure("of which the launcher's start and end alone (--version)", median(starts), " ms",
                 no_goal("loading the program and its shared libraries"),
                 "median of " + std::to_string(starts.size()));

#ifdef MORVANTA_TEST_HOOKS
    // A data folder installed from a 1 GiB image, prepared again with it unchanged.
    morvanta::test::LoopbackServer server;
    server.add_file(std::string(morvanta::test::kDiscPackageServed),
                    morvanta::test::read_text(morvanta::test::disc_package_zip()));
    const EnvOverlay served{{"MORVANTA_TEST_BASE_URL", server.base()}};
    const fs::path image = padded_disc_image(temp.path(), 1024);
    const fs::path from_image = temp / "from-image";
    require(run_launcher(prepare_arguments(from_image, image, true), served), 0, "first --prepare of the image");
    std::vector<double> again;
    for (int i = 0; i < kMinimumPairs * 2; ++i) {
      const Timed run = run_launcher(prepare_arguments(from_image, image, false), served);
      require(run, 0, "second --prepare of the image");
      if (run.outcome.out.find("progress 0 Preparing shaders for the existing build\n") == std::string::npos)
        cannot_measure("the second --prepare of the image did not take the shaders-only road:\n" + run.outcome.out);
      again.push_back(run.seconds * 1000.0);
    }
    print_figure("second --prepare with an unchanged 1024 MiB disc image, whole run (" + machine + ")", median(again),
                 " ms", below(100), "median of " + std::to_string(again.size()));
#else
    std::printf("the disc-image figure needs the development hooks (the extractor comes from a loopback server)\n");
#endif
  });
}
