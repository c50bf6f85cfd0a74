/*
 * Runs a setup job on an installation folder: installing, repairing, playing or preparing shaders.
 * run_setup_locked takes the installation lock and hands over to run_setup_pipeline, which opens
 * the log, checks the inputs of a build and runs the steps. A build goes from SDK to game import,
 * build tools, compilation and publishing, then prepares shaders; the other modes need a complete
 * installation and go to the launch. The JobContext carries progress, log and tool environment
 * through the steps, so the SDK must be on its PATH before tools run. Step failures meet at one
 * place, which may restore the previous build.
 */
#include "setup/setup.h"

#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "game/launch.h"
#include "install/build.h"
#include "install/checks.h"
#include "install/layout.h"
#include "install/publish.h"
#include "packages/embedded.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "tools/discovery.h"
#include "tools/downloads.h"
#include "tools/runner.h"
#include "tools/tool_rows.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr PathListStyle kNativePathList = PathListStyle::windows;
#else
constexpr PathListStyle kNativePathList = PathListStyle::posix;
#endif

// The extension is compared without regard to ASCII case, so "GAME.ISO" passes. A folder with such
// a name does not, as only regular files count.
bool is_iso_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && equals_ascii_ci(path_text(path.extension()), ".iso");
}

Status check_inputs(const fs::path& root, const GameSource& source, SetupMode mode) {
  const InstallLayout layout(root);
  const bool game_exists = entry_exists(layout.game());
  // The location of the source matters only while the game still has to be imported; with a game
  // folder present it is not checked.
  if (!game_exists && source.path) TRY_STATUS(check_game_source_location(*source.path, root));
  if (mode == SetupMode::repair && !is_launcher_installation(root))
    return fail("Choose an installation created by this setup to update or repair it.");
  if (mode == SetupMode::install) {
    std::error_code ec;
    if (!source.path || !(fs::is_directory(*source.path, ec) || is_iso_file(*source.path)))
      return fail("Choose an Xbox 360 ISO or extracted game folder to install.");
  }
  return {};
}

// The SDK's bin folder first, then the launcher's own PATH.
Status set_sdk_path(JobContext& context, const fs::path& sdk) {
  // The order of this list is the search order, so a tool in the SDK is found before one of the
  // same name elsewhere on PATH.
  std::vector<fs::path> folders{sdk / "bin"};
  for (const fs::path& entry : split_path_list(platform::get_environment("PATH").value_or(""), kNativePathList))
    folders.push_back(entry);
  TRY_ASSIGN(const std::string joined, join_path_list(folders, kNativePathList));
  context.tool_environment["PATH"] = joined;
  return {};
}

// Fills a separate import folder first and moves it into place only after its contents are
// verified. A copy or extraction that breaks off therefore never appears as the game folder, whose
// existence makes later runs skip the import.
Status import_game(JobContext& context, const fs::path& root, const fs::path& sdk, const fs::path& packages,
                   const GameSource& source) {
  const InstallLayout layout(root);
  if (!source.path) return fail("Choose an Xbox 360 ISO file to import.");
  std::error_code ec;
  const bool folder_source = fs::is_directory(*source.path, ec);
  // A folder can be checked before anything is removed or copied. An ISO has to be extracted
  // first, so its check is the one on the imported copy.
  if (folder_source) TRY_STATUS(verify_game_executable(*source.path));

  const fs::path import = layout.disc_import();
  // Must come before the removal and the copying below, which are meant for a real folder at this
  // place and not for the target of a link.
  TRY_STATUS(refuse_linked_destination(import));
  if (entry_exists(import)) {
    // Removes what an earlier, unfinished import left, so its files cannot mix with the new ones.
    fs::remove_all(import, ec);
    if (ec) return fail(path_error(ec, "Remove {}", import));
  }
  if (!import.has_parent_path()) return fail("Missing import directory");
  fs::create_directories(import.parent_path(), ec);
  if (ec) return fail(path_error(ec, "Create {}", import.parent_path()));

  if (folder_source) {
    report_progress(context, "Copying game files", "Importing the selected folder.", -1);
    TRY_STATUS(sync_source_tree(*source.path, import));
  } else {
    TRY_ASSIGN(const fs::path extractor, ensure_listed_tool_package(context, disc_package_row(), packages));
    if (!extractor.has_parent_path()) return fail("Missing extractor directory");
    // The runtime files have to be in the extractor's folder before it is started on the next
    // line.
    TRY_STATUS(copy_cpp_runtime_files(sdk / "bin", extractor.parent_path()));
    TRY_STATUS(run_tool(context, extractor, root, {"-x", "-s", "-d", path_text(import), path_text(*source.path)},
                        "Extracting disc"));
  }
  report_progress(context, "Verifying game files", "Checking the imported copy.", -1);
  auto verified = verify_game_executable(import);
  TRY_STATUS(print_wrong_input_when_managed(verified ? Status() : Status(std::unexpected(verified.error()))));
  std::optional<std::string> digest = source.copy_digest;
  // A digest still being computed takes precedence over copy_digest. Waiting for it here lets
  // hashing run alongside the copy, and if hashing fails the import ends before the game folder is
  // created.
  if (source.copy_digest_pending) {
    const Result<std::string>& hashed = source.copy_digest_pending->wait();
    if (!hashed) return fail(hashed.error());
    digest = *hashed;
  }
  return commit_imported_game(root, import, digest);
}

Status play_or_prepare(JobContext& context, const fs::path& root, const fs::path& packages, SetupMode mode) {
  if (!is_setup_complete(root)) return fail("This installation is incomplete. Run setup first.");
  const fs::path release = InstallLayout(root).release();
  // The runtime is replaced only when the copy in the release folder fails the version check.
  // Sources are tried in order: System32 if its version passes, then the listed runtime package.
  if (!check_cpp_runtime_version(release)) {
    // A system root that is not absolute would be looked up in the working
    // folder, and whatever DLLs lay there would be copied into the game.
    const std::string windows = platform::get_environment("SystemRoot").value_or("C:/Windows");
    fs::path runtime = path_from_utf8(windows) / "System32";
    if (!platform::is_absolute_data_folder(windows) || !check_cpp_runtime_version(runtime)) {
      TRY_ASSIGN(const fs::path layout_file, ensure_listed_tool_package(context, cpp_runtime_package_row(), packages));
      if (!layout_file.has_parent_path()) return fail("Missing runtime directory");
      runtime = layout_file.parent_path();
    }
    TRY_STATUS(copy_cpp_runtime_files(runtime, release));
  }
  return launch_game(context, root, mode == SetupMode::shaders);
}

// After a failure: report it, and when a complete installation was being
// updated make its previous build playable again.
Error handle_failure(JobContext& context, const fs::path& root, bool was_complete, Error error) {
  // The error is reported first, so it reaches the user even when the recovery below fails.
  // was_complete is false for a first install and for play and shader jobs, which have no earlier
  // build to restore here.
  report_progress(context, "Needs attention", error.full_text(), -1);
  if (!was_complete) return error;
  std::error_code ec;
  const bool record = fs::exists(InstallLayout(root).publish_record(), ec);
  if (ec) return path_error(ec, "Read {}", InstallLayout(root).publish_record());
  // While a publish record exists, nothing is undone here; the pipeline calls
  // recover_interrupted_publish at the start of the next job.
  if (record) return error;
  // If recovery fails too, the returned error is the recovery's own, with the full text of the
  // original failure as its context.
  if (Status recovered = recover_interrupted_publish(root); !recovered)
    return std::move(recovered).error().context(error.full_text());
  return error;
}

std::string failure_line(const Error& error) { return "Error: " + error.full_text(); }

}  // namespace

// With new_log the log is replaced by this one line; otherwise the line goes to the end of an
// existing log, unless that is a link. Write results are dropped, so the caller goes on with the
// error it already has.
void record_job_failure(const fs::path& root, const Error& error, bool new_log) {
  const fs::path log = InstallLayout(root).job_log();
  if (new_log) {
    (void)write_file_atomically(log, failure_line(error) + "\n");
    return;
  }
  if (!refuse_linked_destination(log)) return;
  auto opened = platform::open_file(log, platform::OpenMode::append_existing);
  if (opened) (void)opened->write_all(failure_line(error) + "\n");
}

Status commit_imported_game(const fs::path& root, const fs::path& import_folder,
                            const std::optional<std::string>& copy_digest) {
  const InstallLayout layout(root);
  // The digest goes first because the rename is what completes the import. In the other order, a
  // stop between the two would leave a game folder without its record, and later runs would not
  // import again to add it.
  if (copy_digest) TRY_STATUS(write_file_atomically(layout.copy_record(), *copy_digest));
  std::error_code ec;
  fs::rename(import_folder, layout.game(), ec);
  if (ec) return fail(path_error(ec, "Move {}", import_folder));
  return {};
}

// Publishing comes first, so a failure in the launcher copy or the shaders leaves the new build
// installed. Both messages say so, and each names what to retry.
Status finish_setup(JobContext& context, const fs::path& root, bool was_complete,
                    const std::optional<fs::path>& launcher_to_install) {
  TRY_STATUS(publish_staged_build(root, was_complete));
  if (launcher_to_install) {
    if (Status copied = install_launcher_copy(*launcher_to_install, root); !copied)
      return fail(std::move(copied).error().context(
          "The game is installed, but the launcher could not be copied. Close the other launcher and retry."));
  }
  report_step(context, 5, "Preparing shaders", "Preparing shaders for your graphics settings.");
  if (Status prepared = launch_game(context, root, true); !prepared)
    return fail(std::move(prepared).error().context(
        "The game build is installed, but shader preparation failed. Use Prepare shaders to retry."));
  report_progress(context, "Installation complete", "Ready to play", 100);
  return {};
}

Status run_setup_pipeline(const std::optional<fs::path>& kit_folder, const fs::path& root,
                          const fs::path& running_launcher, const GameSource& source, SetupMode mode,
                          ProgressCallback progress) {
  const InstallLayout layout(root);
  const bool building = mode == SetupMode::install || mode == SetupMode::repair;

  // The log first, so that every failure of this job ends up in it.
  auto created = create_job_context(std::move(progress), layout.job_log());
  // There is no context to log through at this point, so the failure is written to the log file
  // directly.
  if (!created) {
    record_job_failure(root, created.error(), false);
    return fail(std::move(created).error());
  }
  JobContext context = std::move(*created);
  const bool managed = is_externally_managed();
  // Set inside `steps` and read by handle_failure. It stays false until the state of the folder is
  // known, so an earlier failure triggers no recovery of a previous build.
  bool was_complete = false;

  if (building) {
    // A refused input returns before `steps` runs, so the setup marker is not touched and
    // handle_failure is not called.
    if (Status checked = check_inputs(root, source, mode); !checked) {
      (void)log_line(context, failure_line(checked.error()));
      return checked;
    }
  }

  auto steps = [&]() -> Status {
    TRY_STATUS(ensure_game_files_not_in_use(root, running_launcher));
    // An interrupted publish is settled before is_setup_complete is asked, so the answer describes
    // a settled folder.
    if (is_launcher_installation(root)) TRY_STATUS(recover_interrupted_publish(root));
    const fs::path packages = layout.tools_packages(managed);
    if (!building) return play_or_prepare(context, root, packages, mode);
    if (!kit_folder) return fail("Choose an Xbox 360 ISO or extracted game folder to install.");

    TRY_STATUS(check_installed_game_version(root, *kit_folder / "VERSION"));
    // Read before the marker is rewritten, so that it tells how this job found the folder. The
    // marker is written only once the version check has passed.
    was_complete = is_setup_complete(root);
    TRY_STATUS(write_file_atomically(layout.setup_marker(), was_complete ? "Updating" : "Installing"));

    report_step(context, 1, "Preparing game tools", "Unpacking the bundled SDK and runtime libraries.");
    TRY_ASSIGN(const fs::path sdk, unpack_sdk(*kit_folder, root));
    TRY_STATUS(set_sdk_path(context, sdk));

    report_step(context, 2, "Checking game files", "Checking your copy of the game.");
    // An existing game folder is reused, which is how a repair can do without a source. The check
    // after it runs in either case.
    if (!entry_exists(layout.game())) TRY_STATUS(import_game(context, root, sdk, packages, source));
    TRY_STATUS(verify_game_executable(layout.game()));

    report_step(context, 3, "Preparing build tools", "Reusing compatible tools and downloading private packages.");
    TRY_ASSIGN(const ToolSet tools,
               prepare_build_tools(context, packages, root, sdk / "bin", embedded_toolchain_archive()));

    report_step(context, 4, "Preparing game code", "Preparing the source files for compilation.");
    TRY_STATUS(build_game(context, *kit_folder, root, sdk, tools));
    report_progress(context, "Installing game files", "Saving the new build.", -1);
    TRY_STATUS(copy_cpp_runtime_files(sdk / "bin", layout.staging()));

    // An externally managed launcher passes none here, so finish_setup skips copying the launcher
    // into the installation.
    return finish_setup(context, root, was_complete,
                        managed ? std::nullopt : std::optional<fs::path>(running_launcher));
  };

  Status result = steps();
  if (!result) {
    Error error = handle_failure(context, root, was_complete, std::move(result).error());
    (void)log_line(context, failure_line(error));
    return fail(std::move(error));
  }
  return {};
}

Status run_setup_locked(const std::optional<fs::path>& kit_folder, const fs::path& root,
                        const fs::path& running_launcher, const GameSource& source, SetupMode mode,
                        ProgressCallback progress) {
  // The lock would create out/launcher, and a folder holding out is refused by
  // every later install; a folder without out can never be complete.
  if ((mode == SetupMode::play || mode == SetupMode::shaders) && !entry_exists(root / "out"))
    return fail("This installation is incomplete. Run setup first.");
  // Claimed before locking, since the lock creates out/launcher and a folder that holds `out`
  // would be refused.
  if (mode == SetupMode::install) TRY_STATUS(claim_installation_folder(root));
  // A refused lock writes nothing: the log belongs to the run that holds it.
  TRY_ASSIGN(InstallationLock lock, lock_installation(root));
  // Runs only with the lock held; otherwise it could delete temporaries that another job is still
  // writing. The lock then lasts until the pipeline returns.
  remove_leftover_temporaries(root);
  return run_setup_pipeline(kit_folder, root, running_launcher, source, mode, std::move(progress));
}

}  // namespace morvanta
