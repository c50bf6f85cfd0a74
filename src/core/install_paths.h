#pragma once
// The fixed relative paths of one installation folder and the names of the
// programs it holds. Paths only: nothing here touches a file.
#include <array>
#include <filesystem>
#include <string_view>

#include "platform/platform.h"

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
  // The identity of the last disc image hashed for this folder, with its digest.
  fs::path image_record() const { return launcher_folder() / "tarvexlauncher-image.txt"; }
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
  fs::path launcher_copy() const { return root / platform::program_name(kLauncherProgramBase); }
};

}  // namespace morvanta
