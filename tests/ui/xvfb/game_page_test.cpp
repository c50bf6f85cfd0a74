// The window's main road on the development kit, with real input: choose a
// game folder and a disc image through Qt's own file dialogs, install, play,
// prepare shaders; then broken setups that end in "Needs attention" with the
// log tail, the whole log opened through xdg-open, and the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <thread>

#include "support/e2e_support.h"
#include "support/launcher_run.h"
#include "support/loopback_server.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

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
    run.emplace(*display);
    run->environment = {{"MORVANTA_TEST_BASE_URL", server.base()}, {"MORVANTA_DEVKIT_QUIT_AFTER", "1"}};
    for (const auto& entry : extra) run->environment.push_back(entry);
    run->start();
    const auto found = run->wait_main_window();
    EXPECT_TRUE(found) << run->errors();
    window = found.value_or("");
    return *run;
  }

  void click(Point at) {
    ASSERT_TRUE(run->xdotool({"mousemove", "--window", window, std::to_string(at.x), std::to_string(at.y),
                              "click", "1"}));
  }

  void choose(Point picker, const char* title, const fs::path& path, bool folder) {
    click(picker);
    const auto dialog = run->wait_window(title, 20s);
    ASSERT_TRUE(dialog) << title << "\n" << run->errors();
    ASSERT_TRUE(run->type_into_file_dialog(*dialog, path, folder));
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

  std::size_t count(const std::string& line) {
    const auto lines = run->trace();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // Clicks a button that starts a setup job (install, play, shaders) and waits
  // for that job to end; false when it did not.
  bool run_job(Point button, std::chrono::milliseconds limit = 120s) {
    const std::size_t started = count("job-start setup");
    click(button);
    if (!run->wait_trace([&](const std::string&) { return count("job-start setup") > started; }, 10s)) return false;
    return run->wait_trace([&](const std::string&) {
      return count("job-end setup ok") + count("job-end setup failed") > started;
    }, limit);
  }

  // The last setup job ended well.
  bool last_job_ok() {
    const auto lines = run->trace();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
      if (line->starts_with("job-end setup ")) return *line == "job-end setup ok";
    return false;
  }

  // "Back to game" from the needs-attention view: the log panel goes.
  bool back_to_game() {
    const std::size_t cleared = count("attention_log=");
    click(kPrimaryButton);
    return run->wait_trace([&](const std::string&) { return count("attention_log=") > cleared; }, 10s);
  }

  // Chooses both through the pickers and presses "Install game".
  bool install(const fs::path& folder, const fs::path& image) {
    choose(kFolderPicker, kFolderDialog, folder, true);
    if (!run->wait_trace_line("game_folder_text=" + fs::canonical(folder).string())) return false;
    choose(kDiscPicker, kDiscDialog, image, false);
    if (!run->wait_trace_line("disc_image_text=" + image.filename().string())) return false;
    // The rest of that refresh (the primary button) follows in the same handler.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(primary_text(), "Install game");
    return run_job(kPrimaryButton);
  }

  // The end of the trace, for failure messages.
  std::string recent() {
    const auto lines = run->trace();
    std::string text;
    for (std::size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
      text += lines[i].substr(0, 400) + "\n";
    return text + run->errors();
  }

  // Waits until the primary button reads `text` (the page refresh follows the job's end).
  bool wait_primary(const std::string& text) {
    return run->wait_trace([&](const std::string&) { return primary_text() == text; }, 10s);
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
  ASSERT_TRUE(install(folder, demo_disc_image())) << recent();
  ASSERT_TRUE(last_job_ok()) << recent();
  ASSERT_TRUE(wait_primary("Play")) << recent();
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
  ASSERT_TRUE(run_job(kPrimaryButton, 60s)) << recent();
  ASSERT_TRUE(last_job_ok()) << recent();
  ASSERT_TRUE(wait_primary("Play")) << recent();
  EXPECT_TRUE(fs::exists(folder / "logs" / "morvanta.log"));

  // Prepare shaders from the maintenance card.
  ASSERT_TRUE(run_job(kShadersButton, 60s)) << recent();
  EXPECT_TRUE(traced("action shaders"));
  ASSERT_TRUE(launcher.wait_trace_line("status_detail=Shader preparation complete. Ready when you are."))
      << recent();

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
  ASSERT_TRUE(install(first, unsupported)) << recent();
  EXPECT_FALSE(last_job_ok());
  ASSERT_TRUE(launcher.wait_trace_line("status_title=Needs attention"));
  // The detail is traced after the title: wait for it too.
  EXPECT_TRUE(launcher.wait_trace_line(std::string("status_detail=") + kUnsupported, 10s)) << recent();
  EXPECT_TRUE(launcher.wait_trace([](const std::string& line) {
    return line.starts_with("attention_log=") && line.find("extracting default.xex") != std::string::npos;
  })) << "the log tail is shown\n" << recent();
  EXPECT_TRUE(wait_primary("Back to game"));
  ASSERT_TRUE(launcher.wait_trace_line("secondary_action_text=Open launcher log"));

  click(kSecondaryButton);
  ASSERT_TRUE(launcher.wait_trace_line("action secondary"));
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) { return !launcher.opened().empty(); }, 10s));
  EXPECT_EQ(launcher.opened().back(), "file://" + (fs::canonical(first) / "out/launcher/latest.log").string());

  // Return held for a second on "Back to game" (Tab from "Open launcher log",
  // which the click focused): one way back, and no setup started by the
  // repeats on the "Install game" that follows it.
  const std::size_t primaries = count("action primary");
  const std::size_t setups = count("job-start setup");
  const std::size_t cleared = count("attention_log=");
  ASSERT_TRUE(run->keys(window, {"Tab"}));
  ASSERT_TRUE(run->xdotool({"keydown", "Return"}));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(run->xdotool({"keyup", "Return"}));
  ASSERT_TRUE(launcher.wait_trace([&](const std::string&) { return count("attention_log=") > cleared; }, 10s))
      << recent();
  EXPECT_TRUE(wait_primary("Install game"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count("action primary"), primaries + 1) << recent();
  EXPECT_EQ(count("job-start setup"), setups);

  // Random bytes named .iso: the same end as the headless run, in the same state.
  const fs::path noise = temp / "noise.iso";
  {
    std::mt19937 random(15);
    std::ofstream out(noise, std::ios::binary);
    for (int i = 0; i < 256 * 1024; ++i) out.put(static_cast<char>(random()));
  }
  const fs::path second = temp / "second";
  fs::create_directories(second);
  ASSERT_TRUE(install(second, noise)) << recent();
  EXPECT_FALSE(last_job_ok());
  const fs::path headless = temp / "headless";
  const ProcessOutcome reference = run_launcher(prepare_arguments(headless, noise),
                                                {{"MORVANTA_TEST_BASE_URL", server.base()}});
  ASSERT_EQ(reference.exit_code, 1);
  // The same sentence, naming the window's folder where the headless one names its own.
  std::string sentence = reference.err.substr(0, reference.err.size() - 1);
  sentence.replace(sentence.find(headless.string()), headless.string().size(), fs::canonical(second).string());
  EXPECT_TRUE(traced("status_detail=" + sentence)) << sentence << "\n" << recent();
  // Byte for byte, but for the log, which names its own folder, the source
  // kit, which the headless run unpacks into the data folder and the window
  // into its own launcher data, and the image's remembered digest, which only
  // the headless run takes.
  const auto comparable = [](const fs::path& folder) {
    Snapshot entries = snapshot(folder);
    std::erase_if(entries, [](const auto& entry) {
      return entry.first.starts_with("cache/source") || entry.first == "out/launcher/tarvexlauncher-image.txt";
    });
    if (entries.contains("out/launcher/latest.log")) entries["out/launcher/latest.log"] = "log";
    return entries;
  };
  EXPECT_EQ(comparable(second), comparable(headless));
  ASSERT_TRUE(back_to_game()) << recent();

  // A build whose shader step fails: the advice names a card the page offers.
  const fs::path third = temp / "third";
  fs::create_directories(third);
  ASSERT_TRUE(install(third, demo_disc_image())) << recent();
  EXPECT_FALSE(last_job_ok());
  ASSERT_TRUE(launcher.wait_trace([](const std::string& line) {
    return line.starts_with(std::string("status_detail=") + kShaderAdvice);
  }, 120s)) << recent();
  ASSERT_TRUE(back_to_game()) << recent();
  ASSERT_TRUE(wait_primary("Play")) << recent();
  EXPECT_TRUE(launcher.wait_trace_line("shaders_prepared=true"));
  // (It fails again here: the stand-in's shader switch is still on.)
  ASSERT_TRUE(run_job(kShadersButton, 60s)) << "Prepare shaders can be used after the failure\n" << recent();
  EXPECT_TRUE(traced("action shaders"));
  ASSERT_TRUE(launcher.send_close(window));
  EXPECT_EQ(launcher.wait_exit(), 0) << launcher.errors();
}

// A setup that fails before its first tool, at the extractor's download: the
// log the attention view opens holds the error with its whole chain.
TEST_F(GamePageMainRoad, AFailedDownloadLeavesTheChainInTheLauncherLog) {
  LauncherRun& launcher = start({{"MORVANTA_TEST_BASE_URL", "http://127.0.0.1:9"}});
  click(kManageGameCard);
  ASSERT_TRUE(launcher.wait_trace_line("current_page=1"));
  const fs::path folder = temp / "unreachable";
  fs::create_directories(folder);
  ASSERT_TRUE(install(folder, demo_disc_image())) << recent();
  EXPECT_FALSE(last_job_ok());
  ASSERT_TRUE(launcher.wait_trace_line("status_title=Needs attention"));
  std::string detail;
  for (const std::string& line : launcher.trace())
    if (line.starts_with("status_detail=")) detail = line.substr(14);
  ASSERT_NE(detail.find(": "), std::string::npos) << "an error with causes: " << detail;
  ASSERT_TRUE(launcher.wait_trace_line("secondary_action_text=Open launcher log")) << recent();
  const std::string log = read_text(fs::canonical(folder) / "out/launcher/latest.log");
  EXPECT_TRUE(log.ends_with("Error: " + detail + "\n")) << log;
  ASSERT_TRUE(launcher.send_close(window));
  EXPECT_EQ(launcher.wait_exit(), 0) << launcher.errors();
}

}  // namespace
}  // namespace morvanta::test
