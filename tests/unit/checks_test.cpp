// Where a game copy may lie, which editions are supported, and the installed-version guard.
#include <gtest/gtest.h>

#include "base/text.h"
#include "core/files.h"
#include "install/checks.h"
#include "install/layout.h"
#include "support/install_fixtures.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::ScopedEnv;
using test::TempFolder;
using test::tree_listing;
using test::write_text;

// The full refusal text. expect_refused requires this exact message, while
// MissingPathsAreErrorsNotRefusals requires a different one, so the constant is what tells an
// overlap from another failure.
const char* kSeparate = "Choose separate folders for the game copy and its data.";

// Lays out an installation with a filled import folder and, beside it in the same temporary
// folder, a game folder and a disc image. GoogleTest builds a new fixture object for each test, so
// links, removed folders and added files do not carry over.
class SourceLocation : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(root_ / "cache/disc-import/partial");
    write_text(root_ / "cache/disc-import/partial/default.xex", "x");
    fs::create_directories(base_ / "copy/sub");
    write_text(base_ / "disc.iso", "iso");
  }
  // Refused, and neither the installation nor the source changed.
  void expect_refused(const fs::path& source) {
    // The path is put in the trace because many calls share the assertions below; a failure would
    // otherwise show just this helper's lines.
    SCOPED_TRACE(source.string());
    // The listing covers base_, which holds the installation as well as the sources, so one
    // comparison before and after the call watches both sides.
    const std::string before = tree_listing(base_.path());
    auto checked = check_game_source_location(source, root_);
    // ASSERT leaves this helper before error() is read from a success. It does not end the calling
    // test, so the next expect_refused calls still run.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().full_text(), kSeparate);
    EXPECT_EQ(tree_listing(base_.path()), before);
  }
  // Must stay declared above root_: members are initialised in declaration order, and the
  // initialiser of root_ reads base_.
  TempFolder base_;
  fs::path root_ = base_ / "install";
};

// Overlap counts in both directions: a source that contains the installation is refused just like
// one that lies inside it. The file case matters because a disc image placed directly under root_
// passes in a later test, so for files it is the import folder that decides.
TEST_F(SourceLocation, OverlappingFoldersAreRefused) {
  expect_refused(base_.path());                                  // contains the installation
  expect_refused(root_);                                         // is the installation
  expect_refused(root_ / "cache");                               // inside it
  expect_refused(root_ / "cache/disc-import");                   // the import folder itself
  expect_refused(root_ / "cache/disc-import/partial");           // inside the import folder
  expect_refused(root_ / "cache/disc-import/partial/default.xex");  // a file in it
  // The path leaves cache and enters it again, so as plain text it does not begin with the import
  // folder's path, although it names the same folder. The check has to compare resolved paths.
  expect_refused(root_ / "cache/../cache/disc-import/partial");  // spelled another way
}

// The two links need two different views of a path. The first is refused for where the link itself
// lies, the second for where it leads, so resolving alone or not resolving at all would let one of
// them through.
TEST_F(SourceLocation, ALinkInsideTheImportFolderIsRefused) {
  // The link's target lies elsewhere, but importing would clear the folder holding the link.
  fs::create_directory_symlink(base_ / "copy", root_ / "cache/disc-import/link");
  // The target, base_/copy, is accepted when it is named directly, so the refusal here can come
  // only from the link's own place.
  expect_refused(root_ / "cache/disc-import/link");
  fs::create_directory_symlink(root_ / "cache/disc-import", base_ / "import-link");
  // Here the link lies outside the installation, and the overlap shows only after it is resolved
  // to cache/disc-import/partial.
  expect_refused(base_ / "import-link/partial");
}

// A successful check hands back the resolved path, not the one it was given: copy/sub/.. comes
// back as copy.
TEST_F(SourceLocation, SeparateCopiesPassWithTheirCanonicalPath) {
  auto folder = check_game_source_location(base_ / "copy/sub/..", root_);
  ASSERT_TRUE(folder) << folder.error().full_text();
  // The expected path is built from base_ without resolving it, so this equality also needs the
  // temporary folder's own path to be free of links.
  EXPECT_EQ(*folder, base_ / "copy");
  // A sibling whose name merely starts with the installation's name does not overlap.
  fs::create_directories(base_ / "install2");
  EXPECT_TRUE(check_game_source_location(base_ / "install2", root_));
  // A disc image file inside the installation (outside the import folder) is fine.
  write_text(root_ / "disc.iso", "iso");
  EXPECT_TRUE(check_game_source_location(root_ / "disc.iso", root_));
  EXPECT_TRUE(check_game_source_location(base_ / "disc.iso", root_));
}

// A path that does not exist must not be answered with the advice to choose separate folders. Only
// the difference from kSeparate is required, so the wording of that error may change freely.
TEST_F(SourceLocation, MissingPathsAreErrorsNotRefusals) {
  auto missing = check_game_source_location(base_ / "absent", root_);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().full_text(), kSeparate);
}

// The import folder may not exist yet, and its absence must neither fail the check nor switch off
// the overlap rule. Because expect_refused compares listings, the last call also shows that a
// refusal does not create the cache folder again.
TEST_F(SourceLocation, WithoutAnImportFolderOnlyOverlapCounts) {
  fs::remove_all(root_ / "cache");
  EXPECT_TRUE(check_game_source_location(base_ / "copy", root_));
  expect_refused(root_);
}

// Builds small game folders whose default.xex holds a short text, and an edition list made from
// the SHA-256 of those texts. That lets the edition check run without real game files.
class GameExecutable : public ::testing::Test {
protected:
  void SetUp() override {
    // The position in the list chooses the manifest: the first digest leads to
    // morvanta_manifest.toml and the second to morvanta_japan_manifest.toml.
    editions_storage_[0] = sha256_hex("first edition");
    editions_storage_[1] = sha256_hex("second edition");
    editions_ = {editions_storage_[0], editions_storage_[1]};
  }
  // Makes a game copy with the given default.xex content; the two flags leave out one required
  // directory or both. The counter gives game0, game1 and so on, so several copies can be built
  // inside one table without overwriting each other.
  fs::path game(std::string_view xex, bool velmoor = true, bool engine = true) {
    const fs::path folder = dir_ / ("game" + std::to_string(counter_++));
    fs::create_directories(folder);
    write_text(folder / "default.xex", xex);
    if (velmoor) fs::create_directories(folder / "Velmoor");
    if (engine) fs::create_directories(folder / "Engine");
    return folder;
  }
  TempFolder dir_;
  int counter_ = 0;
  std::string editions_storage_[2];
  SupportedEditions editions_;
};

// Both copies have the same directories, so the content of default.xex is the one thing that can
// lead to different manifests.
TEST_F(GameExecutable, EachEditionChoosesItsManifest) {
  EXPECT_EQ(verify_game_executable(game("first edition"), editions_).value(), "morvanta_manifest.toml");
  EXPECT_EQ(verify_game_executable(game("second edition"), editions_).value(), "morvanta_japan_manifest.toml");
}

// The order shown is default.xex first, then the edition, then the directories. The unknown
// edition without folders proves the middle step: it has two faults and must report the edition.
TEST_F(GameExecutable, FailuresComeInOrder) {
  // The fixture passes its own digests, yet the message names fixed media IDs, so this text has to
  // be changed by hand together with the wording in the check.
  const char* unsupported =
      "Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11).";
  // Both directories exist here, which leaves the absent default.xex as the sole fault.
  const fs::path no_xex = dir_ / "no-xex";
  fs::create_directories(no_xex / "Velmoor");
  fs::create_directories(no_xex / "Engine");
  // A folder named default.xex passes a plain existence test, so the check has to ask for a
  // regular file.
  const fs::path xex_folder = dir_ / "xex-folder";
  fs::create_directories(xex_folder / "default.xex");
  struct Case {
    const char* name;
    fs::path folder;
    std::string message;
  };
  const Case cases[] = {
      {"no default.xex", no_xex, "Missing default.xex. Check that your disc was fully extracted."},
      {"default.xex is a folder", xex_folder, "Missing default.xex. Check that your disc was fully extracted."},
      {"unknown edition with both folders", game("another disc"), unsupported},
      {"unknown edition without folders", game("another disc", false, false), unsupported},
      {"no Velmoor", game("first edition", false, true),
       "Missing game directory: Velmoor. Check that your disc was fully extracted."},
      {"no Engine", game("second edition", true, false),
       "Missing game directory: Engine. Check that your disc was fully extracted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify_game_executable(c.folder, editions_);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error().full_text(), c.message);
  }
}

// Calls the check without an edition list, so the built-in digests are what is tested. Changing
// default.xex in either demo copy means changing its digest there too; the devkit tests generate
// code from the same two folders.
TEST(PinnedEditions, TheDemoCopiesAreTheSupportedEditions) {
  const fs::path source(MORVANTA_SOURCE_DIR);
  EXPECT_EQ(verify_game_executable(source / "assets/demo-game").value(), "morvanta_manifest.toml");
  EXPECT_EQ(verify_game_executable(source / "tests/fixtures/demo-game-japan").value(),
            "morvanta_japan_manifest.toml");
}

// Runs the version guard against a temporary installation whose version file and VERSION file are
// written for each call.
class InstalledVersion : public ::testing::Test {
protected:
  // Writes the given state and runs the guard on it. The out folder is removed first, so a version
  // file from an earlier call is gone and nullopt really means that no game is installed. The
  // default kit text ends in a line break, which the guard must accept.
  Status check(std::optional<std::string> installed, std::string kit = "0.1.25\n") {
    const InstallLayout layout(root_.path());
    fs::remove_all(root_ / "out");
    if (installed) write_text(layout.release() / "tarvex-version.txt", *installed);
    write_text(root_ / "VERSION", kit);
    return check_installed_game_version(root_.path(), root_ / "VERSION");
  }
  // Unsets the variable for the whole test. If the shell running the tests had it set to 1, the
  // guard would be skipped and the cases that expect a block would fail.
  ScopedEnv unmanaged_{"TARVEXLAUNCHER", nullptr};
  TempFolder root_;
};

TEST_F(InstalledVersion, OnlyANewerInstalledGameBlocks) {
  struct Case {
    std::optional<std::string> installed;
    std::string kit;
    std::optional<std::string> message;
  };
  // The installed version appears twice in the message, in its trimmed form: the file text
  // "v0.2.0\r\n" is reported as 0.2.0.
  const auto newer = [](const char* installed) {
    return fill("The installed game ({}) is newer than the bundled version ({}). Use a launcher for version {} or "
                "newer to repair it.",
                {installed, "0.1.25", installed});
  };
  // Ordering follows semantic versioning. 0.1.25-beta.1 ranks below 0.1.25 and passes, 0.1.26-rc.1
  // ranks above it and blocks, and the +local.build suffix does not count. One leading v and
  // surrounding blanks are dropped, so vv0.2.0 still has a v left and is no version. Text that is
  // no version lets the check pass.
  const Case cases[] = {
      {std::nullopt, "0.1.25", std::nullopt},
      {std::string("0.1.25"), "0.1.25", std::nullopt},
      {std::string("0.1.24"), "0.1.25", std::nullopt},
      {std::string("0.1.26"), "0.1.25", newer("0.1.26")},
      {std::string("v0.2.0\r\n"), "0.1.25", newer("0.2.0")},
      {std::string("  0.1.26  "), "v0.1.25\n", newer("0.1.26")},
      {std::string("vv0.2.0"), "0.1.25", std::nullopt},  // not a version: does not block
      {std::string("not a version"), "0.1.25", std::nullopt},
      {std::string(""), "0.1.25", std::nullopt},
      {std::string("0.1.25-beta.1"), "0.1.25", std::nullopt},
      {std::string("0.1.25+local.build"), "0.1.25", std::nullopt},
      {std::string("0.1.26-rc.1"), "0.1.25", newer("0.1.26-rc.1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed.value_or("<none>"));
    auto checked = check(c.installed, c.kit);
    if (c.message) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().full_text(), *c.message);
    } else {
      EXPECT_TRUE(checked) << checked.error().full_text();
    }
  }
}

// The kit version matters only when there is an installed version to compare with, so the same bad
// text fails in the first call and passes in the second.
TEST_F(InstalledVersion, ABadKitVersionIsAnErrorOnceSomethingIsInstalled) {
  EXPECT_FALSE(check(std::string("0.1.25"), "zero point one"));
  EXPECT_TRUE(check(std::nullopt, "zero point one"));
  const InstallLayout layout(root_.path());
  // Written by hand because the previous check() removed the installed version, and the last call
  // needs one while naming a VERSION file that does not exist.
  write_text(layout.release() / "tarvex-version.txt", "0.1.25");
  EXPECT_FALSE(check_installed_game_version(root_.path(), root_ / "missing-VERSION"));
}

// Readable text that is no version does not block, but a version file that cannot be read does.
// Otherwise a newer installation could be replaced because its version was unknown.
TEST_F(InstalledVersion, AnUnreadableInstalledVersionNamesTheCause) {
  const InstallLayout layout(root_.path());
  write_text(root_ / "VERSION", "0.1.25");
  // A folder in the file's place, and bytes that are no UTF-8 text.
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "not UTF-8");
    // The first round leaves a folder under the version file's name; it must go before the second
    // round can write a file there.
    fs::remove_all(layout.release());
    if (folder) fs::create_directories(layout.release() / "tarvex-version.txt");
    else write_text(layout.release() / "tarvex-version.txt", "9.0.0\xff");
    auto checked = check_installed_game_version(root_.path(), root_ / "VERSION");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "Could not check the installed game version.");
    // The message is general, so the underlying error has to be kept as its cause for the reason
    // to be found.
    EXPECT_NE(checked.error().cause(), nullptr);
  }
}

// Version 9.0.0 would block against the kit's 0.1.25, so success in the inner block shows that the
// guard was skipped. The value true does not count as managed, and the same version blocks again.
TEST_F(InstalledVersion, AManagedInstallationIsNotChecked) {
  {
    ScopedEnv managed("TARVEXLAUNCHER", "1");
    EXPECT_TRUE(check(std::string("9.0.0")));
  }
  ScopedEnv almost("TARVEXLAUNCHER", "true");
  EXPECT_FALSE(check(std::string("9.0.0")));
}

}  // namespace
}  // namespace morvanta
