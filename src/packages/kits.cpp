#include "packages/kits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <span>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/install_paths.h"
#include "core/launcher.h"
#include "core/test_hooks.h"
#include "packages/archive.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

constexpr std::string_view kWrongSdkRevision = "This source kit requires a different SDK revision or patch list.";
constexpr std::string_view kSdkIncomplete = "The bundled SDK is incomplete. Use a complete launcher download.";
constexpr std::string_view kSdkMismatch =
    "The bundled SDK does not match this launcher's game sources. Rebuild the SDK before packaging the launcher.";
constexpr std::string_view kRuntimeIncomplete =
    "The C++ runtime files are incomplete. Retry to download the missing runtime package.";
constexpr std::string_view kSourceLink = "Source kit contains a link.";
constexpr std::string_view kCacheLink = "Source cache contains a link.";



Status create_folders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Create {}", {path_text(path)})));
  return {};
}

bool is_link(platform::LinkKind kind) {
  return kind == platform::LinkKind::folder_link || kind == platform::LinkKind::other_reparse;
}

constexpr std::size_t kCopyBuffer = 256 * 1024;

// A copy whose temporary file is written, still open, but not yet synced and moved.
struct WrittenCopy {
  fs::path source;
  fs::path target;
  fs::path temp;
  platform::File file;
  bool executable = false;
  std::uint64_t size = 0;
};

void discard(WrittenCopy& copy) {
  copy.file.close();
  std::error_code ec;
  fs::remove(copy.temp, ec);
}

// Writes `source` into a new temporary file in the target's folder, which exists.
Result<WrittenCopy> write_copy(const fs::path& source, const fs::path& target, bool executable,
                               std::span<char> buffer) {
  if (!target.has_parent_path() || target.parent_path() == target) return fail("Missing output directory");
  const fs::path folder = target.parent_path();
  auto input = platform::open_file(source, platform::OpenMode::read);
  if (!input) return fail(std::move(input).error().context(fill("Read {}", {path_text(source)})));

  WrittenCopy copy{source, target, {}, {}, executable, 0};
  for (int attempt = 0;; ++attempt) {
    copy.temp = folder / (".tmp" + random_alnum(6));
    auto opened = platform::open_file(copy.temp, platform::OpenMode::write_new);
    if (opened) {
      copy.file = std::move(*opened);
      break;
    }
    if (attempt >= 16 || !entry_exists(copy.temp))
      return fail(std::move(opened).error().context(fill("Copy {}", {path_text(source)})));
  }
  for (;;) {
    auto n = input->read(buffer.data(), buffer.size());
    Status written = n ? Status() : Status(fail(std::move(n).error()));
    if (written && *n == 0) {
      // Its writing starts now, beside the next files', so its sync later waits less.
      copy.file.start_writeback();
      return copy;
    }
    if (written) written = copy.file.write_all(buffer.data(), *n);
    if (!written) {
      discard(copy);
      return fail(std::move(written).error().context(fill("Copy {}", {path_text(source)})));
    }
    copy.size += *n;
  }
}

// Makes a program runnable, then syncs the copy to the disk, its mode with it;
// a failure removes the temporary file.
Status sync_copy(WrittenCopy& copy) {
  Status result;
  // Programs stay runnable when copied.
  if (copy.executable) {
    if (auto marked = platform::make_executable(copy.temp); !marked)
      result = fail(std::move(marked).error().context(fill("Copy {}", {path_text(copy.source)})));
  }
  if (result) {
    result = copy.file.sync();
    if (!result) result = fail(std::move(result).error().context("Sync copied file"));
  }
  copy.file.close();
  if (!result) {
    discard(copy);
    return result;
  }
  test_hooks::fault_point("copy-file-synced");
  return result;
}

// Moves a synced copy over its target in one rename: the target is replaced,
// never written through, and a failure removes the temporary file. Without
// `moved_into` the folder is synced after the move; with it the folder is
// added there, for the caller to sync once for all its moves.
Status move_copy(WrittenCopy& copy, std::vector<fs::path>* moved_into) {
  test_hooks::fault_point("copy-file-written");
  auto moved = moved_into ? platform::replace_file_unsynced(copy.temp, copy.target)
                          : platform::replace_file(copy.temp, copy.target);
  if (!moved) {
    discard(copy);
    return fail(std::move(moved).error().context(fill("Publish {}", {path_text(copy.target)})));
  }
  // Files come folder by folder: the same folder is not listed twice in a row.
  if (moved_into && (moved_into->empty() || moved_into->back() != copy.target.parent_path()))
    moved_into->push_back(copy.target.parent_path());
  test_hooks::fault_point("copy-file-moved");
  return {};
}

Status copy_replacing(const fs::path& source, const fs::path& target) {
  if (!target.has_parent_path() || target.parent_path() == target) return fail("Missing output directory");
  TRY_STATUS(create_folders(target.parent_path()));
  std::error_code ec;
  const auto perms = fs::status(source, ec).permissions();
  const bool executable =
      !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
  const FileBuffer buffer(kCopyBuffer);
  TRY_ASSIGN(WrittenCopy copy, write_copy(source, target, executable, buffer.span()));
  TRY_STATUS(sync_copy(copy));
  return move_copy(copy, nullptr);
}

// The copies of a sync in flight: a few dozen files are written, then each is
// synced, then all are moved in order. The disk takes their writes together
// (as after cp -r), and the folder and file records that the syncs write are
// written once for the batch, not again after every move. A file is still
// synced before it is moved, so it is always either old or new and complete.
class CopyBatch {
public:
  CopyBatch(std::span<char> buffer, std::vector<fs::path>& moved_into) : buffer_(buffer), moved_into_(moved_into) {}
  ~CopyBatch() {
    for (WrittenCopy& copy : pending_) discard(copy);
  }
  CopyBatch(const CopyBatch&) = delete;
  CopyBatch& operator=(const CopyBatch&) = delete;

  Status add(const fs::path& source, const fs::path& target, bool executable) {
    TRY_ASSIGN(WrittenCopy copy, write_copy(source, target, executable, buffer_));
    bytes_ += copy.size;
    pending_.push_back(std::move(copy));
    if (pending_.size() >= kFiles || bytes_ >= kBytes) return finish();
    return {};
  }

  // Syncs, then moves every pending copy. After a failure the copies synced
  // before it are still moved and the rest removed.
  Status finish() {
    Status result;
    std::size_t synced = 0;
    while (synced < pending_.size() && (result = sync_copy(pending_[synced]))) ++synced;
    std::size_t moved = 0;
    for (; moved < synced; ++moved) {
      if (Status done = move_copy(pending_[moved], &moved_into_); !done) {
        if (result) result = std::move(done);
        break;
      }
    }
    // The copy at `moved`, if any, failed and removed its own file.
    for (std::size_t rest = moved + 1; rest < pending_.size(); ++rest) discard(pending_[rest]);
    pending_.clear();
    bytes_ = 0;
    return result;
  }

private:
  // Few enough open files for any descriptor limit, little enough data for
  // the system to hold unwritten.
  static constexpr std::size_t kFiles = 64;
  static constexpr std::uint64_t kBytes = 32 * 1024 * 1024;
  std::span<char> buffer_;
  std::vector<fs::path>& moved_into_;
  std::vector<WrittenCopy> pending_;
  std::uint64_t bytes_ = 0;
};

// The same content, told by size first and then by digest.
Result<bool> same_content(const fs::path& a, std::uint64_t size_a, const fs::path& b, std::uint64_t size_b) {
  if (size_a != size_b) return false;
  TRY_ASSIGN(const std::string digest_a, sha256_hex_of_file(a));
  TRY_ASSIGN(const std::string digest_b, sha256_hex_of_file(b));
  return digest_a == digest_b;
}

Error walk_error(const std::error_code& ec, const fs::path& folder) {
  return platform::os_error(ec.value()).context(fill("Read {}", {path_text(folder)}));
}

}  // namespace

std::string archive_identifier(std::string_view archive) { return sha256_hex(archive).substr(0, 16); }

Result<std::string> check_sdk_patch_manifest(const fs::path& kit_folder) {
  return check_sdk_patch_manifest(kit_folder, build_values::kSdkCommit);
}

Result<fs::path> unpack_source_kit(const fs::path& parent, std::string_view kit_archive) {
  const fs::path kit = parent / archive_identifier(kit_archive);
  TRY_STATUS(refuse_linked_destination(kit));
  if (is_folder(kit)) return kit;
  TRY_STATUS(create_folders(parent));
  TRY_ASSIGN(TempFolder temp, TempFolder::create_in(parent));
  TRY_STATUS(extract_embedded_zip(kit_archive, temp.path()));
  test_hooks::fault_point("source-kit-unpacked");
  if (auto moved = rename_with_retry(temp.path(), kit); !moved) {
    if (is_folder(kit)) return kit;  // another process unpacked the same kit meanwhile
    return fail(path_error(std::move(moved).error(), "Move {}", temp.path()));
  }
  temp.persist();
  return kit;
}

Result<fs::path> unpack_sdk(const fs::path& kit_folder, const fs::path& root, std::string_view sdk_archive,
                            std::string_view sdk_commit) {
  const fs::path base = InstallLayout(root).tools_sdk(is_externally_managed());
  TRY_STATUS(refuse_linked_destination(base));
  TRY_STATUS(create_folders(base));
  const fs::path sdk = base / archive_identifier(sdk_archive);
  TRY_ASSIGN(const std::string expected, check_sdk_patch_manifest(kit_folder, sdk_commit));
  TRY_STATUS(refuse_linked_destination(sdk));

  if (is_folder(sdk)) {
    if (check_sdk_folder(sdk, expected)) return sdk;
    std::string aside = "incomplete-";
    for (char c : random_uuid_v4())
      if (c != '-') aside += c;
    // Kept for inspection; a later unpack never reuses it.
    if (auto moved = platform::replace_file(sdk, base / aside); !moved)
      return fail(std::move(moved).error().context(fill("Rename {}", {path_text(sdk)})));
  }

  TRY_ASSIGN(TempFolder temp, TempFolder::create_in(base));
  TRY_STATUS(extract_embedded_zip(sdk_archive, temp.path()));
  TRY_STATUS(check_sdk_folder(temp.path(), expected));
  test_hooks::fault_point("sdk-unpacked");
  if (Status moved = rename_with_retry(temp.path(), sdk); !moved)
    return fail(path_error(std::move(moved).error(), "Move {}", temp.path()));
  temp.persist();
  return sdk;
}

Result<std::string> check_sdk_patch_manifest(const fs::path& kit_folder, std::string_view sdk_commit) {
  const fs::path manifest_path = kit_folder / "patches" / "sdk.json";
  TRY_ASSIGN(const std::string bytes, read_file_bytes(manifest_path));
  nlohmann::json manifest;
  try {
    manifest = nlohmann::json::parse(bytes);
  } catch (const nlohmann::json::exception& e) {
    return fail(Error(e.what()).context(fill("Parse {}", {path_text(manifest_path)})));
  }

  bool matches = manifest.is_object();
  if (matches) {
    const auto commit = manifest.find("commit");
    matches = commit != manifest.end() && commit->is_string() && commit->get_ref<const std::string&>() == sdk_commit;
  }
  if (matches) {
    const auto patches = manifest.find("patches");
    matches = patches != manifest.end() && patches->is_array() && patches->size() == kSdkPatchNames.size();
    for (std::size_t i = 0; matches && i < kSdkPatchNames.size(); ++i) {
      const auto& item = (*patches)[i];
      matches = item.is_string() && item.get_ref<const std::string&>() == kSdkPatchNames[i];
    }
  }
  if (!matches) return fail(std::string(kWrongSdkRevision));

  std::string text(sdk_commit);
  for (std::string_view name : kSdkPatchNames) {
    TRY_ASSIGN(const std::string digest, sha256_hex_of_file(kit_folder / "patches" / name));
    text += '\n';
    text += digest;
  }
  return sha256_hex(text).substr(0, 16);
}

Status check_sdk_folder(const fs::path& sdk_folder, std::string_view expected_identity) {
  static constexpr std::string_view kTopLevel[] = {
      "morvanta-sdk.id",
      "",  // the code generator, named by platform
      "bin/rexglue-COPYING.txt",
      "bin/rexglue-NOTICE.txt",
      "include/rex/app/title_app.h",
      "include/renderdoc_app.h",
      "lib/rexapp.lib",
      "lib/rexfilesystem.lib",
      "lib/rexgpu.lib",
      "lib/rexhid.lib",
      "lib/rexui.lib",
      "lib/cmake/rexglue/rexglueConfig.cmake",
      "lib/cmake/rexglue/rexglueTargets-release.cmake",
      "lib/cmake/rexglue/rexglueModules-Release.cmake",
      "cmake/SDL3Config.cmake",
      "cmake/SDL3sharedTargets-release.cmake",
      "licenses/LICENSE",
      "licenses/SOURCES.txt",
  };
  std::vector<fs::path> required;
  for (std::string_view name : kTopLevel)
    required.push_back(name.empty() ? sdk_folder / "bin" / platform::program_name("rexglue") : sdk_folder / name);
  for (std::string_view name : kRequiredCppRuntimeFiles) required.push_back(sdk_folder / "bin" / name);
  for (std::string_view name : kGameRuntimeLibraries) required.push_back(sdk_folder / "bin" / name);
  for (const fs::path& path : required)
    if (!is_file(path)) return fail(std::string(kSdkIncomplete));

  TRY_ASSIGN(const std::string identity, read_file_bytes(sdk_folder / kSdkIdentityFile, kSmallFileLimit));
  if (identity != expected_identity) return fail(std::string(kSdkMismatch));
  return {};
}

Status copy_cpp_runtime_files(const fs::path& from, const fs::path& to) {
  for (std::string_view name : kRequiredCppRuntimeFiles)
    if (!is_file(from / name)) return fail(std::string(kRuntimeIncomplete));
  TRY_STATUS(create_folders(to));
  for (std::string_view name : kRequiredCppRuntimeFiles) TRY_STATUS(copy_replacing(from / name, to / name));
  for (std::string_view name : kOptionalCppRuntimeFiles)
    if (is_file(from / name)) TRY_STATUS(copy_replacing(from / name, to / name));
  return {};
}

Status sync_source_tree(const fs::path& source, const fs::path& destination) {
  TRY_STATUS(refuse_linked_destination(destination));
  TRY_STATUS(create_folders(destination));

  // Folders whose entries changed: each is synced once, before this returns,
  // instead of after every single move into it. Every copied file is synced
  // before its move, so a file is always either old or new and complete.
  std::vector<fs::path> changed;
  struct SyncChanged {
    std::vector<fs::path>& folders;
    ~SyncChanged() {
      std::sort(folders.begin(), folders.end());
      folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
      // Best effort, as after a single move: the moves themselves have happened.
      for (const fs::path& folder : folders) (void)platform::sync_folder(folder);
    }
  } sync_changed{changed};
  const FileBuffer buffer(kCopyBuffer);
  CopyBatch copies(buffer.span(), changed);
  // What the source holds, by relative path: the destination walk needs no
  // second look at these.
  std::unordered_set<fs::path::string_type> mirrored;

  // The source folder itself, then everything below it; links are refused, never followed.
  const auto walk_source = [&]() -> Status {
    TRY_ASSIGN(const platform::LinkKind root_kind, platform::examine_link(source));
    if (is_link(root_kind)) return fail(std::string(kSourceLink));
    std::error_code ec;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
    if (ec) return fail(walk_error(ec, source));
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      TRY_ASSIGN(const platform::EntryFacts entry, platform::examine_entry(path));
      if (is_link(entry.link)) return fail(std::string(kSourceLink));
      const fs::path relative = path.lexically_relative(source);
      const fs::path target = destination / relative;
      // The target's parents were examined when their own entries came by.
      TRY_ASSIGN(const platform::EntryFacts existing, platform::examine_entry(target));
      // The same sentences as refuse_linked_destination, which this check stands in for.
      if (existing.link == platform::LinkKind::folder_link) return fail("The destination contains a folder link.");
      if (existing.link == platform::LinkKind::other_reparse)
        return fail("The destination contains a reparse point.");

      if (entry.folder) {
        if (existing.link == platform::LinkKind::missing) {
          // Its parent is there: the walk reaches a folder before its content.
          if (!fs::create_directory(target, ec) && ec) TRY_STATUS(create_folders(target));
          changed.push_back(target.parent_path());
        } else {
          TRY_STATUS(create_folders(target));
        }
      } else if (entry.regular) {
        bool same = false;
        if (existing.regular) {
          TRY_ASSIGN(same, same_content(path, entry.size, target, existing.size));
        }
        if (!same) TRY_STATUS(copies.add(path, target, entry.executable));
      } else {
        // A pipe or device would block or never end when read.
        return fail(Error("Not a regular file or folder.").context(fill("Copy {}", {path_text(path)})));
      }
      mirrored.insert(relative.native());
    }
    if (ec) return fail(walk_error(ec, source));
    return {};
  };
  const Status walked = walk_source();
  // Also after a failure: what was copied so far stays in place.
  const Status finished = copies.finish();
  TRY_STATUS(walked);
  TRY_STATUS(finished);

  std::error_code ec;
  std::vector<fs::path> stale;
  fs::recursive_directory_iterator dest_it(destination, fs::directory_options::none, ec);
  if (ec) return fail(walk_error(ec, destination));
  for (; dest_it != fs::recursive_directory_iterator(); dest_it.increment(ec)) {
    const fs::path& path = dest_it->path();
    const fs::path relative = path.lexically_relative(destination);
    // A mirrored entry was examined as a target moments ago and is a folder or
    // a file this sync left in place or wrote.
    if (mirrored.contains(relative.native())) continue;
    TRY_ASSIGN(const platform::EntryFacts entry, platform::examine_entry(path));
    if (is_link(entry.link)) return fail(std::string(kCacheLink));
    if (entry.link == platform::LinkKind::missing || entry.folder) continue;  // folders stay, even empty ones
    // Names can match without being equal (letter case on Windows): ask the source itself.
    std::error_code exists_ec;
    if (!fs::exists(source / relative, exists_ec) && !exists_ec) stale.push_back(path);
  }
  if (ec) return fail(walk_error(ec, destination));
  for (const fs::path& path : stale) {
    fs::remove(path, ec);
    if (ec) return fail(platform::os_error(ec.value()).context(fill("Delete {}", {path_text(path)})));
  }
  return {};
}

}  // namespace morvanta
