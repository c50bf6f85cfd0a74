// The action dispatcher: its guards in order, then every action id with the
// picker, job or property change it leads to.
#include "controller_fixture.h"
#include "core/files.h"
#include "core/launcher.h"
#include "dlc/install.h"
#include "settings/settings_file.h"
#include "support/scoped_env.h"

namespace morvanta::test {
namespace {

using Dispatch = ControllerTest;

const std::string kManaged(kManagedText);

// Rows with two conditions set settle the order. Managed with busy must give the managed text, so
// that guard comes before the busy one; busy with help must still open the notices, so neither of
// those two blocks them.
TEST_F(Dispatch, GuardsRunInOrderManagedBusyNotesHelp) {
  struct Case {
    // nullptr is the case without a managed marker.
    const char* managed;
    bool busy, notes, help;
    const char* id;
    bool reaches;  // the id's own effect happens
    bool managed_text;
  };
  const Case cases[] = {
      {"1", true, false, false, "check-updates", false, true},  // managed answers even while busy
      {"1", false, true, false, "shortcut", false, true},
      {"1", false, false, false, "update-launcher", false, true},
      {"1 ", false, false, false, "check-updates", true, false},  // only exactly "1" is managed
      {nullptr, true, false, false, "check-updates", false, false},
      {nullptr, false, true, false, "check-updates", false, false},
      {nullptr, false, true, false, "notices", false, false},  // notes dialog: nothing at all
      {nullptr, false, false, true, "check-updates", false, false},
      {nullptr, false, false, true, "notices", true, false},  // help dialog: only the notices
      {nullptr, true, false, false, "notices", true, false},  // a job runs: the notices still open
      {nullptr, true, false, true, "notices", true, false},
      {nullptr, true, false, true, "check-updates", false, false},
      {nullptr, false, false, false, "check-updates", true, false},
  };
  for (const Case& c : cases) {
    // Each row gets its own window, desktop and controller, so flags and recorded calls from one
    // row cannot leak into the next.
    MainWindow w;
    FakeDesktop d;
    auto [sender, receiver] = make_job_channel();
    LauncherState s;
    s.exe_path = exe();
    s.launcher_data_folder = temp / "no-such" / "launcher-data";
    CoreServices services = recording_services();
    jobs.clear();
    LauncherController controller(w, d, std::move(s), sender, std::move(receiver), services);
    controller.install_handlers();
    ScopedEnv managed("TARVEXLAUNCHER", c.managed);
    // The flags are set last, after the controller is built and its handlers are installed, so
    // nothing done during that setup can overwrite them.
    w.set_busy(c.busy);
    w.set_release_notes_open(c.notes);
    w.set_help_open(c.help);
    emit w.ui_action(c.id);
    const bool reached = !d.calls.empty();  // a worker started or the notices opened
    EXPECT_EQ(reached, c.reaches) << c.id << " busy " << c.busy << " notes " << c.notes << " help " << c.help;
    EXPECT_EQ(w.available_version_text() == QString::fromStdString(kManaged), c.managed_text) << c.id;
  }
}

// Ids are matched exactly: case counts, the leading space in " primary" is not trimmed, and
// "choose_folder" with an underscore is not "choose-folder". The page check matters because a
// loosely matched "Primary" would have moved the window to page 1.
TEST_F(Dispatch, UnknownIdsAndOtherLetterCaseDoNothing) {
  const QString before = window.status_detail();
  for (const char* id : {"Primary", "PRIMARY", " primary", "launch", "", "choose_folder"}) action(id);
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(window.status_detail(), before);
  EXPECT_EQ(window.current_page(), 0);
}

TEST_F(Dispatch, PrimaryMovesToTheGamePageThenInstallsThenPlays) {
  // Clears the marker for the length of the test, so a value in the surrounding environment cannot
  // turn the presses into refusals.
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  const fs::path folder = temp / "new-game";
  fs::create_directories(folder);
  state().game_folder = folder;
  state().disc_image = temp / "disc.iso";
  // The state was written directly, so the window has to be brought in line with it before the
  // first press.
  controller().refresh_page_state();

  action("primary");  // on the Overview: move to Manage game only
  EXPECT_EQ(window.current_page(), 1);
  EXPECT_TRUE(jobs.empty());

  action("primary");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "setup");
  // The folder exists but is empty, which makes this an install rather than a repair.
  EXPECT_EQ(jobs[0].mode, SetupMode::install);
  // The test never sets the shortcut choice, so this also pins its default as on.
  EXPECT_TRUE(jobs[0].shortcut);
  EXPECT_EQ(jobs[0].disc, temp / "disc.iso");
  EXPECT_EQ(jobs[0].game_folder, folder);
  EXPECT_EQ(jobs[0].data_folder, bin() / "launcher-data");
  EXPECT_EQ(jobs[0].exe, exe());
  EXPECT_TRUE(jobs[0].has_progress);
  // Still busy although the recorded body has already returned, because it sent no message to end
  // the job.
  EXPECT_TRUE(window.busy());
  EXPECT_EQ(window.status_title(), "Preparing your game");
  EXPECT_EQ(window.status_detail(), "Keep the launcher open while this finishes.");

  action("primary");  // busy: ignored
  EXPECT_EQ(jobs.size(), 1u);

  // Another launcher finished the setup meanwhile: the press only refreshes.
  controller().refresh_page_state();
  // The files appear only after the refresh, so the window still offers an install while the disk
  // already holds a complete game. The next press must notice that and start neither an install
  // nor Play.
  make_launcher_installation(folder);
  make_build(folder / "out" / "build" / "win-amd64-release", "x");
  action("primary");
  EXPECT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(window.primary_action_text(), "Play");

  action("primary");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].mode, SetupMode::play);
  // Play asks for no shortcut, although the same untouched choice led the install to ask for one.
  EXPECT_FALSE(jobs[1].shortcut);
  EXPECT_EQ(window.status_title(), "Getting ready to play");
}

// A shortcut is requested only when the game is incomplete, the choice is on and the job is an
// install or repair. Rows one and two differ only in completeness and flip the result; row four
// shows that shaders ignore the choice. The last row shows that the primary button repairs an
// incomplete installation.
TEST_F(Dispatch, RepairAndShadersAskForAShortcutOnlyWhenNotInstalled) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  struct Case {
    bool complete;
    bool create_shortcut;
    const char* id;
    SetupMode mode;
    bool shortcut;
  };
  const Case cases[] = {
      {true, true, "repair", SetupMode::repair, false},
      {false, true, "repair", SetupMode::repair, true},
      {false, false, "repair", SetupMode::repair, false},
      {false, true, "shaders", SetupMode::shaders, false},
      {false, true, "primary", SetupMode::repair, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    jobs.clear();
    // The counter gives each row its own folder, game0 to game4. With a shared one, the build made
    // for the first row would make the later rows complete too.
    state().game_folder = make_installation("game" + std::to_string(n++), c.complete);
    controller().refresh_page_state();
    window.set_create_shortcut(c.create_shortcut);
    action(c.id);
    ASSERT_EQ(jobs.size(), 1u) << c.id;
    EXPECT_EQ(jobs[0].mode, c.mode) << c.id;
    EXPECT_EQ(jobs[0].shortcut, c.shortcut) << c.id << " complete " << c.complete;
    controller().refresh_page_state();
  }
}

TEST_F(Dispatch, ManagedInstallationsRefuseInstallAndRepairButPlayAndPrepareShaders) {
  ScopedEnv managed("TARVEXLAUNCHER", "1");
  // On page 0 the first press would only change the page, so the test starts on page 1 to reach
  // the install itself.
  window.set_current_page(1);
  action("primary");  // nothing installed, Manage game page: an install
  EXPECT_TRUE(state().attention);
  // For setup actions the refusal appears in the status detail, together with the attention state.
  EXPECT_EQ(window.status_detail().toStdString(), kManaged);
  EXPECT_TRUE(jobs.empty());

  // With a complete game the primary button means Play, which is allowed when managed, while
  // repair on the same folder is still refused.
  state().game_folder = make_installation("game", true);
  controller().refresh_page_state();
  action("repair");
  EXPECT_TRUE(jobs.empty());
  action("shaders");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].mode, SetupMode::shaders);
  controller().refresh_page_state();
  action("primary");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].mode, SetupMode::play);
  EXPECT_FALSE(jobs[1].shortcut);
}

TEST_F(Dispatch, ASetupWithoutAGameFolderAsksForOne) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  action("repair");
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(window.status_title(), "Needs attention");
  EXPECT_EQ(window.status_detail(), "Choose a game folder first.");
  EXPECT_EQ(window.secondary_action_text(), "Locate game");
  // Without a game folder there is no log to show, so the button offers to locate the game instead
  // of opening a log.
  EXPECT_EQ(window.attention_log(), "");
}

// One button has three roles, and its label and its effect must agree in each: open the log,
// locate a game, or change the folder.
TEST_F(Dispatch, SecondaryDoesWhatItsLabelSays) {
  // In the attention view with a log: "Open launcher log" opens it.
  const fs::path root = make_installation("game", false);
  write_text(root / "out" / "launcher" / "latest.log", "failed\n");
  state().game_folder = root;
  controller().show_attention("Broken");
  ASSERT_EQ(window.secondary_action_text(), "Open launcher log");
  desktop.open_result = fail("No program opened it.");  // ignored
  action("secondary");
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0], "open-path " + path_text(root / "out" / "launcher" / "latest.log"));
  // The failed open must not replace the message that brought up the attention view.
  EXPECT_EQ(window.status_detail(), "Broken");

  // In the attention view without a folder the button still reads "Locate
  // game", and locates one.
  desktop.calls.clear();
  state().game_folder.reset();
  controller().refresh_page_state();
  controller().show_attention("Choose a game folder first.");
  ASSERT_EQ(window.secondary_action_text(), "Locate game");
  desktop.folder_answers.push_back(root);
  // Picking a valid folder also ends the attention view. The picker gets no start folder, shown as
  // "-", because the folder was reset above.
  action("secondary");
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0], "choose-folder Choose your game folder | -");
  EXPECT_EQ(state().game_folder, root);
  EXPECT_FALSE(state().attention);

  // Outside the attention view it is the folder choice, starting in the folder.
  desktop.calls.clear();
  // No answer is queued, so this picker is cancelled; only the start folder it was given matters
  // here.
  action("secondary");
  EXPECT_EQ(desktop.calls.at(0), "choose-folder Choose your game folder | " + path_text(root));
}

TEST_F(Dispatch, ChoosingAFolderCanonicalisesRemembersAndReloads) {
  const fs::path root = make_installation("game", true);
  fs::create_directories(temp / "links");
  fs::create_symlink(root, temp / "links" / "game-link");
  auto staging = morvanta::TempFolder::create_in(temp.path());
  // The package list is empty because only the presence of a selection is checked. The selection
  // takes over the staging folder.
  state().dlc_selection = std::make_shared<const DlcSelection>(std::vector<DlcPackage>{}, std::move(*staging));

  desktop.folder_answers.push_back(std::nullopt);  // cancelled: nothing changes
  action("choose-folder");
  EXPECT_FALSE(state().game_folder);
  EXPECT_TRUE(state().dlc_selection);

  desktop.folder_answers.push_back(temp / "links" / "game-link");
  action("choose-folder");
  // The link links/game-link resolves to game, and the state, the location file and the window
  // must all hold that resolved path. The expected value is canonicalised too, since the temporary
  // folder may itself be reached through a link.
  EXPECT_EQ(state().game_folder, fs::canonical(root));
  EXPECT_FALSE(state().dlc_selection);
  EXPECT_EQ(read_text(bin() / "launcher-data" / "game-location.txt"), path_text(fs::canonical(root)));
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(window.settings_available());
  EXPECT_EQ(window.game_folder_text().toStdString(), path_text(fs::canonical(root)));

  // The same folder again still drops a new selection.
  auto again = morvanta::TempFolder::create_in(temp.path());
  state().dlc_selection = std::make_shared<const DlcSelection>(std::vector<DlcPackage>{}, std::move(*again));
  desktop.folder_answers.push_back(root);
  // Choosing the current folder is not skipped as a no-op: the selection is dropped all the same.
  action("choose-folder");
  EXPECT_FALSE(state().dlc_selection);

  // A location file that cannot be written keeps the folder for this run.
  fs::remove_all(bin() / "launcher-data");
  // A regular file now stands where the parent folder should be, so writing game-location.txt
  // below it fails whatever permissions the test runs with.
  write_text(bin() / "launcher-data", "a file where the folder should be");
  desktop.folder_answers.push_back(root);
  action("choose-folder");
  EXPECT_EQ(state().game_folder, fs::canonical(root));
  // Only the start is compared, because the rest is the underlying error.
  EXPECT_TRUE(window.status_detail().startsWith("Couldn't remember this folder for next time. "));
}

TEST_F(Dispatch, DiscImagePickerAndFolderOpeners) {
  // The angle brackets check that the name is shown literally and not taken as markup. The state
  // keeps the full path, while the window shows only the file name.
  desktop.file_answers.push_back(temp / "some dir" / "Disc <1>.iso");
  action("choose-iso");
  EXPECT_EQ(desktop.calls.at(0), "choose-file Choose your Xbox 360 disc image | Xbox 360 disc image *.iso");
  EXPECT_EQ(state().disc_image, temp / "some dir" / "Disc <1>.iso");
  EXPECT_EQ(window.disc_image_text(), "Disc <1>.iso");

  // The single queued answer is used up, so this picker is cancelled and the earlier image must
  // stay.
  action("choose-iso");  // cancelled
  EXPECT_EQ(state().disc_image, temp / "some dir" / "Disc <1>.iso");

  desktop.calls.clear();
  action("open-game");  // no folder: nothing
  action("open-saves");
  EXPECT_TRUE(desktop.calls.empty());

  // The test never creates this folder, yet both paths are expected to reach the desktop; a
  // failure is reported from what the open returns.
  state().game_folder = temp / "g";
  action("open-game");
  action("open-saves");
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"open-path " + path_text(temp / "g"),
                                                      "open-path " + path_text(temp / "g" / "user")}));
  desktop.open_result = fail("No program opened it.");
  action("open-saves");
  EXPECT_EQ(window.status_detail(), "Couldn't open the folder. No program opened it.");
}

TEST_F(Dispatch, ShortcutAndDlcJobs) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  action("shortcut");  // no folder
  action("dlc-install");
  EXPECT_TRUE(jobs.empty());

  // An incomplete installation is enough for a shortcut, but not for choosing DLC.
  const fs::path root = make_installation("game", false);
  state().game_folder = root;
  controller().refresh_page_state();
  action("dlc-zips");  // not installed: no picker
  action("dlc-folder");
  EXPECT_TRUE(desktop.calls.empty());

  action("shortcut");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "shortcut");
  EXPECT_EQ(jobs[0].game_folder, root);
  EXPECT_EQ(window.status_title(), "Creating desktop shortcut");
  // Stands in for the end of the job. Without it the window would stay busy and the next actions
  // would be ignored.
  controller().refresh_page_state();

  make_build(root / "out" / "build" / "win-amd64-release", "x");
  controller().refresh_page_state();
  action("dlc-zips");  // cancelled
  EXPECT_EQ(jobs.size(), 1u);
  // The names are given out of order on purpose: the job must receive them as picked, not sorted.
  desktop.files_answers.push_back({temp / "b.zip", temp / "a.zip"});
  action("dlc-zips");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].name, "dlc-import");
  EXPECT_EQ(jobs[1].chosen, (std::vector<fs::path>{temp / "b.zip", temp / "a.zip"}));
  EXPECT_EQ(window.status_title(), "Reading DLC packages");
  controller().refresh_page_state();

  desktop.folder_answers.push_back(temp / "dlc");
  action("dlc-folder");
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[2].chosen, (std::vector<fs::path>{temp / "dlc"}));
  // The first choose-files was cancelled, so no "worker" follows it, while the second has one. The
  // DLC folder picker shows "-" because it gets no start folder, even though a game folder is set.
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"worker", "choose-files Choose DLC ZIPs | ZIP archives *.zip",
                                                     "choose-files Choose DLC ZIPs | ZIP archives *.zip", "worker",
                                                     "choose-folder Choose DLC folder | -", "worker"}));
  controller().refresh_page_state();

  auto staging = morvanta::TempFolder::create_in(temp.path());
  state().dlc_selection = std::make_shared<const DlcSelection>(std::vector<DlcPackage>{}, std::move(*staging));
  action("dlc-install");
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[3].name, "dlc-install");
  // Compares shared pointers, so the job must receive the very same selection object and not an
  // equal copy.
  EXPECT_EQ(jobs[3].selection, state().dlc_selection);
  EXPECT_TRUE(jobs[3].has_progress);
  EXPECT_EQ(window.status_title(), "Installing DLC");
  controller().refresh_page_state();

  action("dlc-clear");
  EXPECT_FALSE(state().dlc_selection);
  EXPECT_EQ(window.dlc_status_text(), "Selection cleared. Your installed packs were kept.");
  // Clearing removed the selection, so there is nothing to install and the job count stays at
  // four.
  action("dlc-install");
  EXPECT_EQ(jobs.size(), 4u);

  // dlc-refresh lists again; a listing error becomes the page's status line.
  const fs::path headers = dlc_headers_folder(root);
  fs::create_directories(temp / "elsewhere");
  fs::create_directories(headers.parent_path());
  // The headers folder itself becomes a link to another folder, which the listing refuses to
  // follow.
  fs::create_symlink(temp / "elsewhere", headers);
  // A leftover row shows whether a failed listing empties the list or leaves old packs on display.
  window.dlc_installed_packs()->set_rows({{"Installed", "Stale"}});
  action("dlc-refresh");
  EXPECT_EQ(window.dlc_status_text(), "The destination contains a folder link.");
  EXPECT_EQ(window.dlc_installed_packs()->count(), 0);

  // Once the listing works again, Refresh takes the old error away; a
  // message that is no error stays.
  fs::remove(headers);
  // Removing the link leaves its target alone, so the headers folder is now simply missing, which
  // counts as an empty listing and not as an error.
  action("dlc-refresh");
  EXPECT_EQ(window.dlc_status_text(), "");
  action("dlc-clear");
  action("dlc-refresh");
  EXPECT_EQ(window.dlc_status_text(), "Selection cleared. Your installed packs were kept.");
}

// The release check has its own flag beside the busy state. While it is set, neither a second
// check nor a launcher update may start.
TEST_F(Dispatch, UpdatesActions) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  action("check-updates");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "release-check");
  EXPECT_TRUE(window.checking_updates());
  action("check-updates");  // already checking
  action("update-launcher");
  EXPECT_EQ(jobs.size(), 1u);

  // The recorded check never reports a result, so the flag is cleared by hand to let the update
  // through.
  window.set_checking_updates(false);
  action("update-launcher");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].name, "launcher-update");
  EXPECT_EQ(jobs[1].data_folder, bin() / "launcher-data");
  EXPECT_TRUE(jobs[1].has_progress);
  EXPECT_EQ(window.status_title(), "Updating launcher");
  controller().refresh_page_state();

  // view-release: the releases page, or the release's own page.
  action("view-release");
  state().latest_release = Release{"v1.2.3", std::nullopt, false, false, {}};
  action("view-release");
  // The last two calls are the two view-release presses; the "worker" entries of the earlier jobs
  // come before them. With no known release the plain page opens, and with tag v1.2.3 the address
  // gains "/tag/v1.2.3".
  EXPECT_EQ(desktop.calls.at(desktop.calls.size() - 2), "open-web " + releases_page_address());
  EXPECT_EQ(desktop.calls.back(), "open-web " + releases_page_address() + "/tag/v1.2.3");
  desktop.open_result = fail("No program opened it.");
  action("view-release");
  EXPECT_EQ(window.available_version_text(), "No program opened it.");

  // dismiss-update remembers the tag, or clears it before any check.
  window.set_update_notice_visible(true);
  action("dismiss-update");
  EXPECT_EQ(state().dismissed_release_tag, "v1.2.3");
  EXPECT_FALSE(window.update_notice_visible());
  // With no known release, dismissing must also clear the v1.2.3 remembered a moment ago, not keep
  // it.
  state().latest_release.reset();
  window.set_update_notice_visible(true);
  action("dismiss-update");
  EXPECT_FALSE(state().dismissed_release_tag);
  EXPECT_FALSE(window.update_notice_visible());
}

// Follows unsaved settings through a conflict with the file on disk. Play, choosing a folder and
// updating the launcher all save first, and a failed save must stop each of them before it does
// anything else.
TEST_F(Dispatch, SettingsActionsAndAFailedSaveStoppingTheAction) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  action("settings-recommended");  // no settings loaded: nothing
  action("settings-save");         // nothing unsaved: nothing
  EXPECT_EQ(window.settings_status(), "");

  const fs::path root = make_installation("game", true);
  state().game_folder = root;
  action("settings-reload");
  EXPECT_TRUE(window.settings_available());
  EXPECT_EQ(window.settings_status(), "Changes apply on the next launch.");
  // Pins the number of rows, so adding or removing a setting means changing this value.
  EXPECT_EQ(window.settings_rows()->count(), 15);
  action("settings-recommended");
  EXPECT_TRUE(window.settings_dirty());
  EXPECT_EQ(window.settings_status(), "Unsaved changes \u00B7 Save or Play to apply.");

  // The file changed outside: the save before Play fails and Play does not start.
  write_text(root / "user" / "pc-settings.toml", "vsync = true\n");
  // The refresh must neither drop the unsaved edits nor adopt the outside change: the press after
  // it still tries to save and still meets the conflict.
  controller().refresh_page_state();
  action("primary");
  EXPECT_TRUE(jobs.empty());
  // The failed save brings up the page whose status line explains it, instead of leaving the
  // player on the page where Play was pressed.
  EXPECT_EQ(window.current_page(), 3);
  EXPECT_EQ(window.settings_status(),
            "Could not save settings. The game settings changed outside this page. Reload them before saving.");
  // A usable answer is queued so that only the failed save can be what stops this action; reaching
  // the picker would leave an entry in the calls.
  desktop.folder_answers.push_back(root);
  action("choose-folder");  // stopped before the picker
  action("update-launcher");
  EXPECT_TRUE(desktop.calls.empty());
  EXPECT_TRUE(jobs.empty());

  // Reloading discards the edits and takes the file as it is now as the new starting point, so the
  // same change can be saved afterwards.
  action("settings-reload");
  EXPECT_FALSE(window.settings_dirty());
  action("settings-recommended");
  action("settings-save");
  EXPECT_EQ(window.settings_status(), "Saved \u00B7 Applies on the next launch.");
  EXPECT_FALSE(window.settings_dirty());
  // Reads the file itself, since the status text alone would not prove that the recommended value
  // was written.
  EXPECT_NE(read_text(root / "user" / "pc-settings.toml").find("swap_post_effect = \"fxaa\""), std::string::npos);
}

TEST_F(Dispatch, NoticesOpenTheLauncherNoticesOfTheUnpackedKit) {
  action("notices");
  ASSERT_EQ(desktop.calls.size(), 1u);
  const std::string opened = desktop.calls[0].substr(std::string("open-path ").size());
  // Only the beginning and end of the path are compared, which leaves the folder names between
  // them open.
  EXPECT_TRUE(opened.starts_with(path_text(bin() / "launcher-data" / "source"))) << opened;
  EXPECT_TRUE(opened.ends_with("/launcher/assets/LAUNCHER_NOTICES.md")) << opened;
  // The fixture creates only the bin folder, so this file exists because the action unpacked it.
  EXPECT_TRUE(fs::is_regular_file(path_from_utf8(opened)));

  // A kit without the launcher's notices: its own THIRD_PARTY.md.
  fs::remove(path_from_utf8(opened));
  // The missing file must not be restored by a second unpacking; the action falls back to the
  // other document.
  action("notices");
  ASSERT_EQ(desktop.calls.size(), 2u);
  EXPECT_TRUE(desktop.calls[1].ends_with("/THIRD_PARTY.md")) << desktop.calls[1];

  desktop.open_result = fail("No program opened it.");
  action("notices");
  EXPECT_EQ(window.status_detail(), "Couldn't open the notices. No program opened it.");
  EXPECT_EQ(window.dialog_message(), "") << "no dialog is open";

  // From inside the Help dialog the failure shows in the dialog too, until
  // it closes.
  window.set_help_open(true);
  // The notices may still be opened while Help is open, so a failure can happen there, and the
  // dialog needs its own copy of the message.
  action("notices");
  EXPECT_EQ(window.dialog_message(), "Couldn't open the notices. No program opened it.");
  window.set_help_open(false);
  EXPECT_EQ(window.dialog_message(), "");
}

// Both kinds of start set a flag before the worker runs: busy for a game job, and the checking
// flag for a release check. Each must be taken back when the start fails, or later presses would
// be ignored.
TEST_F(Dispatch, AWorkerThatCannotStartLeavesNoBusyStateBehind) {
  ScopedEnv managed("TARVEXLAUNCHER", nullptr);
  desktop.worker_fails = true;
  state().game_folder = make_installation("game", true);
  controller().refresh_page_state();
  action("primary");
  EXPECT_FALSE(window.busy());
  EXPECT_EQ(window.status_title(), "Ready when you are.");
  // Only the outer message is shown; the inner cause from the fake desktop, "Resource temporarily
  // unavailable", does not appear.
  EXPECT_EQ(window.status_detail(), "Couldn't start the background task.");
  EXPECT_EQ(window.primary_action_text(), "Play");

  // This failure goes to the update texts and not to the status line used by the game jobs.
  action("check-updates");
  EXPECT_FALSE(window.checking_updates());
  EXPECT_EQ(window.update_status_text(), "Couldn't check for updates.");
  EXPECT_EQ(window.available_version_text(), "Couldn't start the background task.");
}

}  // namespace
}  // namespace morvanta::test
