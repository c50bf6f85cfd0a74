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

#if __has_include("packages/embedded.h")
#include "packages/embedded.h"
#define MORVANTA_HAVE_EMBEDDED_KITS 1
#endif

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

// Copies `source` through a temporary file in the target's folder, synced, then
// moved over `target`; the target is replaced, never written through. Without
// `moved_into`, the folder is synced after the move; with it, the folder is
// added there for the caller to sync once for all its moves.
Status copy_replacing(const fs::path& source, const fs::path& target, bool executable, std::span<char> buffer,
                      std::vector<fs::path>* moved_into = nullptr) {
  if (!target.has_parent_path() || target.parent_path() == target) return fail("Missing output directory");
  const fs::path folder = target.parent_path();
  if (!moved_into) TRY_STATUS(create_folders(folder));

  auto input = platform::open_file(source, platform::OpenMode::read);
  if (!input) return fail(std::move(input).error().context(fill("Read {}", {path_text(source)})));

  fs::path temp;
  platform::File output;
  for (int attempt = 0;; ++attempt) {
    temp = folder / (".tmp" + random_alnum(6));
    auto opened = platform::open_file(temp, platform::OpenMode::write_new);
    if (opened) {
      output = std::move(*opened);
      break;
    }
    if (attempt >= 16 || !entry_exists(temp))
      return fail(std::move(opened).error().context(fill("Copy {}", {path_text(source)})));
  }

  Status result;
  for (;;) {
    auto n = input->read(buffer.data(), buffer.size());
    if (!n) {
      result = fail(std::move(n).error().context(fill("Copy {}", {path_text(source)})));
      break;
    }
    if (*n == 0) break;
    if (auto written = output.write_all(buffer.data(), *n); !written) {
      result = fail(std::move(written).error().context(fill("Copy {}", {path_text(source)})));
      break;
    }
  }
  if (result) {
    if (auto synced = output.sync(); !synced) result = fail(std::move(synced).error().context("Sync copied file"));
  }
  output.close();
  if (result) test_hooks::fault_point("copy-file-written");
  // Programs stay runnable when copied.
  if (result && executable) {
    if (auto marked = platform::make_executable(temp); !marked)
      result = fail(std::move(marked).error().context(fill("Copy {}", {path_text(source)})));
  }
  if (result) {
    auto moved = moved_into ? platform::replace_file_unsynced(temp, target) : platform::replace_file(temp, target);
    if (!moved) result = fail(std::move(moved).error().context(fill("Publish {}", {path_text(target)})));
  }
  if (!result) {
    std::error_code ec;
    fs::remove(temp, ec);
    return result;
  }
  if (moved_into) moved_into->push_back(folder);
  test_hooks::fault_point("copy-file-moved");
  return result;
}

Status copy_replacing(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const auto perms = fs::status(source, ec).permissions();
  const bool executable =
      !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  return copy_replacing(source, target, executable, std::span<char>(buffer.get(), kCopyBuffer));
}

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

#ifdef MORVANTA_HAVE_EMBEDDED_KITS
Result<fs::path> unpack_source_kit(const fs::path& parent) {
  return unpack_source_kit(parent, embedded_source_kit());
}

Result<fs::path> unpack_sdk(const fs::path& kit_folder, const fs::path& root) {
  return unpack_sdk(kit_folder, root, embedded_sdk_archive(), build_values::kSdkCommit);
}
#endif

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
  if (auto moved = rename_with_retry(temp.path(), kit); !moved) {
    if (is_folder(kit)) return kit;  // another process unpacked the same kit meanwhile
    return fail(std::move(moved).error());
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
  TRY_STATUS(rename_with_retry(temp.path(), sdk));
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

  TRY_ASSIGN(const std::string identity, read_file_bytes(sdk_folder / kSdkIdentityFile));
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
  const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  const std::span<char> copy_buffer(buffer.get(), kCopyBuffer);
  // What the source holds, by relative path: the destination walk needs no
  // second look at these.
  std::unordered_set<fs::path::string_type> mirrored;

  // The source folder itself, then everything below it; links are refused, never followed.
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
    if (existing.link == platform::LinkKind::other_reparse) return fail("The destination contains a reparse point.");

    if (entry.folder) {
      if (existing.link == platform::LinkKind::missing) {
        // Its parent is there: the walk reaches a folder before its content.
        if (!fs::create_directory(target, ec) && ec) TRY_STATUS(create_folders(target));
        changed.push_back(target.parent_path());
      } else {
        TRY_STATUS(create_folders(target));
      }
    } else if (entry.regular) {
      if (existing.regular) {
        TRY_ASSIGN(const bool same, same_content(path, entry.size, target, existing.size));
        if (!same) TRY_STATUS(copy_replacing(path, target, entry.executable, copy_buffer, &changed));
      } else {
        TRY_STATUS(copy_replacing(path, target, entry.executable, copy_buffer, &changed));
      }
    } else {
      // A pipe or device would block or never end when read.
      return fail(Error("Not a regular file or folder.").context(fill("Copy {}", {path_text(path)})));
    }
    mirrored.insert(relative.native());
  }
  if (ec) return fail(walk_error(ec, source));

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
