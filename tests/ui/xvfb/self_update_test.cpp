// The self-update's second stage on a private Xvfb: the window has closed for
// the hand-over, so a failure is shown in an error box of its own.
#include <gtest/gtest.h>

#include "core/files.h"
#include "support/child_process.h"
#include "update/self_update.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kErrorBoxTitle = "Morvanta Brisquel Launcher";

// The text of the CLIPBOARD selection on the display, once some window has
// taken it (the copy is handled after the keys arrive): empty after 10 s.
std::string clipboard_text(const std::string& display) {
  RunOptions options;
  options.environment = {{"DISPLAY", display}};
  options.timeout = std::chrono::seconds(20);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::string text;
  while (text.empty() && std::chrono::steady_clock::now() < deadline) {
    text = run_process(MORVANTA_XVFB_READ_CLIPBOARD, {}, options).out;
    if (text.empty()) std::this_thread::sleep_for(100ms);
  }
  return text;
}

TEST(XvfbSelfUpdate, ARefusedSwapIsShownInABoxWithItsFullText) {
  if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
  XvfbDisplay display;
  ASSERT_TRUE(display.running());
  LauncherRun updater(display);  // the launcher's copy runs as the updater

  const fs::path target = updater.folder() / "app" / "Morvanta Brisquel Launcher";
  const fs::path download = updater.folder() / "updates" / "Morvanta Brisquel Launcher";
  write_text(target, "old launcher");
  const std::string new_bytes = "new launcher";
  write_text(download, new_bytes);
  platform::Process parent = start_child(updater.launcher(), {"--version"});
  ASSERT_GE(wait_for(parent), 0);

  updater.environment = {{"MORVANTA_TEST_REFUSE", "atomic-write-rename"}};
  updater.start({std::string(kFinishUpdateArgument), target.string(), std::to_string(parent.id()),
                 download.string(), sha256_hex(new_bytes)});
  const std::string error = "Write " + target.string() + ": Permission denied (os error 13)";

  const auto box = updater.wait_window(kErrorBoxTitle);
  ASSERT_TRUE(box) << updater.errors();
  EXPECT_NE(updater.errors().find(error + "\n"), std::string::npos) << updater.errors();
  EXPECT_TRUE(updater.running());  // the box waits for the player
  // The text is selectable: a click into it, select all, copy.
  ASSERT_TRUE(updater.xdotool({"mousemove", "--window", *box, "70", "20", "click", "1"}));
  ASSERT_TRUE(updater.keys(*box, {"ctrl+a", "ctrl+c"}));
  EXPECT_EQ(clipboard_text(display.name()), error);

  ASSERT_TRUE(updater.keys(*box, {"Return"}));
  EXPECT_EQ(updater.wait_exit(), 1);
  EXPECT_EQ(read_text(target), "old launcher");
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(target.parent_path())) beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{target}) << "the refused swap left its copy";
}

}  // namespace
}  // namespace morvanta::test
