// A fresh --prepare from a large disc image (the demo copy padded to 1 GiB)
// into a new data folder: the launcher takes the image's digest (the whole
// file hashed) and runs the disc extractor, then builds. Beside the whole run,
// the hashing alone (in this process) and the extraction alone (the same
// extractor the launcher ran, on the same image) show how much of the run the
// two take; run one after the other they add up, run at once the import
// (the run up to its step 3) is shorter by about the smaller of them. Warm
// page cache throughout.
//
//   fresh_import_bench [runs] [image-size-in-MiB]     (default 5, 1024)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "launcher_process.h"
#include "support/loopback_server.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The extractor the launcher unpacked from its Disc package.
fs::path packaged_extractor(const fs::path& data) {
  for (const auto& entry : fs::recursive_directory_iterator(data / "out" / "tools" / "packages"))
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("extract-xiso")) return entry.path();
  bench::cannot_measure("no extractor under " + (data / "out/tools/packages").string());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bench;
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
  const std::uint64_t mebibytes = argc > 2 ? std::max<std::uint64_t>(1, std::strtoull(argv[2], nullptr, 10)) : 1024;
  return run_benchmark([&] {
#ifdef MORVANTA_TEST_HOOKS
    morvanta::test::TempFolder temp;
    morvanta::test::LoopbackServer server;
    server.add_file(std::string(morvanta::test::kDiscPackageServed),
                    morvanta::test::read_text(morvanta::test::disc_package_zip()));
    const EnvOverlay served{{"MORVANTA_TEST_BASE_URL", server.base()}};
    const fs::path image = padded_disc_image(temp.path(), mebibytes);

    std::vector<double> whole;
    std::vector<double> import;
    std::vector<double> hashing;
    std::vector<double> extracting;
    for (int i = 0; i < runs; ++i) {
      const fs::path data = temp / "data";
      // The import ends where step 3 begins.
      morvanta::test::RunOptions options;
      options.environment = neutral_launcher_environment(served);
      const auto start = std::chrono::steady_clock::now();
      std::optional<std::chrono::steady_clock::time_point> imported;
      options.on_line = [&](std::string_view line, std::uint64_t) {
        if (!imported && line.find(" Step 3/") != std::string_view::npos) imported = std::chrono::steady_clock::now();
      };
      Timed run;
      run.outcome = morvanta::test::run_process(launcher_program(), prepare_arguments(data, image, true), options);
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      require(run, 0, "fresh --prepare of the image");
      if (run.outcome.out.find(" Extracting disc") == std::string::npos || !imported)
        cannot_measure("the --prepare did not extract the image:\n" + run.outcome.out);
      whole.push_back(run.seconds);
      import.push_back(std::chrono::duration<double>(*imported - start).count());

      morvanta::Result<std::string> digest;
      hashing.push_back(seconds_of([&] { digest = morvanta::sha256_hex_of_file(image); }));
      if (!digest) cannot_measure(digest.error().full_text());

      const fs::path into = temp / "extracted";
      const Timed extracted =
          run_timed(packaged_extractor(data), {"-x", "-s", "-d", into.string(), image.string()}, {});
      require(extracted, 0, "the extractor alone");
      extracting.push_back(extracted.seconds);
      fs::remove_all(into);
      fs::remove_all(data);
    }
    const std::string size = std::to_string(mebibytes) + " MiB";
    const std::string detail = "median of " + std::to_string(runs);
    print_figure("fresh --prepare from a " + size + " disc image, whole run", median(whole), " s",
                 no_goal("hashing and extraction at once"), detail);
    print_figure("of which the start up to the end of the import (steps 1 and 2)", median(import), " s",
                 no_goal("unpacking, extraction and the digest"), detail);
    print_figure("of which hashing the image alone", median(hashing), " s", no_goal("in this process"), detail);
    print_figure("of which extracting the image alone", median(extracting), " s", no_goal("the packaged extractor"),
                 detail);
    print_figure("the import less hashing and extraction alone", median(import) - median(hashing) - median(extracting),
                 " s", no_goal("the rest of the import; the smaller of the two less when they overlap"), detail);
#else
    cannot_measure("the extractor comes from a loopback server, which needs the development hooks");
#endif
  });
}
