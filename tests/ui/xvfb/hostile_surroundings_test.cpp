// The window where the world around it misbehaves: a managing launcher that
// ends the window with its whole process group while the game runs; a settings
// file that is a FIFO, a link to /dev/zero, a socket, a folder or huge.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "support/e2e_support.h"
#include "support/hostile_files.h"
#include "support/launcher_run.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr int kPrimaryX = 1092;  // the status card's primary button at the window's first size
constexpr int kPrimaryY = 714;

class HostileSurroundings : public InstalledGameWindow {
protected:
  void click(const std::string& window, int x, int y) {
    ASSERT_TRUE(run_.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}));
  }
};

// Play, then kill -- -PGID of the window: the game does not run on by itself,
// and the next --play finds the installation free.
TEST_F(HostileSurroundings, TheGameEndsWhenTheWindowsProcessGroupIsKilled) {
  run_.own_group = true;
  run_.environment = {{"MORVANTA_DEVKIT_QUIT_AFTER", "60"}};
  const std::string window = start_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run_.wait_trace_line("installed=true"));
  ASSERT_TRUE(run_.wait_trace_line("primary_action_text=Play"));
  click(window, kPrimaryX, kPrimaryY);
  ASSERT_TRUE(run_.wait_trace_line("job-start setup"));

  // The game and the guard that ends it, once both run.
  const std::uint64_t launcher = run_.id();
  const std::string launcher_name = command_name(launcher);
  std::set<std::uint64_t> games;
  std::set<std::uint64_t> guards;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (games.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
    guards.clear();
    for (std::uint64_t member : descendants_of(launcher))
      (command_name(member) == launcher_name ? guards : games).insert(member);
  }
  ASSERT_FALSE(games.empty()) << "the game never started";
  ASSERT_FALSE(guards.empty());

  kill_process_group(launcher);
  EXPECT_EQ(run_.wait_exit(10s), 128 + 9);
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(still_running(games), std::set<std::uint64_t>{});
  EXPECT_EQ(still_running(guards), std::set<std::uint64_t>{});

  const ProcessOutcome next = run_launcher(play_arguments(game_));
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
}

// The settings load runs on the UI thread before the first frame: it must
// neither wait on a FIFO nor read without end, and the page says why.
TEST_F(HostileSurroundings, ASettingsFileThatIsNoRegularFileStillGivesTheFirstFrame) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    put_hostile(game_ / "user" / "pc-settings.toml", c.kind, (std::uint64_t{4} << 20) + 1);
    LauncherRun run(display_);
    run.remember_game(game_);
    run.start();
    // The harness's usual wait for a first frame.
    const auto window = run.wait_main_window();
    ASSERT_TRUE(window) << run.errors();
    const std::string reason = c.kind == Hostile::oversized ? "more than this file ever holds."
                               : c.kind == Hostile::folder  ? platform::os_error_message(EISDIR)
                                                            : ", not a regular file.";
    EXPECT_TRUE(run.wait_trace([&](const std::string& line) {
      return line.starts_with("settings_status=") && line.ends_with(reason);
    }, 10s)) << "the page gives the reason";
    ASSERT_TRUE(run.send_close(*window));
    EXPECT_EQ(run.wait_exit(), 0) << run.errors();
  }
}

}  // namespace
}  // namespace morvanta::test
