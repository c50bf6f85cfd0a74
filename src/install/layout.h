#pragma once
// The installation folder: its fixed relative paths, the identity file that
// marks it as ours, the setup marker, the launcher copy in its root, the
// version resource reader and the in-use test made before game files change.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace morvanta {

namespace fs = std::filesystem;

// The whole content of out/launcher/install.id: no line break before or after.
inline constexpr std::string_view kInstallIdentityLine = "Morvanta Brisquel Tarvex v1";
inline constexpr std::string_view kLauncherProgramBase = "Morvanta Brisquel Launcher";
inline constexpr std::string_view kGameProgramBase = "morvanta";
inline constexpr std::string_view kShaderToolBase = "morvanta_shader_tool";
inline constexpr std::string_view kDlcToolBase = "morvanta_dlc_tool";

inline constexpr std::string_view kSetupMarkerInstalling = "Installing";
inline constexpr std::string_view kSetupMarkerUpdating = "Updating";

// The runtime libraries every game build holds next to the game, in check order.
inline constexpr std::array<std::string_view, 19> kGameRuntimeLibraries = {
    "rexapp.dll",         "rexapu.dll",           "rexapu-sdl3.dll",         "rexbase.dll",
    "rexfilesystem.dll",  "rexgpu.dll",           "rexgpu-xenos-d3d12.dll",  "rexgpu-xenos-null.dll",
    "rexgpu-xenos-vulkan.dll", "rexhid.dll",      "rexhid-sdl3.dll",         "rexhid-xinput.dll",
    "rexkernel.dll",      "rexppc.dll",           "rexui.dll",               "rexui-sdl3.dll",
    "rexxam.dll",         "rexxbdm.dll",          "SDL3.dll",
};

// Fixed paths of one installation folder (the root).
struct InstallLayout {
  explicit InstallLayout(fs::path root_folder) : root(std::move(root_folder)) {}
  fs::path root;

  fs::path game() const { return root / "game"; }
  fs::path game_executable() const { return game() / "default.xex"; }
  fs::path user() const { return root / "user"; }
  fs::path settings_file() const { return user() / "pc-settings.toml"; }
  fs::path cache() const { return root / "cache"; }
  fs::path disc_import() const { return cache() / "disc-import"; }
  fs::path shader_log() const { return cache() / "shader-precompile.log"; }
  fs::path shader_progress() const { return cache() / "shader-precompile-progress.txt"; }
  fs::path game_log() const { return root / "logs" / "morvanta.log"; }
  fs::path launcher_folder() const { return root / "out" / "launcher"; }
  fs::path identity_file() const { return launcher_folder() / "install.id"; }
  fs::path lock_file() const { return launcher_folder() / "launcher.lock"; }
  fs::path job_log() const { return launcher_folder() / "latest.log"; }
  fs::path setup_marker() const { return launcher_folder() / "setup.pending"; }
  fs::path publish_record() const { return launcher_folder() / "publish.pending"; }
  fs::path build_record() const { return launcher_folder() / "tarvexlauncher-build.txt"; }
  fs::path copy_record() const { return launcher_folder() / "tarvexlauncher-copy.txt"; }
  fs::path dlc_staging() const { return launcher_folder() / "dlc"; }
  fs::path dlc_install_log() const { return launcher_folder() / "dlc-install.log"; }
  fs::path source() const { return root / "out" / "source"; }
  fs::path generated() const { return root / "out" / "generated"; }
  fs::path staging() const { return root / "out" / "build" / "game-staging"; }
  fs::path release() const { return root / "out" / "build" / "win-amd64-release"; }
  // A managed installation keeps its tools under cache/ instead of out/.
  fs::path tools_sdk(bool managed) const { return root / (managed ? "cache" : "out") / "tools" / "sdk"; }
  fs::path tools_packages(bool managed) const {
    return root / (managed ? "cache" : "out") / "tools" / "packages";
  }
  fs::path launcher_copy() const;
};

// Major, minor, build, revision of a version resource.
struct ExecutableVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  bool operator==(const ExecutableVersion&) const = default;
};

bool is_launcher_installation(const fs::path& root);
Status claim_installation_folder(const fs::path& root);
bool is_setup_complete(const fs::path& root);
bool has_game_binaries(const fs::path& build_folder);
bool has_game_and_tools(const fs::path& build_folder);

// Puts the running launcher into the root unless a newer copy is there.
Status install_launcher_copy(const fs::path& running_launcher, const fs::path& root);
// The same with the launcher's own version given (the embedded text is the default).
Status install_launcher_copy(const fs::path& running_launcher, const fs::path& root,
                             std::string_view own_version_text);

// The product (true) or file (false) version of a PE executable, or of an ELF
// program carrying the launcher's version note. Reads at most 64 MiB of the file.
Result<ExecutableVersion> read_executable_version(const fs::path& path, bool product);

Status ensure_game_files_not_in_use(const fs::path& root, const fs::path& running_launcher);
Status clear_setup_marker(const fs::path& launcher_folder);

}  // namespace morvanta
