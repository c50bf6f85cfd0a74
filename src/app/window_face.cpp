#include "app/window_face.h"

#include <QApplication>
#include <QMessageBox>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/cli.h"
#include "platform/platform.h"
#include "ui/accessibility.h"
#include "ui/launcher_window.h"
#include "ui/styling.h"

namespace morvanta {

namespace {

// While the application object is made, Qt's messages are held back: without
// a usable display Qt reports a warning and then aborts with a fatal message,
// and the launcher turns that into one line and exit code 1 instead (no line
// when only an error box was wanted: its error is on standard error already).
bool g_starting = false;
bool g_box_only = false;
QList<std::pair<QtMsgType, QString>> g_held;
QtMessageHandler g_previous = nullptr;

void startup_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg && g_starting) {
    if (!g_box_only) {
      QString reason = g_held.isEmpty() ? message.section(QLatin1Char('\n'), 0, 0) : g_held.constFirst().second;
      const std::string line = "The window could not be opened: " + reason.trimmed().toStdString() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    std::_Exit(1);
  }
  if (g_starting) {
    g_held.push_back({type, message});
    return;
  }
  if (g_previous) g_previous(type, context, message);
}

// The application object, styled as the window is; Qt reads no launcher
// argument. Without a usable display the process ends here with exit code 1.
std::unique_ptr<QApplication> start_application(bool box_only) {
  static int argc = 1;
  static char program[] = "Morvanta Brisquel Launcher";
  static char* argv[] = {program, nullptr};
  g_previous = qInstallMessageHandler(startup_message_handler);
  g_starting = true;
  g_box_only = box_only;
  auto app = std::make_unique<QApplication>(argc, argv);
  g_starting = false;
  for (const auto& [type, message] : std::exchange(g_held, {})) {
    if (g_previous) g_previous(type, QMessageLogContext(), message);
  }
  qInstallMessageHandler(g_previous);
  apply_launcher_styling(*app);
  return app;
}

void show_error_box(const std::string& caption, const std::string& text) {
  if (!qApp) return;
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok);
  // The player can select and copy the text, to look it up or report it.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box.exec();
}

bool environment_present(const char* name) { return platform::get_environment(name).has_value(); }

}  // namespace

int run_window_face(const std::vector<std::string>& arguments) {
  // Proton: software rendering, unless a backend is chosen explicitly.
  if (environment_present("STEAM_COMPAT_DATA_PATH") && !environment_present("QT_QUICK_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

  const auto app = start_application(false);
  install_accessibility_factory();
  set_startup_error_box(show_error_box);

  auto executable = platform::current_executable_path();
  if (!executable) return report_startup_error(executable.error(), arguments);
  auto window = create_launcher_window(*executable);
  if (!window) return report_startup_error(window.error(), arguments);
  if (auto ran = main_window_run(**window); !ran) return report_startup_error(ran.error(), arguments);
  return 0;
}

void run_error_box(const std::string& caption, const std::string& text) {
  const auto app = start_application(true);
  // Offscreen platforms show nothing that a player could close: the box would wait for ever.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  show_error_box(caption, text);
}

}  // namespace morvanta

#if MORVANTA_WINDOW_MODULE
// The module's entry point, looked up by name by the program that loads it.
extern "C" __attribute__((visibility("default"))) int morvanta_run_window_face(
    const std::vector<std::string>* arguments) {
  return morvanta::run_window_face(*arguments);
}

// The module's second entry: the error box of a start without a window.
extern "C" __attribute__((visibility("default"))) void morvanta_show_error_box(const std::string* caption,
                                                                                const std::string* text) {
  morvanta::run_error_box(*caption, *text);
}
#endif
