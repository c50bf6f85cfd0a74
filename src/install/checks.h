#pragma once
// Checks on what goes into an installation: where a game copy may lie, which
// editions are supported, and that the installed game is not newer than ours.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

namespace fs = std::filesystem;

// The two supported editions' default.xex digests (lowercase SHA-256), compared in this order.
struct SupportedEditions {
  std::string_view first_digest;   // media ID 31BE13D9, version 0.0.0.2
  std::string_view second_digest;  // Japan Premium, media ID 3759EFF2, version 0.0.0.11
};
SupportedEditions pinned_editions();

inline constexpr std::string_view kFirstEditionManifest = "morvanta_manifest.toml";
inline constexpr std::string_view kSecondEditionManifest = "morvanta_japan_manifest.toml";

// The canonical source path, or a refusal when the copy and the installation overlap.
Result<fs::path> check_game_source_location(const fs::path& source, const fs::path& root);

// The code-generation manifest of the edition found in `game_folder`.
Result<std::string> verify_game_executable(const fs::path& game_folder);
Result<std::string> verify_game_executable(const fs::path& game_folder, const SupportedEditions& editions);

// Refuses when the installed game is newer than the version in `kit_version_file`.
Status check_installed_game_version(const fs::path& root, const fs::path& kit_version_file);

}  // namespace morvanta
