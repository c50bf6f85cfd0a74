/*
 * Writes miniature builds and installations whose files hold only short marker texts, and turns a
 * folder tree into one string. A test can thus compare whole folders before and after an operation
 * with a plain string comparison.
 */
#include "support/install_fixtures.h"

#include <set>

#include "install/layout.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta::test {

void make_build(const fs::path& folder, std::string_view tag, bool with_tools) {
  fs::create_directories(folder);
  const std::string text(tag);
  write_text(folder / platform::program_name(kGameProgramBase), text);
  // Adds the owner's execute bit and keeps the permissions the file already has.
  fs::permissions(folder / platform::program_name(kGameProgramBase), fs::perms::owner_exec, fs::perm_options::add);
  for (std::string_view library : kGameRuntimeLibraries) write_text(folder / library, text);
  if (with_tools) {
    write_text(folder / platform::program_name(kShaderToolBase), text);
    write_text(folder / platform::program_name(kDlcToolBase), text);
  }
}

void make_game_files(const fs::path& root) {
  write_text(root / "game" / "default.xex", "xex");
  fs::create_directories(root / "game" / "Velmoor");
  fs::create_directories(root / "game" / "Engine");
}

void make_launcher_installation(const fs::path& root) {
  write_text(root / "out" / "launcher" / "install.id", kInstallIdentityLine);
  make_game_files(root);
}

std::string tree_listing(const fs::path& folder) {
  // The set gives a stable order, since directory iteration has none that is guaranteed. A missing
  // folder yields "<absent>", while an empty one yields an empty string.
  std::set<std::string> lines;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return "<absent>";
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    // Links are tested first because is_directory follows them and would list a linked folder as a
    // real one.
    if (it->is_symlink()) lines.insert(rel + " -> link");
    else if (it->is_directory()) lines.insert(rel + "/");
    else lines.insert(rel + "=" + read_text(it->path()));
  }
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

}  // namespace morvanta::test
