// Unpacking the source kit and the SDK, the SDK match, the C++ runtime copy and the tree mirror.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <thread>

#include "core/files.h"
#include "install/layout.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "support/archive_fixtures.h"
#include "support/install_fixtures.h"
#include "support/process_run.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::read_text;
using test::ScopedEnv;
using test::TempFolder;
using test::tree_listing;
using test::write_text;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Drives the kit functions against small archives and folders built in temporary folders, then
// judges them by the returned result, the error text and what is left on disk. The helpers form a
// chain: the patch files from write_kit determine the digest from identity_of, that digest goes
// into sdk_entries, and make_zip turns the entries into an archive unpack_sdk has to accept. Many
// refusal cases take that valid set and spoil one part of it. The Sdk and Mirror fixtures build
// fresh folders for each test, so their tests share no files and can run in any order.
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

std::string make_zip(const Entries& entries) {
  std::vector<test::ArchiveMember> members;
  for (const auto& [name, content] : entries) members.push_back({name, content});
  return test::make_archive(members);
}

// Joins the text by hand without escaping, so a name must hold no quote or backslash. The patches
// "a" and "b" give ["a", "b"], because only the entries after the first get a leading comma. The
// extra "other" member is in the manifests that must be accepted too, which shows that unknown
// members do no harm.
std::string sdk_json(const std::string& commit, std::vector<std::string> patches) {
  std::string json = "{\"commit\": \"" + commit + "\", \"patches\": [";
  for (std::size_t i = 0; i < patches.size(); ++i) json += (i ? ", \"" : "\"") + patches[i] + "\"";
  return json + "], \"other\": {\"ignored\": true}}";
}

// A copy of the pinned list that a test can reorder, shorten or extend.
std::vector<std::string> patch_names() { return {kSdkPatchNames.begin(), kSdkPatchNames.end()}; }

// A kit folder with patches/sdk.json and the 18 patch files.
void write_kit(const fs::path& kit, const std::string& json, const std::string& salt = "") {
  write_text(kit / "patches/sdk.json", json);
  // The salt changes the content of every patch file while names and manifest stay the same, so
  // two kits can differ in their digests alone. Existing files are overwritten, which lets a test
  // alter a kit it has already written.
  for (std::string_view name : kSdkPatchNames) write_text(kit / "patches" / name, "patch " + std::string(name) + salt);
}

// The identity as its definition reads: commit, then per patch a line feed and its digest.
std::string identity_of(const fs::path& kit) {
  // Starts from kCommit and not from the commit in the kit's manifest, so the result varies only
  // with the patch contents. The digests are added in the order of the pinned list, not in folder
  // order.
  std::string text = kCommit;
  for (std::string_view name : kSdkPatchNames) text += "\n" + sha256_hex(read_text(kit / "patches" / name));
  // Keeps the first 16 of the 64 hex digits.
  return sha256_hex(text).substr(0, 16);
}

// The identity is stored exactly as given, with no line break added, because the unpack tests
// expect an identity with a trailing line feed to be refused.
Entries sdk_entries(const std::string& identity) {
  Entries e = {{"morvanta-sdk.id", identity}};
  for (const char* name :
       {"bin/rexglue-COPYING.txt", "bin/rexglue-NOTICE.txt", "include/rex/app/title_app.h", "include/renderdoc_app.h",
        "lib/rexapp.lib", "lib/rexfilesystem.lib", "lib/rexgpu.lib", "lib/rexhid.lib", "lib/rexui.lib",
        "lib/cmake/rexglue/rexglueConfig.cmake", "lib/cmake/rexglue/rexglueTargets-release.cmake",
        "lib/cmake/rexglue/rexglueModules-Release.cmake", "cmake/SDL3Config.cmake",
        "cmake/SDL3sharedTargets-release.cmake", "licenses/LICENSE", "licenses/SOURCES.txt"})
    e.push_back({name, name});
  e.push_back({"bin/" + platform::program_name("rexglue"), "generator"});
  for (std::string_view name : kRequiredCppRuntimeFiles) e.push_back({"bin/" + std::string(name), "runtime"});
  for (std::string_view name : kGameRuntimeLibraries) e.push_back({"bin/" + std::string(name), "library"});
  return e;
}

// Works on its own copy, so the caller's list stays whole. A name that is not in the list removes
// nothing, and the archive built from the result would then still be complete.
Entries without(Entries entries, const std::string& name) {
  std::erase_if(entries, [&](const auto& e) { return e.first == name; });
  return entries;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // A missing folder counts as an empty one, so an empty result means that nothing was left
  // behind, whether or not the folder was created.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

// ------------------------------------------------------------ source kit

TEST(SourceKit, UnpacksIntoAFolderNamedByContentAndReusesIt) {
  TempFolder parent;
  const std::string archive = make_zip({{"VERSION", "0.1.25"}, {"patches/sdk.json", "{}"}});
  auto kit = unpack_source_kit(parent.path(), archive);
  ASSERT_TRUE(kit) << kit.error().full_text();
  // The folder name is the first 16 hex digits of the archive's SHA-256, so equal archives share a
  // folder and a changed archive gets a new one.
  EXPECT_EQ(*kit, parent / sha256_hex(archive).substr(0, 16));
  EXPECT_EQ(read_text(*kit / "VERSION"), "0.1.25");
  // The finished folder must be the only entry, which rules out leftover temporary files or
  // folders beside it.
  EXPECT_EQ(names_in(parent.path()), std::vector<std::string>{kit->filename().string()});

  // Reused without any check, even when files inside went missing.
  fs::remove(*kit / "VERSION");
  auto again = unpack_source_kit(parent.path(), archive);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *kit);
  // The deleted file stays away, which proves that the second call did not unpack again.
  EXPECT_FALSE(fs::exists(*kit / "VERSION"));

  // Another kit gets another folder.
  auto other = unpack_source_kit(parent.path(), make_zip({{"VERSION", "0.1.26"}}));
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *kit);
  EXPECT_EQ(read_text(*other / "VERSION"), "0.1.26");
}

TEST(SourceKit, DamagedArchivesLeaveNothingAndTouchNothingElse) {
  const std::string good = make_zip({{"VERSION", "0.1.25"}, {"big", std::string(200000, 'x')}});
  // Covers an archive cut in half, one cut to its first 30 bytes, text that is no archive, and
  // empty input.
  for (const std::string& damaged : {good.substr(0, good.size() / 2), good.substr(0, 30), std::string("not a zip"),
                                     std::string()}) {
    SCOPED_TRACE(damaged.size());
    TempFolder parent;
    // Stands for data that was in the parent before the call and has to survive a failed unpack.
    write_text(parent / "user/save.dat", "keep me");
    auto kit = unpack_source_kit(parent.path(), damaged);
    ASSERT_FALSE(kit);
    EXPECT_FALSE(kit.error().full_text().empty());
    // Comparing the whole listing catches both a half-unpacked folder and any change to the file
    // that was already there.
    EXPECT_EQ(tree_listing(parent.path()), "user/\nuser/save.dat=keep me\n");
  }
}

TEST(SourceKit, ALinkedParentIsRefused) {
  TempFolder base;
  fs::create_directories(base / "real");
  fs::create_directory_symlink(base / "real", base / "link");
  EXPECT_FALSE(unpack_source_kit(base / "link", make_zip({{"VERSION", "1"}})));
  // An empty target shows that the refusal came before anything was written through the link.
  EXPECT_TRUE(fs::is_empty(base / "real"));
}

// ------------------------------------------------------------ SDK manifest

TEST(SdkManifest, IdentityFollowsThePatchFiles) {
  TempFolder dir;
  write_kit(dir / "a", sdk_json(kCommit, patch_names()));
  // Same manifest as kit "a" but salted patch files, so a different identity can only come from
  // the file contents.
  write_kit(dir / "b", sdk_json(kCommit, patch_names()), "!");
  auto a = check_sdk_patch_manifest(dir / "a", kCommit);
  auto b = check_sdk_patch_manifest(dir / "b", kCommit);
  ASSERT_TRUE(a) << a.error().full_text();
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, identity_of(dir / "a"));
  EXPECT_EQ(a->size(), 16u);
  EXPECT_NE(*a, *b);
}

TEST(SdkManifest, AnyDifferenceFromThePinnedListIsRefused) {
  auto reordered = patch_names();
  // The list keeps the same names and length, so only a check that respects order can refuse it.
  std::swap(reordered[0], reordered[1]);
  auto shorter = patch_names();
  shorter.pop_back();
  auto longer = patch_names();
  longer.push_back("rexglue-extra.patch");
  const std::string other_commit = "1123456789abcdef0123456789abcdef01234567";
  // Wrong values, missing members and members of the wrong type all have to end in this one
  // message. Only JSON that cannot be parsed is expected to give another.
  const char* refusal = "This source kit requires a different SDK revision or patch list.";
  struct Case {
    const char* name;
    std::string json;
  };
  const Case cases[] = {
      {"reordered", sdk_json(kCommit, reordered)},
      {"one missing", sdk_json(kCommit, shorter)},
      {"one extra", sdk_json(kCommit, longer)},
      {"other commit", sdk_json(other_commit, patch_names())},
      {"upper-case commit", sdk_json("0123456789ABCDEF0123456789ABCDEF01234567", patch_names())},
      {"commit missing", "{\"patches\": []}"},
      {"commit a number", "{\"commit\": 5, \"patches\": []}"},
      {"patches missing", "{\"commit\": \"" + kCommit + "\"}"},
      {"patches an object", "{\"commit\": \"" + kCommit + "\", \"patches\": {}}"},
      {"a patch not a text", "{\"commit\": \"" + kCommit + "\", \"patches\": [1]}"},
      {"not an object", "[\"" + kCommit + "\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder kit;
    // All patch files are present in every case, so the refusal can only come from the manifest.
    write_kit(kit.path(), c.json);
    auto checked = check_sdk_patch_manifest(kit.path(), kCommit);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().full_text(), refusal);
  }
}

TEST(SdkManifest, UnreadableInputsAreErrors) {
  TempFolder kit;
  write_kit(kit.path(), "{\"commit\": ");
  auto broken = check_sdk_patch_manifest(kit.path(), kCommit);
  ASSERT_FALSE(broken);
  // JSON that breaks off must not be reported as a revision mismatch, since that would hide the
  // real cause.
  EXPECT_NE(broken.error().full_text(), "This source kit requires a different SDK revision or patch list.");

  write_kit(kit.path(), sdk_json(kCommit, patch_names()));
  // The manifest is valid again here, so the missing patch file alone has to cause the error:
  // without it the digest cannot be formed.
  fs::remove(kit / "patches/rexglue-dred.patch");
  EXPECT_FALSE(check_sdk_patch_manifest(kit.path(), kCommit));
  fs::remove(kit / "patches/sdk.json");
  EXPECT_FALSE(check_sdk_patch_manifest(kit.path(), kCommit));
}

// ------------------------------------------------------------ SDK unpack

class Sdk : public ::testing::Test {
protected:
  // The order matters: identity_of reads the patch files that write_kit has just written, and the
  // archive then carries that identity.
  void SetUp() override {
    write_kit(kit_, sdk_json(kCommit, patch_names()));
    identity_ = identity_of(kit_);
    archive_ = make_zip(sdk_entries(identity_));
  }
  Result<fs::path> unpack(const std::string& archive) { return unpack_sdk(kit_, root_.path(), archive, kCommit); }
  // Holds only while TARVEXLAUNCHER is not set. A managed installation uses cache/tools/sdk
  // instead.
  fs::path base() const { return root_ / "out/tools/sdk"; }

  // Shields the tests from a value in the caller's environment, which could move the SDK away from
  // the folder that base() names.
  ScopedEnv unmanaged_{"TARVEXLAUNCHER", nullptr};
  TempFolder dir_;
  TempFolder root_;
  // Initialised from dir_, so it must stay declared after it: members are built in the order of
  // declaration.
  fs::path kit_ = dir_ / "kit";
  std::string identity_;
  std::string archive_;
};

TEST_F(Sdk, UnpacksOnceAndReuses) {
  auto sdk = unpack(archive_);
  ASSERT_TRUE(sdk) << sdk.error().full_text();
  EXPECT_EQ(*sdk, base() / sha256_hex(archive_).substr(0, 16));
  EXPECT_EQ(read_text(*sdk / "morvanta-sdk.id"), identity_);
  EXPECT_EQ(names_in(base()), std::vector<std::string>{sdk->filename().string()});

  // This file is not in the archive, so it survives only if the second call reuses the folder
  // instead of replacing it.
  write_text(*sdk / "sentinel", "still here");
  auto again = unpack(archive_);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_text(*again / "sentinel"), "still here");
  EXPECT_EQ(names_in(base()).size(), 1u);
}

TEST_F(Sdk, AManagedInstallationKeepsItUnderCache) {
  // Overrides the fixture's setting for this test. It is destroyed before the fixture's own guard,
  // so the two are undone in reverse order.
  ScopedEnv managed("TARVEXLAUNCHER", "1");
  auto sdk = unpack(archive_);
  ASSERT_TRUE(sdk);
  EXPECT_EQ(sdk->parent_path(), root_ / "cache/tools/sdk");
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(Sdk, AFolderFailingItsCheckIsMovedAsideAndUnpackedAgain) {
  for (const char* damage : {"identity with line break", "file missing"}) {
    SCOPED_TRACE(damage);
    // Clears the folder set aside in the round before, which would otherwise upset the count of
    // two below.
    fs::remove_all(root_ / "out");
    auto sdk = unpack(archive_);
    ASSERT_TRUE(sdk);
    // One round breaks the set of files, the other only the identity text. A single added line
    // feed is enough, so the identity is compared exactly.
    if (std::string(damage) == "file missing") fs::remove(*sdk / "bin/SDL3.dll");
    else write_text(*sdk / "morvanta-sdk.id", identity_ + "\n");
    // Tells the old folder from the new one, since both carry the same name at different times.
    write_text(*sdk / "marker", "old folder");

    auto again = unpack(archive_);
    ASSERT_TRUE(again) << again.error().full_text();
    EXPECT_EQ(*again, *sdk);
    EXPECT_EQ(read_text(*again / "morvanta-sdk.id"), identity_);
    EXPECT_FALSE(fs::exists(*again / "marker"));

    const auto names = names_in(base());
    // One entry is the fresh SDK, the other the damaged folder that was moved aside.
    ASSERT_EQ(names.size(), 2u);
    // The digest name can sort before or after "incomplete-", so the other folder is picked by
    // name and not by position.
    const std::string aside = names[0] == sdk->filename().string() ? names[1] : names[0];
    // The prefix has 11 characters and 32 hex digits follow, 43 in all. The search for a wrong
    // character below therefore starts at index 11.
    ASSERT_EQ(aside.size(), std::string("incomplete-").size() + 32) << aside;
    EXPECT_TRUE(aside.starts_with("incomplete-"));
    EXPECT_EQ(aside.find_first_not_of("0123456789abcdef", 11), std::string::npos) << aside;
    // The damaged folder is kept with its contents, not deleted.
    EXPECT_EQ(read_text(base() / aside / "marker"), "old folder");
  }
}

TEST_F(Sdk, BadArchivesAreRefusedAndLeaveNoFolder) {
  struct Case {
    const char* name;
    std::string archive;
    std::string message;
  };
  const Case cases[] = {
      {"missing library", make_zip(without(sdk_entries(identity_), "bin/SDL3.dll")),
       "The bundled SDK is incomplete. Use a complete launcher download."},
      {"missing generator", make_zip(without(sdk_entries(identity_), "bin/" + platform::program_name("rexglue"))),
       "The bundled SDK is incomplete. Use a complete launcher download."},
      {"identity of other sources", make_zip(sdk_entries("ffffffffffffffff")),
       "The bundled SDK does not match this launcher's game sources. Rebuild the SDK before packaging the launcher."},
      {"identity with line break", make_zip(sdk_entries(identity_ + "\n")),
       "The bundled SDK does not match this launcher's game sources. Rebuild the SDK before packaging the launcher."},
      {"truncated", archive_.substr(0, archive_.size() - 100), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "out");
    auto sdk = unpack(c.archive);
    ASSERT_FALSE(sdk);
    // An empty message means that the wording is left open: the truncated archive only has to
    // fail.
    if (!c.message.empty()) EXPECT_EQ(sdk.error().full_text(), c.message);
    // A refused SDK must leave neither a finished folder nor one set aside.
    EXPECT_TRUE(names_in(base()).empty());
  }
}

TEST_F(Sdk, AKitWithChangedPatchesDoesNotMatchTheSdk) {
  // The manifest still passes, but archive_ was built in SetUp with the identity of the unsalted
  // patches, so the two no longer agree.
  write_kit(kit_, sdk_json(kCommit, patch_names()), "one byte more");
  auto sdk = unpack(archive_);
  ASSERT_FALSE(sdk);
  EXPECT_EQ(sdk.error().full_text(),
            "The bundled SDK does not match this launcher's game sources. Rebuild the SDK before packaging the launcher.");
}

TEST_F(Sdk, AKitForAnotherRevisionStopsBeforeAnythingIsUnpacked) {
  write_kit(kit_, sdk_json("1123456789abcdef0123456789abcdef01234567", patch_names()));
  auto sdk = unpack(archive_);
  ASSERT_FALSE(sdk);
  // This is the manifest's message and not the one for an identity mismatch, which shows that the
  // kit is checked first.
  EXPECT_EQ(sdk.error().full_text(), "This source kit requires a different SDK revision or patch list.");
  EXPECT_TRUE(names_in(base()).empty());
}

TEST(EmbeddedKits, TheBundledSdkMatchesTheBundledSourceKit) {
  ScopedEnv unmanaged("TARVEXLAUNCHER", nullptr);
  TempFolder data;
  TempFolder root;
  auto kit = unpack_source_kit(data / "source");
  ASSERT_TRUE(kit) << kit.error().full_text();
  EXPECT_TRUE(fs::is_regular_file(*kit / "VERSION"));
  // Archive and commit are left out here, so the defaults of the real functions are tested instead
  // of the fixture's data.
  auto sdk = unpack_sdk(*kit, root.path());
  ASSERT_TRUE(sdk) << sdk.error().full_text();
  EXPECT_TRUE(fs::is_regular_file(*sdk / "bin" / platform::program_name("rexglue")));
  // The stand-in runtime libraries carry real version resources.
  auto runtime = read_executable_version(*sdk / "bin/msvcp140.dll", false);
  ASSERT_TRUE(runtime) << runtime.error().full_text();
  EXPECT_EQ(*runtime, (ExecutableVersion{14, 44, 35211, 0}));
}

// ------------------------------------------------------------ C++ runtime files

TEST(CppRuntime, CopiesRequiredAndPresentOptionalFiles) {
  TempFolder dir;
  for (std::string_view name : kRequiredCppRuntimeFiles) write_text(dir / "from" / name, std::string(name));
  ASSERT_TRUE(copy_cpp_runtime_files(dir / "from", dir / "to/deep"));
  // Only the four required files exist so far, so a missing optional file is no error. The nested
  // destination did not exist before the call.
  EXPECT_EQ(names_in(dir / "to/deep").size(), 4u);

  write_text(dir / "from/concrt140.dll", "concurrency");
  // The second copy has to replace a file that is already at the destination, while the new
  // optional file raises the count from four to five.
  write_text(dir / "from/vcruntime140.dll", "newer runtime");
  ASSERT_TRUE(copy_cpp_runtime_files(dir / "from", dir / "to/deep"));
  EXPECT_EQ(names_in(dir / "to/deep").size(), 5u);
  EXPECT_EQ(read_text(dir / "to/deep/vcruntime140.dll"), "newer runtime");
  EXPECT_EQ(read_text(dir / "to/deep/concrt140.dll"), "concurrency");
}

TEST(CppRuntime, AMissingRequiredFileCopiesNothing) {
  TempFolder dir;
  for (std::string_view name : kRequiredCppRuntimeFiles)
    if (name != "vcruntime140_1.dll") write_text(dir / "from" / name, "x");
  auto copied = copy_cpp_runtime_files(dir / "from", dir / "to");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().full_text(),
            "The C++ runtime files are incomplete. Retry to download the missing runtime package.");
  // Not even the destination folder may appear, so the set has to be checked for completeness
  // before the first copy.
  EXPECT_FALSE(fs::exists(dir / "to"));
}

TEST(CppRuntime, ALinkAtTheDestinationIsReplacedNotWrittenThrough) {
  TempFolder dir;
  for (std::string_view name : kRequiredCppRuntimeFiles) write_text(dir / "from" / name, "runtime");
  write_text(dir / "elsewhere.dll", "not ours");
  fs::create_directories(dir / "to");
  // Opening this path for writing would follow the link and overwrite elsewhere.dll.
  fs::create_symlink(dir / "elsewhere.dll", dir / "to/msvcp140.dll");
  ASSERT_TRUE(copy_cpp_runtime_files(dir / "from", dir / "to"));
  EXPECT_EQ(read_text(dir / "elsewhere.dll"), "not ours");
  EXPECT_FALSE(fs::is_symlink(dir / "to/msvcp140.dll"));
  EXPECT_EQ(read_text(dir / "to/msvcp140.dll"), "runtime");
}

// ------------------------------------------------------------ tree mirror

class Mirror : public ::testing::Test {
protected:
  // The tree holds one of each thing a mirror must carry over: nested files, an empty folder and
  // an executable file.
  void SetUp() override {
    write_text(src_ / "CMakeLists.txt", "project");
    write_text(src_ / "src/game/main.cpp", "int main() {}");
    write_text(src_ / "src/game/same-size.txt", "aaaa");
    write_text(src_ / "patches/one.patch", "diff");
    fs::create_directories(src_ / "empty");
    write_text(src_ / "tool.sh", "#!/bin/sh\n");
    fs::permissions(src_ / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
  }
  Status sync() { return sync_source_tree(src_, dst_); }

  TempFolder dir_;
  fs::path src_ = dir_ / "source";
  fs::path dst_ = dir_ / "out/source";
};

TEST_F(Mirror, CopiesEverythingThenRewritesOnlyWhatDiffers) {
  ASSERT_TRUE(sync());
  EXPECT_EQ(tree_listing(dst_), tree_listing(src_));
  EXPECT_NE(fs::status(dst_ / "tool.sh").permissions() & fs::perms::owner_exec, fs::perms::none);

  // Every copied file is dated back a year. A file that still has this time after the next sync
  // was not rewritten, and any other time means it was.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const auto& entry : fs::recursive_directory_iterator(dst_))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), old_time);

  // Both texts have four bytes, so a comparison of sizes alone would miss the change.
  write_text(src_ / "src/game/same-size.txt", "bbbb");  // same size, other content
  write_text(src_ / "patches/one.patch", "a longer diff");
  ASSERT_TRUE(sync());
  EXPECT_EQ(tree_listing(dst_), tree_listing(src_));
  EXPECT_EQ(fs::last_write_time(dst_ / "CMakeLists.txt"), old_time);
  EXPECT_EQ(fs::last_write_time(dst_ / "src/game/main.cpp"), old_time);
  EXPECT_NE(fs::last_write_time(dst_ / "src/game/same-size.txt"), old_time);
  EXPECT_NE(fs::last_write_time(dst_ / "patches/one.patch"), old_time);
  // No temporary file may stay behind next to a file that was replaced.
  for (const auto& entry : fs::directory_iterator(dst_ / "patches"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".tmp"));
}

TEST_F(Mirror, DeletesFilesOnlyInTheDestinationButKeepsFolders) {
  ASSERT_TRUE(sync());
  write_text(dst_ / "stale.txt", "old");
  write_text(dst_ / "old-folder/stale.cpp", "old");
  fs::create_directories(dst_ / "empty-only-here");
  // A file that was mirrored before and then left the source has to go as well, not only files
  // that were never in it.
  fs::remove(src_ / "patches/one.patch");
  ASSERT_TRUE(sync());
  EXPECT_FALSE(fs::exists(dst_ / "stale.txt"));
  EXPECT_FALSE(fs::exists(dst_ / "old-folder/stale.cpp"));
  EXPECT_FALSE(fs::exists(dst_ / "patches/one.patch"));
  // Folders stay even when their last file was deleted or when the source never had them.
  EXPECT_TRUE(fs::is_directory(dst_ / "old-folder"));
  EXPECT_TRUE(fs::is_directory(dst_ / "empty-only-here"));
  EXPECT_TRUE(fs::is_directory(dst_ / "patches"));
}

TEST_F(Mirror, LinksInTheSourceAreRefusedBeforeBeingCopied) {
  write_text(dir_ / "outside/secret.txt", "secret");
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder link" : "file link");
    fs::remove_all(dst_);
    const fs::path link = src_ / "src/link";
    // Removes only the link from the round before, not what it points to. In the first round there
    // is nothing to remove, which is no error.
    fs::remove(link);
    if (folder) fs::create_directory_symlink(dir_ / "outside", link);
    else fs::create_symlink(dir_ / "outside/secret.txt", link);
    auto synced = sync();
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().full_text(), "Source kit contains a link.");
    EXPECT_FALSE(fs::exists(dst_ / "src/link"));
    EXPECT_FALSE(fs::exists(dst_ / "src/link/secret.txt"));
  }
  // Without this the link inside the source would cause the refusal, and the linked source root
  // would not be tested.
  fs::remove(src_ / "src/link");
  fs::create_directory_symlink(src_, dir_ / "linked-source");
  auto synced = sync_source_tree(dir_ / "linked-source", dst_);
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().full_text(), "Source kit contains a link.");
}

TEST_F(Mirror, LinksInTheDestinationAreRefusedAndNotFollowed) {
  ASSERT_TRUE(sync());
  write_text(dir_ / "outside/keep.txt", "keep");
  fs::create_directory_symlink(dir_ / "outside", dst_ / "only-here");
  auto synced = sync();
  ASSERT_FALSE(synced);
  // The text differs from the one for the source, so a user can tell which side holds the link.
  EXPECT_EQ(synced.error().full_text(), "Source cache contains a link.");
  EXPECT_EQ(read_text(dir_ / "outside/keep.txt"), "keep");

  // A destination folder replaced by a link is refused before anything is written through it.
  fs::remove(dst_ / "only-here");
  // The real folder has to go first so that a link can take its name.
  fs::remove_all(dst_ / "patches");
  fs::create_directory_symlink(dir_ / "outside", dst_ / "patches");
  EXPECT_FALSE(sync());
  EXPECT_FALSE(fs::exists(dir_ / "outside/one.patch"));
  EXPECT_EQ(read_text(dir_ / "outside/keep.txt"), "keep");

  fs::remove(dst_ / "patches");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "linked-destination");
  EXPECT_FALSE(sync_source_tree(src_, dir_ / "linked-destination"));
  // After all three attempts the linked folder holds just the file it started with, so nothing was
  // written or deleted through a link.
  EXPECT_EQ(names_in(dir_ / "outside"), std::vector<std::string>{"keep.txt"});
}

// A sync that ends abruptly, after the sync of any file or before or after its
// move, leaves each file of the destination as it was or as the source has it,
// never partly written; the next sync completes the mirror.
TEST_F(Mirror, EndedAtAnyFileEachFileIsOldOrNewAndTheNextSyncFinishes) {
  // "before" is a template that is never synced. Each round copies it to "mirror", so each ended
  // run starts from the same old state.
  const fs::path source = dir_ / "kill/source", mirror = dir_ / "kill/mirror", before = dir_ / "kill/before";
  const std::map<std::string, std::string> old_files = {
      {"a.txt", "old a"}, {"sub/b.txt", "old bb"}, {"sub/deeper/c.txt", "same c"}, {"stale.txt", "stale"}};
  const std::map<std::string, std::string> new_files = {{"a.txt", "new a, longer"},
                                                        {"sub/b.txt", "new b!"},
                                                        {"sub/deeper/c.txt", "same c"},
                                                        {"sub/d.txt", "only in the source"},
                                                        {"e/f.txt", "in a new folder"}};
  constexpr int kCopies = 4;  // every file but the unchanged c.txt
  for (const auto& [name, text] : old_files) write_text(before / name, text);
  for (const auto& [name, text] : new_files) write_text(source / name, text);

  for (const std::string point : {"copy-file-synced", "copy-file-written", "copy-file-moved"}) {
    int ended = 0;
    // Goes one past the number of copies: with four copies the fifth point is never reached, so
    // that run should succeed and leave the loop with ended at 4.
    for (int at = 1; at <= kCopies + 1; ++at) {
      SCOPED_TRACE(point + "#" + std::to_string(at));
      fs::remove_all(mirror);
      fs::copy(before, mirror, fs::copy_options::recursive);
      test::RunOptions options;
      // Selects one occurrence of a point: "copy-file-moved#2" ends the helper right after its
      // second file was moved. A separate process is needed because the run is cut off there.
      options.environment = {{"MORVANTA_TEST_FAULT", point + "#" + std::to_string(at)}};
      const auto run = test::run_process(test::helper_program("tree_sync"), {source.string(), mirror.string()}, options);
      if (run.exit_code == 0) break;
      // 86 is the exit code expected of a run ended at the chosen point. Any other failure stops
      // the test.
      ASSERT_EQ(run.exit_code, 86) << run.err;
      ++ended;

      int written = 0;
      for (const auto& [name, text] : new_files) {
        const auto old = old_files.find(name);
        if (!fs::exists(mirror / name)) {
          // A file may be absent only if the old tree did not have it either.
          EXPECT_EQ(old, old_files.end()) << name << " vanished";
          continue;
        }
        const std::string found = read_text(mirror / name);
        // Counts a file only if its new text differs from the old one. The unchanged c.txt falls
        // through to the other branch, where it matches the old text. Partly written content
        // matches neither and fails.
        if (found == text && (old == old_files.end() || old->second != text)) ++written;
        else EXPECT_TRUE(old != old_files.end() && found == old->second) << name << ": " << found;
      }
      // Files are synced a batch at a time before any of the batch is moved.
      if (point == "copy-file-synced") EXPECT_LE(written, at - 1);
      else EXPECT_EQ(written, point == "copy-file-moved" ? at : at - 1);
      // Even after the last move the stale file is still there, so deletions come after all
      // copies.
      EXPECT_EQ(read_text(mirror / "stale.txt"), "stale");

      ASSERT_TRUE(sync_source_tree(source, mirror));
      // Equal listings also mean that the stale file and any leftovers of the ended run are gone.
      EXPECT_EQ(tree_listing(mirror), tree_listing(source));
    }
    // Each point must have been hit once per copied file, which guards against a point that is
    // never reached and would let the loop pass without testing anything.
    EXPECT_EQ(ended, kCopies) << point;
  }
}

TEST_F(Mirror, ASpecialFileIsAnErrorNotAHang) {
  // Opening a pipe for reading normally blocks until a writer appears, so a sync that treated it
  // as a plain file would never return.
  const std::string command = "mkfifo '" + (src_ / "pipe").string() + "'";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "mkfifo unavailable";
  EXPECT_FALSE(sync());
}

TEST_F(Mirror, AMissingSourceIsAnErrorAndDeletesNothing) {
  ASSERT_TRUE(sync());
  const std::string before = tree_listing(dst_);
  // A missing source must not be taken for an empty one, or the sync would delete every file in
  // the destination as no longer wanted.
  EXPECT_FALSE(sync_source_tree(dir_ / "absent", dst_));
  EXPECT_EQ(tree_listing(dst_), before);
}

}  // namespace
}  // namespace morvanta
