#pragma once
// Small on-disk installations for the installation, publish and check tests.
#include <filesystem>
#include <string>
#include <string_view>

namespace morvanta::test {

namespace fs = std::filesystem;

// A build folder: the game program and its 19 libraries, and the two tools
// unless `with_tools` is false. `tag` goes into every file, to tell builds apart.
void make_build(const fs::path& folder, std::string_view tag, bool with_tools = true);
// game/default.xex, game/Velmoor and game/Engine under `root`.
void make_game_files(const fs::path& root);
// The identity file and the game files: what is_launcher_installation accepts.
void make_launcher_installation(const fs::path& root);
// Every file below `folder` with its content, one "path=content" line each, sorted.
std::string tree_listing(const fs::path& folder);

}  // namespace morvanta::test
