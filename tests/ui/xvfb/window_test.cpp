// The real launcher window on a private Xvfb: it opens, the system's close
// request closes it, the renderer choice under Proton, the start-up error box
// and a start without any display.
#include <gtest/gtest.h>

#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kWindowTitle = "Morvanta Brisquel Tarvex \u2014 Launcher";
constexpr const char* kErrorBoxTitle = "Morvanta Brisquel Launcher";

class XvfbWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    display.emplace();
    ASSERT_TRUE(display->running());
    launcher.emplace(display->name());
  }
  std::optional<XvfbDisplay> display;
  std::optional<LauncherRun> launcher;
};

TEST_F(XvfbWindow, OpensAndClosesOnTheSystemsCloseRequest) {
  launcher->start();
  const auto window = launcher->wait_window(kWindowTitle);
  ASSERT_TRUE(window) << launcher->errors();
  EXPECT_TRUE(launcher->wait_trace_line("first-frame")) << launcher->errors();
  ASSERT_TRUE(launcher->send_close(*window));
  EXPECT_EQ(launcher->wait_exit(), 0) << launcher->errors();
  const auto trace = launcher->trace();
  EXPECT_NE(std::find(trace.begin(), trace.end(), "close-request accepted"), trace.end());
  // Nothing lands beside the launcher but its own data folder.
  for (const auto& entry : fs::directory_iterator(launcher->folder() / "bin"))
    EXPECT_TRUE(entry.path().filename() == "Morvanta Brisquel Launcher" ||
                entry.path().filename() == "launcher-data")
        << entry.path();
}

TEST_F(XvfbWindow, ProtonSelectsTheSoftwareRendererUnlessABackendIsChosen) {
  struct Case {
    std::optional<std::string> quick_backend;
    bool software;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"rhi", false}}) {
    LauncherRun run(display->name());
    run.environment = {{"STEAM_COMPAT_DATA_PATH", ""}, {"QT_LOGGING_RULES", "qt.scenegraph.general=true"}};
    if (c.quick_backend) {
      run.environment.emplace_back("QT_QUICK_BACKEND", *c.quick_backend);
    }
    run.start();
    const auto window = run.wait_window(kWindowTitle);
    ASSERT_TRUE(window) << run.errors();
    ASSERT_TRUE(run.wait_trace_line("first-frame")) << run.errors();
    EXPECT_EQ(run.errors().find("Loading backend software") != std::string::npos, c.software) << run.errors();
    ASSERT_TRUE(run.send_close(*window));
    EXPECT_EQ(run.wait_exit(), 0);
  }
}

TEST_F(XvfbWindow, AStartUpErrorIsShownInABoxAndOnStandardError) {
  launcher->environment = {{"TARVEXLAUNCHER_DATA", "relative"}};
  launcher->start();
  const auto box = launcher->wait_window(kErrorBoxTitle);
  ASSERT_TRUE(box) << launcher->errors();
  EXPECT_EQ(launcher->errors(), "The data folder must be an absolute path.\n");
  EXPECT_TRUE(launcher->running());  // the box waits for the user
  ASSERT_TRUE(launcher->keys(*box, {"Return"}));
  EXPECT_EQ(launcher->wait_exit(), 1);
  EXPECT_FALSE(fs::exists(launcher->folder() / "bin" / "relative"));
}

TEST_F(XvfbWindow, NoBoxWhenAnyArgumentAsksForAHeadlessRun) {
  launcher->environment = {{"TARVEXLAUNCHER_DATA", "relative"}};
  launcher->start({"--window", "--play"});  // the mode is not first: the window face
  EXPECT_EQ(launcher->wait_exit(), 1);
  EXPECT_EQ(launcher->errors(), "The data folder must be an absolute path.\n");
}

TEST(XvfbNoDisplay, OneLineOnStandardErrorAndExitCodeOne) {
  for (const char* display : {"", ":98765"}) {
    LauncherRun run(display);
    run.start();
    EXPECT_EQ(run.wait_exit(), 1) << display;
    const std::string errors = run.errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(errors.starts_with("The window could not be opened: ")) << errors;
  }
}

}  // namespace
}  // namespace morvanta::test
