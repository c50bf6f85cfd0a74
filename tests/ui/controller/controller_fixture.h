/*
 * An action enters as a window signal, runs through the controller, and comes out as window
 * properties, entries in the fake desktop's call list and recorded jobs, which a test compares
 * afterwards. Started workers run at once on the test's own thread by default, so results can be
 * read as soon as the signal returns. The recorded job bodies send no messages, so a job never
 * reports its own end. A test ends it by refreshing the page state or changing the window, or
 * sends a message through the spare sender and ticks the controller by hand.
 */
#pragma once
// The controller under test: a real MainWindow state object without QML, a
// fake desktop that answers pickers from a script and records what it was
// asked, job bodies that record their arguments, and a temporary folder for
// the launcher and its installations.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "support/install_fixtures.h"
#include "support/test_support.h"
#include "ui/controller.h"
#include "ui/main_window.h"

// Readable failure messages for QString values.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace morvanta::test {

// The models' Markdown check needs a GUI application (offscreen in tests).
inline QGuiApplication& gui_app() {
  // QGuiApplication keeps references to argc and argv, so both are static and live as long as the
  // application object does.
  static int argc = 1;
  static char name[] = "controller-test";
  static char* argv[] = {name, nullptr};
  // The platform plugin is picked while the application is constructed, so the variable has to be
  // set first. A value already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication instance(argc, argv);
  return instance;
}

// Answers and results are set by the test beforehand; window geometry is plain state that the
// setters write and the getters read back.
class FakeDesktop : public Desktop {
public:
  // Scripted picker answers, taken in order; none left means "cancelled".
  std::deque<std::optional<fs::path>> folder_answers;
  std::deque<std::optional<fs::path>> file_answers;
  // An empty vector is this picker's "cancelled", so no optional is needed.
  std::deque<std::vector<fs::path>> files_answers;
  Status open_result;  // what every open gives
  // A failed start returns before "worker" is recorded, so the call list shows only workers that
  // did start.
  bool worker_fails = false;
  // When false, the body is dropped after the start is recorded; it is not kept to run later.
  bool run_workers = true;  // run a started body at once on this thread
  // Runs after the call is recorded but before the answer is taken, so the hook can still queue
  // the answer that this same picker returns.
  std::function<void()> during_picker;  // what the picker's nested event loop runs

  // Holds calls in the order they were made. Geometry changes and exits are left out; they show in
  // the fields below.
  std::vector<std::string> calls;
  PhysicalPoint position{100, 50};
  PhysicalSize size{1200, 780};
  double scale = 1.0;
  bool maximized = false;
  int exits = 0;

  std::optional<fs::path> choose_folder(const std::string& title, const std::optional<fs::path>& start) override {
    calls.push_back("choose-folder " + title + " | " + (start ? path_text(*start) : "-"));
    if (during_picker) during_picker();
    return take(folder_answers);
  }
  std::optional<fs::path> choose_file(const std::string& title, const FileTypeFilter& filter) override {
    calls.push_back("choose-file " + title + " | " + describe(filter));
    if (during_picker) during_picker();
    return take(file_answers);
  }
  std::vector<fs::path> choose_files(const std::string& title, const FileTypeFilter& filter) override {
    calls.push_back("choose-files " + title + " | " + describe(filter));
    if (during_picker) during_picker();
    if (files_answers.empty()) return {};
    auto answer = files_answers.front();
    files_answers.pop_front();
    return answer;
  }
  Status open_path(const fs::path& path) override {
    calls.push_back("open-path " + path_text(path));
    return open_result;
  }
  Status open_web_address(const std::string& address) override {
    calls.push_back("open-web " + address);
    return open_result;
  }
  PhysicalPoint window_position() override { return position; }
  PhysicalSize window_size() override { return size; }
  double window_scale() override { return scale; }
  void set_window_position(PhysicalPoint p) override { position = p; }
  void set_window_size(PhysicalSize s) override { size = s; }
  void minimize_window() override { calls.push_back("minimize"); }
  bool window_maximized() override { return maximized; }
  void set_window_maximized(bool m) override {
    maximized = m;
    calls.push_back(m ? "maximize" : "restore");
  }
  void quit_event_loop() override { calls.push_back("quit"); }
  Status start_worker(std::function<void()> body) override {
    if (worker_fails) return fail(Error("Couldn't start the background task.", Error("Resource temporarily unavailable")));
    calls.push_back("worker");
    // The body finishes before start_worker returns, so whatever the controller does after
    // starting a worker happens with the job body already done.
    if (run_workers) body();
    return {};
  }
  void exit_after_launcher_update() override { ++exits; }

private:
  // A queued nullopt and an empty queue both read as cancelled, but the queued one is used up, so
  // a test can script a cancel followed by a real answer.
  static std::optional<fs::path> take(std::deque<std::optional<fs::path>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  static std::string describe(const FileTypeFilter& filter) {
    std::string text = filter.name;
    // A filter named "ZIP archives" with the extension "zip" becomes "ZIP archives *.zip".
    for (const auto& e : filter.extensions) text += " *." + e;
    return text;
  }
};

// What a recording job body was given.
struct StartedJob {
  // The recording bodies fill this by position, so a new field belongs at the end; one in the
  // middle would shift the values after it.
  std::string name;
  fs::path data_folder;
  fs::path game_folder;
  fs::path exe;
  std::optional<fs::path> disc;
  std::vector<fs::path> chosen;
  bool shortcut = false;
  // Set only by setup jobs; the other recorders leave it empty.
  std::optional<SetupMode> mode;
  bool has_progress = false;
  SharedDlcSelection selection;
};

class ControllerTest : public ::testing::Test {
protected:
  ControllerTest() {
    gui_app();
    fs::create_directories(bin());
    auto [sender, receiver] = make_job_channel();
    // Copies the sender before the original is moved into the controller below, so tests can feed
    // the same channel.
    inject_.emplace(sender);
    LauncherState state;
    state.exe_path = exe();
    state.launcher_data_folder = bin() / "launcher-data";
    state.location_file = state.launcher_data_folder / "game-location.txt";
    controller_ = std::make_unique<LauncherController>(window, desktop, std::move(state), std::move(sender),
                                                       std::move(receiver), recording_services());
    controller_->install_handlers();
  }

  fs::path bin() const { return temp / "bin"; }
  fs::path exe() const { return bin() / "Morvanta Brisquel Launcher"; }
  LauncherController& controller() { return *controller_; }
  LauncherState& state() { return controller_->state(); }

  // A folder that is_launcher_installation accepts, complete when `complete`.
  fs::path make_installation(const std::string& name, bool complete) {
    const fs::path root = temp / name;
    make_launcher_installation(root);
    // Without this build folder the installation is recognised but counts as incomplete, which
    // leads to a repair instead of Play.
    if (complete) make_build(root / "out" / "build" / "win-amd64-release", name);
    return root;
  }

  void send(JobMessage message) { inject_->send(std::move(message)); }
  JobSender sender_clone() { return *inject_; }
  void tick() { controller_->on_timer_tick(); }
  void action(const char* id) { emit window.ui_action(QString::fromUtf8(id)); }

  // Every body captures this fixture and appends to its lists, so the services must not outlive
  // it. The JobSender parameters go unused, which is why the window stays busy after a recorded
  // job.
  CoreServices recording_services() {
    CoreServices services;
    services.game_setup_job = [this](JobSender, fs::path data, fs::path folder, fs::path exe,
                                      std::optional<fs::path> disc, ProgressCallback progress, bool shortcut,
                                      SetupMode mode) {
      // Only whether a progress callback was passed is kept, not the callback itself.
      jobs.push_back({"setup", data, folder, exe, disc, {}, shortcut, mode, bool(progress), nullptr});
    };
    services.desktop_shortcut_job = [this](JobSender, fs::path folder, fs::path exe) {
      jobs.push_back({"shortcut", {}, folder, exe});
    };
    services.dlc_import_job = [this](JobSender, std::vector<fs::path> chosen, fs::path folder) {
      StartedJob job{"dlc-import", {}, folder};
      job.chosen = std::move(chosen);
      jobs.push_back(std::move(job));
    };
    services.dlc_install_job = [this](JobSender, fs::path folder, fs::path exe, ProgressCallback progress,
                                      SharedDlcSelection selection) {
      StartedJob job{"dlc-install", {}, folder, exe};
      job.has_progress = bool(progress);
      job.selection = std::move(selection);
      jobs.push_back(std::move(job));
    };
    services.launcher_update_job = [this](JobSender, fs::path data, fs::path exe, ProgressCallback progress) {
      StartedJob job{"launcher-update", data, {}, exe};
      job.has_progress = bool(progress);
      jobs.push_back(std::move(job));
    };
    services.release_check_job = [this](JobSender) { jobs.push_back({"release-check"}); };
    services.start_launcher_update = [this](const fs::path& download, const fs::path& target,
                                            std::string_view sha256) -> Status {
      // Joins download, target and checksum with single spaces into one entry. The checksum is
      // copied because a string_view does not own its text.
      update_starts.push_back(path_text(download) + " " + path_text(target) + " " + std::string(sha256));
      return update_start_result;
    };
    return services;
  }

  TempFolder temp;
  MainWindow window;
  FakeDesktop desktop;
  std::vector<StartedJob> jobs;
  std::vector<std::string> update_starts;
  Status update_start_result;

private:
  std::optional<JobSender> inject_;
  // Declared last and so destroyed first, while the window, desktop and job lists it was built
  // with still exist.
  std::unique_ptr<LauncherController> controller_;
};

}  // namespace morvanta::test
