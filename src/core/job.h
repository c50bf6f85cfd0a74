#pragma once
// The job context: where progress goes, the job's log, the extra environment
// for child tools and the current setup step.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/platform.h"

namespace morvanta {

inline constexpr std::uint8_t kStepTotal = 5;

struct ProgressEvent {
  std::string title;
  std::string detail;
  std::int32_t percent = -1;  // -1 keeps the shown value
  std::uint8_t step = 0;
  bool operator==(const ProgressEvent&) const = default;
};

// Called from the job's thread and the tool reader threads at once.
using ProgressCallback = std::function<void(ProgressEvent)>;

// The job log: one open file shared under a mutex so lines never mix.
class JobLog {
public:
  explicit JobLog(platform::File file) : file_(std::move(file)) {}
  Status write_line(std::string_view line);

private:
  std::mutex mutex_;
  bool poisoned_ = false;  // a writer ended abnormally while holding the log
  platform::File file_;
};

struct JobContext {
  ProgressCallback progress;
  std::shared_ptr<JobLog> log;
  std::map<std::string, std::string> tool_environment;
  std::uint8_t step = 0;
};

// Empties the log at `log_path` (atomically, creating folders) and opens it for appending.
Result<JobContext> create_job_context(ProgressCallback progress, const std::filesystem::path& log_path);

void report_progress(const JobContext& context, std::string_view title, std::string_view detail,
                     std::int32_t percent);
void report_step(JobContext& context, std::uint8_t step, std::string_view title, std::string_view detail);
Status log_line(const JobContext& context, std::string_view line);

}  // namespace morvanta
