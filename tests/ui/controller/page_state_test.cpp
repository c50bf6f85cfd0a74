// Page state: the installation flags and texts, the interrupted-setup recovery
// under the lock, the attention view's read of the log, settings choices and
// the release-note rows.
#include <QTextDocument>

#include "controller_fixture.h"
#include "core/files.h"
#include "platform/platform.h"
#include "support/child_process.h"

namespace morvanta::test {
namespace {

using PageState = ControllerTest;

// Walks one window through no folder, an incomplete installation and a complete one. Only the
// state and the files on disk are changed; the window follows at the next refresh_page_state(), so
// each group of checks needs its own refresh first.
TEST_F(PageState, NoFolderIncompleteAndCompleteInstallations) {
  controller().refresh_page_state();
  EXPECT_FALSE(window.installed());
  EXPECT_FALSE(window.repair_needed());
  EXPECT_EQ(window.game_folder_text(), "Select a game folder");
  EXPECT_EQ(window.disc_image_text(), "Select an ISO file");
  EXPECT_EQ(window.installed_version_text(), "Not installed");
  EXPECT_EQ(window.status_title(), "Ready to get started?");
  EXPECT_EQ(window.status_detail(), "Install your Xbox 360 copy or locate an existing game.");
  EXPECT_EQ(window.primary_action_text(), "Set up game");

  // A folder named with markup is shown as it is.
  const fs::path repair = make_installation("<img src=x><b>bold", false);
  state().game_folder = repair;
  controller().refresh_page_state();
  EXPECT_FALSE(window.installed());
  EXPECT_TRUE(window.repair_needed());
  EXPECT_EQ(window.game_folder_text().toStdString(), path_text(repair));
  EXPECT_EQ(window.status_title(), "Finish your game setup");
  EXPECT_EQ(window.status_detail(), "Rebuild from your imported disc. Your saves are kept.");
  EXPECT_EQ(window.primary_action_text(), "Repair game");
  EXPECT_EQ(window.installed_version_text(), "Unknown (older installation)");
  EXPECT_FALSE(window.game_update_available());  // that text is not a version

  // The second argument of make_installation decides whether the page counts the folder as
  // installed: the call above passed false and got "Repair game".
  const fs::path complete = make_installation("complete", true);
  const fs::path release = complete / "out" / "build" / "win-amd64-release";
  write_text(release / "tarvex-version.txt", "0.1.2");
  state().game_folder = complete;
  controller().refresh_page_state();
  EXPECT_TRUE(window.installed());
  // Installed and repair_needed are not opposites: both are true here, and the main button still
  // says "Play". Code that picks a text or an action has to look at installed first.
  EXPECT_TRUE(window.repair_needed());
  EXPECT_FALSE(window.shaders_prepared());
  EXPECT_EQ(window.status_title(), "Ready when you are.");
  EXPECT_EQ(window.primary_action_text(), "Play");
  EXPECT_EQ(window.installed_version_text(), "0.1.2");
  EXPECT_TRUE(window.game_update_available());
  EXPECT_TRUE(window.any_update_available());

  // The marker is empty, so its presence alone makes shaders_prepared true. The folder stays the
  // same from here on, which shows that a refresh reads the files again.
  write_text(release / "shader-precompile-v1.ready", "");
  write_text(release / "tarvex-version.txt", "<b>0.1.25</b>");
  controller().refresh_page_state();
  EXPECT_TRUE(window.shaders_prepared());
  EXPECT_EQ(window.installed_version_text(), "<b>0.1.25</b>");  // unchanged: the pages show it as plain text
  EXPECT_FALSE(window.game_update_available());
}

TEST_F(PageState, InstallGameNeedsAFolderAndADiscOnTheGamePage) {
  // Page 1 is "Manage game". There the main button installs, whereas the same empty state on page
  // 0 offers "Set up game".
  window.set_current_page(1);
  struct Case {
    bool folder, disc;
    bool enabled;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                       Case{true, true, true}}) {
    // Both values are set on each pass, to a path or to nothing, so a choice from the pass before
    // can't leak into this one. The test itself creates neither path; what counts for the button
    // is that both have been chosen.
    state().game_folder = c.folder ? std::optional(temp / "empty") : std::nullopt;
    state().disc_image = c.disc ? std::optional(temp / "d.iso") : std::nullopt;
    controller().refresh_page_state();
    EXPECT_EQ(window.primary_action_text(), "Install game");
    EXPECT_EQ(window.primary_action_enabled(), c.enabled) << c.folder << c.disc;
  }
}

TEST_F(PageState, AnInterruptedSetupIsRecoveredUnderTheLock) {
  const fs::path root = make_installation("game", true);
  // The marker of a setup that did not finish. While it exists the folder doesn't count as
  // installed, even though its files are complete.
  write_text(root / "out" / "launcher" / "setup.pending", "Updating");
  state().game_folder = root;
  // Leaves a progress report from the earlier run in the slot. Recovery has to throw it away, or
  // it could show up as the progress of a later task.
  controller().make_progress_callback()({"old", "event", 3, 1});
  controller().refresh_page_state();
  EXPECT_FALSE(fs::exists(root / "out" / "launcher" / "setup.pending"));
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(window.status_title(), "Ready when you are.");
  EXPECT_FALSE(state().progress_slot->take());  // emptied

  // Another process holds the lock: the error is shown, nothing is changed.
  write_text(root / "out" / "launcher" / "setup.pending", "Updating");
  // The lock is held by a separate process, as it would be by a second launcher. The helper gets
  // the folder to lock and the path of a file whose appearance tells it to let go.
  platform::ProcessSpec launch;
  launch.program = helper_program("lock_holder");
  launch.arguments = {root.string(), (temp / "release-holder").string(), "exit"};
  auto holder = platform::start_process(launch);
  ASSERT_TRUE(holder) << holder.error().full_text();
  // Waits until the helper reports the lock. Without this the refresh could win the race, recover
  // the setup and make the checks below fail at random.
  ASSERT_EQ(read_line(holder->output()), "locked");
  controller().refresh_page_state();
  // The files are complete, but the marker could not be cleared, so the page must offer a repair
  // instead of "Play".
  EXPECT_FALSE(window.installed());
  EXPECT_TRUE(window.repair_needed());
  EXPECT_EQ(window.status_title(), "Finish your game setup");
  EXPECT_TRUE(window.status_detail().startsWith(
      "This installation is already in use. Close the game and its other launcher first."))
      << window.status_detail().toStdString();
  EXPECT_EQ(window.primary_action_text(), "Repair game");
  EXPECT_TRUE(fs::exists(root / "out" / "launcher" / "setup.pending"));
  // Creating the file releases the helper, and waiting for its exit makes sure the lock is gone
  // before the next refresh tries for it.
  write_text(temp / "release-holder", "");
  EXPECT_EQ(wait_for(*holder), 0);

  controller().refresh_page_state();  // the next refresh tries again
  EXPECT_TRUE(window.installed());
}

// The size includes the line break: line_of('a', 100) is 99 letters and "\n". It must be at least
// 1, since 0 would wrap round to a huge length.
std::string line_of(char c, std::size_t bytes) { return std::string(bytes - 1, c) + "\n"; }

TEST_F(PageState, TheAttentionViewReadsTheLastWindowOfTheLog) {
  const fs::path root = make_installation("game", false);
  const fs::path log = root / "out" / "launcher" / "latest.log";
  state().game_folder = root;
  struct Case {
    std::string name;
    std::string content;
    std::string first_line;  // of the panel text
  };
  // With the 100-byte line in front this makes exactly 65536 bytes, the size of the window. One
  // more byte in front moves the window's start to offset 1, inside the first line, so the panel
  // begins with this line's 65435 letters instead.
  const std::string tail = line_of('b', 65536 - 100);
  const Case cases[] = {
      // Exactly 64 KiB: read whole, its first line stays.
      {"exact", line_of('a', 100) + tail, std::string(99, 'a')},
      // One byte more: the window starts inside the first line, which is dropped.
      {"one more", "x" + line_of('a', 100) + tail, std::string(65536 - 101, 'b')},
      // The byte before the window ends a line: the window's first line is whole and stays.
      {"line start", line_of('x', 10) + line_of('a', 100) + tail, std::string(99, 'a')},
      {"cr before", "xxxx\r" + line_of('a', 100) + tail, std::string(99, 'a')},
  };
  // The same log file is overwritten for each case, so show_attention() has to read it afresh and
  // may not keep the text of an earlier call.
  for (const Case& c : cases) {
    write_text(log, c.content);
    controller().show_attention("failed");
    const std::string text = window.attention_log().toStdString();
    const std::string first = text.substr(0, text.find('\n'));
    // Lines are cut at 512 characters; compare the part that is shown.
    const std::string expected = c.first_line.size() > 512 ? c.first_line.substr(0, 512) + "\u2026" : c.first_line;
    // The letters are ASCII, so cutting the expected text by bytes equals cutting it by
    // characters. The 65435 letters of the long line become 512 and an ellipsis; the 99-letter
    // lines stay whole.
    EXPECT_EQ(first, expected) << c.name;
  }
}

TEST_F(PageState, TheAttentionViewOfAnEmptyOrMissingLog) {
  const fs::path root = make_installation("game", false);
  state().game_folder = root;
  controller().show_attention("Broken");
  // The second button depends on whether the log file exists, not on what it holds: the empty file
  // written next is enough to turn it into "Open launcher log".
  EXPECT_EQ(window.secondary_action_text(), "Locate game");  // no log file
  write_text(root / "out" / "launcher" / "latest.log", "");
  controller().show_attention("Broken");
  EXPECT_EQ(window.secondary_action_text(), "Open launcher log");
  EXPECT_EQ(window.attention_log(), "");
  EXPECT_EQ(window.status_title(), "Needs attention");

  // "primary" in the attention view is "Back to game".
  action("primary");
  // Leaving the attention view also brings back the page's own texts. The folder is incomplete, so
  // its title and buttons are those of an unfinished setup.
  EXPECT_FALSE(state().attention);
  EXPECT_EQ(window.status_title(), "Finish your game setup");
  EXPECT_EQ(window.secondary_action_text(), "Locate game");
}

TEST_F(PageState, AHugeLogCostsOneReadOfItsTail) {
  const fs::path root = make_installation("game", false);
  const fs::path log = root / "out" / "launcher" / "latest.log";
  {
    auto file = platform::open_file(log, platform::OpenMode::write_truncate);
    ASSERT_TRUE(file);
    // Seeking past the end and writing there leaves a hole that reads as zeros, so the file is
    // huge in length but takes little disk space. The window starts among those zeros; they form a
    // cut-off first line that is dropped at the first "\n", leaving just "last line".
    ASSERT_TRUE(file->seek(std::int64_t(1) << 30, platform::File::SeekFrom::begin));  // a sparse gigabyte
    ASSERT_TRUE(file->write_all(std::string_view("\nlast line\n")));
  }
  state().game_folder = root;
  controller().show_attention("failed");
  EXPECT_EQ(window.attention_log(), "last line");
}

TEST_F(PageState, InvalidUtf8InTheLogBecomesReplacementCharacters) {
  const fs::path root = make_installation("game", false);
  state().game_folder = root;
  write_text(root / "out" / "launcher" / "latest.log", "ok\n\xff\xfe bad \xc3\n<b>html</b>\n");
  controller().show_attention("failed");
  // Each of the two stray bytes gives one replacement character. The third is a lead byte without
  // its continuation and gives one more, without swallowing the line break after it. The final
  // line break is not shown.
  EXPECT_EQ(window.attention_log(), QString::fromUtf8("ok\n\ufffd\ufffd bad \ufffd\n<b>html</b>"));
}

TEST_F(PageState, SettingChoicesAreCheckedAndIgnoredWhileBusy) {
  const fs::path root = make_installation("game", true);
  state().game_folder = root;
  controller().reload_game_settings();
  ASSERT_EQ(state().settings_row_values.size(), 15u);
  // A reference into the state, not a copy. The search below has no bound of its own and relies on
  // at least one row with two options.
  const auto& values = state().settings_row_values;
  // Find a row with at least two options and pick the other one.
  std::size_t row = 0;
  while (values[row].size() < 2) ++row;
  const int current = window.settings_rows()->rows()[row].current_index;
  const int other = current == 0 ? 1 : 0;

  // One step outside each limit: row -1, option -1, row 15 of rows 0 to 14, and an option equal to
  // the number of options. None may be used as an index or mark the settings as changed.
  for (auto [r, o] : {std::pair{-1, 0}, std::pair{static_cast<int>(row), -1}, std::pair{15, 0},
                      std::pair{static_cast<int>(row), static_cast<int>(values[row].size())}}) {
    emit window.setting_changed(r, o);
    EXPECT_FALSE(window.settings_dirty()) << r << " " << o;
  }
  window.set_busy(true);
  emit window.setting_changed(static_cast<int>(row), other);
  EXPECT_FALSE(window.settings_dirty());
  window.set_busy(false);
  // The view may already show the choice that was refused, so the rows are filled again from the
  // state and must give the old index.
  controller().refresh_settings_page();
  EXPECT_EQ(window.settings_rows()->rows()[row].current_index, current);

  emit window.setting_changed(static_cast<int>(row), other);
  EXPECT_TRUE(window.settings_dirty());
  EXPECT_EQ(window.settings_rows()->rows()[row].current_index, other);
  emit window.setting_changed(static_cast<int>(row), current);  // back to the file's value: clean again
  EXPECT_FALSE(window.settings_dirty());

  // The choice sent next is valid in itself, so only the absence of loaded settings can be the
  // reason it is ignored.
  state().settings.reset();  // no profile: dropped
  emit window.setting_changed(static_cast<int>(row), other);
  EXPECT_FALSE(window.settings_dirty());
}

TEST_F(PageState, ReleaseNoteRowsKeepMarkupLiteralAndCopySizeAndCode) {
  // Three blocks go in and three rows come out in the same order: heading, paragraph, code. The
  // heading's size and the code flag must survive the conversion, as the view has no other source
  // for them.
  const auto rows = make_release_note_rows(render_release_notes("# Title\n\nText with <img src=x> tag\n\n```\ncode\n```\n"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].size, 25);
  EXPECT_FALSE(rows[0].code);
  EXPECT_TRUE(rows[2].code);
  // The view renders the row as Markdown: the tag must come out as text.
  QTextDocument shown;
  // Reads the row back through Qt's Markdown parser. An unescaped tag would be taken as HTML and
  // vanish from the plain text, so finding it there proves the escaping.
  shown.setMarkdown(rows[1].text);
  EXPECT_EQ(shown.toPlainText(), "Text with <img src=x> tag");
}

TEST_F(PageState, LinksOpenOnlyOverHttpOrHttps) {
  emit window.open_link("mailto:someone@example.com");
  emit window.open_link("javascript:alert(1)");
  emit window.open_link("file:///etc/passwd");
  // Checked before any web link is opened, so that a call made for one of the three refused
  // schemes can't be mistaken for a permitted one.
  EXPECT_TRUE(desktop.calls.empty());
  emit window.open_link("https://example.com/a b");
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0], "open-web https://example.com/a%20b");
  // A link without a scheme is taken as a path in the repository and opened on its web page, under
  // the main branch.
  emit window.open_link("docs/guide.md");
  EXPECT_EQ(desktop.calls.back(), "open-web " + std::string(repository_web_address()) + "/blob/main/docs/guide.md");
  // Stays in force for both remaining opens. The same failure must go to the status text first
  // and, once the notes are open, to the dialog, because the status lies behind it.
  desktop.open_result = fail("No program opened it.");
  emit window.open_link("https://example.com/");
  EXPECT_EQ(window.status_detail(), "Couldn't open the link. No program opened it.");
  EXPECT_EQ(window.dialog_message(), "");
  // A link of the release notes fails where the player reads them.
  window.set_release_notes_open(true);
  emit window.open_link("https://example.com/");
  EXPECT_EQ(window.dialog_message(), "Couldn't open the link. No program opened it.");
}

TEST_F(PageState, WindowControlsAndTheCloseRequest) {
  // The same command twice: the first maximizes, the second restores, so the controller has to
  // take the current state into account.
  emit window.window_control("maximize");
  emit window.window_control("maximize");
  emit window.window_control("minimize");
  // Names are matched exactly. The capital letter makes this one unknown, and it is ignored like
  // "fullscreen"; otherwise a "quit" would appear in the calls.
  emit window.window_control("Close");
  emit window.window_control("fullscreen");
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"maximize", "restore", "minimize"}));
  window.set_busy(true);
  emit window.window_control("close");
  // True means the request is held back. While busy, neither the window's own button nor a close
  // request from outside may end the program, and the number of calls stays at three.
  EXPECT_TRUE(controller().on_close_requested());
  EXPECT_EQ(desktop.calls.size(), 3u);
  // After this refresh the window is no longer busy, so the same close command now reaches the
  // desktop and a close request is let through.
  controller().refresh_page_state();
  emit window.window_control("close");
  EXPECT_FALSE(controller().on_close_requested());
  EXPECT_EQ(desktop.calls.back(), "quit");

  desktop.scale = 2.0;
  emit window.drag_window(10, -3);
  // The drag is given in logical units and multiplied by the scale: 10 and -3 become 20 and -6
  // physical pixels, moving the window from (100, 50).
  EXPECT_EQ(desktop.position, (PhysicalPoint{120, 44}));
  desktop.scale = 1.5;
  emit window.resize_window(-5000, -5000);
  // A size far below zero stops at the minimum of 900 by 640 logical units, which at a scale of
  // 1.5 is 1350 by 960 pixels. The scale changed after the drag, so it has to be read again for
  // each operation.
  EXPECT_EQ(desktop.size, (PhysicalSize{1350, 960}));
}

}  // namespace
}  // namespace morvanta::test
