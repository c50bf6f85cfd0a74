#pragma once
// The window's worker jobs. Each body runs on a detached thread of its own,
// does one long piece of work and ends by sending exactly one JobMessage over
// the job channel, whatever happens, a thrown exception included. The window's
// timer drains the channel on the UI thread.
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "dlc/scan.h"
#include "jobs/channel.h"
#include "setup/setup.h"
#include "update/fetch.h"
#include "update/release.h"

namespace morvanta {

// A job's result or the full text of its error.
template <class T>
using JobOutcome = std::expected<T, std::string>;

// Made only by the window's timer from the latest-progress slot.
struct Progress {
  ProgressEvent event;
};
struct ReleaseChecked {
  JobOutcome<std::optional<Release>> release;  // none: nothing published
};
struct SetupFinished {
  bool failed = false;
  std::string message;
};
struct DlcImported {
  JobOutcome<SharedDlcSelection> selection;
};
struct DlcInstalled {
  JobOutcome<void> result;
};
struct LauncherUpdated {
  JobOutcome<std::optional<LauncherDownload>> download;  // none: this launcher is that release
};
struct ShortcutCreated {
  JobOutcome<void> result;
};

using JobMessage = std::variant<Progress, ReleaseChecked, SetupFinished, DlcImported, DlcInstalled,
                                LauncherUpdated, ShortcutCreated>;

using JobSender = ChannelSender<JobMessage>;
using JobReceiver = ChannelReceiver<JobMessage>;
inline std::pair<JobSender, JobReceiver> make_job_channel() { return make_channel<JobMessage>(); }

// The window's own data folder: cache/launcher inside the managed data folder
// when one is given, else "launcher-data" beside the launcher executable.
std::filesystem::path launcher_data_folder(const std::filesystem::path& launcher_executable,
                                           const std::optional<std::filesystem::path>& managed_data_folder);
// The same with the managed data folder read from TARVEXLAUNCHER_DATA.
std::filesystem::path launcher_data_folder(const std::filesystem::path& launcher_executable);

// The text a job reports for an exception that reached its body.
std::string unexpected_error_text(std::exception_ptr exception);

// Runs `work` and sends the message it returns. If `work` throws, the message
// `on_exception` makes from the exception's text is sent instead, so the
// window always hears back. Nothing escapes.
template <class Work>
void finish_job(const JobSender& sender, Work&& work, JobMessage (*on_exception)(std::string text)) noexcept {
  try {
    sender.send(std::forward<Work>(work)());
    return;
  } catch (...) {
    // Either the work threw or the message could not be queued (out of
    // memory); in both cases the short failure message is tried once.
    try {
      sender.send(on_exception(unexpected_error_text(std::current_exception())));
    } catch (...) {
    }
  }
}

// Starts `body` on a new thread that is never joined.
Status start_worker_thread(std::function<void()> body);

// The setup job's text when setup succeeded but the shortcut did not.
std::string setup_shortcut_failure_message(const Error& error);

// ---- the job bodies; inputs are owned copies moved into the thread

// Unpacks the source kit (install and repair) into <data folder>/source, runs
// the setup under the installation lock, then adds the desktop shortcut when
// asked. Sends SetupFinished.
void game_setup_job(JobSender sender, std::filesystem::path launcher_data_folder,
                    std::filesystem::path game_folder, std::filesystem::path launcher_executable,
                    std::optional<std::filesystem::path> disc_image, ProgressCallback progress,
                    bool create_shortcut, SetupMode mode);

// Asks the release web API for the latest release. Sends ReleaseChecked.
void release_check_job(JobSender sender);

// Fetches the latest release and downloads and checks its launcher into
// <data folder>/updates, logging to <data folder>/launcher-update.log.
// Sends LauncherUpdated.
void launcher_update_job(JobSender sender, std::filesystem::path launcher_data_folder,
                         std::filesystem::path launcher_executable, ProgressCallback progress);

// Scans the chosen files and folders, staging into out/launcher/dlc of the
// game folder. Sends DlcImported.
void dlc_import_job(JobSender sender, std::vector<std::filesystem::path> chosen,
                    std::filesystem::path game_folder);

// Installs the selection's packs, logging to out/launcher/dlc-install.log of
// the game folder. Sends DlcInstalled.
void dlc_install_job(JobSender sender, std::filesystem::path game_folder,
                     std::filesystem::path launcher_executable, ProgressCallback progress,
                     SharedDlcSelection selection);

// Creates the desktop shortcut. Sends ShortcutCreated.
void desktop_shortcut_job(JobSender sender, std::filesystem::path game_folder,
                          std::filesystem::path launcher_executable);

}  // namespace morvanta
