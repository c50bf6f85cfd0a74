// The real window through the screenshot tool on a private Xvfb with an alpha
// buffer: what lies on the rounded content clip (the dialog's backdrop above
// all) stays inside the frame's inner edge, so the window's corners stay
// transparent with either renderer; and real keys typed with xdotool read long
// content to its end and bring a focused control into view.
#include <QImage>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

class WindowPicture : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
  }

  // The window in the given state, drawn by `backend` ("" = the default).
  QImage shot(const std::string& backend, const std::string& size, std::vector<std::string> values) {
    XvfbDisplay display;
    EXPECT_TRUE(display.running());
    const fs::path out = temp_ / ("shot-" + std::to_string(++count_) + ".png");
    std::vector<std::string> arguments = {out.string(), size};
    arguments.insert(arguments.end(), values.begin(), values.end());
    RunOptions options;
    options.environment = {{"DISPLAY", display.name()}, {"DBUS_SESSION_BUS_ADDRESS", display.bus_address()},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"QT_QUICK_BACKEND", backend}, {"QT_QPA_PLATFORMTHEME", ""},
                           {"ASAN_OPTIONS", asan_options()}};
    options.timeout = std::chrono::seconds(60);
    const ProcessOutcome run = run_process(MORVANTA_WINDOW_SHOT, arguments, options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
  }

  // The window in the given state, held open while `keys` are typed into it
  // with xdotool; returns the tool's reports ("name" -> "value").
  std::map<std::string, std::string> typed(const std::string& size, std::vector<std::string> values,
                                           const std::vector<std::string>& keys, const std::string& reports) {
    XvfbDisplay display;
    EXPECT_TRUE(display.running());
    const fs::path out = temp_ / ("typed-" + std::to_string(++count_) + ".png");
    std::vector<std::string> arguments = {out.string(), size, "--hold", "3000", "--report", reports};
    arguments.insert(arguments.end(), values.begin(), values.end());
    RunOptions options;
    options.environment = {{"DISPLAY", display.name()}, {"DBUS_SESSION_BUS_ADDRESS", display.bus_address()},
                           {"QT_QPA_PLATFORM", "xcb"}, {"QT_QPA_PLATFORMTHEME", ""},
                           {"ASAN_OPTIONS", asan_options()}};
    options.timeout = std::chrono::seconds(60);
    std::atomic<bool> ready = false;
    options.on_line = [&](std::string_view line, std::uint64_t) {
      if (line == "ready") ready = true;
    };
    ProcessOutcome run;
    std::thread tool([&] { run = run_process(MORVANTA_WINDOW_SHOT, arguments, options); });
    for (int i = 0; i < 200 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ready.load());
    RunOptions x;
    x.environment = {{"DISPLAY", display.name()}};
    const ProcessOutcome found = run_process("/usr/bin/xdotool", {"search", "--name", kWindowTitle}, x);
    std::string window = found.out.substr(0, found.out.find('\n'));
    EXPECT_FALSE(window.empty()) << found.err;
    EXPECT_EQ(run_process("/usr/bin/xdotool", {"windowfocus", "--sync", window}, x).exit_code, 0);
    for (const std::string& key : keys) {
      EXPECT_EQ(run_process("/usr/bin/xdotool", {"key", "--clearmodifiers", key}, x).exit_code, 0) << key;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    tool.join();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, std::string> reported;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) reported[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return reported;
  }

  // Under AddressSanitizer the window process runs Qt's plugins and the
  // system's GL libraries, whose allocations outlive them: no leak check
  // there, as for the launcher's window in the other window tests.
  static std::string asan_options() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") + ":detect_leaks=0";
  }

  TempFolder temp_;
  int count_ = 0;
};

TEST_F(WindowPicture, AnOpenDialogLeavesTheRoundedCornersTransparent) {
  for (const std::string backend : {"software", ""}) {
    for (const char* mode : {"help_open=true", "release_notes_open=true"}) {
      const QImage image = shot(backend, "900x640", {mode});
      ASSERT_EQ(image.size(), QSize(900, 640)) << backend;
      const int w = image.width() - 1;
      const int h = image.height() - 1;
      // The corner pixels and a few inward along the diagonal, outside the arc.
      for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
        for (int step = 0; step <= 4; ++step) {
          const QPoint p(corner.x() == 0 ? step : w - step, corner.y() == 0 ? step : h - step);
          EXPECT_EQ(qAlpha(image.pixel(p)), 0) << backend << " " << mode << " at " << p.x() << "," << p.y();
        }
      }
      // The frame's border is still drawn along the edges, over no backdrop:
      // its own colour, not darkened.
      EXPECT_EQ(QColor(image.pixel(0, 320)), QColor(0x46, 0x40, 0x4f)) << backend << " " << mode;
      // Inside, the dialog's backdrop covers the window.
      EXPECT_EQ(qAlpha(image.pixel(30, 30)), 255) << backend << " " << mode;
    }
  }
}

// Sixty paragraphs of release notes, read by keyboard alone: Tab reaches the
// notes, Page Down moves through them and End reaches the last one.
TEST_F(WindowPicture, ReleaseNotesReadToTheEndWithPageDownAndEnd) {
  const fs::path notes = temp_ / "notes.md";
  std::string text;
  for (int i = 1; i <= 60; ++i)
    text += "Paragraph " + std::to_string(i) + " of the notes: a change described in a sentence or two.\n\n";
  write_text(notes, text);
  const std::vector<std::string> state = {"release_notes_open=true", "release_notes=notes-file:" + notes.string()};
  auto paged = typed("1200x780", state, {"Tab", "Next", "Next"}, "releaseNotesList.contentY,releaseNotesList.atYEnd");
  EXPECT_GT(std::stod(paged["releaseNotesList.contentY"]), 500) << "two pages down";
  EXPECT_EQ(paged["releaseNotesList.atYEnd"], "false");
  auto ended = typed("1200x780", state, {"Tab", "Next", "End"}, "releaseNotesList.atYEnd");
  EXPECT_EQ(ended["releaseNotesList.atYEnd"], "true");
}

// At the minimum window the Quality tab's rows do not all fit: tabbing from
// the row list to the last row scrolls that row into view, inside the page
// host, before Down would change what it shows.
TEST_F(WindowPicture, TabToTheLastQualityRowBringsItIntoView) {
  const std::vector<std::string> state = {"current_page=3", "settings_tab=1", "installed=true",
                                          "settings_available=true", "game_folder_text=/games/morvanta",
                                          "settings_status=Changes apply on the next launch.",
                                          "settings_rows=settings:window_width = \"1920\"", "--focus",
                                          "settingsBody"};
  // The row list, then Render resolution, Anti-aliasing, Texture filtering,
  // Shadow resolution and Frame rate limit.
  auto reported = typed("900x640", state, {"Tab", "Tab", "Tab", "Tab", "Tab"}, "focus,settingsBody.scene_rect");
  std::istringstream focus(reported["focus"]);
  std::string name, rect, label;
  focus >> name >> rect;
  std::getline(focus >> std::ws, label);
  EXPECT_EQ(name, "settingCombo") << reported["focus"];
  EXPECT_EQ(label, "Frame rate limit") << reported["focus"];
  const auto parse = [](const std::string& text) {
    std::array<double, 4> r{};
    EXPECT_EQ(std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf", &r[0], &r[1], &r[2], &r[3]), 4) << text;
    return r;
  };
  const auto row = parse(rect);
  const auto body = parse(reported["settingsBody.scene_rect"]);
  EXPECT_LT(body[3], 225) << "the Quality rows need more than the row list shows";
  // The drop-down lies wholly inside the row list's visible area.
  EXPECT_GE(row[1], body[1]);
  EXPECT_LE(row[1] + row[3], body[1] + body[3] + 0.5) << "the row's drop-down is in view";
  EXPECT_GE(row[0], body[0]);
  EXPECT_LE(row[0] + row[2], body[0] + body[2] + 0.5);
}

}  // namespace
}  // namespace morvanta::test
