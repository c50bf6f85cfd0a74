/*
 * Carries out the launcher's background jobs, each of which does its work inside finish_job and
 * reports through a message type of its own. Errors that the called operations return become text
 * in that message; thrown exceptions go through unexpected_error_text and the small lambda that
 * closes each job. Failures are therefore returned as messages from the work lambda, not sent
 * directly, which would make the job report twice.
 */
#include "jobs/jobs.h"

#include <system_error>
#include <thread>

#include "base/text.h"
#include "core/launcher.h"
#include "dlc/install.h"
#include "install/layout.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "update/self_update.h"
#include "update/shortcut.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShortcutCreated = "Desktop shortcut created.";
constexpr std::string_view kShadersReady = "Shader preparation complete. Ready when you are.";
constexpr std::string_view kShortcutFailedAfterSetup = "Game setup finished. Couldn't create the desktop shortcut.";
// Has to match the opening of the shortcut's error text exactly, or setup_shortcut_failure_message
// will say the sentence twice.
constexpr std::string_view kShortcutFailurePrefix = "Couldn't create the desktop shortcut.";
constexpr std::string_view kNoStableRelease = "No stable launcher release is available yet.";
constexpr std::string_view kNoDlcSelection = "Add costume DLC packs before installing them.";

std::unexpected<std::string> failure(const Error& error) { return std::unexpected(error.full_text()); }

// A job that was handed no callable still runs; its progress goes nowhere.
ProgressCallback or_silent(ProgressCallback progress) {
  if (progress) return progress;
  return [](ProgressEvent) {};
}

}  // namespace

fs::path launcher_data_folder(const fs::path& launcher_executable, const std::optional<fs::path>& managed_data_folder) {
  // An empty managed path counts as none given. With /srv/game the result is
  // /srv/game/cache/launcher; with no managed folder and a launcher at /opt/run it is
  // /opt/launcher-data.
  if (managed_data_folder && !managed_data_folder->empty()) return *managed_data_folder / "cache" / "launcher";
  const fs::path folder = launcher_executable.parent_path();
  return (folder.empty() ? fs::path(".") : folder) / "launcher-data";
}

fs::path launcher_data_folder(const fs::path& launcher_executable) {
  return launcher_data_folder(launcher_executable, data_folder_from_environment());
}

std::string unexpected_error_text(std::exception_ptr exception) {
  constexpr std::string_view kUnexpected = "Unexpected error";
  try {
    // Rethrowing gives the handlers below the exception's type. A null pointer must not be
    // rethrown; like a thrown object that is not a std::exception, it ends in the general text
    // alone.
    if (exception) std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    return Error(std::string(kUnexpected), Error(utf8_lossy(e.what()))).full_text();
  } catch (...) {
  }
  return std::string(kUnexpected);
}

Status start_worker_thread(std::function<void()> body) {
  try {
    // If the system can't start a thread, body has not run and will send no message, so the
    // returned error is the only sign. The thread is detached: body must own or keep alive all it
    // uses and let no exception out, which would end the program.
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& e) {
    return fail(Error("Couldn't start the background task.", Error(utf8_lossy(e.what()))));
  }
  return {};
}

std::string setup_shortcut_failure_message(const Error& error) {
  // The shortcut's own errors already open with the sentence this text
  // carries; it is said once.
  std::string_view detail = error.message();
  // For example, "Couldn't create the desktop shortcut. Access denied." is cut to "Access denied."
  // and added after the setup text. An error that holds only the shared sentence adds nothing, not
  // even a space.
  if (detail.starts_with(kShortcutFailurePrefix)) detail.remove_prefix(kShortcutFailurePrefix.size());
  detail = trim_white(detail);
  std::string message(kShortcutFailedAfterSetup);
  if (!detail.empty()) {
    message += ' ';
    message += detail;
  }
  return message;
}

void game_setup_job(JobSender sender, fs::path launcher_data_folder, fs::path game_folder,
                    fs::path launcher_executable, std::optional<fs::path> disc_image, ProgressCallback progress,
                    bool create_shortcut, SetupMode mode) {
  // The lambda captures the parameters by reference and may move from them, since finish_job calls
  // it once, on this thread, before returning.
  finish_job(
      sender,
      [&]() -> JobMessage {
        std::optional<fs::path> kit;
        // Only these two modes unpack the kit; the others hand an empty one to the setup.
        if (mode == SetupMode::install || mode == SetupMode::repair) {
          auto unpacked = unpack_source_kit(launcher_data_folder / "source");
          if (!unpacked) return SetupFinished{true, unpacked.error().full_text()};
          kit = std::move(*unpacked);
        }
        GameSource source;
        source.path = std::move(disc_image);
        if (Status ran = run_setup_locked(kit, game_folder, launcher_executable, source, mode,
                                          or_silent(std::move(progress)));
            !ran)
          return SetupFinished{true, ran.error().full_text()};

        // The setup has released the installation lock; the shortcut takes it again.
        std::string message;
        // A shortcut failure doesn't fail the job: the setup itself succeeded, so failed stays
        // false and only the message changes. The shader text is used only when no shortcut was
        // asked for; in the remaining cases the message is empty.
        if (create_shortcut) {
          Status made = create_desktop_shortcut(game_folder, launcher_executable);
          message = made ? std::string(kShortcutCreated) : setup_shortcut_failure_message(made.error());
        } else if (mode == SetupMode::shaders) {
          message = kShadersReady;
        }
        return SetupFinished{false, std::move(message)};
      },
      [](std::string text) -> JobMessage { return SetupFinished{true, std::move(text)}; });
}

void release_check_job(JobSender sender) {
  finish_job(
      sender,
      []() -> JobMessage {
        auto release = fetch_latest_release();
        if (!release) return ReleaseChecked{failure(release.error())};
        return ReleaseChecked{std::move(*release)};
      },
      [](std::string text) -> JobMessage { return ReleaseChecked{std::unexpected(std::move(text))}; });
}

void launcher_update_job(JobSender sender, fs::path launcher_data_folder, fs::path launcher_executable,
                         ProgressCallback progress) {
  finish_job(
      sender,
      [&]() -> JobMessage {
        auto release = fetch_latest_release();
        if (!release) return LauncherUpdated{failure(release.error())};
        // release_check_job passes an empty optional on as a valid answer, but here it is an
        // error, as there is nothing to download. The double dereference below relies on this
        // test.
        if (!*release) return LauncherUpdated{std::unexpected(std::string(kNoStableRelease))};

        std::error_code ec;
        // The log and the updates folder both lie in here, so it is made before either path is
        // used. An existing folder is no error.
        fs::create_directories(launcher_data_folder, ec);
        if (ec)
          return LauncherUpdated{
              failure(platform::os_error(ec.value()).context(fill("Create {}", {path_text(launcher_data_folder)})))};

        auto context = create_job_context(or_silent(std::move(progress)), launcher_data_folder / "launcher-update.log");
        if (!context) return LauncherUpdated{failure(context.error())};
        auto download =
            download_launcher_update(**release, launcher_executable, launcher_data_folder / "updates", *context);
        if (!download) return LauncherUpdated{failure(download.error())};
        return LauncherUpdated{std::move(*download)};
      },
      [](std::string text) -> JobMessage { return LauncherUpdated{std::unexpected(std::move(text))}; });
}

void dlc_import_job(JobSender sender, std::vector<fs::path> chosen, fs::path game_folder) {
  finish_job(
      sender,
      [&]() -> JobMessage {
        auto selection = scan_dlc_selection(chosen, InstallLayout(game_folder).dlc_staging());
        if (!selection) return DlcImported{failure(selection.error())};
        return DlcImported{std::move(*selection)};
      },
      [](std::string text) -> JobMessage { return DlcImported{std::unexpected(std::move(text))}; });
}

void dlc_install_job(JobSender sender, fs::path game_folder, fs::path launcher_executable, ProgressCallback progress,
                     SharedDlcSelection selection) {
  finish_job(
      sender,
      [&]() -> JobMessage {
        // Has to come before the selection is dereferenced below; it also ends the job before a
        // log is set up.
        if (!selection) return DlcInstalled{std::unexpected(std::string(kNoDlcSelection))};
        auto context =
            create_job_context(or_silent(std::move(progress)), InstallLayout(game_folder).dlc_install_log());
        if (!context) return DlcInstalled{failure(context.error())};
        if (Status installed = install_dlc_packages(*selection, game_folder, launcher_executable, *context);
            !installed)
          return DlcInstalled{failure(installed.error())};
        // A default-made result holds a value, which means success.
        return DlcInstalled{};
      },
      [](std::string text) -> JobMessage { return DlcInstalled{std::unexpected(std::move(text))}; });
}

void desktop_shortcut_job(JobSender sender, fs::path game_folder, fs::path launcher_executable) {
  finish_job(
      sender,
      [&]() -> JobMessage {
        // Here a shortcut failure is the job's own failure and is sent with the error's full text,
        // unlike in game_setup_job.
        if (Status made = create_desktop_shortcut(game_folder, launcher_executable); !made)
          return ShortcutCreated{failure(made.error())};
        return ShortcutCreated{};
      },
      [](std::string text) -> JobMessage { return ShortcutCreated{std::unexpected(std::move(text))}; });
}

}  // namespace morvanta
