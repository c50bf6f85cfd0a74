// The event pump, the chrome handlers and the action dispatcher.
#include "ui/controller.h"

#include <QThread>

#include <algorithm>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/launcher.h"
#include "install/layout.h"
#include "packages/kits.h"
#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "ui/qt_text.h"
#include "ui/trace.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

// Inherits the call operator of each lambda it is built from, so std::visit picks the branch by
// the type of the message. A new job message without a branch of its own fails to compile instead
// of being dropped.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The notices file of the launcher itself inside the source kit, and the kit's
// own notices as the fallback.
constexpr std::string_view kLauncherNoticesFile = "launcher/assets/LAUNCHER_NOTICES.md";
constexpr std::string_view kKitNoticesFile = "THIRD_PARTY.md";

}  // namespace

std::string bundled_game_version_text() { return std::string(trim_white(build_values::kGameVersionText)); }

std::string releases_page_address() { return std::string(repository_web_address()) + "/releases"; }

// The desktop is held as a plain reference and must outlive the controller, while the QPointer to
// the window turns null once the window is destroyed.
LauncherController::LauncherController(MainWindow& window, Desktop& desktop, LauncherState state, JobSender sender,
                                       JobReceiver receiver, CoreServices services)
    : window_(&window),
      desktop_(desktop),
      state_(std::move(state)),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      services_(std::move(services)),
      last_seen_page_(window.current_page()) {}

// Handlers call this on entry and again after a picker returns, because the picker's nested event
// loop may have destroyed the window in the meantime.
MainWindow* LauncherController::window() const {
  MainWindow* window = window_.data();
  if (!window || window->thread() != QThread::currentThread()) return nullptr;
  return window;
}

// The window is the context object of these connections, so they end with it, but the lambdas
// capture this: the controller must stay alive as long as the window can emit. A second call would
// connect each signal twice and run its handler twice.
void LauncherController::install_handlers() {
  MainWindow* w = window_.data();
  if (!w) return;
  QObject::connect(w, &MainWindow::ui_action, w, [this](const QString& id) { on_ui_action(id); });
  QObject::connect(w, &MainWindow::setting_changed, w, [this](int row, int option) { on_setting_changed(row, option); });
  QObject::connect(w, &MainWindow::open_link, w, [this](const QString& link) { on_open_link(link); });
  QObject::connect(w, &MainWindow::window_control, w, [this](const QString& id) { on_window_control(id); });
  QObject::connect(w, &MainWindow::drag_window, w, [this](double dx, double dy) { on_drag_window(dx, dy); });
  QObject::connect(w, &MainWindow::resize_window, w, [this](double dx, double dy) { on_resize_window(dx, dy); });
  // The page may have changed since construction; reading it again keeps the first tick from
  // taking that for a page switch.
  last_seen_page_ = w->current_page();
}

// ---------------------------------------------------------------- event pump

void LauncherController::on_timer_tick() {
  MainWindow* w = window();
  if (!w) return;
  // A handler is running (a picker's nested event loop): the slot and the
  // channel keep everything for the next tick.
  if (borrowed_) return;
  // Cleared by the destructor on leaving the function, so an early return or an exception cannot
  // leave the flag set and stop later ticks.
  Borrow borrow(borrowed_);

  // Progress goes first and queued results second, so a result has the last word within a tick.
  // The other way round, a finished job's leftover progress would overwrite the text its result
  // had just set.
  if (auto event = state_.progress_slot->take()) handle_job_message(Progress{std::move(*event)});
  while (auto message = receiver_.try_receive()) handle_job_message(std::move(*message));

  if (w->busy()) {
    // The cast drops fractions: 75.9 seconds since the start count as 75.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - state_.job_start_time);
    w->set_elapsed_text(q(format_elapsed_text(elapsed)));
  } else if (!state_.attention) {
    const int page = w->current_page();
    // Page switches are found by polling. While a job runs or attention is set this branch is
    // skipped and last_seen_page_ keeps its old value, so a switch made then is picked up on the
    // first idle tick afterwards.
    if (page != last_seen_page_) {
      last_seen_page_ = page;
      update_primary_action(state_.game_folder.has_value(), state_.disc_image.has_value());
    }
  }
}

// Takes the message by value so that the branches can move its contents into state_. It uses
// window_ unchecked, so the caller must have made sure the window still exists, as on_timer_tick
// does.
void LauncherController::handle_job_message(JobMessage message) {
  MainWindow& w = *window_;
  std::visit(
      Overloaded{
          [&](Progress& m) {
            w.set_progress(m.event.percent);
            w.set_progress_detail(q(format_progress_line(m.event)));
            // This text is matched exactly against the title in the job's progress event;
            // rewording it on one side alone would leave the busy title in place while the game
            // runs.
            if (m.event.title == "Game is running") {
              w.set_status_title(QStringLiteral("Game is running"));
              w.set_status_detail(QStringLiteral("Close the game window to return to the launcher."));
            }
          },
          [&](ReleaseChecked& m) {
            // The result has two layers: the outer one says whether the check worked, the inner
            // one whether a release exists. The outer must be tested first. No page refresh is
            // needed here, since a check uses its own flag and not the busy state.
            trace_line(m.release ? "job-end release-check ok" : "job-end release-check failed");
            w.set_checking_updates(false);
            w.set_available_version_text(QString());
            // A failed check leaves latest_release and the update notice from an earlier
            // successful check as they were.
            if (!m.release) {
              w.set_update_status_text(QStringLiteral("Couldn't check for updates."));
              w.set_available_version_text(q(m.release.error()));
              return;
            }
            // Forgetting the old release also makes "view-release" fall back to the general
            // releases page.
            if (!*m.release) {
              state_.latest_release.reset();
              show_release_notes("");
              w.set_update_available(false);
              w.set_update_notice_visible(false);
              w.set_update_status_text(QStringLiteral("No stable release is available yet."));
              return;
            }
            Release& release = **m.release;
            // Versions that cannot be compared count as not newer, so no update is offered for
            // them.
            const bool newer = is_release_newer(release.tag_name, bundled_game_version_text()).value_or(false);
            w.set_update_available(newer);
            // Dismissal covers one tag only. With "0.1.26" dismissed, another check that finds
            // 0.1.26 keeps the notice hidden though the update stays available; a newer 0.1.27
            // differs from the stored tag and shows the notice again.
            w.set_update_notice_visible(newer && (!state_.dismissed_release_tag ||
                                                  *state_.dismissed_release_tag != release.tag_name));
            const QString available = q(fill("Tarvex {} is available", {release.tag_name}));
            w.set_update_notice_text(available);
            w.set_update_status_text(newer ? available : QStringLiteral("No newer release found."));
            w.set_release_notes_title(q(fill("What's new in {}", {release.tag_name})));
            show_release_notes(release.body.value_or(""));
            // Must come last: release refers into the message, and the lines above still read its
            // tag and body.
            state_.latest_release = std::move(release);
          },
          [&](SetupFinished& m) {
            trace_line(m.failed ? "job-end setup failed" : "job-end setup ok");
            // The refreshes run before the result text is written, so that text is what remains on
            // screen.
            refresh_page_state();
            reload_game_settings();
            refresh_dlc_lists();
            if (m.failed) {
              show_attention(m.message);
            } else if (!m.message.empty()) {
              w.set_status_detail(q(m.message));
            }
          },
          [&](DlcImported& m) {
            trace_line(m.selection ? "job-end dlc-import ok" : "job-end dlc-import failed");
            refresh_page_state();
            // On failure the earlier selection, if there was one, is kept.
            if (!m.selection) {
              show_dlc_status(q(m.selection.error()), true);
              return;
            }
            // Counted before the selection is moved into state_ below, which would leave this
            // handle empty.
            const std::size_t count = (*m.selection)->packages.size();
            show_dlc_status(
                q(fill("{} DLC pack(s) found. Review them before installing.", {std::to_string(count)})), false);
            state_.dlc_selection = std::move(*m.selection);
            // Runs after the new selection is stored, so the lists are rebuilt from it.
            refresh_dlc_lists();
          },
          [&](DlcInstalled& m) {
            trace_line(m.result ? "job-end dlc-install ok" : "job-end dlc-install failed");
            refresh_page_state();
            if (m.result) {
              // Dropped only on success. After a failure the selection stays, so the install can
              // be tried again without reading the packages anew.
              state_.dlc_selection.reset();
              show_dlc_status(QStringLiteral("DLC installed. Restart the game to use it."), false);
            } else {
              show_dlc_status(q(m.result.error()), true);
            }
            refresh_dlc_lists();
          },
          [&](LauncherUpdated& m) {
            trace_line(m.download ? "job-end launcher-update ok" : "job-end launcher-update failed");
            refresh_page_state();
            // The outcome texts below belong to the updates page, so it is brought to the front
            // whichever page the player was on.
            w.set_current_page(kUpdatesPage);
            if (!m.download) {
              w.set_update_status_text(QStringLiteral("Couldn't update the launcher."));
              w.set_available_version_text(q(m.download.error()));
              return;
            }
            // A successful job without a download means there was nothing newer to fetch.
            if (!*m.download) {
              w.set_update_status_text(QStringLiteral("You have the latest stable launcher."));
              return;
            }
            const LauncherDownload& download = **m.download;
            // The launcher exits only once the hand-over has started. If that fails it keeps
            // running, already out of the busy state, and shows the error.
            if (auto started = services_.start_launcher_update(download.path, state_.exe_path, download.sha256)) {
              trace_line("exit launcher-update");
              desktop_.exit_after_launcher_update();
              return;
            } else {
              w.set_available_version_text(q("Couldn't update the launcher. " + started.error().full_text()));
            }
          },
          [&](ShortcutCreated& m) {
            trace_line(m.result ? "job-end shortcut ok" : "job-end shortcut failed");
            refresh_page_state();
            w.set_status_detail(m.result ? QStringLiteral("Desktop shortcut created.") : q(m.result.error()));
          },
      },
      message);
}

// Call this before start_job. It empties the progress slot so that a leftover event from an
// earlier job cannot appear under the new title; clearing it after the start could throw away the
// new job's first event. Once busy is set, the dispatcher turns away further actions except the
// one allowed beside jobs.
void LauncherController::begin_busy(std::string_view title) {
  MainWindow& w = *window_;
  state_.progress_slot->clear();
  w.set_elapsed_text(QStringLiteral("Elapsed 00:00:00"));
  w.set_busy(true);
  w.set_status_title(q(title));
  w.set_status_detail(q(kBusyDetail));
  w.set_primary_action_text(QStringLiteral("Working\u2026"));
  w.set_progress_detail(QString());
  w.set_progress(-1);
  state_.job_start_time = std::chrono::steady_clock::now();
}

ProgressCallback LauncherController::make_progress_callback() {
  // The namespace is needed: inside the class the plain name finds this member, which hides the
  // free function.
  return morvanta::make_progress_callback(state_.progress_slot);
}

// ---------------------------------------------------------------- chrome handlers

void LauncherController::on_ui_action(const QString& id) {
  if (!window()) return;
  // Handlers do not nest; an action raised inside a picker's loop is dropped.
  if (borrowed_) return;
  // Held for the whole action, including the time a picker is open, so timer ticks and setting
  // changes do nothing until it returns.
  Borrow borrow(borrowed_);
  // The temporary string lives until the call returns, so the view passed to the dispatcher stays
  // valid throughout.
  dispatch_ui_action(id.toStdString());
}

// Changes the settings in memory only; save_settings_if_changed writes them later, on
// "settings-save" or before steps such as setup. The row number indexes both settings_row_values
// and setting_definitions, so the two must keep the same order.
void LauncherController::on_setting_changed(int row, int option) {
  MainWindow* w = window();
  if (!w) return;
  // Negative numbers are turned away before the casts below, which would make -1 the largest
  // size_t.
  if (row < 0 || option < 0 || w->busy()) return;
  if (borrowed_) return;
  Borrow borrow(borrowed_);
  const auto r = static_cast<std::size_t>(row);
  const auto o = static_cast<std::size_t>(option);
  // The row is checked first because the second test already reads that row.
  if (r >= state_.settings_row_values.size() || o >= state_.settings_row_values[r].size()) return;
  std::string value = state_.settings_row_values[r][o];
  const auto definitions = setting_definitions();
  // Rows 0 to 14 can be changed here; row 15 and above is ignored even if it has a definition.
  if (r >= definitions.size() || r >= 15 || !state_.settings) return;
  state_.settings->values.insert_or_assign(std::string(definitions[r].key), std::move(value));
  refresh_settings_page();
}

void LauncherController::on_open_link(const QString& link) {
  MainWindow* w = window();
  if (!w) return;
  const auto address = resolve_notes_link(link.toStdString());
  // A link that does not resolve is ignored without a message.
  if (!address) return;
  if (auto opened = open_link(*address); !opened)
    report_failure(q("Couldn't open the link. " + opened.error().message()));
}

void LauncherController::on_window_control(const QString& id) {
  MainWindow* w = window();
  if (!w) return;
  if (id == QStringLiteral("close")) {
    // Follows the same rule as on_close_requested: the launcher does not close while a job runs.
    if (w->busy()) return;
    trace_line("quit");
    desktop_.quit_event_loop();
  } else if (id == QStringLiteral("minimize")) {
    desktop_.minimize_window();
  } else if (id == QStringLiteral("maximize")) {
    desktop_.set_window_maximized(!desktop_.window_maximized());
  }
}

void LauncherController::on_drag_window(double dx, double dy) {
  if (!window()) return;
  // The position is read afresh for each event, so every delta applies to where the window is now.
  desktop_.set_window_position(dragged_window_position(desktop_.window_position(), desktop_.window_scale(), dx, dy));
}

void LauncherController::on_resize_window(double dx, double dy) {
  if (!window()) return;
  desktop_.set_window_size(resized_window_size(desktop_.window_size(), desktop_.window_scale(), dx, dy));
}

// With the window gone there is nothing to keep shown, so the answer is false.
bool LauncherController::on_close_requested() {
  MainWindow* w = window();
  if (!w) return false;
  const bool keep = w->busy();
  trace_line(keep ? "close-request refused" : "close-request accepted");
  return keep;
}

// ---------------------------------------------------------------- dispatcher

namespace {

// The global guards an action passes besides the common ones.
enum class Reach {
  // Still refused while a job runs or while the release notes or help are open.
  normal,
  // Answered with the managed text under management, even while a job runs.
  refused_when_managed,
  // Also while a job runs or the help dialog is open: it only opens a file
  // (the kit is unpacked by an atomic move, safe beside a job doing the same).
  beside_jobs_and_help,
};

// The run lambdas capture nothing, so they convert to plain function pointers and the table can be
// constexpr; the controller comes in as an argument instead. Being written inside a member
// function, they may use its private members.
struct Action {
  std::string_view id;
  void (*run)(LauncherController& c, MainWindow& w);
  Reach reach = Reach::normal;
};

}  // namespace

void LauncherController::dispatch_ui_action(std::string_view id) {
  using C = LauncherController;
  using W = MainWindow;
  static constexpr Action kActions[] = {
      {"primary", [](C& c, W&) { c.primary_action(); }},
      {"secondary",
       [](C& c, W& w) {
         // The button does what its label says: the log only while it reads
         // "Open launcher log", otherwise "Locate game".
         if (!c.state_.attention || w.secondary_action_text() != q(kOpenLauncherLog)) return c.choose_game_folder();
         if (c.state_.game_folder) (void)c.desktop_.open_path(InstallLayout(*c.state_.game_folder).job_log());
       }},
      {"choose-folder", [](C& c, W&) { c.choose_game_folder(); }},
      {"choose-iso",
       [](C& c, W&) {
         auto chosen = c.desktop_.choose_file("Choose your Xbox 360 disc image", {"Xbox 360 disc image", {"iso"}});
         // Cancelling the picker keeps the disc image chosen before.
         if (!chosen || !c.window()) return;
         c.state_.disc_image = std::move(*chosen);
         c.refresh_page_state();
       }},
      {"open-game", [](C& c, W&) { if (c.state_.game_folder) c.open_folder(*c.state_.game_folder); }},
      {"open-saves",
       [](C& c, W&) { if (c.state_.game_folder) c.open_folder(InstallLayout(*c.state_.game_folder).user()); }},
      {"repair", [](C& c, W&) { c.setup_path(SetupMode::repair); }},
      {"shaders", [](C& c, W&) { c.setup_path(SetupMode::shaders); }},
      {"shortcut",
       [](C& c, W&) {
         if (!c.state_.game_folder) return;
         c.begin_busy("Creating desktop shortcut");
         // The body runs on a worker thread, while state_ belongs to the UI thread, so it takes
         // copies of what it needs and reports back only through the sender. The other jobs follow
         // the same pattern.
         c.start_job("shortcut", [job = c.services_.desktop_shortcut_job, sender = c.sender_,
                                  folder = *c.state_.game_folder,
                                  exe = c.state_.exe_path]() mutable { job(std::move(sender), folder, exe); });
       },
       Reach::refused_when_managed},
      {"dlc-zips",
       [](C& c, W& w) {
         if (!w.installed()) return;
         auto chosen = c.desktop_.choose_files("Choose DLC ZIPs", {"ZIP archives", {"zip"}});
         if (!chosen.empty() && c.window()) c.import_dlc(std::move(chosen));
       }},
      {"dlc-folder",
       [](C& c, W& w) {
         if (!w.installed()) return;
         auto chosen = c.desktop_.choose_folder("Choose DLC folder", std::nullopt);
         // The folder is passed as a list of one, so folders and ZIPs share the same import.
         if (chosen && c.window()) c.import_dlc({std::move(*chosen)});
       }},
      {"dlc-refresh",
       [](C& c, W&) {
         // A listing that works again ends an old error; other messages stay.
         if (c.refresh_dlc_lists() && c.state_.dlc_status_is_error) c.show_dlc_status(QString(), false);
       }},
      {"dlc-clear",
       [](C& c, W&) {
         c.state_.dlc_selection.reset();
         c.refresh_dlc_lists();
         c.show_dlc_status(QStringLiteral("Selection cleared. Your installed packs were kept."), false);
       }},
      {"dlc-install",
       [](C& c, W&) {
         if (!c.state_.dlc_selection || !c.state_.game_folder) return;
         c.begin_busy("Installing DLC");
         // The job gets its own handle to the selection; state_ keeps one until the DlcInstalled
         // message decides whether to drop it.
         c.start_job("dlc-install", [job = c.services_.dlc_install_job, sender = c.sender_,
                                     folder = *c.state_.game_folder, exe = c.state_.exe_path,
                                     progress = c.make_progress_callback(),
                                     selection = c.state_.dlc_selection]() mutable {
           job(std::move(sender), folder, exe, std::move(progress), std::move(selection));
         });
       }},
      {"settings-save", [](C& c, W&) { (void)c.save_settings_if_changed(); }},
      {"settings-reload", [](C& c, W&) { c.reload_game_settings(); }},
      {"settings-recommended",
       [](C& c, W&) {
         if (!c.state_.settings) return;
         // Edits the settings in memory only, like a change made by hand; they still have to be
         // saved.
         apply_recommended_settings(*c.state_.settings);
         c.refresh_settings_page();
       }},
      {"check-updates", [](C& c, W&) { c.start_release_check(); }, Reach::refused_when_managed},
      {"update-launcher",
       [](C& c, W& w) {
         // A successful update ends in the launcher's exit, which would lose edits held only in
         // memory, so they are saved first and a failed save stops the update.
         if (w.checking_updates() || !c.save_settings_if_changed()) return;
         c.begin_busy("Updating launcher");
         c.start_job("launcher-update", [job = c.services_.launcher_update_job, sender = c.sender_,
                                         data = c.state_.launcher_data_folder, exe = c.state_.exe_path,
                                         progress = c.make_progress_callback()]() mutable {
           job(std::move(sender), data, exe, std::move(progress));
         });
       },
       Reach::refused_when_managed},
      {"dismiss-update",
       [](C& c, W& w) {
         const auto& release = c.state_.latest_release;
         // With no release known, this also forgets the tag dismissed earlier.
         c.state_.dismissed_release_tag = release ? std::optional(release->tag_name) : std::nullopt;
         w.set_update_notice_visible(false);
       }},
      {"view-release",
       [](C& c, W& w) {
         std::string link = releases_page_address();
         // For the tag "0.1.26" the link ends in "/releases/tag/0.1.26".
         if (c.state_.latest_release) link += "/tag/" + c.state_.latest_release->tag_name;
         if (auto opened = c.open_link(link); !opened) w.set_available_version_text(q(opened.error().message()));
       }},
      {"notices",
       [](C& c, W&) {
         if (auto opened = c.open_third_party_notices(); !opened)
           c.report_failure(q("Couldn't open the notices. " + opened.error().full_text()));
       },
       Reach::beside_jobs_and_help},
  };

  MainWindow& w = *window_;
  // Traced before the lookup and the guards, so the log also shows actions that are unknown or
  // refused.
  trace_line("action " + std::string(id));
  const Action* action = std::ranges::find(kActions, id, &Action::id);
  if (action == std::ranges::end(kActions)) return;
  // The global guards, in this order.
  if (action->reach == Reach::refused_when_managed && is_externally_managed()) {
    w.set_available_version_text(q(kManagedText));
    return;
  }
  const bool beside = action->reach == Reach::beside_jobs_and_help;
  if (w.busy() && !beside) return;
  // Unlike the busy and help guards, this one has no exception: open release notes also block
  // "notices".
  if (w.release_notes_open()) return;
  if (w.help_open() && !beside) return;
  action->run(*this, w);
}

void LauncherController::primary_action() {
  MainWindow& w = *window_;
  // While attention is set, a click only refreshes the page; it starts nothing.
  if (state_.attention) return refresh_page_state();
  // A folder whose state changed since the last refresh is only shown anew.
  const bool installed = w.installed();
  const bool repair = w.repair_needed();
  refresh_page_state();
  // If the window showed an installed game but the files have since been removed, the refresh
  // turns installed from true to false and the click ends here, instead of starting a game that is
  // gone.
  if (w.installed() != installed || w.repair_needed() != repair) return;
  // Without a game to play or repair, the first click only leads to the manage page; a click made
  // there starts the install.
  if (!installed && !repair && w.current_page() != kManageGamePage) return w.set_current_page(kManageGamePage);
  setup_path(installed ? SetupMode::play : repair ? SetupMode::repair : SetupMode::install);
}

void LauncherController::open_folder(const fs::path& folder) {
  if (auto opened = desktop_.open_path(folder); !opened)
    window_->set_status_detail(q("Couldn't open the folder. " + opened.error().message()));
}

Status LauncherController::open_link(std::string_view link) {
  return open_web_link(link, [this](const std::string& address) { return desktop_.open_web_address(address); });
}

// The checks come before begin_busy because they return without starting a job, and then nothing
// would end the busy state. Playing is allowed under external management; installing and repairing
// are not.
void LauncherController::setup_path(SetupMode mode) {
  MainWindow& w = *window_;
  const bool builds = mode == SetupMode::install || mode == SetupMode::repair;
  if (builds && is_externally_managed()) {
    show_attention(kManagedText);
    return;
  }
  if (!save_settings_if_changed()) return;
  if (!state_.game_folder) {
    show_attention("Choose a game folder first.");
    return;
  }
  // Only a first install or a repair of a game not counted as installed can ask for a shortcut.
  // Repairing an installed game gives false even with the option ticked.
  const bool shortcut = !is_externally_managed() && builds && w.create_shortcut() && !w.installed();
  begin_busy(mode == SetupMode::play ? "Getting ready to play" : "Preparing your game");
  start_job("setup", [job = services_.game_setup_job, sender = sender_, data = state_.launcher_data_folder,
                      folder = *state_.game_folder, exe = state_.exe_path, disc = state_.disc_image,
                      progress = make_progress_callback(), shortcut, mode]() mutable {
    job(std::move(sender), data, folder, exe, disc, std::move(progress), shortcut, mode);
  });
}

void LauncherController::choose_game_folder() {
  // The settings in memory belong to the current folder, and the reload below replaces them, so
  // they are saved before the switch; a failed save cancels it.
  if (!save_settings_if_changed()) return;
  auto chosen = desktop_.choose_folder("Choose your game folder", state_.game_folder);
  if (!chosen || !window()) return;
  auto canonical = canonicalize_plain(*chosen);
  // If the path cannot be made canonical, the folder is used as it was picked.
  const fs::path folder = canonical ? *canonical : *chosen;
  state_.game_folder = folder;
  // The selection was read for the previous folder, so it is not carried over to the new one.
  state_.dlc_selection.reset();
  // The result is kept until after the refreshes so that its message is written last. A failure
  // here does not undo the choice: the folder is used for this session.
  const Status remembered = remember_game_folder(state_.location_file, folder);
  reload_game_settings();
  refresh_page_state();
  refresh_dlc_lists();
  if (!remembered)
    window_->set_status_detail(q("Couldn't remember this folder for next time. " + remembered.error().message()));
}

void LauncherController::import_dlc(std::vector<fs::path> chosen) {
  if (!state_.game_folder) return;
  begin_busy("Reading DLC packages");
  start_job("dlc-import", [job = services_.dlc_import_job, sender = sender_, chosen = std::move(chosen),
                           folder = *state_.game_folder]() mutable { job(std::move(sender), std::move(chosen), folder); });
}

// Expects begin_busy to have been called. After a successful start, the busy state ends only when
// the job's result message reaches handle_job_message, so a job body has to send one on failure
// too.
void LauncherController::start_job(std::string_view name, std::function<void()> body) {
  trace_line("job-start " + std::string(name));
  if (auto started = desktop_.start_worker(std::move(body)); !started) {
    // No thread, so no message will end the busy state: end it here.
    trace_line("job-end " + std::string(name) + " not-started");
    refresh_page_state();
    window_->set_status_detail(q(started.error().message()));
  }
}

// Uses checking_updates instead of the busy state, so other actions stay available during the
// check. Management is tested here as well because this can be called without going through the
// dispatcher.
void LauncherController::start_release_check() {
  MainWindow& w = *window_;
  if (is_externally_managed()) {
    w.set_update_status_text(q(kManagedText));
    return;
  }
  if (w.checking_updates() || w.busy()) return;
  w.set_checking_updates(true);
  w.set_available_version_text(QString());
  trace_line("job-start release-check");
  auto started = desktop_.start_worker([job = services_.release_check_job, sender = sender_]() mutable {
    job(std::move(sender));
  });
  // Without a thread no ReleaseChecked message will come, and a flag left set would refuse every
  // later check.
  if (!started) {
    trace_line("job-end release-check not-started");
    w.set_checking_updates(false);
    w.set_update_status_text(QStringLiteral("Couldn't check for updates."));
    w.set_available_version_text(q(started.error().message()));
  }
}

Status LauncherController::open_third_party_notices() {
  // Returns the unpacking error to the caller at once if the kit cannot be prepared.
  TRY_ASSIGN(const fs::path kit, unpack_source_kit(state_.launcher_data_folder / "source"));
  const fs::path launcher_notices = kit / path_from_utf8(kLauncherNoticesFile);
  std::error_code ec;
  // With the error code overload, a failed lookup gives false instead of throwing, so it leads to
  // the kit's own notices just as an absent file does.
  if (fs::is_regular_file(launcher_notices, ec)) return desktop_.open_path(launcher_notices);
  return desktop_.open_path(kit / path_from_utf8(kKitNoticesFile));
}

}  // namespace morvanta
