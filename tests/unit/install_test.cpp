// Installation layout: identity, claiming, completeness, the launcher copy,
// the version reader and the in-use test with real child processes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "core/files.h"
#include "install/image_digest.h"
#include "install/layout.h"
#include "pe_writer.h"
#include "platform/platform.h"
#include "support/install_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::make_build;
using test::make_game_files;
using test::make_launcher_installation;
using test::read_text;
using test::TempFolder;
using test::tree_listing;
using test::write_text;

const std::string kLauncherCopy = platform::program_name("Morvanta Brisquel Launcher");

std::string pe(devkit::PeVersion product, devkit::PeVersion file = {1, 2, 3, 4},
               devkit::PeDamage damage = devkit::PeDamage::none, bool dll = false) {
  devkit::PeOptions o;
  o.product_version = product;
  o.file_version = file;
  o.damage = damage;
  o.dll = dll;
  return devkit::make_pe_file(o);
}

// ------------------------------------------------------------ identity and claim

TEST(InstallIdentity, IdentityMustMatchByteForByte) {
  // The identity is compared without trimming, so one extra blank or line feed is enough to reject
  // it. A correct identity alone does not suffice either: the game files must be there too.
  struct Case {
    const char* name;
    std::optional<std::string> identity;
    bool game_files;
    bool expected;
  };
  const Case cases[] = {
      {"exact line with game files", std::string(kInstallIdentityLine), true, true},
      {"exact line without game files", std::string(kInstallIdentityLine), false, false},
      {"line plus line feed", std::string(kInstallIdentityLine) + "\n", true, false},
      {"line plus CRLF", std::string(kInstallIdentityLine) + "\r\n", true, false},
      {"leading blank", " " + std::string(kInstallIdentityLine), true, false},
      {"other version", "Morvanta Brisquel Tarvex v2", true, false},
      {"empty", std::string(), true, false},
      {"missing", std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    // An identity of nullopt leaves the file absent, while an empty string writes a file of zero
    // bytes. Both must be rejected.
    if (c.identity) write_text(root / "out/launcher/install.id", *c.identity);
    if (c.game_files) make_game_files(root.path());
    EXPECT_EQ(is_launcher_installation(root.path()), c.expected);
  }
}

TEST(InstallIdentity, GameFilesAreCheckedByKind) {
  TempFolder root;
  make_launcher_installation(root.path());
  EXPECT_TRUE(is_launcher_installation(root.path()));
  // The name still exists after this swap, but as a file. A check that only asked whether the path
  // exists would accept it.
  fs::remove_all(root / "game/Engine");
  write_text(root / "game/Engine", "a file, not a folder");
  EXPECT_FALSE(is_launcher_installation(root.path()));
}

TEST(ClaimInstallation, EmptyFolderIsClaimedOnceAndThenLeftAlone) {
  TempFolder root;
  ASSERT_TRUE(claim_installation_folder(root.path()));
  // The listing shows file contents after the equals sign. The line feed belongs to the listing,
  // not to the identity file, which would not be recognised with one.
  EXPECT_EQ(tree_listing(root.path()),
            "out/\nout/launcher/\nout/launcher/install.id=" + std::string(kInstallIdentityLine) + "\n");
  // Holds the last write time. The second claim must find the identity valid and succeed without
  // writing it again.
  const auto inode_before = fs::last_write_time(root / "out/launcher/install.id");
  // Gives a rewrite time to produce a different timestamp; without the pause, a coarse file clock
  // could hide it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(claim_installation_folder(root.path()));
  EXPECT_EQ(fs::last_write_time(root / "out/launcher/install.id"), inode_before);
  EXPECT_EQ(tree_listing(root.path()),
            "out/\nout/launcher/\nout/launcher/install.id=" + std::string(kInstallIdentityLine) + "\n");
}

// Any one of these names blocks a claim, whether it is a file or a folder. Listing the tree before
// and after shows that the refusal comes before the first write, so a rejected folder keeps its
// contents and gains nothing.
TEST(ClaimInstallation, RefusesEachOfTheFiveNamesAndWritesNothing) {
  const std::string refusal =
      "This folder already contains game or setup files. Choose a new folder for this installation.";
  for (const std::string& name : {std::string("out"), std::string("game"), std::string("user"),
                                  std::string("cache"), kLauncherCopy}) {
    for (bool as_folder : {true, false}) {
      SCOPED_TRACE(name + (as_folder ? " as folder" : " as file"));
      TempFolder root;
      if (as_folder) fs::create_directories(root / name);
      else write_text(root / name, "x");
      const std::string before = tree_listing(root.path());
      auto claimed = claim_installation_folder(root.path());
      ASSERT_FALSE(claimed);
      EXPECT_EQ(claimed.error().full_text(), refusal);
      EXPECT_EQ(tree_listing(root.path()), before);
    }
  }
}

// The extra line feed makes the identity invalid, so the folder is not taken as already claimed
// and the existing "out" blocks it. The stale file must stay as it was, not be repaired.
TEST(ClaimInstallation, IdentityWithLineBreakIsRefusedBecauseOutExists) {
  TempFolder root;
  const std::string stale = std::string(kInstallIdentityLine) + "\n";
  write_text(root / "out/launcher/install.id", stale);
  auto claimed = claim_installation_folder(root.path());
  ASSERT_FALSE(claimed);
  EXPECT_EQ(read_text(root / "out/launcher/install.id"), stale);
}

TEST(ClaimInstallation, DanglingLinkCountsAsPresent) {
  TempFolder root;
  // The link target does not exist, so fs::exists would report false for "cache". The claim has to
  // look at the link itself, or it would accept a folder whose name is already taken.
  fs::create_symlink(root / "nowhere", root / "cache");
  EXPECT_FALSE(claim_installation_folder(root.path()));
  EXPECT_FALSE(fs::exists(root / "out"));
}

TEST(ClaimInstallation, LinkedRootIsRefused) {
  TempFolder base;
  fs::create_directories(base / "real");
  // Writing through the link would put the files into "real", so the test looks there for anything
  // left behind.
  fs::create_directory_symlink(base / "real", base / "linked");
  EXPECT_FALSE(claim_installation_folder(base / "linked"));
  EXPECT_TRUE(fs::is_empty(base / "real"));
}

// ------------------------------------------------------------ completeness

TEST(SetupComplete, NeedsBuildGameFilesAndNoMarker) {
  // Completeness and ownership are separate questions: this folder has a build and game files and
  // counts as complete, yet is no launcher installation. A marker left by an unfinished setup
  // overrides everything else that is present.
  TempFolder root;
  const InstallLayout layout(root.path());
  make_build(layout.release(), "b");
  make_game_files(root.path());
  EXPECT_TRUE(is_setup_complete(root.path()));
  EXPECT_FALSE(is_launcher_installation(root.path()));  // no identity file

  write_text(layout.setup_marker(), "Updating");
  EXPECT_FALSE(is_setup_complete(root.path()));
  fs::remove(layout.setup_marker());

  // One missing library makes the build incomplete, which in turn makes the setup incomplete.
  fs::remove(layout.release() / "SDL3.dll");
  EXPECT_FALSE(is_setup_complete(root.path()));
  EXPECT_FALSE(has_game_binaries(layout.release()));
}

// Two levels of completeness: has_game_binaries accepts a build without the DLC tool,
// has_game_and_tools does not. Removing the tool first and the game program second separates the
// two.
TEST(SetupComplete, ToolsAreNeededForAPublishableBuild) {
  TempFolder build;
  make_build(build.path(), "b");
  EXPECT_TRUE(has_game_and_tools(build.path()));
  fs::remove(build / platform::program_name("morvanta_dlc_tool"));
  EXPECT_TRUE(has_game_binaries(build.path()));
  EXPECT_FALSE(has_game_and_tools(build.path()));
  fs::remove(build / platform::program_name("morvanta"));
  // A folder with the name of the program must not pass for the program.
  fs::create_directories(build / platform::program_name("morvanta"));
  EXPECT_FALSE(has_game_binaries(build.path()));
}

// Clearing is repeatable: a marker that is already gone counts as success, so callers need not
// check for it first.
TEST(SetupMarker, ClearingAnAbsentMarkerSucceeds) {
  TempFolder root;
  const InstallLayout layout(root.path());
  fs::create_directories(layout.launcher_folder());
  EXPECT_TRUE(clear_setup_marker(layout.launcher_folder()));
  write_text(layout.setup_marker(), "Installing");
  EXPECT_TRUE(clear_setup_marker(layout.launcher_folder()));
  EXPECT_FALSE(fs::exists(layout.setup_marker()));
}

TEST(SetupMarker, FailureToRemoveNamesTheCause) {
  TempFolder root;
  const InstallLayout layout(root.path());
  fs::create_directories(layout.setup_marker() / "child");  // a folder with content cannot be removed
  auto cleared = clear_setup_marker(layout.launcher_folder());
  ASSERT_FALSE(cleared);
  // The message is the sentence for the player; the cause keeps the underlying error apart from
  // it, so neither hides the other.
  EXPECT_EQ(cleared.error().message(), "Could not clear the setup marker. Close other programs and retry.");
  EXPECT_NE(cleared.error().cause(), nullptr);
}

// ------------------------------------------------------------ version reader

TEST(ExecutableVersionReader, ReadsProductAndFileVersionOfProgramsAndLibraries) {
  TempFolder dir;
  for (bool dll : {false, true}) {
    // Each version part is 16 bits wide. 65535 is the largest value, and both it and 35211 exceed
    // the signed range, so a reader that sign-extends would return wrong numbers. The second
    // argument of the reader picks the product version when true and the file version when false.
    write_text(dir / "x.bin", pe({0, 2, 29, 7}, {14, 44, 35211, 65535}, devkit::PeDamage::none, dll));
    auto product = read_executable_version(dir / "x.bin", true);
    auto file = read_executable_version(dir / "x.bin", false);
    ASSERT_TRUE(product) << product.error().full_text();
    ASSERT_TRUE(file) << file.error().full_text();
    EXPECT_EQ(*product, (ExecutableVersion{0, 2, 29, 7}));
    EXPECT_EQ(*file, (ExecutableVersion{14, 44, 35211, 65535}));
  }
}

TEST(ExecutableVersionReader, DamagedFilesGiveTheirSentence) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The damaged variants start from this valid file and change one thing, so the difference in the
  // result comes from that change.
  const std::string good = pe({1, 0, 0, 0});
  std::string no_magic = good;
  no_magic[0] = 'X';
  std::string bad_pe_offset = good;
  // The header offset is a little-endian 32-bit number at 0x3C. Setting its lowest byte to FF and
  // its highest to 7F gives at least 0x7F0000FF, over two billion, and keeps it positive even when
  // read as signed.
  bad_pe_offset[0x3C] = '\xFF';
  bad_pe_offset[0x3F] = '\x7F';  // e_lfanew far past the end
  // Files without a reachable version resource share one sentence, whether they are empty, plain
  // text or cut short. The truncated case keeps 612 bytes: the 512 before the resource tree and
  // 100 of the tree. Damage inside the version data has sentences of its own.
  const Case cases[] = {
      {"no resource", pe({1, 0, 0, 0}, {}, devkit::PeDamage::no_resource),
       "The executable has no valid version information."},
      {"no version resource", pe({1, 0, 0, 0}, {}, devkit::PeDamage::no_version),
       "The executable has no valid version information."},
      {"bad signature", pe({1, 0, 0, 0}, {}, devkit::PeDamage::bad_signature), "Invalid executable version signature."},
      {"short block", pe({1, 0, 0, 0}, {}, devkit::PeDamage::short_block), "Invalid executable version information."},
      {"data outside the file", pe({1, 0, 0, 0}, {}, devkit::PeDamage::data_out_of_file),
       "Could not read executable version information."},
      {"truncated in the resource", good.substr(0, 0x200 + 100), "The executable has no valid version information."},
      {"not an executable", "plain text", "The executable has no valid version information."},
      {"empty", "", "The executable has no valid version information."},
      {"no MZ", no_magic, "The executable has no valid version information."},
      {"PE header offset past the end", bad_pe_offset, "The executable has no valid version information."},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(dir / "x.bin", c.bytes);
    auto version = read_executable_version(dir / "x.bin", true);
    ASSERT_FALSE(version);
    EXPECT_EQ(version.error().full_text(), c.message);
  }
  // A file that cannot be opened gives the same sentence as one that is no executable.
  auto missing = read_executable_version(dir / "missing.exe", true);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(), "The executable has no valid version information.");
}

// Random corruption must never read outside the file: every outcome is a version or one of the sentences.
TEST(ExecutableVersionReader, CorruptedBytesNeverCrashTheReader) {
  const std::string good = pe({3, 1, 4, 1}, {2, 7, 1, 8}, devkit::PeDamage::none, true);
  // A fixed seed and plain modulo arithmetic give the same corruptions in every run, so a failing
  // round can be repeated.
  std::mt19937 random(12345);
  TempFolder dir;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = good;
    // One to eight bytes are overwritten. A write may hit the same place twice or store the value
    // already there, so a round can leave the file valid.
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      // Mostly the headers and the resource tree, where offsets live.
      const std::size_t at = random() % 2 ? random() % 0x200 : 0x200 + random() % 0x100;
      // The position is in 0 to 511 or in 512 to 767, so the generated file must be at least 768
      // bytes long.
      bytes[at] = static_cast<char>(random());
    }
    // Every fifth round also cuts the file to between zero and one byte less than its length, so
    // even an empty file can occur.
    if (round % 5 == 0) bytes.resize(random() % bytes.size());
    write_text(dir / "x.dll", bytes);
    // Even rounds read the product version and odd rounds the file version. The shortened rounds
    // 0, 5, 10 and so on alternate too, so both paths meet truncated files.
    auto version = read_executable_version(dir / "x.dll", round % 2 == 0);
    if (!version) {
      const std::string& m = version.error().full_text();
      EXPECT_TRUE(m == "The executable has no valid version information." ||
                  m == "Could not read executable version information." ||
                  m == "Invalid executable version information." || m == "Invalid executable version signature.")
          << m;
    }
  }
}

TEST(ExecutableVersionReader, TheBuiltLauncherCarriesItsVersion) {
  // Reads the launcher program produced by the build. The expected numbers have to change together
  // with the launcher's version.
  auto version = read_executable_version(MORVANTA_LAUNCHER_PATH, true);
  ASSERT_TRUE(version) << version.error().full_text();
  EXPECT_EQ(*version, (ExecutableVersion{0, 2, 28, 0}));
  auto file_version = read_executable_version(MORVANTA_LAUNCHER_PATH, false);
  ASSERT_TRUE(file_version);
  EXPECT_EQ(*file_version, (ExecutableVersion{0, 2, 28, 0}));
}

TEST(ExecutableVersionReader, AnElfProgramWithoutTheNoteHasNoVersion) {
  // The test program itself is linked without the launcher's note.
  auto self = platform::current_executable_path();
  ASSERT_TRUE(self);
  auto version = read_executable_version(*self, true);
  ASSERT_FALSE(version);
  EXPECT_EQ(version.error().full_text(), "The executable has no valid version information.");
}

// ------------------------------------------------------------ launcher copy

TEST(LauncherCopy, NewerCopyIsKeptOtherwiseReplaced) {
  struct Case {
    const char* name;
    std::optional<std::string> installed;  // none: no copy yet
    bool replaced;
  };
  const Case cases[] = {
      {"no copy yet", std::nullopt, true},
      {"newer patch", pe({0, 2, 29, 0}), false},
      {"newer minor", pe({0, 3, 0, 0}), false},
      {"newer major, older minor", pe({1, 0, 0, 0}), false},
      {"same version, higher revision", pe({0, 2, 28, 9}), true},
      {"older", pe({0, 2, 27, 65535}), true},
      {"older minor, higher build", pe({0, 1, 99, 0}), true},
      {"no version resource", pe({9, 9, 9, 9}, {}, devkit::PeDamage::no_resource), true},
      {"bad signature", pe({9, 9, 9, 9}, {}, devkit::PeDamage::bad_signature), true},
      {"not an executable", std::string("text"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    make_launcher_installation(root.path());
    write_text(root / "running-launcher", "new launcher bytes");
    if (c.installed) write_text(root / kLauncherCopy, *c.installed);
    // The running launcher here is plain text without a version, so the comparison rests on the
    // version passed in. Its trailing line break must be ignored.
    ASSERT_TRUE(install_launcher_copy(root / "running-launcher", root.path(), "0.2.28\r\n"));
    const std::string now = read_text(root / kLauncherCopy);
    if (c.replaced) {
      EXPECT_EQ(now, "new launcher bytes");
      const auto perms = fs::status(root / kLauncherCopy).permissions();
      // The new copy has to be startable by its owner, not just have the right contents.
      EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    } else {
      EXPECT_EQ(now, *c.installed);
    }
  }
}

TEST(LauncherCopy, RefusesAFolderThatIsNotOurs) {
  TempFolder root;
  // Game files without an identity file do not make the folder an installation of this launcher,
  // so nothing may be copied into it.
  make_game_files(root.path());
  write_text(root / "running", "x");
  auto installed = install_launcher_copy(root / "running", root.path());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().full_text(), "Choose an installation created by this launcher.");
  EXPECT_FALSE(fs::exists(root / kLauncherCopy));
}

TEST(LauncherCopy, RunningFromTheCopyChangesNothing) {
  TempFolder root;
  make_launcher_installation(root.path());
  write_text(root / kLauncherCopy, "itself");
  // Source and target are the same file, so the call must succeed without emptying or removing it.
  ASSERT_TRUE(install_launcher_copy(root / kLauncherCopy, root.path()));
  EXPECT_EQ(read_text(root / kLauncherCopy), "itself");
}

TEST(LauncherCopy, OwnVersionThatDoesNotParseIsAnError) {
  TempFolder root;
  make_launcher_installation(root.path());
  write_text(root / "running", "x");
  write_text(root / kLauncherCopy, pe({0, 2, 28, 0}));
  // An unreadable own version leaves nothing to compare with, so the call must fail before it
  // touches the existing copy.
  EXPECT_FALSE(install_launcher_copy(root / "running", root.path(), "not a version"));
  EXPECT_EQ(read_text(root / kLauncherCopy), pe({0, 2, 28, 0}));
}

TEST(LauncherCopy, TheBuiltLauncherKeepsANewerCopy) {
  TempFolder root;
  make_launcher_installation(root.path());
  // The launcher's version argument keeps its default in these calls. The copy is kept only while
  // 0.2.29 is higher than that default, so this number has to stay ahead of the launcher.
  write_text(root / kLauncherCopy, pe({0, 2, 29, 0}));
  ASSERT_TRUE(install_launcher_copy(MORVANTA_LAUNCHER_PATH, root.path()));
  EXPECT_EQ(read_text(root / kLauncherCopy), pe({0, 2, 29, 0}));
  // And a copy of the same launcher is replaced by a fresh one.
  fs::remove(root / kLauncherCopy);
  ASSERT_TRUE(install_launcher_copy(MORVANTA_LAUNCHER_PATH, root.path()));
  EXPECT_EQ(read_executable_version(root / kLauncherCopy, true).value(), (ExecutableVersion{0, 2, 28, 0}));
}

// ------------------------------------------------------------ in-use test

// A child started from `program` that holds `held` open (when given) until stopped.
class Holder {
public:
  // The child creates the ready file once it is up and exits when the stop file appears. The
  // constructor waits for the first, so a test can check for use right after it.
  Holder(const fs::path& folder, const fs::path& program, std::optional<fs::path> held,
         std::vector<std::pair<std::string, std::string>> environment = {})
      : ready_(folder / ("ready-" + std::to_string(counter_))), stop_(folder / ("stop-" + std::to_string(counter_))) {
    // The names above took the old value, so the first holder uses ready-0 and stop-0, the next
    // ready-1 and stop-1. With shared names, a stop file left by one holder would end the next,
    // and two holders in one folder could not be told apart.
    ++counter_;
    platform::ProcessSpec versions;
    versions.program = program;
    versions.arguments = {ready_.string(), stop_.string()};
    if (held) versions.arguments.push_back(held->string());
    versions.environment = std::move(environment);
    versions.capture_output = false;
    auto started = platform::start_process(versions);
    if (!started) {
      ADD_FAILURE() << started.error().full_text();
      return;
    }
    process_ = std::move(*started);
    // Waiting is bounded to 20 seconds on a clock that does not jump, so a child that never starts
    // fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready_) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(ready_)) << "the holder did not start";
  }
  ~Holder() { stop(); }
  // May be called more than once, by hand and again from the destructor. It returns only after the
  // child has ended or the time is up, because the tests expect the files to be free right after
  // the holder's scope.
  void stop() {
    if (stopped_) return;
    stopped_ = true;
    write_text(stop_, "stop");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      auto code = process_.try_wait();
      // An error ends the wait as an exit code does; an empty value means that the child is still
      // running.
      if (!code || code->has_value()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the holder did not stop";
  }

private:
  static inline int counter_ = 0;
  fs::path ready_, stop_;
  platform::Process process_;
  bool stopped_ = false;
};

const char* kInUse = "Close the game and its other launcher window before updating.";

class InUse : public ::testing::Test {
protected:
  // Lays out a build with a text file at its top level and a library in a subfolder. A plain file
  // stands in for the running launcher.
  void SetUp() override {
    make_launcher_installation(root_.path());
    make_build(layout_.release(), "b");
    write_text(layout_.release() / "notes.txt", "text");
    write_text(layout_.release() / "sub/inner.dll", "nested");
    write_text(root_ / "running", "the running launcher");
  }
  Status check() { return ensure_game_files_not_in_use(root_.path(), root_ / "running"); }
  void expect_in_use() {
    auto checked = check();
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().full_text(), kInUse);
  }
  TempFolder root_;
  // Built from root_, so it must stay declared after it.
  InstallLayout layout_{root_.path()};
  fs::path holder_ = test::helper_program("file_holder");
};

TEST_F(InUse, NothingRunningPasses) { EXPECT_TRUE(check()) << check().error().full_text(); }

TEST_F(InUse, ARunningCopyOfTheGameIsFound) {
  const fs::path game = layout_.release() / platform::program_name("morvanta");
  // The game program is replaced by the holder program, so the process found is one whose own
  // executable lies in the release folder. It holds no other file open.
  fs::remove(game);
  fs::copy_file(holder_, game);
  {
    // The inner scope ends the child before the last check, which must then pass again.
    Holder running(root_.path(), game, std::nullopt);
    expect_in_use();
  }
  EXPECT_TRUE(check());
}

TEST_F(InUse, AnOpenLibraryIsFoundWhateverItsLetterCase) {
  write_text(layout_.release() / "EXTRA.DLL", "upper case library");
  // One library has a lower case extension and one an upper case one; both must be found while a
  // process outside the release folder has them open.
  for (const char* name : {"rexapp.dll", "EXTRA.DLL"}) {
    SCOPED_TRACE(name);
    {
      Holder holding(root_.path(), holder_, layout_.release() / name);
      expect_in_use();
    }
    EXPECT_TRUE(check());
  }
}

TEST_F(InUse, AMappedSharedObjectIsFound) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's runtime refuses a preloaded library in front of it";
#endif
  // Any shared object this test program maps will do; a copy is preloaded into the holder.
  std::string maps = read_text("/proc/self/maps");
  std::string library;
  // Goes through the memory map line by line. Without a final line feed, end is npos; substr then
  // stops at the end of the text, and at moves to the size, which ends the loop.
  for (std::size_t at = 0; at < maps.size();) {
    const std::size_t end = maps.find('\n', at);
    const std::string line = maps.substr(at, end - at);
    at = end == std::string::npos ? maps.size() : end + 1;
    // The path starts at the first slash of a line. Lines for the heap, the stack and anonymous
    // memory have none and are skipped.
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find("libm.so") != std::string::npos || path.find("libgcc_s.so") != std::string::npos) {
      library = path;
      break;
    }
  }
  if (library.empty()) GTEST_SKIP() << "no suitable shared object mapped";
  const fs::path copy = layout_.release() / "libpreloaded.so";
  fs::copy_file(library, copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);  // not executable: found by name
  {
    // The dynamic loader maps the copy as the child starts and keeps no descriptor open for it, so
    // a search through open files alone would miss it.
    Holder mapped(root_.path(), holder_, std::nullopt, {{"LD_PRELOAD", copy.string()}});
    expect_in_use();
  }
  EXPECT_TRUE(check());
}

TEST_F(InUse, TextFilesAndSubfoldersAreNotTested) {
  // Both files are really held open. The first is no library, and the second is one but lies below
  // the top level, so neither blocks an update.
  Holder text(root_.path(), holder_, layout_.release() / "notes.txt");
  Holder nested(root_.path(), holder_, layout_.release() / "sub/inner.dll");
  EXPECT_TRUE(check());
}

TEST_F(InUse, TheLauncherCopyIsTestedUnlessItIsTheRunningLauncher) {
  write_text(root_ / kLauncherCopy, "launcher copy");
  Holder holding(root_.path(), holder_, root_ / kLauncherCopy);
  expect_in_use();
  // The same open file passes once it is named as the running launcher. Otherwise a launcher
  // started from the installed copy would block its own update.
  EXPECT_TRUE(ensure_game_files_not_in_use(root_.path(), root_ / kLauncherCopy));
}

TEST_F(InUse, NoReleaseFolderPasses) {
  // With no release folder there is nothing that could be in use, so its absence must not be an
  // error.
  fs::remove_all(layout_.release());
  EXPECT_TRUE(check());
}

// The remembered digest of a disc image is used only for the very image it was
// taken of, and only from a well-formed record.
TEST(ImageDigest, RecordIsTrustedOnlyWhenWholeAndForTheSameImage) {
  TempFolder temp;
  const fs::path image = temp / "disc.iso";
  const fs::path record = temp / "image.txt";
  write_text(image, "disc bytes");
  // Computed from the bytes directly, so it does not depend on the image reader under test.
  const std::string real = sha256_hex("disc bytes");

  auto first = image_digest(image, record);
  ASSERT_TRUE(first) << first.error().full_text();
  EXPECT_TRUE(first->hashed);
  EXPECT_EQ(first->digest, real);
  // Once remembered, the digest comes back without hashing the image again, which the hashed flag
  // reports.
  ASSERT_TRUE(remember_image_digest(record, *first));
  auto again = image_digest(image, record);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->hashed);
  EXPECT_EQ(again->digest, real);

  // A record of this identity is believed as it stands; any damage to it is not.
  const std::string text = read_text(record);
  // A record ends with the 64 hex digits of a SHA-256 digest and has no line feed. Everything
  // before them, separator included, identifies the image.
  const std::string identity = text.substr(0, text.size() - 64);
  // Well-formed but wrong for this image. If it comes back, the record was believed; if the real
  // digest comes back, the image was hashed.
  const std::string other(64, 'a');
  struct Case {
    std::string record;
    bool believed;
  };
  // Only the exact form is believed. A line feed at the end, 63 digits, upper case digits, a
  // leading blank, a missing last identity character and an empty record each lead to hashing.
  const Case cases[] = {
      {identity + other, true},
      {identity + other + "\n", false},
      {identity + other.substr(1), false},
      {identity + std::string(64, 'A'), false},
      {" " + identity + other, false},
      {identity.substr(0, identity.size() - 1) + other, false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    write_text(record, c.record);
    auto digest = image_digest(image, record);
    // A damaged record is never an error, only a reason to hash the image again.
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->hashed, !c.believed);
    EXPECT_EQ(digest->digest, c.believed ? other : real);
  }
  fs::remove(record);
  EXPECT_TRUE(image_digest(image, record).value().hashed);
  // An image that does not exist has no digest, so this is an error and not a fallback.
  EXPECT_FALSE(image_digest(temp / "absent.iso", record));
}

}  // namespace
}  // namespace morvanta
