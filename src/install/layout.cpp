#include "install/layout.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/semver.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kFolderNotEmpty =
    "This folder already contains game or setup files. Choose a new folder for this installation.";
constexpr std::string_view kNotOurInstallation = "Choose an installation created by this launcher.";
constexpr std::string_view kGameFilesInUse = "Close the game and its other launcher window before updating.";
constexpr std::string_view kMarkerNotCleared = "Could not clear the setup marker. Close other programs and retry.";

bool identity_matches(const fs::path& root) {
  auto text = read_file_bytes(InstallLayout(root).identity_file(), kSmallFileLimit);
  return text && *text == kInstallIdentityLine;
}

bool has_game_files(const fs::path& game) {
  return is_file(game / "default.xex") && is_folder(game / "Velmoor") && is_folder(game / "Engine");
}

// The names a folder holds (none when it does not exist yet); no list when it
// cannot be listed.
std::optional<std::vector<std::string>> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return names;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec))
    names.push_back(path_text(it->path().filename()));
  if (ec) return std::nullopt;
  return names;
}

// What another start on the same new folder leaves while it claims it: only
// out/launcher (or the start of it), holding at most the lock and the identity's temporary file (the
// identity itself appears in one rename, and a wrong one is no claim at all).
bool claim_in_flight(const fs::path& root) {
  const auto top = names_in(root);
  const auto out = names_in(root / "out");
  const auto launcher = names_in(root / "out" / "launcher");
  if (!top || !out || !launcher) return false;
  // The claim creates out, then out/launcher, then its temporary file in it.
  if (*top != std::vector<std::string>{"out"} || out->size() > 1 || (out->size() == 1 && out->front() != "launcher"))
    return false;
  return std::all_of(launcher->begin(), launcher->end(), [](const std::string& name) {
    return name == "launcher.lock" || name.starts_with(".tmp");
  });
}

// Two starts on one new folder may both write the identity. The one that took
// the lock first removes leftover temporaries, the other's in-flight one
// among them; that other's claim still holds once the identity is there.
Status write_identity(const fs::path& root) {
  Status written = write_file_atomically(InstallLayout(root).identity_file(), kInstallIdentityLine);
  if (!written && identity_matches(root)) return {};
  return written;
}

// A new folder that another start claimed a moment before is busy, not taken:
// the one that claimed it holds, or is about to take, its lock. Waits for that
// claim to finish; the caller's lock then decides who goes on. 5 s is far more
// than the claim's one small synced write ever takes: a claim still unfinished
// then is one whose launcher died in it, and the folder is new all the same.
Status refuse_or_wait_for_claim(const fs::path& root) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (identity_matches(root)) return {};
    // Looked at again: the other start may have finished its claim and gone
    // on to write more in between.
    if (!claim_in_flight(root)) return identity_matches(root) ? Status() : fail(std::string(kFolderNotEmpty));
    if (entry_exists(InstallLayout(root).lock_file())) {
      auto lock = lock_installation(root);
      if (!lock) return fail(std::move(lock).error());
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only a temporary file of ours proves the dead claim; empty folders do not.
  const auto launcher = names_in(InstallLayout(root).launcher_folder()).value_or(std::vector<std::string>{});
  if (std::none_of(launcher.begin(), launcher.end(), is_temporary_name)) return fail(std::string(kFolderNotEmpty));
  remove_leftover_temporaries(root);
  return write_identity(root);
}

}  // namespace

bool is_launcher_installation(const fs::path& root) {
  return identity_matches(root) && has_game_files(InstallLayout(root).game());
}

Status claim_installation_folder(const fs::path& root) {
  TRY_STATUS(refuse_linked_destination(root));
  if (identity_matches(root)) return {};
  const std::string names[] = {"out", "game", "user", "cache", platform::program_name(kLauncherProgramBase)};
  for (const std::string& name : names) {
    std::error_code ec;
    const auto status = fs::symlink_status(root / name, ec);
    if (!ec && status.type() != fs::file_type::not_found) return refuse_or_wait_for_claim(root);
  }
  return write_identity(root);
}

bool has_game_binaries(const fs::path& build_folder) {
  if (!is_file(build_folder / platform::program_name(kGameProgramBase))) return false;
  for (std::string_view library : kGameRuntimeLibraries)
    if (!is_file(build_folder / library)) return false;
  return true;
}

bool has_game_and_tools(const fs::path& build_folder) {
  return has_game_binaries(build_folder) && is_file(build_folder / platform::program_name(kShaderToolBase)) &&
         is_file(build_folder / platform::program_name(kDlcToolBase));
}

bool is_setup_complete(const fs::path& root) {
  const InstallLayout layout(root);
  if (!has_game_binaries(layout.release()) || !has_game_files(layout.game())) return false;
  std::error_code ec;
  const auto marker = fs::symlink_status(layout.setup_marker(), ec);
  return ec || marker.type() == fs::file_type::not_found;
}

void remove_leftover_temporaries(const fs::path& root) {
  const InstallLayout layout(root);
  const fs::path folders[] = {
      root,
      layout.user(),
      layout.cache(),
      layout.cache() / "source",
      layout.launcher_folder(),
      layout.source(),
      layout.generated(),
      layout.staging(),
      layout.release(),
      root / "out" / "tools",
      root / "cache" / "tools",
      layout.tools_packages(false),
      layout.tools_packages(true),
      layout.tools_sdk(false),
      layout.tools_sdk(true),
  };
  for (const fs::path& folder : folders) {
    if (!refuse_linked_destination(folder) || !is_folder(folder)) continue;
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (is_temporary_name(path_text(it->path().filename()))) leftovers.push_back(it->path());
    // remove_all takes a link itself away, never what it points to.
    for (const fs::path& leftover : leftovers) fs::remove_all(leftover, ec);
  }
}

Status install_launcher_copy(const fs::path& running_launcher, const fs::path& root) {
  return install_launcher_copy(running_launcher, root, build_values::kLauncherVersionText);
}

Status install_launcher_copy(const fs::path& running_launcher, const fs::path& root,
                             std::string_view own_version_text) {
  if (!is_launcher_installation(root)) return fail(std::string(kNotOurInstallation));
  const fs::path target = InstallLayout(root).launcher_copy();
  if (is_same_path(running_launcher, target)) return {};
  if (auto installed = read_executable_version(target, true)) {
    TRY_ASSIGN(const SemVer own, parse_semver(trim_white(own_version_text)));
    const std::uint64_t mine[] = {own.major, own.minor, own.patch};
    const std::uint64_t theirs[] = {installed->major, installed->minor, installed->build};
    for (int i = 0; i < 3; ++i) {
      if (mine[i] < theirs[i]) return {};  // a newer copy stays
      if (mine[i] > theirs[i]) break;
    }
  }
  TRY_ASSIGN(const std::string bytes, read_file_bytes(running_launcher));
  return write_program_atomically(target, bytes);
}

Status ensure_game_files_not_in_use(const fs::path& root, const fs::path& running_launcher) {
  const InstallLayout layout(root);
  std::vector<fs::path> candidates;
  std::error_code ec;
  if (fs::is_directory(layout.release(), ec)) {
    fs::directory_iterator it(layout.release(), ec);
    if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(layout.release())})));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(layout.release())})));
      const fs::path& path = it->path();
      const std::string extension = ascii_lower(path_text(path.extension()));
      if constexpr (!platform::kExeSuffix.empty()) {
        if (extension == ".exe" || extension == ".dll") candidates.push_back(path);
      } else {
        // Programs carry no suffix here: test every executable file and every library.
        const auto status = it->status(ec);
        if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(path)})));
        if (status.type() != fs::file_type::regular) continue;
        const bool runnable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                       fs::perms::others_exec)) != fs::perms::none;
        if (runnable || extension == ".dll" || extension == ".so") candidates.push_back(path);
      }
    }
    if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(layout.release())})));
  }
  const fs::path copy = layout.launcher_copy();
  if (is_file(copy) && !is_same_path(copy, running_launcher)) candidates.push_back(copy);

  // As with a failed exclusive open, anything short of "not in use" refuses; the cause is dropped.
  auto in_use = platform::any_file_in_use(candidates);
  if (!in_use || *in_use) return fail(std::string(kGameFilesInUse));
  return {};
}

Status clear_setup_marker(const fs::path& launcher_folder) {
  std::error_code ec;
  fs::remove(launcher_folder / "setup.pending", ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail(Error(std::string(kMarkerNotCleared), platform::os_error(ec.value())));
  return {};
}

}  // namespace morvanta
