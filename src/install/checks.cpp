/*
 * Decides whether an installation may go ahead, before anything is copied or replaced. One check
 * keeps the game source and the installation from overlapping, one identifies the edition by the
 * SHA-256 of default.xex and returns its manifest name, and one refuses to put an older game over
 * a newer one. They are independent of each other, change nothing on disk and report a refusal as
 * an error whose text is meant for the user. Paths are made canonical before they are compared, so
 * that links and relative parts do not hide an overlap.
 */
#include "install/checks.h"

#include <system_error>
#include <vector>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/launcher.h"
#include "core/semver.h"
#include "install/layout.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kSeparateFolders = "Choose separate folders for the game copy and its data.";
constexpr std::string_view kMissingExecutable = "Missing default.xex. Check that your disc was fully extracted.";
constexpr std::string_view kUnsupportedDisc =
    "Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11).";
constexpr std::string_view kMissingGameFolder = "Missing game directory: {}. Check that your disc was fully extracted.";
constexpr std::string_view kVersionUnchecked = "Could not check the installed game version.";
// Filled in order with the installed version, the bundled version and the installed version again.
constexpr std::string_view kInstalledNewer =
    "The installed game ({}) is newer than the bundled version ({}). Use a launcher for version {} or newer to "
    "repair it.";



// Where paths ignore case, only ASCII letters are folded: "Game" equals "game", but "É" and "é"
// stay different.
bool component_equal(const fs::path& a, const fs::path& b) {
  if constexpr (platform::kCaseInsensitivePaths) return equals_ascii_ci(path_text(a), path_text(b));
  return a == b;
}

// True when `path` is `prefix` or lies below it, compared component by component.
bool starts_with_path(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator
    // Whole components are compared, so /games/ab is not below /games/a although the text begins
    // alike. A path that runs out before the prefix does is not below it either.
    if (p == path.end() || !component_equal(*p, *q)) return false;
  }
  return true;
}

// Removes a single leading "v", so that "v0.1.25" can be parsed as "0.1.25".
std::string_view without_v(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

}  // namespace

SupportedEditions pinned_editions() {
  return SupportedEditions{build_values::kEditionDigest1, build_values::kEditionDigest2};
}

Result<fs::path> check_game_source_location(const fs::path& source, const fs::path& root) {
  TRY_ASSIGN(const fs::path canonical_source, canonicalize_plain(source));
  TRY_ASSIGN(const fs::path canonical_root, canonicalize_plain(root));
  std::error_code ec;
  // Both directions count: a source inside the installation and an installation inside the source
  // are refused. This applies to folders only; a single file, such as a disc image, may lie in the
  // installation unless the import test below catches it.
  if (fs::is_directory(canonical_source, ec) &&
      (starts_with_path(canonical_source, canonical_root) || starts_with_path(canonical_root, canonical_source)))
    return fail(std::string(kSeparateFolders));

  const fs::path import = InstallLayout(canonical_root).disc_import();
  if (fs::exists(import, ec)) {
    TRY_ASSIGN(const fs::path canonical_import, canonicalize_plain(import));
    if (starts_with_path(canonical_source, canonical_import)) return fail(std::string(kSeparateFolders));
    // The path as given may reach the import folder through a link that canonical forms hide.
    for (fs::path ancestor = source.parent_path();; ancestor = ancestor.parent_path()) {
      const fs::path folder = ancestor.empty() ? fs::path(".") : ancestor;
      TRY_ASSIGN(const fs::path canonical_ancestor, canonicalize_plain(folder));
      if (is_same_path(canonical_ancestor, canonical_import)) return fail(std::string(kSeparateFolders));
      // Ends after the root, which is its own parent, or after the empty path, which stands for
      // the current folder. For "d/a.iso" the folders looked at are "d" and then ".".
      if (ancestor.empty() || ancestor == ancestor.parent_path()) break;
    }
  }
  return canonical_source;
}

Result<std::string> verify_game_executable(const fs::path& game_folder) {
  return verify_game_executable(game_folder, pinned_editions());
}

// Tests run in the order presence, digest, folders, so a wrong disc is reported as unsupported
// even when its folders are missing too. The whole file is hashed on each call.
Result<std::string> verify_game_executable(const fs::path& game_folder, const SupportedEditions& editions) {
  const fs::path executable = game_folder / "default.xex";
  std::error_code ec;
  if (!fs::is_regular_file(executable, ec)) return fail(std::string(kMissingExecutable));
  TRY_ASSIGN(const std::string digest, sha256_hex_of_file(executable));
  std::string manifest;
  // The length test lets only a full 64-digit digest match, so a shorter pinned value matches no
  // game.
  if (digest.size() == 64 && digest == editions.first_digest) manifest = kFirstEditionManifest;
  else if (digest.size() == 64 && digest == editions.second_digest) manifest = kSecondEditionManifest;
  else return fail(std::string(kUnsupportedDisc));
  for (std::string_view name : {"Velmoor", "Engine"}) {
    // A folder that cannot be examined is reported as missing as well.
    if (!fs::is_directory(game_folder / name, ec)) return fail(fill(kMissingGameFolder, {name}));
  }
  return manifest;
}

Status check_installed_game_version(const fs::path& root, const fs::path& kit_version_file) {
  // With an outside managing launcher this check is skipped altogether, and an older version is
  // not refused here.
  if (is_externally_managed()) return {};
  const fs::path installed_file = InstallLayout(root).release() / "tarvex-version.txt";
  std::error_code ec;
  // Looks at the entry itself without following a link, so a dangling link is not taken for "no
  // game installed" but goes on to the read below.
  const auto status = fs::symlink_status(installed_file, ec);
  // Absence may show up as an error code or as a file type, so both are tested. Other errors fall
  // through to the read.
  if ((ec && ec == std::errc::no_such_file_or_directory) || (!ec && status.type() == fs::file_type::not_found))
    return {};
  // Read as text: bytes that are not UTF-8 are a read failure, not "no version".
  auto installed_text = read_text_file(installed_file, kSmallFileLimit);
  // An unreadable version refuses, since the installed game might be the newer one.
  if (!installed_text) return fail(Error(std::string(kVersionUnchecked), std::move(installed_text).error()));
  const std::string_view installed_version = without_v(trim_white(*installed_text));
  const auto installed = parse_semver(installed_version);
  if (!installed) return {};  // not a version: nothing to protect

  // Unlike the installed version, a kit version that is missing or cannot be parsed is an error.
  TRY_ASSIGN(const std::string kit_text, read_file_bytes(kit_version_file, kSmallFileLimit));
  const std::string_view kit_version = without_v(trim_white(kit_text));
  TRY_ASSIGN(SemVer kit, parse_semver(kit_version));
  // Build metadata carries no precedence: "0.1.25+local" is not newer than "0.1.25".
  SemVer installed_release = *installed;
  installed_release.build.clear();
  kit.build.clear();
  // Only a strictly older kit is refused: 0.1.25 over 0.1.26 fails, while 0.1.25 over 0.1.25
  // passes, so the same version can be installed again as a repair.
  if (semver_less(kit, installed_release))
    return fail(fill(kInstalledNewer, {installed_version, kit_version, installed_version}));
  return {};
}

}  // namespace morvanta
