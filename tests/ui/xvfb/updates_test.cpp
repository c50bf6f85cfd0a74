// The Updates page through the real window with real input, against a
// loopback release server (the development build's base-address hook) and a
// copy of the launcher in a temporary folder: "Check for updates" finds a
// newer release, its notice and release notes appear, "Update launcher"
// downloads, verifies and swaps in the new launcher, which then starts; a
// tampered download leaves the running launcher as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "support/loopback_server.h"
#include "update/release.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kTag = "v0.2.29";

// Window coordinates at the window's first size (1200 x 780): the rail's
// Updates entry, and on the Updates page (frame 960 wide at x 124, y 100) the
// check button, the Launcher card's button and the release-notes button.
constexpr int kRailX = 60;
constexpr int kRailUpdatesY = 472;
constexpr int kCheckX = 980, kCheckY = 144;
constexpr int kUpdateLauncherX = 980, kUpdateLauncherY = 228;
constexpr int kNotesButtonX = 210, kNotesButtonY = 444;

// A code block whose lines must arrive exactly: leading blanks and "<".
constexpr const char* kNotes =
    "## Fixes\n\n"
    "- Setup keeps your saves.\n\n"
    "```\n"
    "if (a < b) {\n"
    "    return a;\n"
    "}\n"
    "```\n";

std::string escaped_json(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// The latest release as the release web API answers: one launcher download
// whose digest is that of `published`.
std::string release_json(const std::string& published) {
  const std::string url = std::string(repository_web_address()) + "/releases/download/" + kTag + "/" +
                          launcher_asset_name();
  return "{\"tag_name\":\"" + std::string(kTag) + "\",\"draft\":false,\"prerelease\":false,\"body\":\"" +
         escaped_json(kNotes) + "\",\"assets\":[{\"name\":\"" + launcher_asset_name() +
         "\",\"browser_download_url\":\"" + url + "\",\"digest\":\"sha256:" + sha256_hex(published) +
         "\",\"size\":" + std::to_string(published.size()) + "}]}";
}

class UpdatesWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(display_.running());
    original_ = read_text(run_.launcher());
    // The newer launcher: the same program with bytes of its own at the end,
    // which a program loader ignores, and the same version.
    newer_ = original_ + "\n# the next build\n";
    // At start-up there is no release yet.
    server_.add_file("releases/latest.status", "404");
    run_.environment = {{"MORVANTA_TEST_BASE_URL", server_.base()}};
  }

  void TearDown() override {
    for (const std::string& window : windows_) run_.send_close(window);
    run_.wait_exit(10s);
  }

  std::string start_window() {
    run_.start();
    auto window = run_.wait_main_window();
    EXPECT_TRUE(window) << run_.errors();
    if (!window) return {};
    windows_.push_back(*window);
    // The start-up check has found nothing.
    EXPECT_TRUE(run_.wait_trace_line("update_status_text=No stable release is available yet.")) << run_.errors();
    return *window;
  }

  void click(const std::string& window, int x, int y) {
    ASSERT_TRUE(run_.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(run_.xdotool({"click", "1"}));
  }

  // Publishes the release, opens the Updates page and checks for updates.
  void check_finds_the_release(const std::string& window, const std::string& served) {
    server_.add_file("releases/" + launcher_asset_name(), served);
    server_.add_file("releases/latest.json", release_json(newer_));
    server_.add_file("releases/latest.status", "200");

    click(window, kRailX, kRailUpdatesY);
    ASSERT_TRUE(run_.wait_trace_line("current_page=4"));
    click(window, kCheckX, kCheckY);
    ASSERT_TRUE(run_.wait_trace_line("action check-updates"));
    ASSERT_TRUE(run_.wait_trace_line("update_status_text=Tarvex v0.2.29 is available")) << run_.errors();
    EXPECT_TRUE(run_.wait_trace_line("update_available=true"));
    EXPECT_TRUE(run_.wait_trace_line("update_notice_visible=true"));
    EXPECT_TRUE(run_.wait_trace_line("update_notice_text=Tarvex v0.2.29 is available"));
    EXPECT_TRUE(run_.wait_trace_line("release_notes_title=What's new in v0.2.29"));
  }

  int count(const std::string& line) {
    const auto trace = run_.trace();
    return static_cast<int>(std::count(trace.begin(), trace.end(), line));
  }

  // Waits until the trace holds `line` `times` times.
  bool wait_count(const std::string& line, int times, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count(line) < times) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  XvfbDisplay display_;
  LoopbackServer server_;
  LauncherRun run_{display_};
  std::string original_;
  std::string newer_;
  std::vector<std::string> windows_;
};

TEST_F(UpdatesWindow, CheckShowsTheNotesThenTheUpdateSwapsAndStartsTheNewLauncher) {
  const std::string window = start_window();
  ASSERT_FALSE(window.empty());
  check_finds_the_release(window, newer_);

  // The notes of that release, the code block line by line as written.
  ASSERT_TRUE(run_.wait_trace_line("release_notes=3"));
  EXPECT_TRUE(run_.wait_trace_line("release_note 0=Fixes"));
  EXPECT_TRUE(run_.wait_trace_line("release_note 2 code=```\\nif (a < b) {\\n    return a;\\n}\\n```"));
  click(window, kNotesButtonX, kNotesButtonY);
  ASSERT_TRUE(run_.wait_trace_line("release_notes_open=true"));
  ASSERT_TRUE(run_.keys(window, {"Escape"}));
  ASSERT_TRUE(run_.wait_trace_line("release_notes_open=false"));

  click(window, kUpdateLauncherX, kUpdateLauncherY);
  ASSERT_TRUE(run_.wait_trace_line("action update-launcher"));
  ASSERT_TRUE(run_.wait_trace_line("job-end launcher-update ok", 60s)) << run_.errors();
  ASSERT_TRUE(run_.wait_trace_line("exit launcher-update"));
  // This process ends. (Its standard error stays open: the updater and the
  // new launcher inherit it, so the exit code is read once they are gone.)
  for (int i = 0; i < 300 && run_.running(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_FALSE(run_.running());
  windows_.clear();

  // The updater waits for this process, writes the verified bytes over the
  // launcher and starts it: a second window, from the new bytes.
  ASSERT_TRUE(wait_count("first-frame", 2, 60s))
      << run_.errors();
  EXPECT_EQ(read_text(run_.launcher()), newer_);
  const auto facts = platform::examine_entry(run_.launcher());
  ASSERT_TRUE(facts);
  EXPECT_TRUE(facts->executable);
  const fs::path updates = run_.folder() / "bin" / "launcher-data" / "updates";
  bool kept_updater = false;
  for (const auto& entry : fs::recursive_directory_iterator(updates))
    if (entry.path().filename() == platform::program_name("updater")) kept_updater = true;
  EXPECT_TRUE(kept_updater);

  const auto next = run_.wait_window(kWindowTitle);
  ASSERT_TRUE(next);
  ASSERT_TRUE(run_.send_close(*next));
  EXPECT_TRUE(wait_count("close-request accepted", 1, 30s));
  // The new launcher's window goes with it.
  bool gone = false;
  for (int i = 0; i < 300 && !gone; ++i) {
    gone = !run_.xdotool({"search", "--name", "Morvanta Brisquel"});
    if (!gone) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(gone);
  const auto code = run_.wait_exit(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

TEST_F(UpdatesWindow, ATamperedDownloadKeepsTheRunningLauncher) {
  const std::string window = start_window();
  ASSERT_FALSE(window.empty());
  // Served: the same length as the published launcher, other bytes.
  std::string tampered = newer_;
  tampered[tampered.size() - 3] ^= 0x20;
  check_finds_the_release(window, tampered);

  click(window, kUpdateLauncherX, kUpdateLauncherY);
  ASSERT_TRUE(run_.wait_trace_line("action update-launcher"));
  ASSERT_TRUE(run_.wait_trace_line("job-end launcher-update failed", 60s)) << run_.errors();
  EXPECT_TRUE(run_.wait_trace_line("update_status_text=Couldn't update the launcher."));
  // The error under it: the store's digest check refused the bytes.
  EXPECT_TRUE(run_.wait_trace([](const std::string& line) {
    return line.starts_with("available_version_text=The Launcher download failed its integrity check.");
  })) << run_.errors();
  EXPECT_EQ(count("exit launcher-update"), 0);
  EXPECT_TRUE(run_.running());
  EXPECT_EQ(read_text(run_.launcher()), original_);
}

}  // namespace
}  // namespace morvanta::test
