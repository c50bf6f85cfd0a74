#pragma once
// The installation folder: the identity file that marks it as ours, the setup
// marker, the launcher copy in its root and the in-use test made before game
// files change. Its fixed paths and the version reader live in the core.
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "core/exe_version.h"
#include "core/install_paths.h"

namespace morvanta {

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

// Removes the temporary files and folders (is_temporary_name) that an
// interrupted run left in the folders the launcher writes in: the root, user,
// cache, out/launcher, the tool, SDK and kit folders and the two build outputs.
// For a caller that holds the installation lock, before it writes anything;
// the DLC staging (which has locks of its own) and the game's files are not
// touched, nor is anything reached through a folder link. Failures are skipped.
void remove_leftover_temporaries(const fs::path& root);

Status ensure_game_files_not_in_use(const fs::path& root, const fs::path& running_launcher);
Status clear_setup_marker(const fs::path& launcher_folder);

}  // namespace morvanta
