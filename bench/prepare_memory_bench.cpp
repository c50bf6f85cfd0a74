// Peak resident memory of the launcher process itself (VmHWM; the tools and
// the game it starts are not counted) through the main road: a full --prepare
// of the demo folder and of the demo disc image (the extractor fetched from a
// loopback server), the shaders-only second --prepare, --play, and a --prepare
// that hashes a large image.
//
//   prepare_memory_bench [large-image-size-in-MiB]     (default 512; goal: <= 64 MB)
// The extractor's download needs the development hooks (MORVANTA_TEST_HOOKS);
// without them this benchmark says so and ends with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "launcher_process.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  using namespace bench;
  const std::uint64_t mebibytes = argc > 1 ? std::max<std::uint64_t>(1, std::strtoull(argv[1], nullptr, 10)) : 512;
  return run_benchmark([&] {
#ifndef MORVANTA_TEST_HOOKS
    cannot_measure("the extractor comes from a loopback server, which needs the development hooks; build with "
                   "MORVANTA_TEST_HOOKS=ON");
#endif
    morvanta::test::TempFolder temp;
    morvanta::test::LoopbackServer server;
    // The server answers release downloads from its releases/ folder.
    server.add_file(std::string(morvanta::test::kDiscPackageServed),
                    morvanta::test::read_text(morvanta::test::disc_package_zip()));
    const EnvOverlay served{{"MORVANTA_TEST_BASE_URL", server.base()}};
    const fs::path data = temp / "data";
    const fs::path image = temp / "large.iso";
    {
      std::ofstream out(image, std::ios::binary);
      std::string block(1024 * 1024, '\x5a');
      for (std::uint64_t i = 0; i < mebibytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
      if (!out) cannot_measure("could not write " + image.string());
    }

    struct Row {
      std::string what;
      Timed run;
    };
    std::vector<Row> rows;
    const auto measure = [&](std::string what, const std::vector<std::string>& arguments, int exit_code) {
      Timed run = run_launcher(arguments, served, true);
      require(run, exit_code, what);
      if (run.peak_mib <= 0) cannot_measure(what + ": the launcher's memory was never read");
      rows.push_back({std::move(what), std::move(run)});
    };
    measure("--prepare, demo folder (full build)", prepare_arguments(data, demo_game_folder(), true), 0);
    measure("--prepare again (shaders only)", prepare_arguments(data, demo_game_folder(), false), 0);
    measure("--play", play_arguments(data), 0);
    measure("--prepare, demo disc image (full build)", prepare_arguments(temp / "data-disc", demo_disc_image(), true),
            0);
    measure("--prepare hashing a " + std::to_string(mebibytes) + " MiB image",
            prepare_arguments(temp / "data-large", image, false), 1);

    double highest = 0;
    for (const Row& row : rows) {
      std::printf("  %-44s peak %6.1f MiB  (%6.2f s)\n", row.what.c_str(), row.run.peak_mib, row.run.seconds);
      highest = std::max(highest, row.run.peak_mib);
    }
    print_figure("highest peak resident memory of the launcher through the main road", highest * 1.048576, " MB",
                 at_most(64), "VmHWM of the launcher process alone");
  });
}
