// Publishing a staged build and recovering from a crash at every point of it.
#include <gtest/gtest.h>

#include "install/layout.h"
#include "install/publish.h"
#include "platform/platform.h"
#include "support/install_fixtures.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::make_build;
using test::make_game_files;
using test::read_text;
using test::ScopedEnv;
using test::TempFolder;
using test::tree_listing;
using test::write_text;

const std::string kGame = platform::program_name("morvanta");
// Compared with full_text(), so the sentence must match to the letter and nothing may be appended
// to it.
const char* kInvalidRecord =
    "The update recovery record is invalid. Keep your user folder; details are in the setup log.";

// Which build a folder holds, told apart by the tag written into its game program.
std::string build_in(const fs::path& folder) {
  // The error_code overload reports failure through ec instead of throwing, so a missing folder, a
  // folder without the game program and a failed lookup all read as "none".
  std::error_code ec;
  if (!fs::is_regular_file(folder / kGame, ec)) return "none";
  return read_text(folder / kGame);
}

// An absent marker gives nullopt and an empty marker file gives an empty string, so the two states
// stay apart in comparisons.
std::optional<std::string> marker(const InstallLayout& layout) {
  if (!fs::exists(layout.setup_marker())) return std::nullopt;
  return read_text(layout.setup_marker());
}

// Every folder directly in out/launcher (a backup is named by its token).
std::vector<std::string> launcher_subfolders(const InstallLayout& layout) {
  std::vector<std::string> names;
  // directory_iterator throws on a missing folder, and before a first publish out/launcher may not
  // exist. That state counts as no subfolders.
  if (!fs::exists(layout.launcher_folder())) return names;
  // Iteration order is unspecified. Callers therefore compare the result with an empty list or a
  // single name; a test that expects two or more names would have to sort first.
  for (const auto& entry : fs::directory_iterator(layout.launcher_folder()))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  return names;
}

// Gives each test a temporary install root that already holds game files and user settings.
// layout_ is built from root_.path(), so root_ must stay declared before it. TearDown runs while
// these members still exist, and it also runs after a test body has left early through a failed
// ASSERT.
class Publish : public ::testing::Test {
protected:
  void SetUp() override {
    make_game_files(root_.path());
    write_text(layout_.settings_file(), "user settings");
  }
  // The user's own files must survive everything here.
  void TearDown() override {
    EXPECT_EQ(read_text(layout_.settings_file()), "user settings");
    EXPECT_TRUE(fs::is_regular_file(layout_.game_executable()));
  }
  ScopedEnv unmanaged_{"TARVEXLAUNCHER", nullptr};
  TempFolder root_;
  InstallLayout layout_{root_.path()};
};

// Stops once right after the record is written, to look at the record, then recovers and publishes
// in full. Recovery has to leave the staged build where it is, or the second publish would have
// nothing to install.
TEST_F(Publish, FirstInstallRecordsNewAndLeavesNothingBehind) {
  make_build(layout_.staging(), "new");
  write_text(layout_.setup_marker(), "Installing");
  // A publish that stops at the requested step returns an error, so the simulated crash is
  // asserted as a failure. The same holds for the other calls of publish_staged_build_until here.
  ASSERT_FALSE(publish_staged_build_until(root_.path(), false, PublishStep::record_written));
  const auto record = parse_publish_record(read_text(layout_.publish_record()));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, PublishState::new_build);
  // The record is exactly two lines with no line break after the state; the parser refuses a
  // record such as "ready" followed by a line break.
  EXPECT_EQ(read_text(layout_.publish_record()), record->token + "\nnew");
  ASSERT_TRUE(recover_interrupted_publish(root_.path()));

  auto published = publish_staged_build(root_.path(), false);
  ASSERT_TRUE(published) << published.error().full_text();
  EXPECT_EQ(build_in(layout_.release()), "new");
  // The staged build came without a version file, so publishing supplied this one. The number is
  // the bundled version and has to be changed here when that moves on.
  EXPECT_EQ(read_text(layout_.release() / "tarvex-version.txt"), "0.1.25");
  EXPECT_FALSE(fs::exists(layout_.staging()));
  EXPECT_FALSE(marker(layout_));
  EXPECT_FALSE(fs::exists(layout_.publish_record()));
  EXPECT_TRUE(launcher_subfolders(layout_).empty());
  EXPECT_TRUE(is_setup_complete(root_.path()));
}

// Looks at the moment between the two moves: the old build already sits under the token, the
// release folder is gone and the new build still waits in staging. The second half shows that a
// rollback leaves enough behind for the same publish to be run again.
TEST_F(Publish, UpdateMovesTheOldBuildAsideUnderTheTokenAndDropsItAtTheEnd) {
  make_build(layout_.release(), "old");
  make_build(layout_.staging(), "new");
  write_text(layout_.setup_marker(), "Updating");
  // Here the previous install is passed as complete, and the record says ready. The first install
  // above passes false without a release folder and gets new_build.
  ASSERT_FALSE(publish_staged_build_until(root_.path(), true, PublishStep::release_moved));
  const auto record = parse_publish_record(read_text(layout_.publish_record()));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, PublishState::ready);
  EXPECT_EQ(launcher_subfolders(layout_), std::vector<std::string>{record->token});
  EXPECT_EQ(build_in(layout_.launcher_folder() / record->token), "old");
  EXPECT_FALSE(fs::exists(layout_.release()));

  // The crash is recovered by rolling back; publishing again then completes.
  ASSERT_TRUE(recover_interrupted_publish(root_.path()));
  EXPECT_EQ(build_in(layout_.release()), "old");
  ASSERT_TRUE(publish_staged_build(root_.path(), true));
  EXPECT_EQ(build_in(layout_.release()), "new");
  EXPECT_TRUE(launcher_subfolders(layout_).empty());
  EXPECT_FALSE(marker(layout_));
}

// The suffix is matched in any letter case, the carried file keeps its own spelling, and a folder
// with that suffix is left behind.
TEST_F(Publish, SettingsFilesOfTheOldReleaseAreCarriedOver) {
  make_build(layout_.release(), "old");
  write_text(layout_.release() / "a.toml", "alpha");
  write_text(layout_.release() / "B.TOML", "bravo");
  write_text(layout_.release() / "c.Toml", "charlie");
  write_text(layout_.release() / "notes.txt", "not carried");
  fs::create_directories(layout_.release() / "folder.toml");
  make_build(layout_.staging(), "new");
  // The same name exists on both sides with different content, which shows that the user's old
  // file wins over the default shipped with the new build.
  write_text(layout_.staging() / "a.toml", "staged default");
  ASSERT_TRUE(publish_staged_build(root_.path(), true));
  EXPECT_EQ(read_text(layout_.release() / "a.toml"), "alpha");
  EXPECT_EQ(read_text(layout_.release() / "B.TOML"), "bravo");
  EXPECT_EQ(read_text(layout_.release() / "c.Toml"), "charlie");
  EXPECT_FALSE(fs::exists(layout_.release() / "notes.txt"));
  EXPECT_FALSE(fs::exists(layout_.release() / "folder.toml"));
}

// One missing program is enough to refuse the staged build. The listing is the same before and
// after, so the check comes before the record, the moves and even the version file that publishing
// adds to staging.
TEST_F(Publish, IncompleteStagingIsRefusedAndNothingMoves) {
  make_build(layout_.release(), "old");
  make_build(layout_.staging(), "new");
  fs::remove(layout_.staging() / platform::program_name("morvanta_dlc_tool"));
  const std::string before = tree_listing(root_.path());
  auto published = publish_staged_build(root_.path(), true);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().full_text(), "The updated game is incomplete. The previous build was kept.");
  EXPECT_EQ(tree_listing(root_.path()), before);
}

TEST_F(Publish, ANewerInstalledGameIsNotReplaced) {
  make_build(layout_.release(), "old");
  // The leading v and the line break are dropped before use: the message below names plain 0.2.0,
  // which ranks above the bundled 0.1.25.
  write_text(layout_.release() / "tarvex-version.txt", "v0.2.0\n");
  make_build(layout_.staging(), "new");
  const std::string before = tree_listing(root_.path());
  auto published = publish_staged_build(root_.path(), true);
  ASSERT_FALSE(published);
  EXPECT_EQ(published.error().full_text(),
            "The installed game (0.2.0) is newer than the bundled version (0.1.25). Use a launcher for version 0.2.0 "
            "or newer to repair it.");
  EXPECT_EQ(build_in(layout_.release()), "old");
  EXPECT_FALSE(fs::exists(layout_.publish_record()));
  // Only the staged version file was added.
  EXPECT_EQ(read_text(layout_.staging() / "tarvex-version.txt"), "0.1.25");
  // Taking the one known addition away again lets the whole tree be compared with the listing from
  // before the attempt.
  fs::remove(layout_.staging() / "tarvex-version.txt");
  EXPECT_EQ(tree_listing(root_.path()), before);
}

// A version file that came with the staged build is not overwritten: 0.1.30 stays, where a build
// without one would get 0.1.25.
TEST_F(Publish, AStagedVersionFileIsKept) {
  make_build(layout_.staging(), "new");
  write_text(layout_.staging() / "tarvex-version.txt", "0.1.30");
  ASSERT_TRUE(publish_staged_build(root_.path(), false));
  EXPECT_EQ(read_text(layout_.release() / "tarvex-version.txt"), "0.1.30");
}

// A crash after every step of a publish, for each starting state: the next
// recovery keeps the previous build or the new one, and settles the marker.
TEST_F(Publish, EveryCrashPointIsRecovered) {
  struct Case {
    // had_release says whether an old build lies in the release folder. was_complete is passed to
    // the publish and also chooses the marker word.
    bool had_release;
    bool was_complete;
    PublishStep stop;
    const char* release_after;   // build in the release folder after recovery
    bool staging_after;          // the new build still waits in staging
    bool marker_cleared;
  };
  // The second move is the turning point. Up to release_moved, recovery puts the old build back
  // and staging keeps the new one; from staging_moved on, the new build stays. For example, with
  // an old release and an incomplete install, a stop at release_moved ends with "old" in place,
  // "new" in staging and the "Installing" marker kept. If the install was complete, the same stop
  // clears the marker, since the restored build is usable.
  const Case cases[] = {
      {false, false, PublishStep::record_written, "none", true, false},
      {false, false, PublishStep::release_moved, "none", true, false},
      {false, false, PublishStep::staging_moved, "new", false, true},
      {true, false, PublishStep::record_written, "old", true, false},
      {true, false, PublishStep::release_moved, "old", true, false},
      {true, false, PublishStep::staging_moved, "new", false, true},
      {true, true, PublishStep::record_written, "old", true, true},
      {true, true, PublishStep::release_moved, "old", true, true},
      {true, true, PublishStep::staging_moved, "new", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "release " << c.had_release << ", complete " << c.was_complete << ", stop "
                                    << static_cast<int>(c.stop));
    // Clears the builds, record and marker of the previous case. SetUp is not run again between
    // cases, so the files TearDown checks have to lie outside this folder.
    fs::remove_all(root_ / "out");
    if (c.had_release) make_build(layout_.release(), "old");
    make_build(layout_.staging(), "new");
    const std::string word = c.was_complete ? "Updating" : "Installing";
    write_text(layout_.setup_marker(), word);

    ASSERT_FALSE(publish_staged_build_until(root_.path(), c.was_complete, c.stop));
    // The record must exist at each of the stops, because recovery reads from it which backup
    // belongs to the interrupted publish.
    ASSERT_TRUE(fs::exists(layout_.publish_record()));
    auto recovered = recover_interrupted_publish(root_.path());
    ASSERT_TRUE(recovered) << recovered.error().full_text();

    EXPECT_EQ(build_in(layout_.release()), c.release_after);
    EXPECT_EQ(build_in(layout_.staging()), c.staging_after ? "new" : "none");
    // The explicit optional gives both branches a common type. A kept marker must still hold the
    // original word, not merely exist.
    EXPECT_EQ(marker(layout_), c.marker_cleared ? std::nullopt : std::optional<std::string>(word));
    EXPECT_FALSE(fs::exists(layout_.publish_record()));
    EXPECT_TRUE(launcher_subfolders(layout_).empty());
    // A second recovery finds nothing to do.
    const std::string settled = tree_listing(root_ / "out");
    ASSERT_TRUE(recover_interrupted_publish(root_.path()));
    EXPECT_EQ(tree_listing(root_ / "out"), settled);
  }
}

// Each on-disk state a crash can leave, built by hand, for each recorded state.
TEST_F(Publish, EachOnDiskStateIsResolved) {
  // A fixed token in the valid form, 32 lower-case hex digits, so the backup path is known before
  // the record is written.
  const std::string token = "0123456789abcdef0123456789abcdef";
  // The states follow the order of a publish: nothing moved yet, old build moved aside, new build
  // moved in, and finally new build in place with no backup beside it.
  enum class Disk { both_present, release_in_backup, staging_in_place_with_backup, staging_in_place_alone };
  struct Case {
    Disk disk;
    const char* state;  // second record line; "" for a record without it
    const char* release_after;
    bool staging_after;
    bool marker_cleared;
  };
  // When the old build ends up in place, the marker is cleared only for "ready"; a record without
  // a state behaves like "incomplete". When the new build is in place, the marker goes too, with
  // one exception: under "incomplete", with neither backup nor staging left, the release folder is
  // kept but the marker stays.
  const Case cases[] = {
      {Disk::both_present, "new", "old", true, false},
      {Disk::both_present, "incomplete", "old", true, false},
      {Disk::both_present, "ready", "old", true, true},
      {Disk::both_present, "", "old", true, false},
      {Disk::release_in_backup, "incomplete", "old", true, false},
      {Disk::release_in_backup, "ready", "old", true, true},
      {Disk::release_in_backup, "", "old", true, false},
      {Disk::staging_in_place_with_backup, "incomplete", "new", false, true},
      {Disk::staging_in_place_with_backup, "ready", "new", false, true},
      {Disk::staging_in_place_alone, "new", "new", false, true},
      {Disk::staging_in_place_alone, "ready", "new", false, true},
      {Disk::staging_in_place_alone, "incomplete", "new", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disk " << static_cast<int>(c.disk) << ", state '" << c.state << "'");
    fs::remove_all(root_ / "out");
    const fs::path backup = layout_.launcher_folder() / token;
    switch (c.disk) {
      case Disk::both_present:
        make_build(layout_.release(), "old");
        make_build(layout_.staging(), "new");
        break;
      case Disk::release_in_backup:
        make_build(backup, "old");
        make_build(layout_.staging(), "new");
        break;
      case Disk::staging_in_place_with_backup:
        make_build(backup, "old");
        make_build(layout_.release(), "new");
        break;
      case Disk::staging_in_place_alone:
        make_build(layout_.release(), "new");
        break;
    }
    write_text(layout_.setup_marker(), "Updating");
    // Tests the first character: a row without a state writes the token alone, with no line break
    // after it.
    write_text(layout_.publish_record(), *c.state ? token + "\n" + c.state : token);
    auto recovered = recover_interrupted_publish(root_.path());
    ASSERT_TRUE(recovered) << recovered.error().full_text();
    EXPECT_EQ(build_in(layout_.release()), c.release_after);
    EXPECT_EQ(build_in(layout_.staging()), c.staging_after ? "new" : "none");
    EXPECT_EQ(marker(layout_).has_value(), !c.marker_cleared);
    EXPECT_FALSE(fs::exists(layout_.publish_record()));
    // Holds for each row: the backup has either been moved back to the release folder, been
    // dropped, or never existed.
    EXPECT_FALSE(fs::exists(backup));
  }
}

// Without a record nothing ties the folder to a publish, so recovery leaves it alone. The marker
// says "Installing" on purpose: "Updating" next to a build would be cleared, as the next test
// shows, and the listings would differ.
TEST_F(Publish, ALeftoverBackupWithoutRecordStays) {
  const fs::path backup = layout_.launcher_folder() / "0123456789abcdef0123456789abcdef";
  make_build(backup, "old");
  make_build(layout_.release(), "new");
  write_text(layout_.setup_marker(), "Installing");
  const std::string before = tree_listing(root_ / "out");
  ASSERT_TRUE(recover_interrupted_publish(root_.path()));
  EXPECT_EQ(tree_listing(root_ / "out"), before);
}

// The marker is compared byte for byte, so a trailing line break or a lower-case first letter
// keeps it in place. Without a build in the release folder even the exact word stays.
TEST_F(Publish, WithoutRecordOnlyAnUpdatingMarkerNextToABuildGoes) {
  struct Case {
    const char* marker;
    bool build;
    bool cleared;
  };
  const Case cases[] = {
      {"Installing", true, false},
      {"Updating", true, true},
      {"Updating", false, false},
      {"Updating\n", true, false},
      {"updating", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marker);
    fs::remove_all(root_ / "out");
    if (c.build) make_build(layout_.release(), "old");
    write_text(layout_.setup_marker(), c.marker);
    ASSERT_TRUE(recover_interrupted_publish(root_.path()));
    EXPECT_EQ(fs::exists(layout_.setup_marker()), !c.cleared);
  }
}

// The token becomes a folder name below out/launcher, so the parser takes just 32 lower-case hex
// digits, and the path in one of the rows is refused. After the token may come nothing, a bare
// line break, or a line break and one of three lower-case words. The substr(1) row has 31 digits
// and the row with an added 0 has 33.
TEST_F(Publish, RecordFormsAreJudgedExactly) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {token + "\nready", true},
      {token + "\nnew", true},
      {token + "\nincomplete", true},
      {token, true},
      {token + "\n", true},
      {"0123456789ABCDEF0123456789abcdef\nready", false},
      {token.substr(1) + "\nready", false},
      {token + "0\nready", false},
      {token + "\nready\n", false},
      {token + "\nready\nnew", false},
      {token + "\nReady", false},
      {token + "\r\nready", false},
      {token + "\nready ", false},
      {"../../../../../../tmp/x\nready", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_publish_record(c.text).has_value(), c.valid);
  }
}

// A damaged record is an error, unlike a missing one, which lets recovery go on. Builds, marker
// and the record itself stay as they were.
TEST_F(Publish, ADamagedRecordStopsRecoveryAndDeletesNothing) {
  make_build(layout_.release(), "old");
  make_build(layout_.staging(), "new");
  write_text(layout_.setup_marker(), "Updating");
  // The second value is a good record with one line break too many. The last one contains a zero
  // byte, so its length is given explicitly; without it the string would end after two bytes.
  for (const std::string damaged : {std::string("garbage"), std::string("0123456789abcdef0123456789abcdef\nready\n"),
                                    std::string("\xff\xfe\0\1", 4)}) {
    write_text(layout_.publish_record(), damaged);
    const std::string before = tree_listing(root_.path());
    auto recovered = recover_interrupted_publish(root_.path());
    ASSERT_FALSE(recovered);
    EXPECT_EQ(recovered.error().full_text(), kInvalidRecord);
    EXPECT_EQ(tree_listing(root_.path()), before);
  }
}

// Same layout as a finished move with its backup still there, except that the build in the release
// folder lacks one file. Recovery then must not drop the backup, the last complete build, and
// keeps record and marker so that a later attempt can start from the same state.
TEST_F(Publish, AnUnrecoverableReleaseKeepsTheBackupAndTheRecord) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  make_build(layout_.launcher_folder() / token, "old");
  make_build(layout_.release(), "broken");
  fs::remove(layout_.release() / "rexgpu.dll");
  write_text(layout_.publish_record(), token + "\nready");
  write_text(layout_.setup_marker(), "Updating");
  auto recovered = recover_interrupted_publish(root_.path());
  ASSERT_FALSE(recovered);
  EXPECT_EQ(recovered.error().full_text(), "The previous game build could not be recovered. Choose Repair game again.");
  EXPECT_EQ(build_in(layout_.launcher_folder() / token), "old");
  EXPECT_TRUE(fs::exists(layout_.publish_record()));
  EXPECT_TRUE(fs::exists(layout_.setup_marker()));
}

// With a real folder under the token, this state would end with the backup deleted. Here the token
// is a link out of the install root, so recovery has to fail, and the folder it points to must
// keep its content.
TEST_F(Publish, ALinkedBackupIsRefused) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  TempFolder elsewhere;
  make_build(elsewhere / "victim", "victim");
  // The parent folder has to exist before the link can be created in it.
  fs::create_directories(layout_.launcher_folder());
  fs::create_directory_symlink(elsewhere / "victim", layout_.launcher_folder() / token);
  make_build(layout_.release(), "new");
  write_text(layout_.publish_record(), token + "\nready");
  EXPECT_FALSE(recover_interrupted_publish(root_.path()));
  EXPECT_EQ(build_in(elsewhere / "victim"), "victim");
}

}  // namespace
}  // namespace morvanta
