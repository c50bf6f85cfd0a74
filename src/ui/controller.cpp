// The event pump, the chrome handlers and the action dispatcher.
#include "ui/controller.h"

#include <QThread>

#include <climits>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/text.h"
#include "core/build_values.h"
#include "core/files.h"
#include "core/launcher.h"
#include "core/url.h"
#include "install/layout.h"
#include "packages/kits.h"
#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "ui/trace.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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

Status open_web_link(Desktop& desktop, std::string_view link) {
  TRY_ASSIGN(const Url url, parse_url(link));
  // Anything but a web page could run or open local content.
  if (url.scheme != "http" && url.scheme != "https") return fail("Only web links can be opened.");
  return desktop.open_web_address(url.href());
}

LauncherController::LauncherController(MainWindow& window, Desktop& desktop, LauncherState state, JobSender sender,
                                       JobReceiver receiver, CoreServices services)
    : window_(&window),
      desktop_(desktop),
      state_(std::move(state)),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      services_(std::move(services)),
      last_seen_page_(window.current_page()) {}

MainWindow* LauncherController::window() const {
  MainWindow* window = window_.data();
  if (!window || window->thread() != QThread::currentThread()) return nullptr;
  return window;
}

void LauncherController::install_handlers() {
  MainWindow* w = window_.data();
  if (!w) return;
  QObject::connect(w, &MainWindow::ui_action, w, [this](const QString& id) { on_ui_action(id); });
  QObject::connect(w, &MainWindow::setting_changed, w, [this](int row, int option) { on_setting_changed(row, option); });
  QObject::connect(w, &MainWindow::open_link, w, [this](const QString& link) { on_open_link(link); });
  QObject::connect(w, &MainWindow::window_control, w, [this](const QString& id) { on_window_control(id); });
  QObject::connect(w, &MainWindow::drag_window, w, [this](double dx, double dy) { on_drag_window(dx, dy); });
  QObject::connect(w, &MainWindow::resize_window, w, [this](double dx, double dy) { on_resize_window(dx, dy); });
  last_seen_page_ = w->current_page();
}

// ---------------------------------------------------------------- event pump

void LauncherController::on_timer_tick() {
  MainWindow* w = window();
  if (!w) return;
  // A handler is running (a picker's nested event loop): the slot and the
  // channel keep everything for the next tick.
  if (borrowed_) return;
  Borrow borrow(borrowed_);

  if (auto event = state_.progress_slot->take()) handle_job_message(Progress{std::move(*event)});
  while (auto message = receiver_.try_receive()) handle_job_message(std::move(*message));

  if (w->busy()) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - state_.job_start_time);
    w->set_elapsed_text(q(format_elapsed_text(elapsed)));
  } else if (!state_.attention) {
    const int page = w->current_page();
    if (page != last_seen_page_) {
      last_seen_page_ = page;
      update_primary_action(state_.game_folder.has_value(), state_.disc_image.has_value());
    }
  }
}

void LauncherController::handle_job_message(JobMessage message) {
  MainWindow& w = *window_;
  std::visit(
      Overloaded{
          [&](Progress& m) {
            w.set_progress(m.event.percent);
            w.set_progress_detail(q(format_progress_line(m.event)));
            if (m.event.title == "Game is running") {
              w.set_status_title(QStringLiteral("Game is running"));
              w.set_status_detail(QStringLiteral("Close the game window to return to the launcher."));
            }
          },
          [&](ReleaseChecked& m) {
            trace_line(m.release ? "job-end release-check ok" : "job-end release-check failed");
            w.set_checking_updates(false);
            w.set_available_version_text(QString());
            if (!m.release) {
              w.set_update_status_text(QStringLiteral("Couldn't check for updates."));
              w.set_available_version_text(q(m.release.error()));
              return;
            }
            if (!*m.release) {
              state_.latest_release.reset();
              show_release_notes("");
              w.set_update_available(false);
              w.set_update_notice_visible(false);
              w.set_update_status_text(QStringLiteral("No stable release is available yet."));
              return;
            }
            Release& release = **m.release;
            const bool newer = is_release_newer(release.tag_name, bundled_game_version_text()).value_or(false);
            w.set_update_available(newer);
            w.set_update_notice_visible(newer && (!state_.dismissed_release_tag ||
                                                  *state_.dismissed_release_tag != release.tag_name));
            const QString available = q(fill("Tarvex {} is available", {release.tag_name}));
            w.set_update_notice_text(available);
            w.set_update_status_text(newer ? available : QStringLiteral("No newer release found."));
            w.set_release_notes_title(q(fill("What's new in {}", {release.tag_name})));
            show_release_notes(release.body.value_or(""));
            state_.latest_release = std::move(release);
          },
          [&](SetupFinished& m) {
            trace_line(m.failed ? "job-end setup failed" : "job-end setup ok");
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
            if (!m.selection) {
              show_dlc_status(q(m.selection.error()), true);
              return;
            }
            const std::size_t count = (*m.selection)->packages.size();
            show_dlc_status(
                q(fill("{} DLC pack(s) found. Review them before installing.", {std::to_string(count)})), false);
            state_.dlc_selection = std::move(*m.selection);
            refresh_dlc_lists();
          },
          [&](DlcInstalled& m) {
            trace_line(m.result ? "job-end dlc-install ok" : "job-end dlc-install failed");
            refresh_page_state();
            if (m.result) {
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
            w.set_current_page(kUpdatesPage);
            if (!m.download) {
              w.set_update_status_text(QStringLiteral("Couldn't update the launcher."));
              w.set_available_version_text(q(m.download.error()));
              return;
            }
            if (!*m.download) {
              w.set_update_status_text(QStringLiteral("You have the latest stable launcher."));
              return;
            }
            const LauncherDownload& download = **m.download;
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
  return morvanta::make_progress_callback(state_.progress_slot);
}

std::string format_progress_line(const ProgressEvent& event) {
  // The last line of the detail that holds more than white space.
  std::string_view line;
  std::string_view rest = event.detail;
  for (;;) {
    const std::size_t cut = rest.find_last_of("\r\n");
    const std::string_view piece = trim_white(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
    if (!piece.empty()) {
      line = piece;
      break;
    }
    if (cut == std::string_view::npos) break;
    rest = rest.substr(0, cut);
  }
  std::string shown(line);
  constexpr std::string_view kExtracting = "extracting ";
  if (event.title == "Extracting disc" && shown.size() >= kExtracting.size() && shown.starts_with(kExtracting)) {
    shown.erase(0, kExtracting.size());
    if (const std::size_t cut = shown.find_last_of("\\/"); cut != std::string::npos) shown.erase(0, cut + 1);
  }
  std::string text = event.title + " / " + shown;
  if (event.percent >= 0) text += " (" + std::to_string(event.percent) + "%)";
  return text;
}

std::string format_elapsed_text(std::chrono::seconds elapsed) {
  const long long s = std::max<long long>(elapsed.count(), 0);
  const auto two = [](long long value) {
    std::string digits = std::to_string(value);
    return digits.size() < 2 ? "0" + digits : digits;
  };
  return "Elapsed " + two(s / 3600) + ":" + two((s / 60) % 60) + ":" + two(s % 60);
}

// ---------------------------------------------------------------- chrome handlers

void LauncherController::on_ui_action(const QString& id) {
  if (!window()) return;
  // Handlers do not nest; an action raised inside a picker's loop is dropped.
  if (borrowed_) return;
  Borrow borrow(borrowed_);
  dispatch_ui_action(id.toStdString());
}

void LauncherController::on_setting_changed(int row, int option) {
  MainWindow* w = window();
  if (!w) return;
  if (row < 0 || option < 0 || w->busy()) return;
  if (borrowed_) return;
  Borrow borrow(borrowed_);
  const auto r = static_cast<std::size_t>(row);
  const auto o = static_cast<std::size_t>(option);
  if (r >= state_.settings_row_values.size() || o >= state_.settings_row_values[r].size()) return;
  std::string value = state_.settings_row_values[r][o];
  const auto definitions = setting_definitions();
  if (r >= definitions.size() || r >= 15 || !state_.settings) return;
  state_.settings->values.insert_or_assign(std::string(definitions[r].key), std::move(value));
  refresh_settings_page();
}

void LauncherController::on_open_link(const QString& link) {
  MainWindow* w = window();
  if (!w) return;
  const auto address = resolve_notes_link(link.toStdString());
  if (!address) return;
  if (auto opened = open_web_link(desktop_, *address); !opened)
    report_failure(q("Couldn't open the link. " + opened.error().message()));
}

void LauncherController::on_window_control(const QString& id) {
  MainWindow* w = window();
  if (!w) return;
  if (id == QStringLiteral("close")) {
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
  desktop_.set_window_position(dragged_window_position(desktop_.window_position(), desktop_.window_scale(), dx, dy));
}

void LauncherController::on_resize_window(double dx, double dy) {
  if (!window()) return;
  desktop_.set_window_size(resized_window_size(desktop_.window_size(), desktop_.window_scale(), dx, dy));
}

bool LauncherController::on_close_requested() {
  MainWindow* w = window();
  if (!w) return false;
  const bool keep = w->busy();
  trace_line(keep ? "close-request refused" : "close-request accepted");
  return keep;
}

namespace {

// Truncates toward zero and saturates; not a number gives 0.
std::int32_t saturate_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

std::uint32_t saturate_u32(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0;
  if (value >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

PhysicalPoint dragged_window_position(PhysicalPoint position, double scale, double dx, double dy) {
  return {saturate_i32(position.x + dx * scale), saturate_i32(position.y + dy * scale)};
}

PhysicalSize resized_window_size(PhysicalSize size, double scale, double dx, double dy) {
  const float f = static_cast<float>(scale);
  // fmax takes the other value when one is not a number.
  const float width = std::fmax(static_cast<float>(size.width) + static_cast<float>(dx) * f, 900.0f * f);
  const float height = std::fmax(static_cast<float>(size.height) + static_cast<float>(dy) * f, 640.0f * f);
  return {saturate_u32(width), saturate_u32(height)};
}

// ---------------------------------------------------------------- dispatcher

void LauncherController::dispatch_ui_action(std::string_view id) {
  MainWindow& w = *window_;
  trace_line("action " + std::string(id));

  if (is_externally_managed() && (id == "shortcut" || id == "check-updates" || id == "update-launcher")) {
    w.set_available_version_text(q(kManagedText));
    return;
  }
  // The notices only open a file (the kit is unpacked by an atomic move, safe
  // beside a job doing the same), so they work while a job runs.
  if (w.busy() && id != "notices") return;
  if (w.release_notes_open()) return;
  if (w.help_open() && id != "notices") return;

  if (id == "primary") {
    if (state_.attention) {
      refresh_page_state();
      return;
    }
    const bool installed = w.installed();
    const bool repair = w.repair_needed();
    refresh_page_state();
    if (w.installed() != installed || w.repair_needed() != repair) return;
    if (!installed && !repair && w.current_page() != kManageGamePage) {
      w.set_current_page(kManageGamePage);
      return;
    }
    setup_path(installed ? SetupMode::play : repair ? SetupMode::repair : SetupMode::install);
  } else if (id == "secondary") {
    // The button does what its label says: the log only while it reads
    // "Open launcher log", otherwise "Locate game".
    if (state_.attention && w.secondary_action_text() == q(kOpenLauncherLog)) {
      if (state_.game_folder) (void)desktop_.open_path(InstallLayout(*state_.game_folder).job_log());
      return;
    }
    choose_game_folder();
  } else if (id == "choose-folder") {
    choose_game_folder();
  } else if (id == "choose-iso") {
    auto chosen = desktop_.choose_file("Choose your Xbox 360 disc image", {"Xbox 360 disc image", {"iso"}});
    if (!chosen || !window()) return;
    state_.disc_image = std::move(*chosen);
    refresh_page_state();
  } else if (id == "open-game" || id == "open-saves") {
    if (!state_.game_folder) return;
    const fs::path folder = id == "open-game" ? *state_.game_folder : InstallLayout(*state_.game_folder).user();
    if (auto opened = desktop_.open_path(folder); !opened)
      w.set_status_detail(q("Couldn't open the folder. " + opened.error().message()));
  } else if (id == "repair") {
    setup_path(SetupMode::repair);
  } else if (id == "shaders") {
    setup_path(SetupMode::shaders);
  } else if (id == "shortcut") {
    if (!state_.game_folder) return;
    begin_busy("Creating desktop shortcut");
    start_job("shortcut", [job = services_.desktop_shortcut_job, sender = sender_, folder = *state_.game_folder,
                           exe = state_.exe_path]() mutable { job(std::move(sender), folder, exe); });
  } else if (id == "dlc-zips") {
    if (!w.installed()) return;
    auto chosen = desktop_.choose_files("Choose DLC ZIPs", {"ZIP archives", {"zip"}});
    if (chosen.empty() || !window()) return;
    import_dlc(std::move(chosen));
  } else if (id == "dlc-folder") {
    if (!w.installed()) return;
    auto chosen = desktop_.choose_folder("Choose DLC folder", std::nullopt);
    if (!chosen || !window()) return;
    import_dlc({std::move(*chosen)});
  } else if (id == "dlc-refresh") {
    // A listing that works again ends an old error; other messages stay.
    if (refresh_dlc_lists() && state_.dlc_status_is_error) show_dlc_status(QString(), false);
  } else if (id == "dlc-clear") {
    state_.dlc_selection.reset();
    refresh_dlc_lists();
    show_dlc_status(QStringLiteral("Selection cleared. Your installed packs were kept."), false);
  } else if (id == "dlc-install") {
    if (!state_.dlc_selection || !state_.game_folder) return;
    begin_busy("Installing DLC");
    start_job("dlc-install", [job = services_.dlc_install_job, sender = sender_, folder = *state_.game_folder,
                              exe = state_.exe_path, progress = make_progress_callback(),
                              selection = state_.dlc_selection]() mutable {
      job(std::move(sender), folder, exe, std::move(progress), std::move(selection));
    });
  } else if (id == "settings-save") {
    (void)save_settings_if_changed();
  } else if (id == "settings-reload") {
    reload_game_settings();
  } else if (id == "settings-recommended") {
    if (!state_.settings) return;
    apply_recommended_settings(*state_.settings);
    refresh_settings_page();
  } else if (id == "check-updates") {
    start_release_check();
  } else if (id == "update-launcher") {
    if (w.checking_updates()) return;
    if (!save_settings_if_changed()) return;
    begin_busy("Updating launcher");
    start_job("launcher-update", [job = services_.launcher_update_job, sender = sender_,
                                  data = state_.launcher_data_folder, exe = state_.exe_path,
                                  progress = make_progress_callback()]() mutable {
      job(std::move(sender), data, exe, std::move(progress));
    });
  } else if (id == "dismiss-update") {
    if (state_.latest_release) {
      state_.dismissed_release_tag = state_.latest_release->tag_name;
    } else {
      state_.dismissed_release_tag.reset();
    }
    w.set_update_notice_visible(false);
  } else if (id == "view-release") {
    std::string link = releases_page_address();
    if (state_.latest_release) link += "/tag/" + state_.latest_release->tag_name;
    if (auto opened = open_web_link(desktop_, link); !opened) w.set_available_version_text(q(opened.error().message()));
  } else if (id == "notices") {
    if (auto opened = open_third_party_notices(); !opened)
      report_failure(q("Couldn't open the notices. " + opened.error().full_text()));
  }
}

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
  const bool shortcut = !is_externally_managed() && builds && w.create_shortcut() && !w.installed();
  begin_busy(mode == SetupMode::play ? "Getting ready to play" : "Preparing your game");
  start_job("setup", [job = services_.game_setup_job, sender = sender_, data = state_.launcher_data_folder,
                      folder = *state_.game_folder, exe = state_.exe_path, disc = state_.disc_image,
                      progress = make_progress_callback(), shortcut, mode]() mutable {
    job(std::move(sender), data, folder, exe, disc, std::move(progress), shortcut, mode);
  });
}

void LauncherController::choose_game_folder() {
  if (!save_settings_if_changed()) return;
  auto chosen = desktop_.choose_folder("Choose your game folder", state_.game_folder);
  if (!chosen || !window()) return;
  auto canonical = canonicalize_plain(*chosen);
  const fs::path folder = canonical ? *canonical : *chosen;
  state_.game_folder = folder;
  state_.dlc_selection.reset();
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

void LauncherController::start_job(std::string_view name, std::function<void()> body) {
  trace_line("job-start " + std::string(name));
  if (auto started = desktop_.start_worker(std::move(body)); !started) {
    // No thread, so no message will end the busy state: end it here.
    trace_line("job-end " + std::string(name) + " not-started");
    refresh_page_state();
    window_->set_status_detail(q(started.error().message()));
  }
}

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
  if (!started) {
    trace_line("job-end release-check not-started");
    w.set_checking_updates(false);
    w.set_update_status_text(QStringLiteral("Couldn't check for updates."));
    w.set_available_version_text(q(started.error().message()));
  }
}

Status LauncherController::open_third_party_notices() {
  TRY_ASSIGN(const fs::path kit, unpack_source_kit(state_.launcher_data_folder / "source"));
  const fs::path launcher_notices = kit / path_from_utf8(kLauncherNoticesFile);
  std::error_code ec;
  if (fs::is_regular_file(launcher_notices, ec)) return desktop_.open_path(launcher_notices);
  return desktop_.open_path(kit / path_from_utf8(kKitNoticesFile));
}

}  // namespace morvanta
