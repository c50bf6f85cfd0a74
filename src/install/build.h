#pragma once
// Code generation, configure and build of the game.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/job.h"
#include "tools/discovery.h"

namespace morvanta {

// Mirrors the kit into out/source, writes the installation's manifest, runs the
// code generator, configures, checks object paths and builds the three targets
// into out/build/game-staging, then records the game version there.
Status build_game(JobContext& context, const std::filesystem::path& source_kit,
                  const std::filesystem::path& installation, const std::filesystem::path& sdk, const ToolSet& tools);

// The leading configure arguments: "-DCMAKE_SUPPRESS_REGENERATION=ON", plus
// "--fresh" when the cache belongs to another source folder or compiler, or
// its compiler detection failed.
std::vector<std::string> reset_stale_cmake_cache(const std::filesystem::path& source_folder,
                                                 const std::filesystem::path& build_folder,
                                                 const std::filesystem::path& compiler);

// Refuses object paths of 256 UTF-16 code units or more (Ninja's limit on Windows).
Status check_ninja_path_length(const std::filesystem::path& build_folder, std::string_view target_listing);

// Points game_root, file_path and out_directory_path of a manifest at the installation.
Result<std::string> rewrite_manifest_paths(std::string_view manifest, const std::filesystem::path& game_folder,
                                           const std::filesystem::path& generated_folder);

}  // namespace morvanta
