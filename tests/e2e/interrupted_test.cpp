// Runs that end before their time: a --prepare killed during the build, a crash
// between the publish renames, a build that fails. The next run must find a
// consistent installation and either keep the previous build playable or finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"
#include "install/layout.h"
#include "support/e2e_support.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

constexpr const char* kIncomplete = "This installation is incomplete. Run setup first.";

std::string demo_digest() { return file_digest(demo_game_folder() / "default.xex"); }

// A data folder for the run under test: a new one for a first install, else a
// complete installation whose build marker comes from an older launcher, so
// that --prepare rebuilds it (an update of a complete installation).
fs::path arrange(const test::TempFolder& temp, bool first_install) {
  const fs::path data = temp / "data";
  if (first_install) return data;
  copy_tree(prepared_template(), data);
  write_text(data / "out/launcher/tarvexlauncher-build.txt", std::string(64, '0') + "\n" + demo_digest());
  return data;
}

void expect_plays(const fs::path& data) {
  const ProcessOutcome play = run_launcher(play_arguments(data));
  EXPECT_EQ(play.exit_code, 0) << play.out << play.err;
  EXPECT_TRUE(read_text(data / "logs/morvanta.log").ends_with("Quit, exit code 0\n"));
}

void expect_refuses_to_play(const fs::path& data) {
  const ProcessOutcome play = run_launcher(play_arguments(data));
  EXPECT_EQ(play.exit_code, 1) << play.out;
  EXPECT_EQ(play.err, std::string(kIncomplete) + "\n");
}

// The run after the interruption: a full build that completes. Ninja may find
// nothing left to compile when the interrupted run had finished its build.
void expect_next_prepare_completes(const fs::path& data) {
  const ProcessOutcome next = run_launcher(prepare_arguments(data, demo_game_folder()));
  ASSERT_EQ(next.exit_code, 0) << next.out << next.err;
  expect_full_build_lines(next.out, false);
  expect_installed(data, demo_digest());
  expect_plays(data);
}

// A folder in place of the game's first object makes the real build fail: its
// compile cannot write it, and a link cannot read it.
fs::path block_the_build_output(const fs::path& data) {
  const fs::path object = data / "out/build/win/CMakeFiles/morvanta.dir/src/game/main.cpp.o";
  fs::remove(object);
  fs::create_directories(object / "blocked");
  return object;
}

// A complete installation built in this very folder and then updated, so that
// the update's configure keeps the build folder and Ninja only links again.
fs::path built_here(const test::TempFolder& temp) {
  const fs::path data = temp / "data";
  const ProcessOutcome earlier = run_launcher(prepare_arguments(data, demo_game_folder()));
  EXPECT_EQ(earlier.exit_code, 0) << earlier.out << earlier.err;
  write_text(data / "out/launcher/tarvexlauncher-build.txt", std::string(64, '0') + "\n" + demo_digest());
  return data;
}

// Where the build is killed: at its first compile, or a moment after the last
// compile counter, while the last program is linked (GNU ld writes it in place).
struct BuildKill {
  bool first_install;
  bool at_last_link;
};

// The counter N/M of a condensed build line, when N is one short of M.
bool one_step_left(std::string_view line) {
  if (line.find(" Step 4/5 · ") == std::string_view::npos) return false;
  const std::size_t blank = line.rfind(' ');
  const std::string_view counter = line.substr(blank + 1);
  const std::size_t slash = counter.find('/');
  if (slash == std::string_view::npos) return false;
  try {
    return std::stoul(std::string(counter.substr(0, slash))) + 1 == std::stoul(std::string(counter.substr(slash + 1)));
  } catch (const std::exception&) {
    return false;
  }
}

class KilledDuringTheBuild : public testing::TestWithParam<BuildKill> {};

TEST_P(KilledDuringTheBuild, LeavesNoBuildMarkerAndTheNextRunRebuilds) {
  const BuildKill& c = GetParam();
  test::TempFolder temp;
  // An update at the last link is a repair of a build made in this folder:
  // Ninja finds its objects up to date and only links the programs again.
  const fs::path data = c.at_last_link && !c.first_install ? built_here(temp) : arrange(temp, c.first_install);

  std::atomic<bool> killed = false;
  RunOptions options;
  options.on_line = [&](std::string_view line, std::uint64_t pid) {
    if (killed) return;
    if (c.at_last_link ? one_step_left(line) : line.find(" Step 4/5 · Compiling · ") != std::string_view::npos) {
      killed = true;
      if (c.at_last_link) std::this_thread::sleep_for(std::chrono::milliseconds(40));
      kill_process_tree(pid);
    }
  };
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()), {}, options);
  ASSERT_TRUE(killed) << run.out << run.err;
  EXPECT_EQ(run.exit_code, 128 + 9);

  EXPECT_FALSE(fs::exists(data / "out/launcher/tarvexlauncher-build.txt"));
  // A kill meant for the last link may land later, once the build was
  // published, so only a kill at the first compile fixes what is left behind.
  if (!c.at_last_link) {
    EXPECT_EQ(read_text(data / "out/launcher/setup.pending"), c.first_install ? "Installing" : "Updating");
    EXPECT_FALSE(is_setup_complete(data));
    if (c.first_install) {
      expect_refuses_to_play(data);
    } else {
      // The previous build was never touched: it plays, which clears "Updating".
      expect_plays(data);
      EXPECT_FALSE(fs::exists(data / "out/launcher/setup.pending"));
    }
  }
  expect_next_prepare_completes(data);
}

INSTANTIATE_TEST_SUITE_P(Installs, KilledDuringTheBuild,
                         testing::Values(BuildKill{true, false}, BuildKill{false, false}, BuildKill{true, true},
                                         BuildKill{false, true}),
                         [](const testing::TestParamInfo<BuildKill>& info) {
                           return std::string(info.param.first_install ? "FirstInstall" : "Update") +
                                  (info.param.at_last_link ? "_AtTheLastLink" : "_AtTheFirstCompile");
                         });

// How a managing launcher (or the system) ends the launcher: by its process id
// alone, or with its whole process group (kill -- -PGID), the launcher then
// leading a group of its own.
enum class KillWay { alone, group };

// Kills the launcher and notes what it had started: its tools and the guard
// that ends them (a copy of the launcher, so under the launcher's name).
struct LauncherKill {
  KillWay way = KillWay::alone;
  std::map<std::uint64_t, std::string> names;
  std::set<std::uint64_t> tools;
  std::set<std::uint64_t> guards;
  std::chrono::steady_clock::time_point at;
};

void kill_the_launcher(std::uint64_t pid, LauncherKill& kill) {
  const std::string launcher = command_name(pid);
  for (std::uint64_t member : descendants_of(pid)) {
    kill.names[member] = command_name(member);
    (kill.names[member] == launcher ? kill.guards : kill.tools).insert(member);
  }
  if (kill.way == KillWay::group) kill_process_group(pid);
  else (void)std::system(("kill -s KILL " + std::to_string(pid)).c_str());
  kill.at = std::chrono::steady_clock::now();
}

// Half a second after the kill no tool runs; the guards leave once the tools
// are gone or their grace has passed.
void expect_everything_ended(const LauncherKill& kill) {
  ASSERT_FALSE(kill.tools.empty());
  const auto named = [&](const std::set<std::uint64_t>& pids) {
    std::string text;
    for (std::uint64_t pid : pids) text += std::to_string(pid) + " " + kill.names.at(pid) + "\n";
    return text;
  };
  std::this_thread::sleep_until(kill.at + std::chrono::milliseconds(500));
  EXPECT_EQ(named(still_running(kill.tools)), "");
  const auto deadline = kill.at + std::chrono::seconds(5);
  while (!still_running(kill.guards).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(named(still_running(kill.guards)), "");
}

void expect_build_tools_end_with_the_launcher(KillWay way) {
  test::TempFolder temp;
  const fs::path data = arrange(temp, true);
  std::atomic<bool> killed = false;
  LauncherKill kill{way};
  RunOptions options;
  options.own_group = way == KillWay::group;
  options.on_line = [&](std::string_view line, std::uint64_t pid) {
    if (!killed && line.find(" Step 4/5 · Compiling · ") != std::string_view::npos) {
      killed = true;
      kill_the_launcher(pid, kill);
    }
  };
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()), {}, options);
  ASSERT_TRUE(killed) << run.out << run.err;
  EXPECT_EQ(run.exit_code, 128 + 9);
  expect_everything_ended(kill);
  expect_next_prepare_completes(data);
}

// The game of a --play is one of the launcher's tool runs: it ends with it, so a
// managing launcher that stops the launcher stops the game.
void expect_the_game_ends_with_the_launcher(KillWay way) {
  test::TempFolder temp;
  const fs::path data = arrange(temp, false);
  std::atomic<bool> killed = false;
  LauncherKill kill{way};
  RunOptions options;
  options.own_group = way == KillWay::group;
  options.on_line = [&](std::string_view line, std::uint64_t pid) {
    if (!killed && line == "progress 0 Game is running Morvanta Brisquel is running") {
      killed = true;
      kill_the_launcher(pid, kill);
    }
  };
  const ProcessOutcome run = run_launcher(play_arguments(data), {{"MORVANTA_DEVKIT_QUIT_AFTER", "60"}}, options);
  ASSERT_TRUE(killed) << run.out << run.err;
  expect_everything_ended(kill);
  EXPECT_FALSE(read_text(data / "logs/morvanta.log").ends_with("Quit, exit code 0\n"));
  // Nothing of the killed run holds the installation.
  expect_plays(data);
}

TEST(KilledLauncher, ItsBuildToolsEndWithIt) { expect_build_tools_end_with_the_launcher(KillWay::alone); }
TEST(KilledLauncher, ItsGameEndsWithIt) { expect_the_game_ends_with_the_launcher(KillWay::alone); }
TEST(KilledLauncher, WithItsProcessGroupItsBuildToolsEndWithIt) {
  expect_build_tools_end_with_the_launcher(KillWay::group);
}
TEST(KilledLauncher, WithItsProcessGroupItsGameEndsWithIt) {
  expect_the_game_ends_with_the_launcher(KillWay::group);
}

struct FaultCase {
  const char* point;
  bool first_install;
  bool playable_at_once;  // whether --play works right after the crash
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.point << (c.first_install ? " in a first install" : " in an update");
}

class CrashDuringThePublish : public testing::TestWithParam<FaultCase> {};

TEST_P(CrashDuringThePublish, TheNextRunRecovers) {
  const FaultCase& c = GetParam();
  test::TempFolder temp;
  const fs::path data = arrange(temp, c.first_install);

  const ProcessOutcome crashed =
      run_launcher(prepare_arguments(data, demo_game_folder()), {{"MORVANTA_TEST_FAULT", c.point}});
  ASSERT_EQ(crashed.exit_code, 86) << crashed.out << crashed.err;
  EXPECT_TRUE(fs::exists(data / "out/launcher/publish.pending"));
  EXPECT_FALSE(fs::exists(data / "out/launcher/tarvexlauncher-build.txt"));
  for (const std::string& line : lines_of(crashed.out)) EXPECT_TRUE(parse_progress_line(line)) << line;
  EXPECT_FALSE(crashed.out.ends_with("progress 1 Installation complete\n"));

  if (c.playable_at_once) {
    // The old build (rolled back or never moved) or the new one (moved in) plays;
    // the recovery that --play runs resolves the record and drops any backup.
    expect_plays(data);
    EXPECT_TRUE(is_setup_complete(data));
    EXPECT_EQ(entry_names(data / "out/launcher"),
              (std::vector<std::string>{"install.id", "latest.log", "launcher.lock", "tarvexlauncher-copy.txt"}));
  } else {
    expect_refuses_to_play(data);
    EXPECT_EQ(read_text(data / "out/launcher/setup.pending"), "Installing");
  }
  expect_next_prepare_completes(data);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CrashDuringThePublish,
    testing::Values(FaultCase{"publish-record-written", false, true}, FaultCase{"publish-release-moved", false, true},
                    FaultCase{"publish-staging-moved", false, true}, FaultCase{"publish-record-written", true, false},
                    FaultCase{"publish-staging-moved", true, true}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name = std::string(info.param.first_install ? "FirstInstall_" : "Update_") + info.param.point;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

void expect_build_failure(const ProcessOutcome& run) {
  EXPECT_EQ(run.exit_code, 1) << run.out;
  EXPECT_TRUE(run.err.ends_with(" failed (code 1). Open the setup log for details, then retry.\n")) << run.err;
  EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
  EXPECT_NE(run.out.find(" Step 4/5 · Compiling"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Installation complete"), std::string::npos) << run.out;
}

// Every temporary file or folder of the launcher's naming below `data`.
std::vector<std::string> temporaries_in(const fs::path& data) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(data); it != fs::recursive_directory_iterator(); ++it) {
    if (!is_temporary_name(it->path().filename().string())) continue;
    found.push_back(fs::relative(it->path(), data).string());
    it.disable_recursion_pending();
  }
  return found;
}

// A first install that ends abruptly while a temporary file or folder is
// filled, as a kill there would: the next run removes what it left before it
// starts its own, and completes.
struct LeftoverCase {
  const char* fault;
  const char* name;
};

class EndedWhileATemporaryIsFilled : public testing::TestWithParam<LeftoverCase> {};

TEST_P(EndedWhileATemporaryIsFilled, TheNextRunLeavesNoTemporary) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  const ProcessOutcome ended =
      run_launcher(prepare_arguments(data, demo_game_folder()), {{"MORVANTA_TEST_FAULT", GetParam().fault}});
  ASSERT_EQ(ended.exit_code, 86) << ended.out << ended.err;
  EXPECT_FALSE(temporaries_in(data).empty()) << "the ended run left its temporary";
  expect_next_prepare_completes(data);
  EXPECT_EQ(temporaries_in(data), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Points, EndedWhileATemporaryIsFilled,
    testing::Values(LeftoverCase{"atomic-write-synced", "TheClaimsIdentity"},
                    LeftoverCase{"atomic-write-synced#3", "TheThirdAtomicWrite"},
                    LeftoverCase{"source-kit-unpacked", "TheSourceKitUnpack"},
                    LeftoverCase{"sdk-unpacked", "TheSdkUnpack"},
                    LeftoverCase{"package-unpacked", "TheToolchainUnpack"}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return std::string(info.param.name); });

// Leftovers in each folder the launcher writes in go with the next run that
// holds the lock (a --play too); names that only look alike stay.
TEST(Leftovers, ThePlayThatHoldsTheLockRemovesThem) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);
  const char* folders[] = {"", "user", "cache", "out/launcher", "out/tools/packages", "out/tools/sdk",
                           "out/build/win-amd64-release", "out/build/game-staging"};
  for (const char* folder : folders) {
    write_text(data / folder / ".tmpAb12Cd", "a temporary file");
    write_text(data / folder / ".tmpZz99yY" / "part", "a temporary folder");
  }
  write_text(data / "user" / ".tmp-keep", "not ours");
  write_text(data / "out/launcher/dlc/.tmpQw12Er/dlc.lock", "a live DLC staging has its own lock");
  expect_plays(data);
  EXPECT_EQ(temporaries_in(data), std::vector<std::string>{"out/launcher/dlc/.tmpQw12Er"});
  EXPECT_TRUE(fs::exists(data / "user" / ".tmp-keep"));
}

TEST(FailedBuild, RepairKeepsThePreviousBuildPlayable) {
  test::TempFolder temp;
  const fs::path data = built_here(temp);
  const std::string old_game = file_digest(data / "out/build/win-amd64-release/morvanta");
  const fs::path blocked = block_the_build_output(data);

  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  expect_build_failure(run);
  EXPECT_FALSE(fs::exists(data / "out/launcher/setup.pending"));
  EXPECT_FALSE(fs::exists(data / "out/launcher/publish.pending"));
  EXPECT_FALSE(fs::exists(data / "out/launcher/tarvexlauncher-build.txt"));
  EXPECT_TRUE(is_setup_complete(data));
  EXPECT_EQ(file_digest(data / "out/build/win-amd64-release/morvanta"), old_game);
  expect_plays(data);

  fs::remove_all(blocked);
  // What a killed run left in the staging folder (a temporary file of an
  // atomic write) never reaches the published build.
  write_text(data / "out/build/game-staging/.tmpAb12Cd", "left over");
  expect_next_prepare_completes(data);
  EXPECT_FALSE(fs::exists(data / "out/build/win-amd64-release/.tmpAb12Cd"));
}

TEST(FailedBuild, FirstInstallLeavesInstalling) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  // A folder this launcher already claimed, with the build output blocked.
  fs::create_directories(data / "out/launcher");
  fs::copy_file(prepared_template() / "out/launcher/install.id", data / "out/launcher/install.id");
  block_the_build_output(data);

  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  expect_build_failure(run);
  EXPECT_EQ(read_text(data / "out/launcher/setup.pending"), "Installing");
  EXPECT_FALSE(fs::exists(data / "out/launcher/tarvexlauncher-build.txt"));
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-copy.txt"), demo_digest());
  EXPECT_FALSE(is_setup_complete(data));
  expect_refuses_to_play(data);
}

}  // namespace
}  // namespace morvanta
