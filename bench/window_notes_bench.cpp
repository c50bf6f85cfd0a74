// How long two of the window's actions hold its UI thread, in the real window
// (offscreen, its QML and controller as the launcher makes them):
//   - "Third-party notices": unpacking the source kit on the first use, then
//     handing the notices file to the system's handler (a stub xdg-open that
//     only records its call, first on PATH);
//   - release notes arriving and shown: the converter, the rows and the
//     release-notes dialog drawing its first frame, for ordinary and hostile
//     notes (8 MiB, 10,000 blocks, deep nesting, raw HTML, odd links, bytes
//     that are not UTF-8).
// Prints one figure line per measurement (scripts/bench.sh runs it under
// xvfb-run: the notices go to the system's handler only on a real display).
//
//   window_notes_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "ui/controller.h"
#include "ui/launcher_window.h"
#include "ui/main_window.h"
#include "update/notes.h"

namespace {

namespace fs = std::filesystem;
using namespace morvanta;

// What "a moment" means here: the window answers input again within this.
constexpr double kMomentMs = 500;
constexpr int kRuns = 3;

double ms_since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lets the window lay out and draw what changed; returns when a frame was drawn.
void settle(QQuickWindow* window) {
  bool drawn = false;
  const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
  window->requestUpdate();
  QElapsedTimer limit;
  limit.start();
  while (!drawn && limit.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(connection);
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + piece.size());
  while (out.size() < bytes) out += piece;
  return out;
}

struct Notes {
  const char* what;
  std::string markdown;
};

std::vector<Notes> notes_inputs() {
  std::string nested_lists;
  for (int i = 0; i < 2000; ++i) nested_lists += std::string(static_cast<std::size_t>(i % 60) * 2, ' ') + "- item\n";
  return {
      {"ordinary (3 KiB)", repeated("## Fixes\n\n- One **fix** with `code` and a [link](docs/a.md).\n\n"
                                    "```\nif (a < b) {}\n```\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n",
                                    3 << 10)},
      {"10,000 blocks", repeated("Fix *7* in [a](b).\n\n", 10000 * 20)},
      {"8 MiB of one paragraph", repeated("word ", 8u << 20)},
      {"8 MiB of one code block", "```\n" + repeated("    if (a < b) { x <<= 2; }\n", 8u << 20) + "```\n"},
      {"8 MiB of short blocks", repeated("a\n\n", 8u << 20)},
      {"8 MiB of tables", repeated("| a | b |\n|---|---|\n| 1 | 2 |\n\n", 8u << 20)},
      {"deep block quotes (100,000)", std::string(100000, '>') + " deep"},
      {"deep lists (2,000 items)", nested_lists},
      {"raw HTML and odd links", repeated("<script>alert(1)</script> <img src=\"file:///dev/zero\"> "
                                          "![x](file:///dev/zero) [js](javascript:alert(1)) [f](file:///etc/passwd)\n\n",
                                          64 << 10)},
      {"bytes that are not UTF-8 (1 MiB)", repeated("caf\xC3 \xFF\xFE text \xED\xA0\x80\n\n", 1u << 20)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = fs::temp_directory_path() / ("window-notes-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "stub");
  {
    std::ofstream stub(root / "stub" / "xdg-open");
    stub << "#!/bin/sh\necho \"$@\" >> '" << (root / "opened.txt").string() << "'\n";
  }
  fs::permissions(root / "stub" / "xdg-open", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  setenv("PATH", ((root / "stub").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  if (!std::getenv("DISPLAY")) {
    std::printf("cannot measure: no display (run it under xvfb-run)\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("TARVEXLAUNCHER");
  unsetenv("TARVEXLAUNCHER_DATA");

  QApplication app(argc, argv);
  auto created = create_launcher_window(root / "bin" / "Morvanta Brisquel Launcher", root / "game-location.txt",
                                        /*start_release_check=*/false);
  if (!created) {
    std::fprintf(stderr, "window_notes_bench: %s\n", created.error().full_text().c_str());
    return 1;
  }
  LauncherWindow& w = **created;
  w.window->resize(1200, 780);
  w.window->show();
  settle(w.window);

  // The notices: the first use unpacks the source kit, later ones find it.
  w.state->set_help_open(true);
  w.state->set_help_topic(4);
  settle(w.window);
  std::vector<double> later;
  double first = 0;
  for (int i = 0; i < 6; ++i) {
    QElapsedTimer timer;
    timer.start();
    emit w.state->ui_action(QStringLiteral("notices"));
    const double held = ms_since(timer);
    if (i == 0) first = held;
    else later.push_back(held);
    if (w.state->status_detail().startsWith(QStringLiteral("Couldn't"))) {
      std::printf("cannot measure: %s\n", w.state->status_detail().toStdString().c_str());
      return 1;
    }
  }
  // The handler runs detached: give the six calls a moment to arrive.
  long opened = 0;
  for (int i = 0; i < 50 && opened < 6; ++i) {
    QThread::msleep(100);
    std::ifstream record(root / "opened.txt");
    opened = std::count(std::istreambuf_iterator<char>(record), std::istreambuf_iterator<char>(), '\n');
  }
  bench::print_figure("notices, first use (source kit unpacked)", first, " ms", bench::at_most(kMomentMs),
                      "UI thread held");
  bench::print_figure("notices, later uses", median_of(later), " ms", bench::at_most(kMomentMs),
                      "median of 5; " + std::to_string(opened) + " calls reached xdg-open");
  w.state->set_help_open(false);
  settle(w.window);

  // Each input as a release check delivers it: converted and put in the rows,
  // then the dialog opened on it until its first frame is drawn.
  for (const Notes& notes : notes_inputs()) {
    std::vector<double> held;
    std::size_t blocks = 0;
    for (int run = 0; run < kRuns; ++run) {
      w.state->release_notes()->set_rows({});
      settle(w.window);
      QElapsedTimer timer;
      timer.start();
      w.controller->show_release_notes(notes.markdown);
      w.state->set_release_notes_open(true);
      settle(w.window);
      held.push_back(ms_since(timer));
      blocks = w.state->release_notes()->rows().size();
      w.state->set_release_notes_open(false);
      settle(w.window);
    }
    bench::print_figure(std::string("release notes, ") + notes.what, median_of(held), " ms",
                        bench::at_most(kMomentMs),
                        "converted and first frame of the dialog, median of " + std::to_string(kRuns) + "; " +
                            std::to_string(blocks) + " blocks");
  }
  w.controller.reset();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
