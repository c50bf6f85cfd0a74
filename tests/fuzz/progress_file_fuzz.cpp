// The shader progress file as the runner reads it while the game runs: any
// contents give at most one event, with a percent from -1 to 100; the same
// contents again give none.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/job.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "tools/runner.h"

using namespace morvanta;
namespace fs = std::filesystem;

namespace {

// The process ID in the folder name keeps fuzzer processes running side by side out of each
// other's files.
struct Files {
  fs::path folder = fs::temp_directory_path() / ("morvanta-fuzz-" + std::to_string(platform::current_process_id()));
  Files() { fs::create_directories(folder); }
  ~Files() {
    // The error code overload keeps a failed removal from throwing out of the destructor. A failed
    // FUZZ_CHECK aborts, which skips this cleanup and leaves the folder behind.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Files files;
  // Static, so the callback below reaches it without a capture; it outlives each input and must be
  // cleared per run.
  static std::vector<ProgressEvent> events;
  static JobContext context = *create_job_context([](ProgressEvent e) { events.push_back(std::move(e)); },
                                                   files.folder / "job.log");
  events.clear();
  const fs::path path = files.folder / "progress.txt";
  {
    // The inner scope destroys the handle before the watch reads the path.
    auto out = platform::open_file(path, platform::OpenMode::write_truncate);
    FUZZ_CHECK(out);
    FUZZ_CHECK(out->write_all(fuzz::text_of(data, size)));
  }
  ProgressFileWatch watch;
  watch.enabled = true;
  watch.path = path;
  watch.context = &context;
  const auto start = std::chrono::steady_clock::now();
  // Backdated by a second, and the later check is passed start plus one second, so no run has to
  // sleep.
  watch.last_check = start - std::chrono::seconds(1);
  check_progress_file(watch, start);
  FUZZ_CHECK(events.size() <= 1);
  for (const ProgressEvent& e : events) FUZZ_CHECK(e.percent >= -1 && e.percent <= 100);
  const std::size_t seen = events.size();
  check_progress_file(watch, start + std::chrono::seconds(1));
  FUZZ_CHECK(events.size() == seen);
  return 0;
}
