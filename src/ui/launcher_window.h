#pragma once
// The launcher's window for one run: the state object, the QML window made
// from the Morvanta.Ui module, the desktop behind the controller, the
// controller itself and its 100 ms timer.
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>

#include "base/error.h"
#include "ui/controller.h"
#include "ui/main_window.h"

class QQmlApplicationEngine;
class QQuickWindow;

namespace morvanta {

class QtDesktop;

struct LauncherWindow {
  LauncherWindow();
  ~LauncherWindow();
  LauncherWindow(const LauncherWindow&) = delete;
  LauncherWindow& operator=(const LauncherWindow&) = delete;

  // Declared in the order of their lifetimes: the last one goes first.
  std::unique_ptr<MainWindow> state;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* window = nullptr;  // owned by the engine
  std::unique_ptr<QtDesktop> desktop;
  std::unique_ptr<LauncherController> controller;
  std::unique_ptr<QObject> close_filter;
  std::unique_ptr<QObject> key_repeat_filter;
  std::unique_ptr<QTimer> timer;
};

// Prepares the window without showing it: claims the managed data folder,
// creates the window and its state, fills the pages, installs the handlers,
// starts the timer and, when asked, a release check. Needs the application
// object (QApplication: the pickers are QtWidgets dialogs).
Result<std::unique_ptr<LauncherWindow>> create_launcher_window(
    const std::filesystem::path& executable, const std::optional<std::filesystem::path>& location_file = std::nullopt,
    bool start_release_check = true);

// Shows the window and runs the event loop until the window closes or the
// controller ends the loop, then hides it.
Status main_window_run(LauncherWindow& window);

}  // namespace morvanta
