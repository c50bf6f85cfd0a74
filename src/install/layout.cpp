#include "install/layout.h"

#include <optional>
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
    if (!ec && status.type() != fs::file_type::not_found) return fail(std::string(kFolderNotEmpty));
  }
  return write_file_atomically(InstallLayout(root).identity_file(), kInstallIdentityLine);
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
