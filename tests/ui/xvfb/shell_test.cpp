// The window's shell under real input on a private Xvfb: a rail entry clicked
// with the pointer changes the page, Tab then Space activates the focused
// entry, a drag on the title strip moves the window, a double click on it
// maximizes, the Close button closes; keys held down for a second, with the X
// server's own auto-repeat, are one activation each, and the picker one opens
// is not confirmed by the repeats of the key that opened it. Asserted on the
// trace, the window's geometry and the exit code together.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "xvfb_harness.h"

namespace morvanta::test {
namespace {


struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

class XvfbShell : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    display.emplace();
    ASSERT_TRUE(display->running());
    launcher.emplace(*display);
    // No release check reaches out: the window stays as it starts.
    launcher->environment = {{"TARVEXLAUNCHER", "1"}};
    launcher->start();
    const auto found = launcher->wait_main_window();
    ASSERT_TRUE(found) << launcher->errors();
    window = *found;
  }

  void TearDown() override {
    if (launcher && launcher->running()) {
      launcher->send_close(window);
      launcher->wait_exit(10s);
    }
  }

  Geometry geometry() {
    std::string output;
    EXPECT_TRUE(launcher->xdotool({"getwindowgeometry", "--shell", window}, &output));
    Geometry g;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const int value = std::stoi(line.substr(eq + 1));
      const std::string name = line.substr(0, eq);
      if (name == "X") g.x = value;
      if (name == "Y") g.y = value;
      if (name == "WIDTH") g.width = value;
      if (name == "HEIGHT") g.height = value;
    }
    return g;
  }

  // Moves the pointer to (x, y) in window coordinates.
  bool pointer_at(int x, int y) {
    return launcher->xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
  }

  // Tab `tabs` times from the start, then holds `key` for a second.
  void hold_after_tabs(int tabs, const std::string& key) {
    ASSERT_TRUE(launcher->keys(window, std::vector<std::string>(static_cast<std::size_t>(tabs), "Tab")));
    ASSERT_TRUE(launcher->xdotool({"keydown", key}));
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(launcher->xdotool({"keyup", key}));
  }

  std::size_t count(const std::string& line) {
    const auto lines = launcher->trace();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  std::size_t count_starting(const std::string& prefix) {
    const auto lines = launcher->trace();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
  }

  bool has_line(const std::string& line) {
    const auto trace = launcher->trace();
    return std::find(trace.begin(), trace.end(), line) != trace.end();
  }

  std::optional<XvfbDisplay> display;
  std::optional<LauncherRun> launcher;
  std::string window;
};

TEST_F(XvfbShell, AClickOnARailEntryChangesThePage) {
  // Game: the second rail entry, 76 px discs from (22, 188).
  ASSERT_TRUE(pointer_at(60, 226));
  ASSERT_TRUE(launcher->xdotool({"click", "1"}));
  EXPECT_TRUE(launcher->wait_trace_line("current_page=1", 10s)) << launcher->errors();
  // Updates, then Home.
  ASSERT_TRUE(pointer_at(60, 472));
  ASSERT_TRUE(launcher->xdotool({"click", "1"}));
  EXPECT_TRUE(launcher->wait_trace_line("current_page=4", 10s));
  ASSERT_TRUE(pointer_at(60, 144));
  ASSERT_TRUE(launcher->xdotool({"click", "1"}));
  EXPECT_TRUE(launcher->wait_trace_line("current_page=0", 10s));
}

TEST_F(XvfbShell, TabThenSpaceActivatesTheFocusedButton) {
  // The first Tab reaches Home, the second Game; Space activates it.
  ASSERT_TRUE(launcher->keys(window, {"Tab", "Tab", "space"}));
  EXPECT_TRUE(launcher->wait_trace_line("current_page=1", 10s)) << launcher->errors();
  // On through DLC, Settings and Updates to Help: Return opens the dialog.
  ASSERT_TRUE(launcher->keys(window, {"Tab", "Tab", "Tab", "Tab", "Return"}));
  EXPECT_TRUE(launcher->wait_trace_line("help_open=true", 10s));
}

TEST_F(XvfbShell, DraggingTheTitleStripMovesTheWindow) {
  const Geometry before = geometry();
  // Press on the breadcrumb (text lets the press through to the strip).
  ASSERT_TRUE(pointer_at(150, 40));
  ASSERT_TRUE(launcher->xdotool({"mousedown", "1"}));
  for (int step = 1; step <= 10; ++step) {
    ASSERT_TRUE(launcher->xdotool({"mousemove", std::to_string(before.x + 150 + 12 * step),
                                   std::to_string(before.y + 40 + 5 * step)}));
    std::this_thread::sleep_for(30ms);
  }
  // Each move reports the offset from the press point in the strip's own
  // coordinates, so once the window has caught up one more move lands it
  // exactly: off by a pixel and back, after a pause.
  const std::string end_x = std::to_string(before.x + 270), end_y = std::to_string(before.y + 90);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(launcher->xdotool({"mousemove", std::to_string(before.x + 271), end_y}));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(launcher->xdotool({"mousemove", end_x, end_y}));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(launcher->xdotool({"mouseup", "1"}));
  Geometry after = geometry();
  for (int i = 0; i < 50 && !(after.x == before.x + 120 && after.y == before.y + 50); ++i) {
    std::this_thread::sleep_for(100ms);
    after = geometry();
  }
  EXPECT_EQ(after.x, before.x + 120);
  EXPECT_EQ(after.y, before.y + 50);
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
}

TEST_F(XvfbShell, ADoubleClickOnTheTitleStripMaximizesAndAnotherRestores) {
  ASSERT_TRUE(pointer_at(600, 40));
  ASSERT_TRUE(launcher->xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(launcher->wait_trace_line("window-state maximized", 10s)) << launcher->errors();
  ASSERT_TRUE(pointer_at(600, 40));
  ASSERT_TRUE(launcher->xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(launcher->wait_trace_line("window-state normal", 10s)) << launcher->errors();
}

TEST_F(XvfbShell, TheCloseButtonClosesTheWindow) {
  const Geometry g = geometry();
  // Close: the last 48 px button, 18 px from the right edge.
  ASSERT_TRUE(pointer_at(g.width - 42, 45));
  ASSERT_TRUE(launcher->xdotool({"click", "1"}));
  EXPECT_EQ(launcher->wait_exit(10s), 0) << launcher->errors();
  EXPECT_TRUE(has_line("quit"));
}

TEST_F(XvfbShell, SpaceHeldOnMaximizeTogglesTheWindowOnce) {
  const std::size_t before = count_starting("window-state ");
  // Six rail entries, Minimize, then Maximize.
  hold_after_tabs(8, "space");
  ASSERT_TRUE(launcher->wait_trace_line("window-state maximized", 10s)) << launcher->errors();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_starting("window-state "), before + 1);
}

TEST_F(XvfbShell, EnterHeldOnLocateGameOpensThePickerAndLeavesItOpen) {
  const std::size_t folders = count_starting("game_folder_text=");
  // Six rail entries, three window buttons, three quick-link cards, then the
  // status card's "Locate game".
  hold_after_tabs(13, "KP_Enter");
  const auto picker = launcher->wait_window("Choose your game folder", 20s);
  ASSERT_TRUE(picker) << launcher->errors();
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(launcher->wait_window("Choose your game folder", 1s)) << "the picker is still open";
  EXPECT_EQ(count("action secondary"), 1u);
  EXPECT_EQ(count_starting("game_folder_text="), folders) << "no folder was taken";

  ASSERT_TRUE(launcher->keys(*picker, {"Escape"}));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_starting("game_folder_text="), folders);
  EXPECT_EQ(count("action secondary"), 1u);
  for (const auto& entry : fs::recursive_directory_iterator(launcher->folder()))
    EXPECT_NE(entry.path().filename(), "game-location.txt") << entry.path();
}

}  // namespace
}  // namespace morvanta::test
