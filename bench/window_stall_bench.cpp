// The longest stall of the window's UI thread: the gaps between the 100 ms
// ticks while a fake job floods the progress slot, and while a real setup job
// installs the demo game from the development kit. Also how long the UI-thread
// work of the controller takes: the publish recovery in the page refresh and
// unpacking the source kit for the notices. The real window (QML, offscreen).
//
//   window_stall_bench                 (goal: longest gap < 150 ms, i.e. < 50 ms late)
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/files.h"
#include "install/layout.h"
#include "support/launcher_run.h"
#include "support/test_support.h"
#include "ui/accessibility.h"
#include "ui/launcher_window.h"
#include "ui/styling.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Records the time of every tick (after the controller's own work).
struct TickGaps {
  std::vector<double> gaps_ms;
  Clock::time_point last{};
  void attach(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
      const auto now = Clock::now();
      if (last != Clock::time_point{}) gaps_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    });
  }
  void reset() {
    gaps_ms.clear();
    last = {};
  }
  double longest() const { return gaps_ms.empty() ? 0 : *std::max_element(gaps_ms.begin(), gaps_ms.end()); }
};

// Runs the event loop until `done` holds or `limit` passes.
void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

template <class F>
double time_ms(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TARVEXLAUNCHER", "");
  qputenv("MORVANTA_DEVKIT_QUIT_AFTER", "0");
  morvanta::test::TempFolder temp;
  const fs::path game = temp / "game";
  qputenv("TARVEXLAUNCHER_DATA", QByteArray::fromStdString(game.string()));

  QApplication app(argc, argv);
  morvanta::apply_launcher_styling(app);
  morvanta::install_accessibility_factory();
  // The install copies the running launcher into the installation: give it one.
  const fs::path launcher = temp / "bin" / "Morvanta Brisquel Launcher";
  fs::create_directories(launcher.parent_path());
  fs::copy_file(morvanta::test::launcher_program(), launcher);
  auto created = morvanta::create_launcher_window(launcher, std::nullopt, false);
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().full_text().c_str());
    return 1;
  }
  morvanta::LauncherWindow& window = **created;
  window.window->show();
  TickGaps ticks;
  ticks.attach(*window.timer);

  // 1. A fake job floods the slot from two threads for 5 s.
  window.controller->begin_busy("Preparing your game");
  morvanta::ProgressCallback progress = window.controller->make_progress_callback();
  std::atomic<bool> flooding = true;
  std::atomic<long> sent = 0;
  std::vector<std::thread> floods;
  for (int t = 0; t < 2; ++t) {
    floods.emplace_back([&] {
      for (long i = 0; flooding; ++i) {
        progress({"Preparing game code", "[" + std::to_string(i) + "/9999] Building CXX object game.cpp.o", int(i % 100), 4});
        ++sent;
      }
    });
  }
  run_until([] { return false; }, 5s);
  flooding = false;
  for (auto& t : floods) t.join();
  std::printf("flooded progress: %ld events in 5 s, %zu ticks, longest gap %.1f ms\n", sent.load(),
              ticks.gaps_ms.size(), ticks.longest());
  window.controller->refresh_page_state();

  // 2. A real install of the demo game folder from the development kit.
  window.controller->state().disc_image = morvanta::test::demo_game_folder();
  window.state->set_current_page(1);
  window.state->set_create_shortcut(false);
  ticks.reset();
  const auto setup_start = Clock::now();
  emit window.state->ui_action("primary");
  if (!window.state->busy()) {
    std::fprintf(stderr, "the install did not start: %s\n", window.state->status_detail().toStdString().c_str());
    return 1;
  }
  run_until([&] { return !window.state->busy(); }, 600s);
  const double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();
  std::printf("real install (%.1f s, %s: %s): %zu ticks, longest gap %.1f ms\n", setup_s,
              window.state->status_title().toStdString().c_str(), window.state->status_detail().toStdString().c_str(),
              ticks.gaps_ms.size(), ticks.longest());

  // 3. UI-thread work: the page refresh with and without a pending publish, the notices' kit.
  const double plain_refresh = time_ms([&] { window.controller->refresh_page_state(); });
  morvanta::test::write_text(morvanta::InstallLayout(game).setup_marker(), "Updating");
  const double recovering_refresh = time_ms([&] { window.controller->refresh_page_state(); });
  window.controller->state().launcher_data_folder = temp / "fresh-data";
  const double first_notices = time_ms([&] { (void)window.controller->open_third_party_notices(); });
  const double second_notices = time_ms([&] { (void)window.controller->open_third_party_notices(); });
  std::printf("refresh_page_state: %.1f ms; with setup.pending (lock, in-use test, publish recovery): %.1f ms\n",
              plain_refresh, recovering_refresh);
  std::printf("notices: unpacking the source kit %.1f ms; reusing it %.1f ms\n", first_notices, second_notices);
  return 0;
}
