// The window's shell in each of its states, with the real window under a
// private Xvfb (software renderer, as under Proton): how long the frame that
// shows a state change takes to come out, and the CPU an untouched window
// uses while busy (progress card and elapsed line ticking) and with a tooltip
// open. The first frame and the idle window at start-up are measured as a
// process by window_startup_bench.
//
//   window_shell_bench [repeats]   (default 5; goals: every state change
//                                   shown within one 100 ms tick, busy
//                                   window < 1 % of one core)
#include <QApplication>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "launcher_process.h"
#include "platform/platform.h"
#include "support/launcher_run.h"
#include "support/process_run.h"
#include "support/test_support.h"
#include "ui/launcher_window.h"
#include "ui/styling.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A real event loop (sleeping while nothing happens) for `span`.
void run_for(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// Milliseconds from `change` to the next frame that reaches the screen.
double frame_after(QQuickWindow& window, const std::function<void()>& change) {
  QEventLoop loop;
  const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
  QTimer::singleShot(5s, &loop, &QEventLoop::quit);
  const auto start = Clock::now();
  change();
  loop.exec();
  QObject::disconnect(connection);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Share of one core over `span` while the window is left alone.
double idle_share(std::chrono::seconds span) {
  const double before = cpu_seconds();
  const auto start = Clock::now();
  run_for(span);
  return (cpu_seconds() - before) / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  auto xvfb = bench::start_private_xvfb();
  if (!xvfb) return 1;
  const bench::EndsWithScope server(xvfb->server);  // also when the benchmark fails
  const std::string display = xvfb->name;
  morvanta::test::TempFolder temp;
  qputenv("DISPLAY", QByteArray::fromStdString(display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QT_QPA_PLATFORMTHEME", "");
  qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(temp.path().string()));
  qputenv("TARVEXLAUNCHER", "1");  // no release check
  qputenv("TARVEXLAUNCHER_DATA", QByteArray::fromStdString((temp / "data").string()));
  QQuickWindow::setDefaultAlphaBuffer(true);

  int code = 0;
  {
    QApplication app(argc, argv);
    morvanta::apply_launcher_styling(app);
    auto created = morvanta::create_launcher_window(morvanta::test::launcher_program(), std::nullopt, false);
    if (!created) {
      std::fprintf(stderr, "%s\n", created.error().full_text().c_str());
      return 1;
    }
    morvanta::LauncherWindow& run = **created;
    QQuickWindow& window = *run.window;
    morvanta::MainWindow& state = *run.state;
    frame_after(window, [&] { window.show(); });
    run_for(500ms);

    struct Step {
      const char* name;
      std::function<void()> apply;
      std::function<void()> undo;
    };
    const std::vector<Step> steps = {
        {"busy on (progress card)", [&] { run.controller->begin_busy("Preparing your game"); },
         [&] { state.set_busy(false); }},
        {"progress 50 %", [&] { state.set_busy(true); state.set_progress(50);
           state.set_progress_detail(QStringLiteral("Preparing game code / [1204/2408] Building CXX object (50%)")); },
         [&] { state.set_busy(false); state.set_progress(-1); }},
        {"update notice", [&] { state.set_update_notice_text(QStringLiteral("Tarvex v0.3.0 is available"));
           state.set_update_notice_visible(true); }, [&] { state.set_update_notice_visible(false); }},
        {"log panel", [&] { state.set_attention_log(QStringLiteral("FAILED: game.cpp.obj\nninja: build stopped.")); },
         [&] { state.set_attention_log(QString()); }},
        {"Help dialog", [&] { state.set_help_open(true); }, [&] { state.set_help_open(false); }},
        {"page Game", [&] { state.set_current_page(1); }, [&] { state.set_current_page(0); }},
        {"page DLC", [&] { state.set_current_page(2); }, [&] { state.set_current_page(0); }},
        {"page Settings", [&] { state.set_current_page(3); }, [&] { state.set_current_page(0); }},
        {"page Updates", [&] { state.set_current_page(4); }, [&] { state.set_current_page(0); }},
        {"window 1400x1000", [&] { window.resize(1400, 1000); }, [&] { window.resize(1200, 780); }},
    };
    for (const Step& step : steps) {
      std::vector<double> times;
      for (int i = 0; i < repeats; ++i) {
        times.push_back(frame_after(window, step.apply));
        run_for(150ms);
        frame_after(window, step.undo);
        run_for(150ms);
      }
      bench::print_figure(std::string("state change to its frame on screen: ") + step.name, bench::median(times),
                          " ms", bench::at_most(100), "median of " + std::to_string(repeats));
    }

    run.controller->begin_busy("Preparing your game");
    state.set_progress(50);
    run_for(1s);
    const double busy = idle_share(10s);
    bench::print_figure("busy window (elapsed line ticking), CPU over 10 s", 100.0 * busy, " % of one core",
                        bench::below(1));
    state.set_busy(false);

    // Rest the pointer on Close until its tooltip is open.
    const QPointF close(window.width() - 42, 45);
    QWindowSystemInterface::handleEnterEvent(&window, close, window.mapToGlobal(close));
    QWindowSystemInterface::handleMouseEvent(&window, close, window.mapToGlobal(close), Qt::NoButton, Qt::NoButton,
                                             QEvent::MouseMove);
    run_for(1s);
    const double tooltip = idle_share(10s);
    bench::print_figure("tooltip open, CPU over 10 s", 100.0 * tooltip, " % of one core",
                        bench::no_goal("for comparison between versions"));
  }
  return code;
}
