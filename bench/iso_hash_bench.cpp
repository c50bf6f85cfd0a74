// Hashing a large disc image as --prepare does it, against openssl dgst -sha256
// on the same file, both as whole processes with a warm page cache. The
// launcher is given the image for a new data folder without the acceptance
// flags: it hashes the copy, then stops at the acceptance check, so its run is
// the hashing plus its start-up and the few checks before the build.
//
//   iso_hash_bench [image-size-in-MiB]     (default 1024; target: within 10 %)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/files.h"
#include "launcher_process.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
  using namespace bench;
  const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  constexpr int kRuns = 5;
  morvanta::test::TempFolder temp;
  const fs::path image = temp / "game.iso";
  Xorshift random{0x9E3779B97F4A7C15ull};
  write_random_file(image, mebibytes * 1024 * 1024, random);

  // Warm the page cache so both sides read from memory.
  const auto digest = morvanta::sha256_hex_of_file(image);
  if (!digest) return 1;

  std::vector<double> ours, tools;
  for (int i = 0; i < kRuns; ++i) {
    const Timed tool = run_timed("/usr/bin/openssl", {"dgst", "-sha256", image.string()}, {});
    require(tool, 0, "openssl dgst -sha256");
    if (tool.outcome.out.find(*digest) == std::string::npos) {
      std::fprintf(stderr, "openssl disagrees: %s", tool.outcome.out.c_str());
      return 1;
    }
    tools.push_back(tool.seconds);

    const Timed launcher_run = run_launcher(prepare_arguments(temp / ("data" + std::to_string(i)), image, false));
    require(launcher_run, 1, "--prepare without the acceptance flags");
    if (launcher_run.outcome.err.find("Accept the Microsoft C++ tools") != 0) {
      std::fprintf(stderr, "the launcher stopped elsewhere: %s", launcher_run.outcome.err.c_str());
      return 1;
    }
    ours.push_back(launcher_run.seconds);
  }

  const double a = median(ours), b = median(tools);
  const double rate = static_cast<double>(mebibytes) / a;
  std::printf("image of %llu MiB, median of %d runs\n", static_cast<unsigned long long>(mebibytes), kRuns);
  std::printf("launcher --prepare up to the acceptance check: %7.3f s  (%6.0f MiB/s)\n", a, rate);
  std::printf("openssl dgst -sha256:                          %7.3f s  (%6.0f MiB/s)\n", b,
              static_cast<double>(mebibytes) / b);
  std::printf("launcher / openssl:                            %7.3f   (target <= 1.10)\n", a / b);
  return 0;
}
