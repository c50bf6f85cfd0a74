// Times download_resumable against the curl command-line tool on the same large
// file served over loopback (interleaved pairs; goal: at most 1.10 times
// curl's time), and the cost of a cached tool package.
//
//   downloads_bench [file-size-in-MiB]     (default 1024)
// Plain http to loopback needs the development hooks (MORVANTA_TEST_HOOKS);
// without them this benchmark says so and ends with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "core/files.h"
#include "core/job.h"
#include "core/test_hooks.h"
#include "platform/platform.h"
#include "tools/downloads.h"

namespace {

namespace fs = std::filesystem;
using namespace morvanta;
using bench::cannot_measure;
using bench::read_line;
using bench::seconds_of;

// Each pair moves the file twice, once per side: at the default size that is 5 x 2 x 1024 MiB, or
// 10 GiB over loopback.
constexpr int kPairs = 5;

}  // namespace

int main(int argc, char** argv) {
  // A zero or unreadable argument parses as 0 and is raised to 1, so the served file is never
  // empty.
  const std::uint64_t mib = argc > 1 ? std::max<std::uint64_t>(1, std::strtoull(argv[1], nullptr, 10)) : 1024;
  return bench::run_benchmark([&] {
    // Tested before the big file is written, so a build without the hooks stops at once.
    if (!test_hooks::kAllowPlainHttp)
      cannot_measure("plain http to a loopback server needs the development hooks; build with MORVANTA_TEST_HOOKS=ON");
    auto work = TempFolder::create_in(fs::temp_directory_path());
    if (!work) cannot_measure(work.error().full_text());
    const fs::path root = work->path() / "root";
    fs::create_directories(root);
    {
      auto file = platform::open_file(root / "big.bin", platform::OpenMode::write_new);
      if (!file) cannot_measure(file.error().full_text());
      std::string chunk(1 << 20, '\0');
      // Bits 24 to 31 of the product become the byte: i = 1 gives 0x9E and i = 2 gives 0x3C. The
      // chunk is filled once and then repeated, which makes the file exactly `mib` MiB long.
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
      for (std::uint64_t i = 0; i < mib; ++i)
        if (!file->write_all(chunk)) cannot_measure("could not write the served file");
    }
    const fs::path log = work->path() / "requests.log";
    if (!write_file_atomically(log, "")) cannot_measure("could not write " + log.string());
    // The server ends with this process (it watches its parent).
    platform::ProcessSpec server;
    // env finds python3 through PATH, so no interpreter location is fixed here.
    server.program = "/usr/bin/env";
    server.arguments = {"python3", std::string(MORVANTA_SOURCE_DIR) + "/tests/support/http_server.py", "--root",
                        root.string(), "--log", log.string()};
    auto process = platform::start_process(server);
    if (!process) cannot_measure("cannot start the loopback server: " + process.error().full_text());
    // The port is not known beforehand: the server announces it in its first line, and "PORT
    // 43121" leaves "43121" for the URL.
    const std::string port_line = read_line(process->output());
    if (!port_line.starts_with("PORT ")) cannot_measure("the loopback server did not start: " + port_line);
    const std::string url = "http://127.0.0.1:" + port_line.substr(5) + "/big/big.bin";

    auto context = create_job_context([](ProgressEvent) {}, work->path() / "job.log");
    if (!context) cannot_measure(context.error().full_text());
    const fs::path ours = work->path() / "ours.download", theirs = work->path() / "curl.download";
    // With -f an HTTP error makes curl fail instead of saving the error page as if it were the
    // file.
    const std::string command = "curl -sf -o " + bench::quoted(theirs) + " '" + url + "'";
    const bench::Pairs pairs = bench::run_pairs(
        kPairs,
        [&](int) {
          // Removed before the clock starts: a file left from the last round must not give the
          // resumable download a head start, and deleting it is not download time.
          fs::remove(ours);
          return seconds_of([&] {
            const Status done = download_resumable(*context, url, ours, "Bench");
            if (!done) cannot_measure("download_resumable: " + done.error().full_text());
          });
        },
        [&](int) {
          fs::remove(theirs);
          return seconds_of([&] { bench::run_shell(command); });
        });
    std::printf("Download of a %llu MiB file over loopback\n", static_cast<unsigned long long>(mib));
    bench::print_pair_times("download_resumable", "curl", pairs);
    bench::print_ratio_figure("download of " + std::to_string(mib) + " MiB over loopback, ours / curl", pairs,
                              bench::at_most(1.10));

    // A cached package: one existence test of its layout file.
    const std::string digest = sha256_hex("bench");
    const fs::path packages = work->path() / "packages";
    // This has to be the path ensure_tool_package looks for, built from the same name, the first
    // 12 hex digits of the same digest and the same layout path.
    const fs::path layout_file = packages / ("Tool-" + digest.substr(0, 12)) / "bin" / "tool";
    if (!write_file_atomically(layout_file, "x")) cannot_measure("could not write " + layout_file.string());
    constexpr int kCalls = 1000;
    // Names under .invalid never resolve, so a call that missed the prepared package would fail
    // and stop the benchmark rather than time a download.
    const double cached = seconds_of([&] {
      for (int i = 0; i < kCalls; ++i)
        if (!ensure_tool_package(*context, "Tool", "https://example.invalid/tool.zip", digest, "bin/tool", packages))
          cannot_measure("ensure_tool_package did not take the cached package");
    });
    // Seconds for the whole loop become milliseconds per call: a total of 0.02 s gives 20 / 1000 =
    // 0.02 ms.
    bench::print_figure("cached unpacked tool package, per call", cached * 1000.0 / kCalls, " ms",
                        bench::no_goal("one existence test"), std::to_string(kCalls) + " calls");
  });
}
