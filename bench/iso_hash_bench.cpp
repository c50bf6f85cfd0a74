// Hashing a large disc image as --prepare does it, against openssl dgst -sha256
// on the same file, both as whole processes with a warm page cache. The
// launcher is given the image for a new data folder without the acceptance
// flags: it hashes the copy, then stops at the acceptance check, so its run is
// the hashing plus its start-up and the few checks before the build.
// Interleaved pairs; goal: at most 1.10 times openssl's time.
//
//   iso_hash_bench [image-size-in-MiB]     (default 1024)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files.h"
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

    const Pairs pairs = run_pairs(
        kMinimumPairs,
        [&](int i) {
          const Timed run = run_launcher(prepare_arguments(temp / ("data" + std::to_string(i)), image, false));
          require(run, 1, "--prepare without the acceptance flags");
          if (run.outcome.err.find("Accept the Microsoft C++ tools") != 0)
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
    print_pair_times("launcher --prepare up to the acceptance", "openssl dgst -sha256", pairs);
    print_ratio_figure("hashing a " + std::to_string(mebibytes) + " MiB image in --prepare, launcher / openssl dgst",
                       pairs, at_most(1.10));
  });
}
