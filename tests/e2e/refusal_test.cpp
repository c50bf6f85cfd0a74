// Requests the launcher must refuse: the exact sentence on standard error,
// exit code 1, and nothing changed in the data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/e2e_support.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

// Printed by the --prepare cases that get as far as looking at the folder. The --play refusals and
// the two "separate folders" refusals expect no standard output at all, so they end before this
// line.
constexpr const char* kChecking = "progress 0 Checking game files and installed version";
// The unsupported-copy cases expect this sentence twice: on standard output behind "wrong-input
// game ", and alone on standard error.
constexpr const char* kUnsupported =
    "Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11).";

// The lock_holder helper: holds the installation lock of a folder until released.
class LockHolder {
public:
  // Returns only once the helper has printed "locked", so a launcher started afterwards meets a
  // lock that is already held. Any other first line throws, and the destructor then does not run
  // because the object was never completed.
  explicit LockHolder(const fs::path& folder, const fs::path& trigger) : trigger_(trigger) {
    platform::ProcessSpec launch;
    launch.program = helper_program("lock_holder");
    launch.arguments = {folder.string(), trigger.string(), "exit"};
    auto started = platform::start_process(launch);
    if (!started) throw std::runtime_error(started.error().full_text());
    process_ = std::move(*started);
    std::string line;
    // The line is read byte by byte up to its line feed. A read error counts as 0 bytes, like the
    // end of the output, so a helper that dies early leaves a short line and fails the check below
    // instead of hanging the test.
    char c = 0;
    while (process_.output().read(&c, 1).value_or(0) == 1 && c != '\n') line += c;
    if (line != "locked") throw std::runtime_error("lock_holder said: " + line);
  }
  // Writing the trigger file tells the helper to let go. The wait is bounded at 1000 polls of 5
  // ms, about 5 seconds, so a stuck helper cannot block the whole run.
  ~LockHolder() {
    write_text(trigger_, "");
    for (int i = 0; i < 1000; ++i) {
      auto code = process_.try_wait();
      if (!code || *code) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove(trigger_, ec);
  }

private:
  fs::path trigger_;
  platform::Process process_;
};

// One row of the table below. An empty `arrange` leaves the folder as it was copied. `with_cause`
// does two things: the launcher runs while a LockHolder has the lock, and the sentence is matched
// as a prefix instead of as the whole of standard error.
struct Refusal {
  const char* name;
  // Prepares the data folder (a copy of the prepared template unless `fresh`).
  std::function<void(const fs::path& data, const fs::path& temp)> arrange;
  std::function<std::vector<std::string>(const fs::path& data, const fs::path& temp)> arguments;
  std::vector<std::string> out_lines;
  std::string sentence;  // standard error: this, or this followed by ": " and a cause
  bool with_cause = false;
  bool fresh = false;
};

// Puts 64 zeros where the identity stands and the digest of the demo game's default.xex on the
// second line. The cases for the acceptance flags need it: with a marker that matches, --prepare
// keeps the existing build and does not ask for the flags.
void stale_build_marker(const fs::path& data, const fs::path&) {
  // The build of an older launcher: another identity on the first line.
  write_text(data / "out/launcher/tarvexlauncher-build.txt",
             std::string(64, '0') + "\n" + file_digest(demo_game_folder() / "default.xex"));
}

// Each row gets its own temporary folder, so no case sees what another arranged. The steps run in
// a fixed order: copy the template, arrange, take the snapshot, run the launcher, compare.
TEST(Refusals, ExactSentenceExitOneAndNothingChanged) {
  const std::vector<Refusal> cases = {
      {"a second launcher while the first holds the lock", {},
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, demo_game_folder()); },
       {kChecking}, std::string(kInstallationInUse), true},
      {"--play while another launcher holds the lock", {},
       [](const fs::path& data, const fs::path&) { return play_arguments(data); }, {},
       std::string(kInstallationInUse), true},
      {"a different game copy for a prepared folder", {},
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, japan_game_folder()); },
       {kChecking}, "This data folder contains a different copy. Use the original copy or a new data folder."},
      {"an image of the same game for a folder prepared from the extracted copy", {},
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, demo_disc_image()); },
       {kChecking}, "This data folder contains a different copy. Use the original copy or a new data folder."},
      {"an image for a folder without a recorded copy",
       [](const fs::path& data, const fs::path&) {
         // The copy record goes, and the build marker is rewritten with the identity line alone,
         // so no digest of a game copy is left in it either. The identity is the expected one, so
         // the build itself does not count as stale.
         fs::remove(data / "out/launcher/tarvexlauncher-copy.txt");
         write_text(data / "out/launcher/tarvexlauncher-build.txt", expected_build_identity() + "\n");
       },
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, demo_disc_image()); },
       {kChecking},
       "This installation has no recorded ISO. Omit --game to reuse it, select a matching extracted folder, or "
       "choose a new data folder."},
      {"an unsupported default.xex",
       [](const fs::path&, const fs::path& temp) {
         // The altered game lies in `temp`, beside the data folder: the shared demo game stays
         // intact and the snapshot of `data` does not include the copy.
         copy_tree(demo_game_folder(), temp / "other-game");
         write_text(temp / "other-game/default.xex", "XEX2 of another disc");
       },
       [](const fs::path& data, const fs::path& temp) { return prepare_arguments(data, temp / "other-game"); },
       {kChecking, std::string("wrong-input game ") + kUnsupported}, kUnsupported},
      {"an unsupported default.xex for a new data folder",
       [](const fs::path&, const fs::path& temp) {
         // The same altered game, but with `fresh` set: the refusal must read the same when there
         // is no installation to compare with, and must leave nothing behind.
         copy_tree(demo_game_folder(), temp / "other-game");
         write_text(temp / "other-game/default.xex", "XEX2 of another disc");
       },
       [](const fs::path& data, const fs::path& temp) { return prepare_arguments(data, temp / "other-game"); },
       {kChecking, std::string("wrong-input game ") + kUnsupported}, kUnsupported, false, true},
      {"the installed game folder as the game copy", {},
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, data / "game"); }, {},
       "Choose separate folders for the game copy and its data."},
      {"the data folder itself as the game copy", {},
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, data); }, {},
       "Choose separate folders for the game copy and its data."},
      // Refused before the lock is taken, which would make out/launcher and
      // so keep every later --prepare out of the folder.
      {"--play on a folder that is not an installation", {},
       [](const fs::path& data, const fs::path&) { return play_arguments(data); }, {},
       "This installation is incomplete. Run setup first.", false, true},
      {"a full build without the acceptance flags", stale_build_marker,
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, demo_game_folder(), false); },
       {kChecking},
       "Accept the Microsoft C++ tools and Windows SDK terms before building: pass --accept-msvc-license and "
       "--accept-windows-sdk-license."},
      {"a full build without the flags nor --game", stale_build_marker,
       [](const fs::path& data, const fs::path&) { return prepare_arguments(data, std::nullopt, false); },
       {kChecking},
       "Accept the Microsoft C++ tools and Windows SDK terms before building: pass --accept-msvc-license and "
       "--accept-windows-sdk-license."},
  };

  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    const fs::path data = temp / "data";
    if (!c.fresh) copy_tree(prepared_template(), data);
    // Runs before the snapshot, so what it changes belongs to the state the launcher must
    // preserve.
    if (c.arrange) c.arrange(data, temp.path());
    // A fresh case never creates `data`, so the empty snapshot demands that the launcher adds
    // nothing there.
    const Snapshot before = c.fresh ? Snapshot{} : snapshot(data);
    const std::vector<std::string> arguments = c.arguments(data, temp.path());

    ProcessOutcome run;
    if (c.with_cause) {
      // The trigger lies outside `data`, and the holder is gone at the end of this block, so the
      // final snapshot is taken with no helper at work.
      LockHolder holder(data, temp / "release-lock");
      run = run_launcher(arguments);
    } else {
      run = run_launcher(arguments);
    }

    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(lines_of(run.out), c.out_lines);
    if (c.with_cause) {
      // The cause after the colon is left open, but it must fit on the same single line.
      EXPECT_TRUE(run.err.starts_with(c.sentence + ": ")) << run.err;
      EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
    } else {
      EXPECT_EQ(run.err, c.sentence + "\n");
    }
    EXPECT_EQ(snapshot(data), before);
  }
}

// A copy record that cannot be read as text ends the request with the read
// error instead of being taken for no record.
TEST(Refusals, UnreadableCopyRecord) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);
  const fs::path record = data / "out/launcher/tarvexlauncher-copy.txt";
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text.
  write_text(record, "\xff\xfe not text");
  const Snapshot before = snapshot(data);

  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(lines_of(run.out), std::vector<std::string>{kChecking});
  EXPECT_TRUE(run.err.starts_with("Read " + record.string() + ": ")) << run.err;
  EXPECT_EQ(snapshot(data), before);
}

// A real first launcher playing the game holds the installation; a second one
// is refused whatever it asks, and the first plays on to a clean end.
TEST(Refusals, SecondLauncherWhileTheFirstPlays) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);

  ProcessOutcome first;
  // run_launcher returns only when the launcher has ended, so the first one needs a thread of its
  // own. The variable makes the game quit by itself, which lets the join below return.
  std::thread playing([&] { first = run_launcher(play_arguments(data), {{"MORVANTA_DEVKIT_QUIT_AFTER", "3"}}); });
  const fs::path game_log = data / "logs/morvanta.log";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The log is looked for before it is read, as the game creates it only after starting. The line
  // feeds around the text make it match a whole line.
  while (std::chrono::steady_clock::now() < deadline &&
         !(fs::exists(game_log) && read_text(game_log).find("\nGame is running\n") != std::string::npos))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  const ProcessOutcome prepare = run_launcher(prepare_arguments(data, demo_game_folder()));
  const ProcessOutcome play = run_launcher(play_arguments(data));
  // `first` is written by the other thread and may be read only after this join. The checks wait
  // until here too, since leaving the test with the thread unjoined would terminate the program.
  playing.join();

  EXPECT_EQ(prepare.exit_code, 1);
  EXPECT_EQ(lines_of(prepare.out), std::vector<std::string>{kChecking});
  EXPECT_TRUE(prepare.err.starts_with(std::string(kInstallationInUse) + ": ")) << prepare.err;
  EXPECT_EQ(play.exit_code, 1);
  EXPECT_EQ(play.out, "");
  EXPECT_TRUE(play.err.starts_with(std::string(kInstallationInUse) + ": ")) << play.err;
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_TRUE(read_text(game_log).ends_with("Quit, exit code 0\n"));
}

// Two setups started together on one new folder: one goes on, and the other
// is told the folder is busy, never that it belongs to someone else. The one
// that goes on is stopped once the other has ended.
TEST(Refusals, TwoSetupsOnANewFolderTheLoserIsToldItIsInUse) {
  // The refusal for a folder with foreign content. The loser could get it wrongly if it took the
  // winner's first files for someone else's.
  constexpr const char* kNotEmpty =
      "This folder already contains game or setup files. Choose a new folder for this installation.";
  // Which setup gets ahead, and by how much, differs from run to run, so the race is repeated,
  // each time on a new folder.
  for (int race = 0; race < 25; ++race) {
    SCOPED_TRACE("race " + std::to_string(race));
    test::TempFolder temp;
    const fs::path data = temp / "data";
    // Shared between the two runs and the test's thread. A pid of 0 means that the launcher has
    // not printed a line yet.
    std::atomic<std::uint64_t> pids[2] = {0, 0};
    std::atomic<bool> ended[2] = {false, false};
    ProcessOutcome outcomes[2];
    std::thread runs[2];
    for (int i = 0; i < 2; ++i)
      runs[i] = std::thread([&, i] {
        RunOptions options;
        // The pid arrives with a line of output, so it is known from the first line on. `i` is
        // captured by value because the loop goes on changing it.
        options.on_line = [&, i](std::string_view, std::uint64_t pid) { pids[i] = pid; };
        outcomes[i] = run_launcher(prepare_arguments(data, demo_game_folder()), {}, options);
        ended[i] = true;
      });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended[0] && !ended[1] && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Whichever ended first counts as the loser: if only ended[1] is set, the loser is 1 and the
    // winner 0.
    const int loser = ended[0] ? 0 : 1;
    const int winner = 1 - loser;
    // The winner can be stopped only once its pid is known, and it may not have printed anything
    // when the loser ends.
    while (!ended[winner] && pids[winner] == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended[winner]) kill_process_tree(pids[winner]);
    for (auto& run : runs) run.join();
    EXPECT_EQ(outcomes[loser].exit_code, 1) << outcomes[loser].out;
    EXPECT_TRUE(outcomes[loser].err.starts_with(std::string(kInstallationInUse) + ": ")) << outcomes[loser].err;
    EXPECT_EQ(outcomes[loser].err.find(kNotEmpty), std::string::npos);
    // The other one was still at work.
    EXPECT_EQ(outcomes[winner].exit_code, 128 + 9) << outcomes[winner].out << outcomes[winner].err;
  }
}

// A game the player started from the release folder, outside any launcher: it
// holds no lock, but nothing may touch the installation while it runs.
TEST(Refusals, GameRunningOutsideTheLauncher) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);

  platform::ProcessSpec game;
  game.program = data / "out/build/win-amd64-release" / platform::program_name("morvanta");
  // Game, user and cache folders are those of the installation, while the log goes to `temp`.
  game.arguments = {"--title.game_root=" + (data / "game").string(), "--app.user_root=" + (data / "user").string(),
                    "--app.cache_root=" + (data / "cache").string(),
                    "--log.file_name=" + (temp / "outside.log").string()};
  game.environment = {{"MORVANTA_DEVKIT_QUIT_AFTER", "3"}};
  auto started = platform::start_process(game);
  ASSERT_TRUE(started) << started.error().full_text();
  // Waiting for this line ensures that the game is up before the launcher is asked anything.
  ASSERT_EQ(read_line(started->output()), "Morvanta Brisquel is running");

  constexpr const char* kInUse = "Close the game and its other launcher window before updating.";
  const ProcessOutcome play = run_launcher(play_arguments(data));
  EXPECT_EQ(play.exit_code, 1);
  EXPECT_EQ(play.err, std::string(kInUse) + "\n");
  // Without the acceptance flags: the build is current, so the request passes on to the shader
  // step and is refused there, which the second progress line shows.
  const ProcessOutcome prepare = run_launcher(prepare_arguments(data, demo_game_folder(), false));
  EXPECT_EQ(prepare.exit_code, 1);
  EXPECT_EQ(lines_of(prepare.out),
            (std::vector<std::string>{kChecking, "progress 0 Preparing shaders for the existing build"}));
  EXPECT_EQ(prepare.err, std::string(kInUse) + "\n");

  (void)read_all(started->output());
  // The output is read to its end before this wait, so the game cannot stall on a full pipe.
  EXPECT_EQ(wait_for(*started), 0);
  // Once the game has quit, it plays again.
  const ProcessOutcome again = run_launcher(play_arguments(data));
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
}

#ifdef __linux__
// A headless start binds no library of the window's toolkit: they are bound at
// load time, and every start of the managing launcher would pay for it.
TEST(HeadlessStart, LoadsNoQtLibrary) {
  test::TempFolder temp;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"}, play_arguments(temp / "data")}) {
    // LD_DEBUG=libs makes the glibc loader report on standard error each library it searches for
    // and initializes.
    const ProcessOutcome run = run_launcher(arguments, {{"LD_DEBUG", "libs"}});
    SCOPED_TRACE(arguments.front());
    // Without this check, a missing report would let the search for libQt6 pass with nothing
    // examined.
    ASSERT_NE(run.err.find("initialize program"), std::string::npos) << "the loader's report is missing";
    EXPECT_EQ(run.err.find("libQt6"), std::string::npos) << run.err.substr(0, 4000);
  }
}
#endif

}  // namespace
}  // namespace morvanta
