// The longest stall of the window's UI thread, sampled by a 5 ms timer: while
// a fake job floods the progress slot, while a real setup job installs the demo
// game from the development kit, and in the actions that work on the UI thread:
// Settings "Save" (the installation lock and the in-use test), the page
// refresh with setup.pending (lock, in-use test, publish recovery) and the
// notices. The actions run with 1,200 extra processes on the machine (one in
// four with about 520 mappings). The real window (QML, offscreen).
//
//   window_stall_bench                 (goal: no stall over 50 ms)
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

#include "bench_support.h"
#include "core/files.h"
#include "crowd.h"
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

// Samples the UI thread every 5 ms: a stall is how much later than due a
// sample came.
class Sampler {
public:
  Sampler() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kPeriodMs);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      const auto now = Clock::now();
      if (last_ != Clock::time_point{})
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count() - kPeriodMs);
      last_ = now;
      ++samples_;
    });
  }
  void start() {
    longest_ = 0;
    samples_ = 0;
    last_ = {};
    timer_.start();
  }
  // The longest stall since start, in ms; the samples taken.
  double stop() {
    timer_.stop();
    return longest_;
  }
  long samples() const { return samples_; }

private:
  static constexpr int kPeriodMs = 5;
  QTimer timer_;
  Clock::time_point last_{};
  double longest_ = 0;
  long samples_ = 0;
};

// Runs the event loop until `done` holds or `limit` passes; it sleeps in the
// event loop between checks.
void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || Clock::now() >= deadline) loop.quit();
  });
  check.start(10);
  loop.exec();
}

template <class F>
double time_ms(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bench::run_crowd_member(argc, argv);
  return bench::run_benchmark([&] {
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
  if (!created) bench::cannot_measure(created.error().full_text());
  morvanta::LauncherWindow& window = **created;
  window.window->show();
  Sampler sampler;
  const auto stall_figure = [](const std::string& what, double stall, const std::string& detail) {
    bench::print_figure("UI-thread stall, " + what, stall, " ms", bench::at_most(50), detail);
  };

  // 1. A fake job floods the slot from two threads for 5 s.
  window.controller->begin_busy("Preparing your game");
  morvanta::ProgressCallback progress = window.controller->make_progress_callback();
  std::atomic<bool> flooding = true;
  std::atomic<long> sent = 0;
  std::vector<std::thread> floods;
  sampler.start();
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
  stall_figure("progress flooded from two threads for 5 s", sampler.stop(),
               std::to_string(sent.load()) + " events, " + std::to_string(sampler.samples()) + " samples");
  window.controller->refresh_page_state();

  // 2. A real install of the demo game folder from the development kit.
  window.controller->state().disc_image = morvanta::test::demo_game_folder();
  window.state->set_current_page(1);
  window.state->set_create_shortcut(false);
  const auto setup_start = Clock::now();
  sampler.start();
  emit window.state->ui_action("primary");
  if (!window.state->busy())
    bench::cannot_measure("the install did not start: " + window.state->status_detail().toStdString());
  run_until([&] { return !window.state->busy(); }, 600s);
  const double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();
  char detail[256];
  std::snprintf(detail, sizeof detail, "%.1f s, %s", setup_s, window.state->status_title().toStdString().c_str());
  stall_figure("a real install", sampler.stop(), detail);
  if (!morvanta::is_setup_complete(game))
    bench::cannot_measure("the install did not complete: " + window.state->status_detail().toStdString());

  // 3. The actions that work on the UI thread, with a crowded machine.
  bench::Crowd crowd;
  crowd.add(1200);
  const std::string machine = std::to_string(bench::process_count()) + " processes on the machine";
  // Each action alone, from a quiet event loop; the worst of a few.
  const auto action_stall = [&](const std::function<void()>& prepare, const std::function<void()>& act) {
    double worst = 0;
    for (int i = 0; i < 5; ++i) {
      prepare();
      run_until([] { return false; }, 50ms);
      sampler.start();
      QTimer::singleShot(20, act);
      run_until([] { return false; }, 100ms);
      worst = std::max(worst, sampler.stop());
    }
    return worst;
  };
  window.state->set_current_page(3);
  int choice = 0;  // the first row's first two options in turn, so every save has a change to write
  stall_figure("Settings \"Save\"", action_stall([&] { emit window.state->setting_changed(0, ++choice % 2); },
                                                  [&] { emit window.state->ui_action("settings-save"); }),
               machine + ", worst of 5");
  if (window.state->settings_dirty()) bench::cannot_measure("Settings \"Save\" did not save");
  const morvanta::InstallLayout layout(game);
  stall_figure("page refresh with setup.pending",
               action_stall([&] { morvanta::test::write_text(layout.setup_marker(), "Updating"); },
                            [&] { window.controller->refresh_page_state(); }),
               machine + ", worst of 5");
  window.controller->state().launcher_data_folder = temp / "fresh-data";
  stall_figure("notices, first use (source kit unpacked)",
               action_stall([] {}, [&] { (void)window.controller->open_third_party_notices(); }), "worst of 5");
  });
}
