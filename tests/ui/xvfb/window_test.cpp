// The real launcher window on a private Xvfb: it opens, the system's close
// request closes it, the renderer choice under Proton, the start-up error box
// and a start without any display.
#include <gtest/gtest.h>

#include "pe_writer.h"
#include "platform/platform.h"
#include "support/install_fixtures.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kErrorBoxTitle = "Morvanta Brisquel Launcher";

class XvfbWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    display.emplace();
    ASSERT_TRUE(display->running());
    launcher.emplace(*display);
  }
  std::optional<XvfbDisplay> display;
  std::optional<LauncherRun> launcher;
};

TEST_F(XvfbWindow, OpensAndClosesOnTheSystemsCloseRequest) {
  launcher->start();
  const auto window = launcher->wait_main_window();
  ASSERT_TRUE(window) << launcher->errors();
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
    LauncherRun run(*display);
    run.environment = {{"STEAM_COMPAT_DATA_PATH", ""}, {"QT_LOGGING_RULES", "qt.scenegraph.general=true"}};
    if (c.quick_backend) {
      run.environment.emplace_back("QT_QUICK_BACKEND", *c.quick_backend);
    }
    run.start();
    const auto window = run.wait_main_window();
    ASSERT_TRUE(window) << run.errors();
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
  // Standard error holds the full text (Qt may add its own warnings around it).
  EXPECT_NE(launcher->errors().find("The data folder must be an absolute path.\n"), std::string::npos)
      << launcher->errors();
  EXPECT_TRUE(launcher->running());  // the box waits for the user
  ASSERT_TRUE(launcher->keys(*box, {"Return"}));
  EXPECT_EQ(launcher->wait_exit(), 1);
  EXPECT_FALSE(fs::exists(launcher->folder() / "bin" / "relative"));
}

TEST_F(XvfbWindow, NoBoxWhenAnyArgumentAsksForAHeadlessRun) {
  launcher->environment = {{"TARVEXLAUNCHER_DATA", "relative"}};
  launcher->start({"--window", "--play"});  // the mode is not first: the window face
  // It ends by itself: no box waits for a key.
  EXPECT_EQ(launcher->wait_exit(), 1) << launcher->errors();
  EXPECT_NE(launcher->errors().find("The data folder must be an absolute path.\n"), std::string::npos)
      << launcher->errors();
}

// A complete installation whose game is the development kit's stand-in, which
// plays for MORVANTA_DEVKIT_QUIT_AFTER seconds.
void make_playable_installation(const fs::path& root) {
  make_launcher_installation(root);
  const fs::path release = root / "out" / "build" / "win-amd64-release";
  make_build(release, "xvfb");
  for (const char* name : {"morvanta", "morvanta_shader_tool", "morvanta_dlc_tool"}) {
    const std::string program = platform::program_name(name);
    fs::copy_file(fs::path(MORVANTA_DEVKIT_GAME_DIR) / program, release / program,
                  fs::copy_options::overwrite_existing);
  }
  devkit::PeOptions runtime;
  runtime.file_version = {14, 44, 35211, 0};
  runtime.dll = true;
  for (const char* dll : {"msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll", "vcruntime140_1.dll"})
    write_text(release / dll, devkit::make_pe_file(runtime));
  write_text(release / "shader-precompile-v1.ready", "");
  write_text(release / "shader-precompile-headless-v1.ready", "");
  fs::copy(fs::path(MORVANTA_SOURCE_DIR) / "assets" / "demo-game", root / "game",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST_F(XvfbWindow, WhileAJobRunsTheCloseRequestIsRefused) {
  const fs::path game = launcher->folder() / "game";
  make_playable_installation(game);
  launcher->environment = {{"TARVEXLAUNCHER_DATA", game.string()}, {"MORVANTA_DEVKIT_QUIT_AFTER", "10"}};
  launcher->start();
  const auto window = launcher->wait_main_window();
  ASSERT_TRUE(window) << launcher->errors();
  ASSERT_TRUE(launcher->wait_trace_line("primary_action_text=Play")) << launcher->errors();

  // The status card's primary button: the right end of the card, 22 px below its top.
  ASSERT_TRUE(launcher->xdotool({"mousemove", "--window", *window, "1092", "714", "click", "1"}));
  ASSERT_TRUE(launcher->wait_trace_line("action primary"));
  ASSERT_TRUE(launcher->wait_trace_line("status_title=Game is running")) << launcher->errors();
  ASSERT_TRUE(launcher->send_close(*window));
  ASSERT_TRUE(launcher->wait_trace_line("close-request refused"));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(launcher->running());

  // The game quits: the job ends, and the close request now closes the window.
  ASSERT_TRUE(launcher->wait_trace_line("job-end setup ok", 60s)) << launcher->errors();
  ASSERT_TRUE(launcher->send_close(*window));
  EXPECT_EQ(launcher->wait_exit(), 0) << launcher->errors();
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
