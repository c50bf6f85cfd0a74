// Hashing a large disc image as --prepare does it, against openssl dgst -sha256
// on the same file, both as whole processes with a warm page cache. The
// launcher is given the image for a data folder that holds a game recorded
// as another copy: it hashes the image to compare it, then refuses it as a
// different copy, writing nothing, so its run is the hashing plus its start-up
// and the few checks before it.
// Interleaved pairs; goal: at most 1.10 times openssl's time.
//
//   iso_hash_bench [image-size-in-MiB]     (default 1024)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files.h"
#include "install/layout.h"
#include "launcher_process.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  using namespace bench;
  const std::uint64_t mebibytes = argc > 1 ? std::max<std::uint64_t>(1, std::strtoull(argv[1], nullptr, 10)) : 1024;
  return run_benchmark([&] {
    morvanta::test::TempFolder temp;
    const fs::path image = temp / "game.iso";
    Xorshift random{0x9E3779B97F4A7C15ull};
    write_random_file(image, mebibytes * 1024 * 1024, random);

    // Warms the page cache so both sides read from memory.
    const auto digest = morvanta::sha256_hex_of_file(image);
    if (!digest) cannot_measure(digest.error().full_text());

    const fs::path data = temp / "data";
    fs::create_directories(data);
    if (auto claimed = morvanta::claim_installation_folder(data); !claimed)
      cannot_measure(claimed.error().full_text());
    fs::create_directories(data / "game");
    morvanta::test::write_text(morvanta::InstallLayout(data).copy_record(), std::string(64, '0'));

    const Pairs pairs = run_pairs(
        kMinimumPairs,
        [&](int) {
          const Timed run = run_launcher(prepare_arguments(data, image, false));
          require(run, 1, "--prepare of another copy");
          if (run.outcome.err.find("This data folder contains a different copy.") != 0)
            cannot_measure("the launcher stopped elsewhere: " + run.outcome.err);
          return run.seconds;
        },
        [&](int) {
          const Timed tool = run_timed("/usr/bin/openssl", {"dgst", "-sha256", image.string()}, {});
          require(tool, 0, "openssl dgst -sha256");
          if (tool.outcome.out.find(*digest) == std::string::npos)
            cannot_measure("openssl disagrees: " + tool.outcome.out);
          return tool.seconds;
        });
    std::printf("image of %llu MiB\n", static_cast<unsigned long long>(mebibytes));
    print_pair_times("launcher --prepare up to the refusal", "openssl dgst -sha256", pairs);
    print_ratio_figure("hashing a " + std::to_string(mebibytes) + " MiB image in --prepare, launcher / openssl dgst",
                       pairs, at_most(1.10));
  });
}
