#pragma once
// The launcher replaces itself in two processes: the running launcher downloads
// and verifies the new one, copies itself to an updater and starts it; the
// updater waits for the launcher to end, writes the verified bytes over it and
// starts the new launcher.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "update/fetch.h"
#include "update/release.h"

namespace morvanta {

inline constexpr std::string_view kFinishUpdateArgument = "--finish-launcher-update";
// The longest the updater waits for the launcher that started it.
inline constexpr std::chrono::milliseconds kPreviousLauncherWait{60000};

// The validated second-stage command line.
struct FinishUpdateRequest {
  std::filesystem::path target;    // the launcher executable to replace (absolute)
  std::filesystem::path download;  // the verified download (absolute)
  std::string sha256;              // 64 lower-case hex digits
  std::uint32_t parent_process_id = 0;
};

// The name of the updater copy beside the download ("updater.exe" on Windows).
std::string updater_program_name();

// Picks the release's launcher, downloads it into the package store under
// `download_root` (resuming an earlier attempt) and checks its size, digest and
// version. None when the running launcher already is that file.
Result<std::optional<LauncherDownload>> download_launcher_update(const Release& release,
                                                                 const std::filesystem::path& running_launcher,
                                                                 const std::filesystem::path& download_root,
                                                                 JobContext& context);

// First stage: checks the download again, copies the running executable to the
// updater beside it and starts that copy with the second-stage arguments. On
// success the caller ends the process at once.
Status start_launcher_update(const std::filesystem::path& download, const std::filesystem::path& target,
                             std::string_view expected_sha256);

// The second-stage arguments, the program path excluded.
Result<FinishUpdateRequest> parse_finish_update_request(const std::vector<std::string>& arguments);

// Second stage: waits for the previous launcher (at most kPreviousLauncherWait,
// shortened by the development-build hooks), replaces it and starts the new one.
Status finish_launcher_update(const std::vector<std::string>& arguments);
Status finish_launcher_update(const std::vector<std::string>& arguments, std::chrono::milliseconds wait_limit);

// Writes the download's bytes over the target, but only the very bytes whose
// SHA-256 was checked; the old file stays untouched until the final rename.
Status replace_launcher_file(const std::filesystem::path& download, const std::filesystem::path& target,
                             std::string_view expected_sha256);

}  // namespace morvanta
