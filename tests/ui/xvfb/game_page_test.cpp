// The window's main road on the development kit, with real input: choose a
// game folder and a disc image through Qt's own file dialogs, install, play,
// prepare shaders; then broken setups that end in "Needs attention" with the
// log tail, the whole log opened through xdg-open, and the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "support/e2e_support.h"
#include "support/launcher_run.h"
#include "support/loopback_server.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kWindowTitle = "Morvanta Brisquel Tarvex \u2014 Launcher";
constexpr const char* kFolderDialog = "Choose your game folder";
constexpr const char* kDiscDialog = "Choose your Xbox 360 disc image";
constexpr const char* kUnsupported =
    "Unsupported Xbox 360 disc. Use media ID 31BE13D9 (0.0.0.2) or Japan Premium 3759EFF2 (0.0.0.11).";
constexpr const char* kShaderAdvice =
    "The game build is installed, but shader preparation failed. Use Prepare shaders to retry.";

struct Point {
  int x;
  int y;
};
// Window coordinates at the window's first size, 1200 x 780, while no job runs:
// the page host starts at (124, 100) and is 1048 x 548.
constexpr Point kManageGameCard{1022, 276};  // Home: the first quick link
constexpr Point kFolderPicker{399, 252};      // Game page, setup view
constexpr Point kDiscPicker{909, 252};
constexpr Point kShadersButton{1068, 407};    // Game page, installed view: "Prepare shaders"
constexpr Point kPrimaryButton{1092, 714};    // status card
constexpr Point kSecondaryButton{928, 714};

class GamePageMainRoad : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    display.emplace();
    ASSERT_TRUE(display->running());
    server.add_file(std::string(kDiscPackageServed), read_text(disc_package_zip()));
  }

  // A launcher copy in a fresh folder (its launcher data lands beside it), the
  // stand-in game quitting by itself, downloads from the loopback server.
  LauncherRun& start(const EnvOverlay& extra = {}) {
    run.emplace(display->name());
    run->environment = {{"MORVANTA_TEST_BASE_URL", server.base()}, {"MORVANTA_DEVKIT_QUIT_AFTER", "1"}};
    for (const auto& entry : extra) run->environment.push_back(entry);
    run->start();
    const auto found = run->wait_window(kWindowTitle);
    EXPECT_TRUE(found) << run->errors();
    window = found.value_or("");
    EXPECT_TRUE(run->wait_trace_line("first-frame")) << run->errors();
    return *run;
  }

  void click(Point at) {
    ASSERT_TRUE(run->xdotool({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y),
                              "click", "1"}));
  }

  // Qt's own file dialog: type the path into its focused name field, Return.
  void choose(Point picker, const char* title, const fs::path& path) {
    click(picker);
    const auto dialog = run->wait_window(title, 20s);
    ASSERT_TRUE(dialog) << title << "\n" << run->errors();
    ASSERT_TRUE(run->xdotool({"windowfocus", "--sync", *dialog}));
    ASSERT_TRUE(run->xdotool({"type", "--delay", "2", path.string()}));
    ASSERT_TRUE(run->keys(*dialog, {"Return"}));
  }

  bool traced(const std::string& line) {
    const auto lines = run->trace();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // Trace lines after the last one equal to `mark`.
  std::vector<std::string> trace_since(const std::string& mark) {
    const auto lines = run->trace();
    const auto last = std::find(lines.rbegin(), lines.rend(), mark);
    return last == lines.rend() ? std::vector<std::string>{} : std::vector<std::string>(last.base(), lines.end());
  }

  void install(const fs::path& folder, const fs::path& image) {
    choose(kFolderPicker, kFolderDialog, folder);
    ASSERT_TRUE(run->wait_trace_line("game_folder_text=" + fs::canonical(folder).string())) << run->errors();
    choose(kDiscPicker, kDiscDialog, image);
    ASSERT_TRUE(run->wait_trace_line("disc_image_text=" + image.filename().string())) << run->errors();
    ASSERT_TRUE(run->wait_trace_line("primary_action_enabled=true"));
    ASSERT_EQ(primary_text(), "Install game");
    click(kPrimaryButton);
    ASSERT_TRUE(run->wait_trace_line("job-start setup")) << run->errors();
  }

  std::string primary_text() {
    std::string text;
    for (const std::string& line : run->trace())
      if (line.starts_with("primary_action_text=")) text = line.substr(20);
    return text;
  }

  std::optional<XvfbDisplay> display;
  LoopbackServer server;
  std::optional<LauncherRun> run;
  std::string window;
  TempFolder temp;
};

TEST_F(GamePageMainRoad, InstallPlayAndPrepareShaders) {
  LauncherRun& launcher = start();
  const fs::path folder = temp / "Games" / "Morvanta";
  fs::create_directories(folder);

  click(kManageGameCard);
  ASSERT_TRUE(launcher.wait_trace_line("current_page=1"));
  install(folder, demo_disc_image());
  ASSERT_TRUE(launcher.wait_trace_line("job-end setup ok", 120s)) << launcher.errors();
  ASSERT_TRUE(launcher.wait_trace_line("primary_action_text=Play"));
  // The progress card moved: several percentages while the job ran.
  std::vector<std::string> shown;
  for (const std::string& line : trace_since("job-start setup"))
    if (line.starts_with("progress=") && line != "progress=-1" &&
        std::find(shown.begin(), shown.end(), line) == shown.end())
      shown.push_back(line);
  EXPECT_GE(shown.size(), 3u) << testing::PrintToString(shown);
  EXPECT_TRUE(traced("installed=true"));
  EXPECT_TRUE(fs::is_regular_file(folder / "out/build/win-amd64-release/shader-precompile-v1.ready"));
  EXPECT_TRUE(fs::exists(launcher.folder() / "bin" / "launcher-data" / "game-location.txt"));

  // Play: the stand-in game quits after a second and the window is back.
  click(kPrimaryButton);
  ASSERT_TRUE(launcher.wait_trace_line("job-start setup"));
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) {
    const auto since = trace_since("action primary");
    return std::find(since.begin(), since.end(), "job-end setup ok") != since.end();
  }, 60s)) << launcher.errors();
  EXPECT_EQ(primary_text(), "Play");
  EXPECT_TRUE(fs::exists(folder / "logs" / "morvanta.log"));

  // Prepare shaders from the maintenance card.
  click(kShadersButton);
  ASSERT_TRUE(launcher.wait_trace_line("action shaders"));
  ASSERT_TRUE(launcher.wait_trace_line("status_detail=Shader preparation complete. Ready when you are.", 60s))
      << launcher.errors();
  EXPECT_TRUE(launcher.wait_trace_line("busy=false"));

  ASSERT_TRUE(launcher.send_close(window));
  EXPECT_EQ(launcher.wait_exit(), 0) << launcher.errors();
}

TEST_F(GamePageMainRoad, BrokenSetupsNeedAttention) {
  // An unsupported copy: the demo copy with another default.xex, as a disc image.
  copy_tree(demo_game_folder(), temp / "other-game");
  write_text(temp / "other-game" / "default.xex", "XEX2 of another disc");
  const fs::path unsupported = temp / "other.iso";
  ASSERT_EQ(run_process(fs::path(MORVANTA_BINARY_DIR) / "devkit" / "make-xiso",
                        {(temp / "other-game").string(), unsupported.string()})
                .exit_code,
            0);

  LauncherRun& launcher = start({{"MORVANTA_DEVKIT_SHADER_FAIL", "1"}});
  click(kManageGameCard);
  ASSERT_TRUE(launcher.wait_trace_line("current_page=1"));

  const fs::path first = temp / "first";
  fs::create_directories(first);
  install(first, unsupported);
  ASSERT_TRUE(launcher.wait_trace_line("job-end setup failed", 60s)) << launcher.errors();
  ASSERT_TRUE(launcher.wait_trace_line("status_title=Needs attention"));
  EXPECT_TRUE(traced(std::string("status_detail=") + kUnsupported));
  EXPECT_TRUE(launcher.wait_trace([](const std::string& line) {
    return line.starts_with("attention_log=") && line.find("Extracting disc") != std::string::npos;
  })) << "the log tail is shown";
  EXPECT_EQ(primary_text(), "Back to game");
  ASSERT_TRUE(launcher.wait_trace_line("secondary_action_text=Open launcher log"));

  click(kSecondaryButton);
  ASSERT_TRUE(launcher.wait_trace_line("action secondary"));
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) { return !launcher.opened().empty(); }, 10s));
  EXPECT_EQ(launcher.opened().back(), (fs::canonical(first) / "out/launcher/latest.log").string());

  click(kPrimaryButton);
  ASSERT_TRUE(launcher.wait_trace_line("attention_log="));
  EXPECT_EQ(primary_text(), "Install game");

  // Random bytes named .iso: the same end as the headless run, in the same state.
  const fs::path noise = temp / "noise.iso";
  {
    std::mt19937 random(15);
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 256 * 1024; ++i) out.put(static_cast<char>(random()));
  }
  const fs::path second = temp / "second";
  fs::create_directories(second);
  install(second, noise);
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) {
    const auto since = trace_since("job-start setup");
    return std::find(since.begin(), since.end(), "job-end setup failed") != since.end();
  }, 60s)) << launcher.errors();
  const fs::path headless = temp / "headless";
  const ProcessOutcome reference = run_launcher(prepare_arguments(headless, noise),
                                                {{"MORVANTA_TEST_BASE_URL", server.base()}});
  ASSERT_EQ(reference.exit_code, 1);
  EXPECT_TRUE(traced("status_title=Needs attention"));
  EXPECT_TRUE(traced("status_detail=" + reference.err.substr(0, reference.err.size() - 1)));
  // Byte for byte, but for the log, which names its own folder.
  Snapshot windowed = snapshot(second);
  Snapshot reference_state = snapshot(headless);
  ASSERT_TRUE(windowed.contains("out/launcher/latest.log"));
  windowed["out/launcher/latest.log"] = reference_state["out/launcher/latest.log"] = "";
  EXPECT_EQ(windowed, reference_state);
  click(kPrimaryButton);

  // A build whose shader step fails: the advice names a card the page offers.
  const fs::path third = temp / "third";
  fs::create_directories(third);
  ASSERT_TRUE(launcher.wait_trace_line("attention_log="));
  install(third, demo_disc_image());
  ASSERT_TRUE(launcher.wait_trace_line(std::string("status_detail=") + kShaderAdvice, 120s)) << launcher.errors();
  click(kPrimaryButton);
  ASSERT_TRUE(launcher.wait_trace_line("primary_action_text=Play"));
  EXPECT_TRUE(launcher.wait_trace_line("shaders_prepared=true"));
  click(kShadersButton);
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) {
    const auto since = trace_since("action shaders");
    return std::find(since.begin(), since.end(), "job-start setup") != since.end();
  })) << "Prepare shaders can be used after the failure";

  ASSERT_TRUE(launcher.wait_trace_line("busy=false"));
  ASSERT_TRUE(launcher.send_close(window));
  EXPECT_EQ(launcher.wait_exit(), 0) << launcher.errors();
}

}  // namespace
}  // namespace morvanta::test
