// Times download_resumable against the curl command-line tool on the same large
// file served over loopback, and the cost of a cached tool package.
// Prints figures only.
//
//   downloads_bench [file-size-in-MiB]     (default 1024)
// Plain http to loopback needs the development build (test hooks on).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/files.h"
#include "core/job.h"
#include "platform/platform.h"
#include "tools/downloads.h"

namespace {

namespace fs = std::filesystem;
using namespace morvanta;
using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<bool()>& body) {
  const auto start = Clock::now();
  if (!body()) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double best_of(int runs, const std::function<bool()>& body) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    const double s = seconds_of(body);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

std::string read_line(platform::File& pipe) {
  std::string line;
  char c;
  while (true) {
    auto n = pipe.read(&c, 1);
    if (!n || *n == 0 || c == '\n') return line;
    line += c;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  auto work = TempFolder::create_in(fs::temp_directory_path());
  if (!work) return 1;
  const fs::path root = work->path() / "root";
  fs::create_directories(root);
  {
    auto file = platform::open_file(root / "big.bin", platform::OpenMode::write_new);
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (std::uint64_t i = 0; i < mib; ++i) (void)file->write_all(chunk);
  }
  const fs::path log = work->path() / "requests.log";
  (void)write_file_atomically(log, "");
  platform::ProcessSpec server;
  server.program = "/usr/bin/env";
  server.arguments = {"python3", std::string(MORVANTA_SOURCE_DIR) + "/tests/support/http_server.py", "--root",
                      root.string(), "--log", log.string()};
  auto process = platform::start_process(server);
  if (!process) return 1;
  const std::string port_line = read_line(process->output());
  const std::string url = "http://127.0.0.1:" + port_line.substr(5) + "/big/big.bin";

  auto context = create_job_context([](ProgressEvent) {}, work->path() / "job.log");
  if (!context) return 1;
  const fs::path ours = work->path() / "ours.download", theirs = work->path() / "curl.download";
  const double launcher = best_of(3, [&] {
    fs::remove(ours);
    return bool(download_resumable(*context, url, ours, "Bench"));
  });
  const std::string command = "curl -sf -o '" + theirs.string() + "' '" + url + "'";
  const double tool = best_of(3, [&] { return std::system(command.c_str()) == 0; });
  const double size = static_cast<double>(mib);
  std::printf("Download of a %llu MiB file over loopback (best of 3)\n", static_cast<unsigned long long>(mib));
  std::printf("  download_resumable      %8.3f s  %8.1f MiB/s\n", launcher, size / launcher);
  std::printf("  curl                    %8.3f s  %8.1f MiB/s\n", tool, size / tool);
  std::printf("  throughput ratio         %7.2f  (ours / curl; 1 or above is as fast)\n", tool / launcher);

  // A cached package: one existence test of its layout file.
  const std::string digest = sha256_hex("bench");
  const fs::path packages = work->path() / "packages";
  fs::create_directories(packages / ("Tool-" + digest.substr(0, 12)) / "bin");
  (void)write_file_atomically(packages / ("Tool-" + digest.substr(0, 12)) / "bin" / "tool", "x");
  constexpr int kCalls = 1000;
  const double cached = seconds_of([&] {
    for (int i = 0; i < kCalls; ++i)
      if (!ensure_tool_package(*context, "Tool", "https://example.invalid/tool.zip", digest, "bin/tool", packages))
        return false;
    return true;
  });
  std::printf("Cached unpacked package: %.3f ms per call (%d calls)\n", cached * 1000.0 / kCalls, kCalls);
  return 0;
}
