// The event pump: newest progress wins, results are applied in the order sent,
// a borrowed state skips the tick, and each job message changes the window as
// the progress view, the release check and the job results demand.
#include <thread>

#include "controller_fixture.h"
#include "core/files.h"
#include "dlc/install.h"

namespace morvanta::test {
namespace {

using Pump = ControllerTest;

TEST_F(Pump, OnlyTheNewestProgressIsShownAndResultsFollowIt) {
  controller().begin_busy("Preparing your game");
  ProgressCallback progress = controller().make_progress_callback();
  for (int i = 0; i < 10; ++i) progress({"Step", "line " + std::to_string(i), i * 10, 1});
  tick();
  EXPECT_EQ(window.progress_detail(), "Step / line 9 (90%)");
  EXPECT_EQ(window.progress(), 90);

  // -1 shows no percentage and replaces an earlier one.
  progress({"Step", "waiting", -1, 1});
  tick();
  EXPECT_EQ(window.progress(), -1);
  EXPECT_EQ(window.progress_detail(), "Step / waiting");

  // The last event and the result in one tick: the result clears the line.
  progress({"Step", "last", 99, 5});
  send(SetupFinished{false, "Shader preparation complete. Ready when you are."});
  tick();
  EXPECT_FALSE(window.busy());
  EXPECT_EQ(window.progress_detail(), "");
  EXPECT_EQ(window.status_detail(), "Shader preparation complete. Ready when you are.");
}

TEST_F(Pump, MessagesFromSeveralThreadsAreAllAppliedInTheOrderSent) {
  std::vector<std::string> shown;
  QObject::connect(&window, &MainWindow::dlc_status_text_changed, &window,
                   [&] { shown.push_back(window.dlc_status_text().toStdString()); });
  ProgressCallback progress = controller().make_progress_callback();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([sender = sender_clone(), progress, t] {
      for (int i = 0; i < 50; ++i) {
        progress({"Thread " + std::to_string(t), std::to_string(i), i, 1});
        sender.send(DlcInstalled{std::unexpected("t" + std::to_string(t) + " " + std::to_string(i))});
      }
    });
  }
  for (int round = 0; round < 3; ++round) tick();  // ticks while the threads run
  for (auto& thread : threads) thread.join();
  tick();
  std::vector<int> next(4, 0);
  for (const std::string& text : shown) {
    const int t = text[1] - '0';
    EXPECT_EQ(text, "t" + std::to_string(t) + " " + std::to_string(next[t]));
    ++next[t];
  }
  EXPECT_EQ(next, (std::vector<int>{50, 50, 50, 50}));
}

TEST_F(Pump, ATickThatFindsTheStateBorrowedLosesNothing) {
  // A native picker runs a nested event loop inside the handler; its ticks skip.
  controller().begin_busy("Reading DLC packages");
  controller().make_progress_callback()({"Reading", "a", 5, 0});
  send(DlcImported{std::unexpected("No DLC packages were found.")});
  window.set_busy(false);  // let the folder choice through the busy guard
  bool skipped = false;
  desktop.during_picker = [&] {
    tick();
    skipped = controller().state_borrowed() && window.progress_detail().isEmpty() &&
              window.dlc_status_text().isEmpty();
  };
  action("choose-folder");
  EXPECT_TRUE(skipped);
  desktop.during_picker = nullptr;
  tick();
  EXPECT_EQ(window.progress_detail(), "");  // applied, then cleared by the result
  EXPECT_EQ(window.dlc_status_text(), "No DLC packages were found.");
}

TEST_F(Pump, ElapsedTimeWhileBusyAndThePrimaryButtonAfterAPageChange) {
  controller().begin_busy("Preparing your game");
  EXPECT_EQ(window.elapsed_text(), "Elapsed 00:00:00");
  state().job_start_time -= std::chrono::seconds(3725);
  window.set_current_page(1);
  tick();
  EXPECT_EQ(window.elapsed_text(), "Elapsed 01:02:05");
  EXPECT_EQ(window.primary_action_text(), "Working\u2026");  // no page check while busy

  controller().refresh_page_state();
  tick();  // the page change made while busy is picked up now
  EXPECT_EQ(window.primary_action_text(), "Install game");
  EXPECT_FALSE(window.primary_action_enabled());
  window.set_current_page(0);
  tick();
  EXPECT_EQ(window.primary_action_text(), "Set up game");
  EXPECT_TRUE(window.primary_action_enabled());
}

TEST_F(Pump, GameIsRunningReplacesTheBusyTexts) {
  controller().begin_busy("Getting ready to play");
  controller().make_progress_callback()({"Game is running", "frame 1\nframe 2", -1, 0});
  tick();
  EXPECT_EQ(window.status_title(), "Game is running");
  EXPECT_EQ(window.status_detail(), "Close the game window to return to the launcher.");
  EXPECT_EQ(window.progress_detail(), "Game is running / frame 2");
  EXPECT_TRUE(window.busy());
}

TEST_F(Pump, ReleaseCheckResults) {
  window.set_checking_updates(true);
  window.set_available_version_text("old");
  // A newer release: notice, texts and notes.
  send(ReleaseChecked{Release{"v9.0.0", "## Fixes\n\n- one", false, false, {}}});
  tick();
  EXPECT_FALSE(window.checking_updates());
  EXPECT_EQ(window.available_version_text(), "");
  EXPECT_TRUE(window.update_available());
  EXPECT_TRUE(window.update_notice_visible());
  EXPECT_EQ(window.update_notice_text(), "Tarvex v9.0.0 is available");
  EXPECT_EQ(window.update_status_text(), "Tarvex v9.0.0 is available");
  EXPECT_EQ(window.release_notes_title(), "What's new in v9.0.0");
  EXPECT_EQ(window.release_notes()->count(), 2);
  ASSERT_TRUE(state().latest_release);

  // A failed check leaves everything but the two text lines.
  send(ReleaseChecked{std::unexpected("Couldn't reach the release server: timed out")});
  tick();
  EXPECT_EQ(window.update_status_text(), "Couldn't check for updates.");
  EXPECT_EQ(window.available_version_text(), "Couldn't reach the release server: timed out");
  EXPECT_TRUE(window.update_available());
  EXPECT_TRUE(window.update_notice_visible());
  EXPECT_EQ(window.release_notes()->count(), 2);
  EXPECT_EQ(state().latest_release->tag_name, "v9.0.0");

  // The dismissed tag keeps its notice hidden on the next check.
  action("dismiss-update");
  EXPECT_FALSE(window.update_notice_visible());
  send(ReleaseChecked{Release{"v9.0.0", std::nullopt, false, false, {}}});
  tick();
  EXPECT_TRUE(window.update_available());
  EXPECT_FALSE(window.update_notice_visible());
  EXPECT_EQ(window.release_notes()->count(), 0);

  // A tag that is not a version counts as not newer; its notes still show.
  window.set_release_notes_open(true);
  send(ReleaseChecked{Release{"nightly", "Notes", false, false, {}}});
  tick();
  EXPECT_FALSE(window.update_available());
  EXPECT_FALSE(window.update_notice_visible());
  EXPECT_EQ(window.update_status_text(), "No newer release found.");
  EXPECT_EQ(window.release_notes_title(), "What's new in nightly");
  EXPECT_EQ(window.release_notes()->count(), 1);
  EXPECT_TRUE(window.release_notes_open());

  // No release at all closes an open notes dialog: there is nothing to show.
  send(ReleaseChecked{std::optional<Release>()});
  tick();
  EXPECT_FALSE(state().latest_release);
  EXPECT_FALSE(window.update_available());
  EXPECT_EQ(window.update_status_text(), "No stable release is available yet.");
  EXPECT_FALSE(window.release_notes_open());
  EXPECT_EQ(window.release_notes()->count(), 0);
}

// Megabytes of notes are shown up to a quarter of a MiB and end with "…",
// so the window is not held for seconds converting them.
TEST_F(Pump, LongNotesAreCutAtALineBreak) {
  std::string body;
  while (body.size() < (8u << 20)) body += "a\n\n";
  send(ReleaseChecked{Release{"v9.0.0", body, false, false, {}}});
  tick();
  const auto& rows = window.release_notes()->rows();
  ASSERT_GT(rows.size(), 80000u);
  EXPECT_LT(rows.size(), 90000u);
  EXPECT_EQ(rows.back().text, QStringLiteral("\u2026"));
  EXPECT_EQ(rows[rows.size() - 2].text, "a");

  // One line with no break: cut between characters, never inside one.
  std::string line;
  while (line.size() < (1u << 20)) line += "\xC3\xA9";
  send(ReleaseChecked{Release{"v9.0.1", "x" + line, false, false, {}}});
  tick();
  ASSERT_EQ(window.release_notes()->rows().size(), 2u);
  const QString cut = window.release_notes()->rows()[0].text;
  EXPECT_FALSE(cut.contains(QChar(0xFFFD)));
  EXPECT_EQ(cut.size(), 1 + ((256 << 10) - 1) / 2);
  EXPECT_EQ(window.release_notes()->rows()[1].text, QStringLiteral("\u2026"));

  // Notes within the limit stay whole.
  const std::string whole(250u << 10, 'w');
  send(ReleaseChecked{Release{"v9.0.2", whole, false, false, {}}});
  tick();
  ASSERT_EQ(window.release_notes()->rows().size(), 1u);
  EXPECT_EQ(window.release_notes()->rows()[0].text.size(), static_cast<qsizetype>(whole.size()));
}

TEST_F(Pump, AFailedSetupShowsTheAttentionViewWithTheLogTail) {
  const fs::path root = make_installation("game", false);
  write_text(root / "out" / "launcher" / "latest.log", "one\r\ntwo\r\n");
  state().game_folder = root;
  controller().begin_busy("Preparing your game");
  send(SetupFinished{true, "The disc image could not be read."});
  tick();
  EXPECT_FALSE(window.busy());
  EXPECT_TRUE(state().attention);
  EXPECT_EQ(window.status_title(), "Needs attention");
  EXPECT_EQ(window.status_detail(), "The disc image could not be read.");
  EXPECT_EQ(window.primary_action_text(), "Back to game");
  EXPECT_EQ(window.secondary_action_text(), "Open launcher log");
  EXPECT_EQ(window.attention_log(), "one\ntwo");
  EXPECT_TRUE(window.settings_available());  // settings reloaded for the installation
}

TEST_F(Pump, DlcScanAndInstallResults) {
  const fs::path root = make_installation("game", true);
  state().game_folder = root;
  window.dlc_ready_packs()->set_rows({{"a.zip / 1.0 MiB", "Kept"}});

  // A failed scan leaves the lists as they were.
  send(DlcImported{std::unexpected("No DLC packages were found in a.zip.")});
  tick();
  EXPECT_EQ(window.dlc_status_text(), "No DLC packages were found in a.zip.");
  EXPECT_EQ(window.dlc_ready_packs()->count(), 1);

  auto staging = morvanta::TempFolder::create_in(temp.path());
  ASSERT_TRUE(staging);
  const fs::path staged = staging->path();
  auto selection = std::make_shared<const DlcSelection>(
      std::vector<DlcPackage>{{std::string(40, 'A'), "Costume <b>One</b>", "a.zip", staged / "x", 1048576},
                              {std::string(40, 'B'), "Costume Two", "a.zip", staged / "y", 2097152}},
      std::move(*staging));
  send(DlcImported{selection});
  tick();
  EXPECT_EQ(window.dlc_status_text(), "2 DLC pack(s) found. Review them before installing.");
  ASSERT_EQ(window.dlc_ready_packs()->count(), 2);
  EXPECT_EQ(window.dlc_ready_packs()->rows()[0], (DlcPackItem{"a.zip / 1.0 MiB", "Costume <b>One</b>"}));
  EXPECT_EQ(state().dlc_selection, selection);

  // A failed install keeps the selection; a successful one drops it.
  send(DlcInstalled{std::unexpected("The DLC tool failed.")});
  tick();
  EXPECT_EQ(window.dlc_status_text(), "The DLC tool failed.");
  EXPECT_EQ(state().dlc_selection, selection);
  EXPECT_EQ(window.dlc_ready_packs()->count(), 2);
  selection.reset();
  send(DlcInstalled{{}});
  tick();
  EXPECT_EQ(window.dlc_status_text(), "DLC installed. Restart the game to use it.");
  EXPECT_FALSE(state().dlc_selection);
  EXPECT_EQ(window.dlc_ready_packs()->count(), 0);
  EXPECT_FALSE(fs::exists(staged));  // the last holder removed the staging folder
}

TEST_F(Pump, LauncherUpdateResults) {
  send(LauncherUpdated{std::optional<LauncherDownload>()});
  tick();
  EXPECT_EQ(window.current_page(), 4);
  EXPECT_EQ(window.update_status_text(), "You have the latest stable launcher.");

  window.set_current_page(0);
  send(LauncherUpdated{std::unexpected("The download's digest does not match.")});
  tick();
  EXPECT_EQ(window.current_page(), 4);
  EXPECT_EQ(window.update_status_text(), "Couldn't update the launcher.");
  EXPECT_EQ(window.available_version_text(), "The download's digest does not match.");

  // A verified download starts the second stage and ends the process.
  const std::string digest(64, 'a');
  send(LauncherUpdated{std::optional<LauncherDownload>(LauncherDownload{temp / "updates" / "new", digest})});
  tick();
  ASSERT_EQ(update_starts.size(), 1u);
  EXPECT_EQ(update_starts[0], path_text(temp / "updates" / "new") + " " + path_text(exe()) + " " + digest);
  EXPECT_EQ(desktop.exits, 1);

  update_start_result = fail(Error("Missing updater directory"));
  send(LauncherUpdated{std::optional<LauncherDownload>(LauncherDownload{"new", digest})});
  tick();
  EXPECT_EQ(desktop.exits, 1);
  EXPECT_EQ(window.available_version_text(), "Couldn't update the launcher. Missing updater directory");
}

TEST_F(Pump, ASecondStageThatCannotStartKeepsTheLauncherRunning) {
  // The real first stage: the download changed after it was checked.
  CoreServices real;
  write_text(temp / "updates" / "new", "changed");
  auto started = real.start_launcher_update(temp / "updates" / "new", exe(), std::string(64, '0'));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "The downloaded launcher changed before the update.");
}

TEST_F(Pump, ShortcutResults) {
  send(ShortcutCreated{{}});
  tick();
  EXPECT_EQ(window.status_detail(), "Desktop shortcut created.");
  send(ShortcutCreated{std::unexpected("The Desktop folder could not be found.")});
  tick();
  EXPECT_EQ(window.status_detail(), "The Desktop folder could not be found.");
}

}  // namespace
}  // namespace morvanta::test
