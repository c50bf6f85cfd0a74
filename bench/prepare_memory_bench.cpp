// Peak resident memory of the launcher process itself (VmHWM; the tools and
// the game it starts are not counted) through the main road: a full --prepare
// of the demo folder and of the demo disc image (the extractor fetched from a
// loopback server), the shaders-only second --prepare, --play, and a --prepare
// that hashes a large image.
//
//   prepare_memory_bench [large-image-size-in-MiB]     (default 512; target: <= 64 MB)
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
  const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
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
  }

  struct Row {
    std::string what;
    Timed run;
  };
  std::vector<Row> rows;
  const auto measure = [&](std::string what, const std::vector<std::string>& arguments, int exit_code) {
    Timed run = run_launcher(arguments, served, true);
    require(run, exit_code, what.c_str());
    rows.push_back({std::move(what), std::move(run)});
  };
  measure("--prepare, demo folder (full build)", prepare_arguments(data, demo_game_folder(), true), 0);
  measure("--prepare again (shaders only)", prepare_arguments(data, demo_game_folder(), false), 0);
  measure("--play", play_arguments(data), 0);
  measure("--prepare, demo disc image (full build)",
          prepare_arguments(temp / "data-disc", demo_disc_image(), true), 0);
  measure("--prepare hashing a " + std::to_string(mebibytes) + " MiB image", prepare_arguments(temp / "data-large", image, false),
          1);

  double highest = 0;
  for (const Row& row : rows) {
    std::printf("%-44s peak %6.1f MiB  (%6.2f s)\n", row.what.c_str(), row.run.peak_mib, row.run.seconds);
    highest = std::max(highest, row.run.peak_mib);
  }
  std::printf("highest peak resident memory: %.1f MiB = %.1f MB   (target <= 64 MB)\n", highest,
              highest * 1.048576);
  return 0;
}
