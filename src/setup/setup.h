#pragma once
// The setup pipeline: the one road by which an installation is created,
// repaired, played and prepared.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "core/files.h"
#include "core/job.h"

namespace morvanta {

enum class SetupMode : std::uint8_t { install = 0, repair = 1, play = 2, shaders = 3 };

struct GameSource {
  std::optional<std::filesystem::path> path;  // an ISO file or an extracted folder
  std::optional<std::string> copy_digest;     // recorded for the command-line driver
  // In its place, the digest still being hashed beside the extraction; the
  // import waits for it before it commits anything.
  std::shared_ptr<BackgroundFileDigest> copy_digest_pending;
};

// Claims the folder for an install, takes the installation lock and runs the pipeline.
Status run_setup_locked(const std::optional<std::filesystem::path>& kit_folder, const std::filesystem::path& root,
                        const std::filesystem::path& running_launcher, const GameSource& source, SetupMode mode,
                        ProgressCallback progress);

// The pipeline itself, for a caller that holds the lock.
Status run_setup_pipeline(const std::optional<std::filesystem::path>& kit_folder, const std::filesystem::path& root,
                          const std::filesystem::path& running_launcher, const GameSource& source, SetupMode mode,
                          ProgressCallback progress);

// Writes a job's final error, its whole chain on one line, into the job log
// out/launcher/latest.log, for a caller that holds the lock. `new_log`: this
// job has no log yet, so the line starts one; otherwise it is appended to the
// job's log. A failure to write it is dropped: the job's own error is what the
// caller reports.
void record_job_failure(const std::filesystem::path& root, const Error& error, bool new_log);

Status commit_imported_game(const std::filesystem::path& root, const std::filesystem::path& import_folder,
                            const std::optional<std::string>& copy_digest);

Status finish_setup(JobContext& context, const std::filesystem::path& root, bool was_complete,
                    const std::optional<std::filesystem::path>& launcher_to_install);

}  // namespace morvanta
