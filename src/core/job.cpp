/*
 * Gives a job one log and one progress channel, both carried in a JobContext. create_job_context
 * prepares the log, report_step stores the current step, and later report_progress calls copy it
 * into their events. Threads that share the context write their lines through the same JobLog.
 */
#include "core/job.h"

#include "base/text.h"
#include "core/files.h"

namespace morvanta {

Status JobLog::write_line(std::string_view line) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (poisoned_) return fail("The setup log is unavailable.");
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole += '\n';
  // One write per line keeps lines of different threads whole in the file.
  try {
    return file_.write_all(whole);
  } catch (...) {
    // Only an exception shuts the log for good; an error returned by write_all leaves later lines
    // free to try.
    poisoned_ = true;
    return fail("The setup log is unavailable.");
  }
}

Result<JobContext> create_job_context(ProgressCallback progress, const std::filesystem::path& log_path) {
  // The file must exist before the next call, which opens an existing one.
  TRY_STATUS(write_file_atomically(log_path, ""));
  TRY_ASSIGN(platform::File file, platform::open_file(log_path, platform::OpenMode::append_existing));
  JobContext context;
  context.progress = std::move(progress);
  context.log = std::make_shared<JobLog>(std::move(file));
  return context;
}

void report_progress(const JobContext& context, std::string_view title, std::string_view detail,
                     std::int32_t percent) {
  if (!context.progress) return;
  context.progress(ProgressEvent{std::string(title), std::string(detail), percent, context.step});
}

void report_step(JobContext& context, std::uint8_t step, std::string_view title, std::string_view detail) {
  context.step = step;
  const std::string step_text = std::to_string(step);
  const std::string total_text = std::to_string(kStepTotal);
  // Step 2 with the detail "Copying" reads "Step 2 of 5 / Copying".
  report_progress(context, title, fill("Step {} of {} / {}", {step_text, total_text, detail}), -1);
}

Status log_line(const JobContext& context, std::string_view line) {
  if (!context.log) return fail("The setup log is unavailable.");
  return context.log->write_line(line);
}

}  // namespace morvanta
