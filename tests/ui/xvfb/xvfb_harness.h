#pragma once
// The harness every window test runs on: a private Xvfb per test, the real
// launcher copied into a temporary folder and started on it with the trace
// hook, a recording xdg-open first on PATH and no platform theme; windows
// found by title, keys sent after the window has the focus, and the system's
// close request sent as a window manager would.
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/process_run.h"
#include "support/test_support.h"

namespace morvanta::test {

using namespace std::chrono_literals;

// Why a window test cannot run here, or none when it can.
std::optional<std::string> xvfb_missing_tools();

// A private X server with a D-Bus session bus of its own, as a desktop has.
// Without one, libdbus would start a bus for the display on first use that
// outlives the test, and a later test on the same display number would find it.
class XvfbDisplay {
public:
  XvfbDisplay();  // starts Xvfb and its bus and waits until both accept clients
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  bool running() const { return !name_.empty() && !bus_address_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& bus_address() const { return bus_address_; }

private:
  std::optional<platform::Process> server_;
  std::string name_;
  TempFolder bus_folder_;  // the bus's socket
  std::optional<platform::Process> bus_;
  std::string bus_address_;
};

// The title of the launcher's main window.
inline constexpr const char* kWindowTitle = "Morvanta Brisquel Tarvex \u2014 Launcher";

class LauncherRun {
public:
  // `display` empty: no display at all.
  explicit LauncherRun(std::string display);
  // On `display`, with its session bus.
  explicit LauncherRun(const XvfbDisplay& display);
  ~LauncherRun();
  LauncherRun(const LauncherRun&) = delete;
  LauncherRun& operator=(const LauncherRun&) = delete;

  const fs::path& folder() const { return temp_.path(); }  // holds bin/, the trace, the stub's record
  fs::path launcher() const { return temp_ / "bin" / "Morvanta Brisquel Launcher"; }
  // Extra environment for the launcher (after the harness's own entries).
  EnvOverlay environment;
  // Variables removed from the launcher's environment (an overlay can only set
  // them), unless `environment` gives them.
  std::vector<std::string> unset = {"STEAM_COMPAT_DATA_PATH", "QT_QUICK_BACKEND", "QT_QPA_PLATFORM",
                                    "WAYLAND_DISPLAY", "QT_LOGGING_RULES"};

  // The launcher leads a session and process group of its own (setsid(1)
  // becomes it), as under a managing launcher that ends it with its group.
  bool own_group = false;

  // The game folder the launcher remembers (its launcher data's game-location.txt).
  void remember_game(const fs::path& game);
  // A complete installation (the prepared template) in folder()/game, remembered; its path.
  fs::path install_remembered_game();

  void start(std::vector<std::string> arguments = {});
  std::uint64_t id() const { return process_ ? process_->id() : 0; }
  // The exit code, or none when it did not end within `limit` (it is then killed).
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 30s);
  bool running();
  // The launcher's process id (env(1) becomes the launcher); 0 before start().
  std::uint64_t pid() const { return process_ ? process_->id() : 0; }
  std::string errors();  // standard error so far

  std::vector<std::string> trace();
  // Waits until a trace line satisfies `match`.
  bool wait_trace(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit = 30s);
  bool wait_trace_line(const std::string& line, std::chrono::milliseconds limit = 30s);
  // Lines the xdg-open stub recorded (its arguments).
  std::vector<std::string> opened();

  // The id of the first mapped window whose title matches `title` exactly.
  std::optional<std::string> wait_window(const std::string& title, std::chrono::milliseconds limit = 30s);
  // The launcher's main window once it has drawn its first frame (input
  // before it can miss the page); none when either does not come, with a
  // failure that says which did not and what the launcher is waiting in.
  std::optional<std::string> wait_main_window();
  // xdotool with DISPLAY set; true on exit code 0.
  bool xdotool(std::vector<std::string> arguments, std::string* output = nullptr);
  // Focuses the window (bare Xvfb drops keys until then) and types the keys.
  bool keys(const std::string& window, std::vector<std::string> keys);
  // Qt's own file dialog: types `path` into its focused name field, then Return.
  // `folder`: the path names a folder, and Return takes the folder itself.
  bool type_into_file_dialog(const std::string& dialog, const fs::path& path, bool folder);
  bool send_close(const std::string& window);

private:
  std::string display_;
  std::string bus_address_;
  TempFolder temp_;
  std::optional<platform::Process> process_;
  std::thread error_reader_;
  std::mutex mutex_;
  std::string errors_;
  std::optional<int> exit_code_;

  std::string stall_report();
};

// A suite whose every case starts the window over a complete installation
// that the window remembers.
class InstalledGameWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
    ASSERT_TRUE(display_.running());
    game_ = run_.install_remembered_game();
  }

  // Starts the launcher; its main window, or "" when none came.
  std::string start_window() {
    run_.start();
    auto window = run_.wait_main_window();
    EXPECT_TRUE(window) << run_.errors();
    return window.value_or("");
  }

  XvfbDisplay display_;
  LauncherRun run_{display_};
  fs::path game_;
};

}  // namespace morvanta::test
