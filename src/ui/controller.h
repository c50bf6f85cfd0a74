#pragma once
// The window's controller: its state on the UI thread, the event pump that
// moves job progress and results into the window every 100 ms, the handlers of
// the window's callbacks, the action dispatcher and the page state.
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dlc/install.h"
#include "dlc/scan.h"
#include "jobs/jobs.h"
#include "jobs/progress_slot.h"
#include "settings/settings_file.h"
#include "ui/desktop.h"
#include "ui/main_window.h"
#include "update/notes.h"
#include "update/release.h"
#include "update/self_update.h"
#include "view/log_tail.h"
#include "view/pages.h"
#include "view/progress_text.h"
#include "view/window_geometry.h"

namespace morvanta {

// The controller's state. Used on the UI thread only.
struct LauncherState {
  std::filesystem::path exe_path;
  std::filesystem::path launcher_data_folder;
  std::filesystem::path location_file;
  std::vector<std::vector<std::string>> settings_row_values;
  std::optional<std::filesystem::path> game_folder;
  std::optional<std::filesystem::path> disc_image;
  std::optional<Release> latest_release;
  std::optional<std::string> dismissed_release_tag;
  std::optional<SettingsProfile> settings;
  std::chrono::steady_clock::time_point job_start_time = std::chrono::steady_clock::now();
  std::shared_ptr<LatestProgressSlot> progress_slot = std::make_shared<LatestProgressSlot>();
  SharedDlcSelection dlc_selection;  // null: none
  bool attention = false;
  bool dlc_status_is_error = false;  // the DLC page's status line holds an error
};

// The job bodies and the launcher-update hand-over the controller starts. The
// launcher uses the real ones; tests replace them to see what was started.
struct CoreServices {
  std::function<void(JobSender, std::filesystem::path, std::filesystem::path, std::filesystem::path,
                     std::optional<std::filesystem::path>, ProgressCallback, bool, SetupMode)>
      game_setup_job = morvanta::game_setup_job;
  std::function<void(JobSender, std::filesystem::path, std::filesystem::path)> desktop_shortcut_job =
      morvanta::desktop_shortcut_job;
  std::function<void(JobSender, std::vector<std::filesystem::path>, std::filesystem::path)> dlc_import_job =
      morvanta::dlc_import_job;
  std::function<void(JobSender, std::filesystem::path, std::filesystem::path, ProgressCallback, SharedDlcSelection)>
      dlc_install_job = morvanta::dlc_install_job;
  std::function<void(JobSender, std::filesystem::path, std::filesystem::path, ProgressCallback)>
      launcher_update_job = morvanta::launcher_update_job;
  std::function<void(JobSender)> release_check_job = morvanta::release_check_job;
  std::function<Status(const std::filesystem::path&, const std::filesystem::path&, std::string_view)>
      start_launcher_update = morvanta::start_launcher_update;
};

// Texts the controller writes.
inline constexpr std::string_view kBusyDetail = "Keep the launcher open while this finishes.";
inline constexpr std::string_view kOpenLauncherLog = "Open launcher log";
inline constexpr std::string_view kLocateGame = "Locate game";

std::vector<DlcPackRow> make_installed_dlc_rows(const std::vector<DlcPackage>& packages);
std::vector<NotesBlock> make_release_note_rows(const std::vector<RenderedNoteBlock>& blocks);

// The game version this launcher builds ("0.1.25").
std::string bundled_game_version_text();
// The project's releases page; "/tag/<tag>" is appended for one release.
std::string releases_page_address();

// ---- window start-up, the steps that need no window

// TARVEXLAUNCHER_DATA, when set and not empty, must be absolute, free of links
// and claimable as an installation folder.
Status claim_managed_data_folder();
// The state the window starts with: the running executable (canonical when
// possible), the window's data folder, the location file (`location_file`
// when given) and the first game folder: the managed folder, else the
// installation the executable lies in, else the remembered folder.
LauncherState initial_launcher_state(const std::filesystem::path& executable,
                                     const std::optional<std::filesystem::path>& location_file = std::nullopt);
// download_terms_visible, native_port_available, managed_install,
// bundled_game_version and launcher_version, in this order.
void write_startup_properties(MainWindow& window);

class LauncherController {
public:
  LauncherController(MainWindow& window, Desktop& desktop, LauncherState state, JobSender sender,
                     JobReceiver receiver, CoreServices services = {});
  LauncherController(const LauncherController&) = delete;
  LauncherController& operator=(const LauncherController&) = delete;

  LauncherState& state() { return state_; }
  bool state_borrowed() const { return borrowed_; }

  // Fills the pages once, then connects the window's callbacks to their handlers.
  void start_up();
  void install_handlers();

  // ---- event pump
  void on_timer_tick();
  void handle_job_message(JobMessage message);
  void begin_busy(std::string_view title);
  ProgressCallback make_progress_callback();

  // ---- chrome handlers
  void on_ui_action(const QString& id);
  void on_setting_changed(int row, int option);
  void on_open_link(const QString& link);
  void on_window_control(const QString& id);
  void on_drag_window(double dx, double dy);
  void on_resize_window(double dx, double dy);
  // True: keep the window shown.
  bool on_close_requested();

  // ---- dispatcher
  void dispatch_ui_action(std::string_view id);
  void start_release_check();
  Status open_third_party_notices();

  // ---- page state
  void refresh_page_state();
  void update_primary_action(bool has_game_folder, bool has_disc_image);
  // False when the installed packs could not be listed (the error is shown).
  bool refresh_dlc_lists();
  void show_dlc_status(const QString& text, bool error);
  // A failure of an action: in the status detail, and in the dialog too
  // while one is open, where the player is looking.
  void report_failure(const QString& text);
  void show_attention(std::string_view message);
  void show_release_notes(std::string_view notes);

  // ---- settings
  void reload_game_settings();
  void refresh_settings_page();
  bool save_settings_if_changed();

private:
  // An exclusive use of the state for one handler call, one tick or one start-up step.
  class Borrow {
  public:
    explicit Borrow(bool& flag) : flag_(flag) { flag_ = true; }
    ~Borrow() { flag_ = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;

  private:
    bool& flag_;
  };
  MainWindow* window() const;  // null off the UI thread or once the window is gone
  void primary_action();
  void setup_path(SetupMode mode);
  void open_folder(const std::filesystem::path& folder);
  // Opens an http or https link through the desktop.
  Status open_link(std::string_view link);
  void choose_game_folder();
  void import_dlc(std::vector<std::filesystem::path> chosen);
  // Starts a job; a thread that cannot start leaves no busy state behind.
  void start_job(std::string_view name, std::function<void()> body);

  QPointer<MainWindow> window_;
  Desktop& desktop_;
  LauncherState state_;
  JobSender sender_;
  JobReceiver receiver_;
  CoreServices services_;
  int last_seen_page_ = 0;
  bool borrowed_ = false;
};

}  // namespace morvanta
