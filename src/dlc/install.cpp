/*
 * Places selected costume packs under an installation's user folder and reads back which ones are
 * there. Installing takes the lock, runs the guards, checks each pending pack, lets the external
 * tool unpack them all into a work folder, and only then renames headers and content into place. A
 * pack counts as installed when both its content folder and its header file exist; selection,
 * listing and the page's rows share that test. The marker file is what one run leaves for the
 * next: it ties a header without content to an interrupted placement.
 */
#include "dlc/install.h"

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "core/files.h"
#include "core/test_hooks.h"
#include "install/layout.h"
#include "install/publish.h"
#include "platform/platform.h"
#include "tools/runner.h"

namespace morvanta {

namespace {

namespace fs = std::filesystem;

// user/<profile>/<title ID>: the game's folder for this title's content.
fs::path title_folder(const fs::path& root) { return root / "user" / "0000000000000000" / "565707D0"; }
constexpr std::string_view kContentTypeFolder = "00000002";

std::string read_context(const fs::path& path) { return fill("Read {}", {path_text(path)}); }

// Anything at the path, a link included. A failed query counts as something
// there, so a check built on it refuses rather than overwrites.
bool something_at(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A missing path and a parent that is not a folder are the two errors that prove nothing is
  // there.
  if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
  return status.type() != fs::file_type::not_found;
}

// The link itself is examined, not its target, so a link to a regular file gives false, and so
// does a failed query.
bool is_plain_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool is_plain_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// Folders that already exist are not an error, so this can run again after an interrupted install.
Status create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Create {}", {path_text(folder)})));
  return {};
}

Status move(const fs::path& from, const fs::path& to) {
  auto moved = rename_with_retry(from, to);
  if (!moved) return fail(std::move(moved).error().context(fill("Move {}", {path_text(to)})));
  return {};
}

// Up to `size` bytes from the start of a file; fewer only at its end.
Result<std::string> read_prefix(const fs::path& path, std::size_t size) {
  auto opened = platform::open_file(path, platform::OpenMode::read);
  if (!opened) return fail(std::move(opened).error().context(read_context(path)));
  std::string bytes(size, '\0');
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full or a read of
  // zero bytes marks the end.
  while (got < size) {
    auto n = opened->read(bytes.data() + got, size - got);
    if (!n) return fail(std::move(n).error().context(read_context(path)));
    if (*n == 0) break;
    got += *n;
  }
  bytes.resize(got);
  return bytes;
}

// The marker and the header already in place belong to an unfinished
// placement of exactly this header.
bool is_unfinished_placement(const fs::path& marker, const fs::path& header, const std::string& digest) {
  if (!is_plain_file(marker) || !is_plain_file(header)) return false;
  // Asks for one byte more than the digest, 65 for 64 digits, so a marker with anything after the
  // digest compares unequal.
  auto marker_text = read_prefix(marker, digest.size() + 1);
  if (!marker_text || *marker_text != digest) return false;
  // The header on disk is hashed as well, since a matching marker alone would not show that the
  // header is still the one it was written for. A failed hash counts as no match.
  auto header_digest = sha256_hex_of_file(header);
  return header_digest && *header_digest == digest;
}

}  // namespace

fs::path dlc_content_path(const fs::path& root, std::string_view content_id) {
  return title_folder(root) / std::string(kContentTypeFolder) / std::string(content_id);
}

fs::path dlc_headers_folder(const fs::path& root) {
  return title_folder(root) / "Headers" / std::string(kContentTypeFolder);
}

fs::path dlc_header_path(const fs::path& root, std::string_view content_id) {
  return dlc_headers_folder(root) / (std::string(content_id) + ".header");
}

fs::path dlc_pending_marker_path(const fs::path& root, std::string_view content_id) {
  return InstallLayout(root).dlc_staging() / (std::string(content_id) + ".pending");
}

fs::path dlc_tool_path(const fs::path& root) {
  return InstallLayout(root).release() / platform::program_name(kDlcToolBase);
}

// A package's 20 ID bytes become 40 digits. With only hex digits allowed, an ID cannot hold a
// separator, a dot or a drive letter when it becomes part of a path.
bool is_valid_dlc_content_id(std::string_view content_id) {
  if (content_id.size() < 40 || content_id.size() > 42) return false;
  return std::all_of(content_id.begin(), content_id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The ID is checked before any path is built from it. Content without a header, or a header
// without content, is not installed.
bool is_dlc_installed(const fs::path& root, std::string_view content_id) {
  if (!is_valid_dlc_content_id(content_id)) return false;
  std::error_code ec;
  return fs::is_directory(dlc_content_path(root, content_id), ec) &&
         fs::is_regular_file(dlc_header_path(root, content_id), ec);
}

// Keeps the order of the input. A package with an invalid ID also lands in the result, because it
// never counts as installed; install_dlc_packages then rejects it by name of the error instead of
// skipping it silently.
std::vector<DlcPackage> select_uninstalled_packages(const std::vector<DlcPackage>& packages, const fs::path& root) {
  std::vector<DlcPackage> pending;
  for (const DlcPackage& package : packages) {
    if (!is_dlc_installed(root, package.content_id)) pending.push_back(package);
  }
  return pending;
}

Result<std::vector<DlcPackage>> list_installed_dlc(const fs::path& root) {
  const fs::path folder = dlc_headers_folder(root);
  std::error_code ec;
  // A game folder without a headers folder simply has no packs, so the list is empty rather than
  // an error.
  if (!fs::is_directory(folder, ec)) return std::vector<DlcPackage>{};
  TRY_STATUS(refuse_linked_destination(folder));

  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  // The error is tested before the end of the listing, and again after the loop, so a listing that
  // breaks off halfway is reported instead of returned as complete.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  if (ec) return fail(platform::os_error(ec.value()).context(read_context(folder)));
  // The system's listing order is arbitrary; a fixed order keeps equal names stable.
  std::sort(entries.begin(), entries.end());

  std::vector<DlcPackage> packages;
  for (const fs::path& entry : entries) {
    if (entry.extension() != ".header") continue;
    const std::string content_id = path_text(entry.stem());
    // Drops file names that are not valid IDs and headers whose content folder is missing, such as
    // one left by an interrupted install.
    if (!is_dlc_installed(root, content_id)) continue;
    TRY_ASSIGN(const std::string header, read_prefix(entry, kInstalledHeaderSize));
    // Must come before the fields are read, because read_be32 does not check bounds. The 328 bytes
    // cover the title ID at 0x140 to 0x143 and the name at 0x008 to 0x107.
    if (header.size() < kInstalledHeaderSize) continue;
    if (read_be32(header, 0x004) != kDlcContentType || read_be32(header, 0x140) != kDlcTitleId) continue;
    DlcPackage package;
    package.content_id = content_id;
    package.display_name = read_package_display_name(std::string_view(header).substr(0x008, 256));
    package.origin = "Installed";
    package.path = entry;
    package.size = 0;
    packages.push_back(std::move(package));
  }
  // Names compare byte by byte, so upper-case ASCII letters sort before lower-case ones.
  std::stable_sort(packages.begin(), packages.end(),
                   [](const DlcPackage& a, const DlcPackage& b) { return a.display_name < b.display_name; });
  return packages;
}

// Works in tenths of a MiB with whole numbers, so no floating-point rounding enters. 786,432 bytes
// give 7 tenths and a remainder of exactly half; 7 is odd, so the result is "0.8". 262,144 bytes
// give 2 tenths and the same remainder; 2 is even, so it stays "0.2".
std::string format_mib(std::uint64_t bytes) {
  constexpr unsigned __int128 kMiB = 1'048'576;
  // Ten times a large 64-bit size would overflow 64 bits, hence the wider type.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * 10;
  unsigned __int128 tenths = scaled / kMiB;
  const unsigned __int128 rest = scaled % kMiB;
  if (rest * 2 > kMiB || (rest * 2 == kMiB && tenths % 2 == 1)) tenths += 1;
  // At most 2^64 * 10 / 2^20: fits in 64 bits.
  const auto whole = static_cast<std::uint64_t>(tenths / 10);
  const auto digit = static_cast<unsigned>(tenths % 10);
  return std::to_string(whole) + "." + std::to_string(digit);
}

// Gives one row per package in the same order, so a row's index is also its package's index.
// Without a chosen folder no row is marked as installed.
std::vector<DlcPackRow> make_selected_dlc_rows(const std::vector<DlcPackage>& packages,
                                               const std::optional<fs::path>& game_folder) {
  std::vector<DlcPackRow> rows;
  rows.reserve(packages.size());
  for (const DlcPackage& package : packages) {
    const bool installed = game_folder && is_dlc_installed(*game_folder, package.content_id);
    rows.push_back({fill("{} / {} MiB{}", {package.origin, format_mib(package.size),
                                           installed ? " / Already installed" : ""}),
                    package.display_name});
  }
  return rows;
}

Status install_dlc_packages(const DlcSelection& selection, const fs::path& root, const fs::path& running_launcher,
                            const JobContext& context) {
  return install_dlc_packages(selection, root, running_launcher, context,
                              InstallationGuards{ensure_game_files_not_in_use, recover_interrupted_publish});
}

Status install_dlc_packages(const DlcSelection& selection, const fs::path& root, const fs::path& running_launcher,
                            const JobContext& context, const InstallationGuards& guards) {
  // Taken before the guards and held until the function returns, so their findings are not
  // outdated by another holder of the lock.
  TRY_ASSIGN(const InstallationLock lock, lock_installation(root));
  if (guards.ensure_game_files_not_in_use) TRY_STATUS(guards.ensure_game_files_not_in_use(root, running_launcher));
  if (guards.recover_interrupted_publish) TRY_STATUS(guards.recover_interrupted_publish(root));

  const fs::path tool = dlc_tool_path(root);
  std::error_code ec;
  if (!fs::is_regular_file(tool, ec)) {
    return fail("Apply this launcher build from Manage game before installing costumes.");
  }

  const std::vector<DlcPackage> pending = select_uninstalled_packages(selection.packages, root);
  // Nothing left to install is a success, and it returns before any work folder is made.
  if (pending.empty()) return {};

  // Every pack is checked before anything runs, so one left over from an
  // earlier run blocks the whole install instead of a part of it.
  for (const DlcPackage& package : pending) {
    // Has to precede the path calls below, which join the ID without checking it.
    if (!is_valid_dlc_content_id(package.content_id)) return fail("Invalid DLC content ID.");
    const fs::path content = dlc_content_path(root, package.content_id);
    const fs::path header = dlc_header_path(root, package.content_id);
    TRY_STATUS(refuse_linked_destination(content));
    TRY_STATUS(refuse_linked_destination(header));
    // Existing content always blocks. A header alone is let through only if a marker lies beside
    // it; whether the two belong together can be told only later, once the tool has produced the
    // header to compare with.
    if (something_at(content) ||
        (something_at(header) && !is_plain_file(dlc_pending_marker_path(root, package.content_id)))) {
      return fail(fill("An incomplete or existing package was kept. Check the game folder before retrying: {}",
                       {package.display_name}));
    }
  }

  TRY_ASSIGN(const TempFolder work, TempFolder::create_in(selection.staging_folder));

  // All packs are unpacked before the first is placed, so a package the tool rejects stops the run
  // while the user folder is still unchanged.
  for (const DlcPackage& package : pending) {
    report_progress(context, "Installing costumes", fill("Reading {}", {package.display_name}), -1);
    const std::vector<std::string> arguments = {"prepare", path_text(package.path),
                                                path_text(work.path() / package.content_id)};
    TRY_STATUS(run_tool(context, tool, root, arguments, "Validating costume package"));
  }

  // Marker, then header, then content, then the marker goes: a run stopped
  // between any two of these is finished by the next one.
  for (const DlcPackage& package : pending) {
    const fs::path output = work.path() / package.content_id;
    const fs::path staged_header = output / "content.header";
    const fs::path staged_content = output / "content";
    const fs::path marker = dlc_pending_marker_path(root, package.content_id);
    const fs::path content = dlc_content_path(root, package.content_id);
    const fs::path header = dlc_header_path(root, package.content_id);

    TRY_STATUS(refuse_linked_destination(marker));
    // Links in the tool's output would carry outside files into the user folder.
    if (!is_plain_file(staged_header) || !is_plain_folder(staged_content)) {
      return fail("The DLC helper returned an incomplete package.");
    }
    // Looked at again because the tool has run since the first check, which may have taken a
    // while.
    if (something_at(content)) return fail("Existing DLC content was kept.");
    TRY_STATUS(create_folders(content.parent_path()));
    // Hashed while still in the work folder: the digest is written to the marker before the header
    // moves, or compared with a header already in place.
    TRY_ASSIGN(const std::string digest, sha256_hex_of_file(staged_header));

    if (!something_at(header)) {
      TRY_STATUS(create_folders(header.parent_path()));
      // The marker must exist before the header does. A header found without one is treated as
      // someone else's, and the next run would refuse it.
      TRY_STATUS(write_file_atomically(marker, digest));
      test_hooks::fault_point("dlc-after-marker");
      TRY_STATUS(move(staged_header, header));
      test_hooks::fault_point("dlc-after-header");
    } else if (!is_unfinished_placement(marker, header, digest)) {
      return fail("An unrelated DLC header was kept. Check the game folder before retrying.");
    }
    // Content goes last, so the pack becomes installed in this single rename; a run stopped
    // earlier still finds it pending.
    TRY_STATUS(move(staged_content, content));
    test_hooks::fault_point("dlc-after-content");
    fs::remove(marker, ec);  // a leftover marker is harmless and replaced next time
  }
  return {};
}

}  // namespace morvanta
