/*
 * Replaces the running launcher in two stages, because the program file is exchanged only after
 * its process has ended. In the first, download_launcher_update fetches and checks the new file,
 * and start_launcher_update copies the running program beside it and starts that copy with the
 * paths, its own process id and the digest. In the second, the copy runs finish_launcher_update,
 * which waits for the first process, swaps the file and starts the new launcher. The digest goes
 * along through both stages and the file is hashed again at each, since it may change on disk in
 * between.
 */
#include "update/self_update.h"

#include <array>
#include <string>
#include <utility>

#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "core/semver.h"
#include "core/test_hooks.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "tools/downloads.h"

namespace morvanta {

namespace {

constexpr std::string_view kOlderLauncher =
    "The latest published launcher is older than this build. The current launcher was kept.";
constexpr std::string_view kChangedBeforeUpdate = "The downloaded launcher changed before the update.";
constexpr std::string_view kMissingUpdaterDirectory = "Missing updater directory";
constexpr std::string_view kInvalidRequest = "Invalid launcher update request.";
constexpr std::string_view kInvalidParent = "Invalid parent process";
constexpr std::string_view kSecondStageIntegrity = "The downloaded launcher failed its integrity check.";
constexpr std::string_view kPreviousStillRunning = "Close the previous launcher before retrying the update.";
constexpr std::string_view kCannotWait = "Could not wait for the previous launcher.";
constexpr std::string_view kChangedBeforeReplacement =
    "The downloaded launcher changed before replacement. The current launcher was kept.";
constexpr std::string_view kMissingLauncherDirectory = "Missing launcher directory";

// Guards a digest that arrives as a command-line argument; later checks compare it as plain text,
// so case and length have to be exact.
bool is_lower_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A path that names a file inside some folder ("updater" alone or "/" have none).
bool has_parent_folder(const std::filesystem::path& path) {
  return path.has_filename() && !path.parent_path().empty() && path.parent_path() != path;
}

Result<std::uint32_t> parse_process_id(std::string_view text) {
  // An optional "+" and decimal digits, nothing else, within 32 bits.
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return fail(Error(std::string(kInvalidParent), Error("no digits")));
  // Signs, blanks and hexadecimal forms stop here, so "-5" is reported as no decimal number rather
  // than as too large.
  for (char c : digits)
    if (c < '0' || c > '9') {
      return fail(Error(std::string(kInvalidParent), Error(fill("not a decimal number: \"{}\"", {utf8_lossy(text)}))));
    }
  const auto value = parse_whole_number(text);
  // 4294967295 is the highest value accepted. Zero passes here and is refused by
  // parse_finish_update_request.
  if (!value || *value > 0xFFFFFFFFull) {
    return fail(Error(std::string(kInvalidParent), Error("number too large for a process id")));
  }
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::string updater_program_name() { return platform::program_name("updater"); }

Result<std::optional<LauncherDownload>> download_launcher_update(const Release& release,
                                                                 const std::filesystem::path& running_launcher,
                                                                 const std::filesystem::path& download_root,
                                                                 JobContext& context) {
  // Comes first so that an externally managed installation causes no download; both later entry
  // points repeat the check.
  if (is_externally_managed()) return fail(std::string(kManagedText));
  TRY_ASSIGN(const ChosenLauncherAsset chosen, choose_launcher_asset(release));

  TRY_ASSIGN(const std::string running_sha256, sha256_hex_of_file(running_launcher));
  // The same bytes are already running. An empty optional is a success that means there is nothing
  // to install, not a failure.
  if (running_sha256 == chosen.sha256) return std::optional<LauncherDownload>();

  TRY_ASSIGN(const std::filesystem::path path,
             ensure_tool_package(context, "Launcher", chosen.asset.browser_download_url, chosen.sha256,
                                 platform::program_name(kLauncherProgramBase), download_root));
  TRY_STATUS(verify_launcher_download(path, chosen.asset, chosen.sha256));

  TRY_ASSIGN(const ExecutableVersion downloaded, read_executable_version(path, true));
  TRY_ASSIGN(const SemVer own, parse_semver(launcher_version_text()));
  // Arrays compare from the first element on, so {1, 10, 0} is above {1, 9, 7}. Only three numbers
  // count: the same version with different bytes is accepted, and a pre-release part of the own
  // version plays no role.
  const std::array<std::uint64_t, 3> theirs = {downloaded.major, downloaded.minor, downloaded.build};
  const std::array<std::uint64_t, 3> mine = {own.major, own.minor, own.patch};
  if (theirs < mine) return fail(std::string(kOlderLauncher));

  return std::optional<LauncherDownload>(LauncherDownload{path, chosen.sha256});
}

Status start_launcher_update(const std::filesystem::path& download, const std::filesystem::path& target,
                             std::string_view expected_sha256) {
  if (is_externally_managed()) return fail(std::string(kManagedText));
  // Time may have passed since the download was checked, so the file is hashed again before
  // anything is written or started.
  TRY_ASSIGN(const std::string actual, sha256_hex_of_file(download));
  if (actual != expected_sha256) return fail(std::string(kChangedBeforeUpdate));

  if (!has_parent_folder(download)) return fail(std::string(kMissingUpdaterDirectory));
  const std::filesystem::path updater = download.parent_path() / updater_program_name();

  TRY_ASSIGN(const std::filesystem::path running, platform::current_executable_path());
  // The updater is a copy of this very program, so both stages run the same code. It needs a file
  // of its own because Windows does not let a running program's file be overwritten.
  TRY_ASSIGN(const std::string own_bytes, read_file_bytes(running));
  TRY_STATUS(write_program_atomically(updater, own_bytes));

  // The second stage refuses relative paths; the updater inherits our current
  // folder, so resolving them here names the same files.
  std::error_code ec;
  const std::filesystem::path absolute_target = std::filesystem::absolute(target, ec);
  if (ec) return fail(platform::os_error(ec.value()));
  const std::filesystem::path absolute_download = std::filesystem::absolute(download, ec);
  if (ec) return fail(platform::os_error(ec.value()));

  platform::ProcessSpec launch;
  launch.program = updater;
  // parse_finish_update_request reads these by position: the marker, the target, this process id,
  // the download and the digest. A change of order has to be made in both places.
  launch.arguments = {std::string(kFinishUpdateArgument), path_text(absolute_target),
                      std::to_string(platform::current_process_id()), path_text(absolute_download),
                      std::string(expected_sha256)};
  launch.capture_output = false;  // it keeps our standard streams
  // Success means only that the updater was started. The calling process must then end within the
  // updater's wait limit, or the second stage gives up and leaves the target as it is.
  TRY_ASSIGN(platform::Process started, platform::start_process(launch));
  // Dropping the handle neither waits for the updater nor ends it.
  return {};
}

Result<FinishUpdateRequest> parse_finish_update_request(const std::vector<std::string>& arguments) {
  // The list starts with the marker itself, so the program name must already have been removed.
  if (arguments.size() != 5 || arguments[0] != kFinishUpdateArgument) return fail(std::string(kInvalidRequest));
  TRY_ASSIGN(const std::uint32_t parent, parse_process_id(arguments[2]));

  FinishUpdateRequest request;
  request.target = path_from_utf8(arguments[1]);
  request.download = path_from_utf8(arguments[3]);
  request.sha256 = arguments[4];
  request.parent_process_id = parent;

  // Waiting for its own process could never succeed, and relative paths would depend on the
  // current folder. The checks are gathered in one flag, so each of them fails with the same
  // message.
  bool valid = parent != 0 && parent != platform::current_process_id() && request.target.is_absolute() &&
               request.download.is_absolute();
  // Where programs carry a suffix, the target must be one.
  if constexpr (!platform::kExeSuffix.empty()) {
    // The case of the suffix does not matter: where it is ".exe", a target ending in ".EXE" is
    // accepted too.
    valid = valid && equals_ascii_ci(path_text(request.target.extension()), platform::kExeSuffix);
  }
  valid = valid && !is_same_path(request.download, request.target) && is_lower_hex_digest(request.sha256);
  if (!valid) return fail(std::string(kInvalidRequest));
  return request;
}

Status finish_launcher_update(const std::vector<std::string>& arguments) {
  return finish_launcher_update(arguments, test_hooks::timeout(kPreviousLauncherWait));
}

Status finish_launcher_update(const std::vector<std::string>& arguments, std::chrono::milliseconds wait_limit) {
  if (is_externally_managed()) return fail(std::string(kManagedText));
  TRY_ASSIGN(const FinishUpdateRequest request, parse_finish_update_request(arguments));

  // Checked before the wait, so a damaged download is reported at once and with the target
  // untouched.
  TRY_ASSIGN(const std::string actual, sha256_hex_of_file(request.download));
  if (actual != request.sha256) return fail(std::string(kSecondStageIntegrity));

  auto waited = platform::wait_for_process_exit(request.parent_process_id, wait_limit);
  if (!waited) return fail(Error(std::string(kCannotWait), std::move(waited).error()));
  // An error result above means that waiting was not possible at all; these two states mean that
  // the end of the process was not confirmed. In either case the target is not replaced.
  if (*waited == platform::ProcessWait::still_running || *waited == platform::ProcessWait::wait_failed)
    return fail(std::string(kPreviousStillRunning));

  // The previous launcher has ended: what an earlier, interrupted swap left
  // beside it goes before this one writes its own copy.
  remove_interrupted_swaps(request.target);
  // Receives the digest once more because the download could have changed during the wait.
  TRY_STATUS(replace_launcher_file(request.download, request.target, request.sha256));

  if (!has_parent_folder(request.target)) return fail(std::string(kMissingLauncherDirectory));
  platform::ProcessSpec launch;
  launch.program = request.target;
  // Without this the new launcher would inherit the updater's current folder.
  launch.working_folder = request.target.parent_path();
  launch.capture_output = false;
  // The swap is already done here, so an error from this call leaves the new launcher in place,
  // ready to be started by hand.
  TRY_ASSIGN(platform::Process started, platform::start_process(launch));
  return {};
}

Status replace_launcher_file(const std::filesystem::path& download, const std::filesystem::path& target,
                             std::string_view expected_sha256) {
  // The file is read once, and the same bytes are hashed and written. Hashing the file and then
  // copying it would leave a gap in which its content could change. On a mismatch the target has
  // not been touched.
  TRY_ASSIGN(const std::string bytes, read_file_bytes(download));
  if (sha256_hex(bytes) != expected_sha256) return fail(std::string(kChangedBeforeReplacement));
  return swap_program_file(target, bytes);
}

}  // namespace morvanta
