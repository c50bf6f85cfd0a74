#include "ui/launcher_window.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "jobs/jobs.h"
#include "ui/key_repeat.h"
#include "ui/qt_text.h"
#include "ui/styling.h"
#include "ui/trace.h"

Q_IMPORT_QML_PLUGIN(Morvanta_StatePlugin)

namespace morvanta {

namespace fs = std::filesystem;

namespace {

QString qpath(const fs::path& path) { return q(std::string_view(path_text(path))); }
fs::path path_of(const QString& text) { return path_from_utf8(text.toStdString()); }

QString filter_text(const FileTypeFilter& filter) {
  QStringList patterns;
  for (const std::string& extension : filter.extensions) patterns.push_back(QStringLiteral("*.") + q(extension));
  return q(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

// Keeps the window open while a job runs when the system asks it to close.
class CloseFilter : public QObject {
public:
  explicit CloseFilter(LauncherController& controller) : controller_(controller) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close && controller_.on_close_requested()) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  LauncherController& controller_;
};

// The emblem as the window's icon, in the sizes a desktop shows. The picture
// itself is 1254 px square; handed over whole, X11 would carry all of it
// (6 MB of pixels) in the window's icon property and cost the first frame
// about 100 ms.
QIcon emblem_icon() {
  QImageReader reader(QStringLiteral(":/Morvanta/Assets/images/emblem.png"));
  reader.setScaledSize(QSize(256, 256));
  const QImage largest = reader.read();
  QIcon icon;
  if (largest.isNull()) return icon;
  for (const int size : {256, 128, 64, 48, 32, 16}) {
    icon.addPixmap(QPixmap::fromImage(
        size == 256 ? largest : largest.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  return icon;
}

}  // namespace

// The desktop through Qt: the pickers are QFileDialog's synchronous statics,
// links and folders go to QDesktopServices (xdg-open on Linux).
class QtDesktop : public Desktop {
public:
  explicit QtDesktop(QQuickWindow& window) : window_(window) {}

  std::optional<fs::path> choose_folder(const std::string& title, const std::optional<fs::path>& start) override {
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, q(title), start ? qpath(*start) : QString());
    if (chosen.isEmpty()) return std::nullopt;
    return path_of(chosen);
  }
  std::optional<fs::path> choose_file(const std::string& title, const FileTypeFilter& filter) override {
    const QString chosen = QFileDialog::getOpenFileName(nullptr, q(title), QString(), filter_text(filter));
    if (chosen.isEmpty()) return std::nullopt;
    return path_of(chosen);
  }
  std::vector<fs::path> choose_files(const std::string& title, const FileTypeFilter& filter) override {
    std::vector<fs::path> paths;
    for (const QString& chosen : QFileDialog::getOpenFileNames(nullptr, q(title), QString(), filter_text(filter)))
      paths.push_back(path_of(chosen));
    return paths;
  }
  Status open_path(const fs::path& path) override {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(qpath(path)))) return {};
    return fail(fill("No program could open {}.", {path_text(path)}));
  }
  Status open_web_address(const std::string& address) override {
    if (QDesktopServices::openUrl(QUrl(q(address), QUrl::StrictMode))) return {};
    return fail(fill("No program could open {}.", {address}));
  }

  // Qt places windows in device-independent pixels; the controller works in
  // physical ones.
  PhysicalPoint window_position() override {
    const double f = window_scale();
    return {static_cast<std::int32_t>(std::lround(window_.x() * f)),
            static_cast<std::int32_t>(std::lround(window_.y() * f))};
  }
  PhysicalSize window_size() override {
    const double f = window_scale();
    return {static_cast<std::uint32_t>(std::lround(window_.width() * f)),
            static_cast<std::uint32_t>(std::lround(window_.height() * f))};
  }
  double window_scale() override { return window_.devicePixelRatio(); }
  void set_window_position(PhysicalPoint position) override {
    const double f = window_scale();
    window_.setPosition(static_cast<int>(std::lround(position.x / f)), static_cast<int>(std::lround(position.y / f)));
  }
  void set_window_size(PhysicalSize size) override {
    const double f = window_scale();
    window_.resize(static_cast<int>(std::lround(size.width / f)), static_cast<int>(std::lround(size.height / f)));
  }
  void minimize_window() override { window_.showMinimized(); }
  bool window_maximized() override { return window_.windowStates().testFlag(Qt::WindowMaximized); }
  void set_window_maximized(bool maximized) override {
    if (maximized) {
      window_.showMaximized();
    } else {
      window_.showNormal();
    }
  }
  void quit_event_loop() override { QCoreApplication::quit(); }
  Status start_worker(std::function<void()> body) override { return start_worker_thread(std::move(body)); }
  void exit_after_launcher_update() override {
    // The second stage waits for this process to end; nothing else may run.
    std::fflush(nullptr);
    std::_Exit(0);
  }

private:
  QQuickWindow& window_;
};

LauncherWindow::LauncherWindow() = default;
LauncherWindow::~LauncherWindow() = default;

Result<std::unique_ptr<LauncherWindow>> create_launcher_window(const fs::path& executable,
                                                               const std::optional<fs::path>& location_file,
                                                               bool start_release_check) {
  TRY_STATUS(claim_managed_data_folder());
  // The accessibility bridge joins the session bus on first use, and where no
  // bus is given libdbus starts one by fork(). Joined now, before the engine
  // and the picture decoders run threads of their own: the child allocates
  // before it runs the bus, and under AddressSanitizer (whose allocator takes
  // no locks around fork) it waits forever for a lock another thread held at
  // the fork, and the window with it.
  QAccessible::isActive();
  auto run = std::make_unique<LauncherWindow>();
  LauncherState state = initial_launcher_state(executable, location_file);

  run->state = std::make_unique<MainWindow>();
  run->engine = std::make_unique<QQmlApplicationEngine>();
  prepare_launcher_engine(*run->engine);
  QList<QQmlError> problems;
  const auto collecting = QObject::connect(run->engine.get(), &QQmlEngine::warnings,
                                          [&problems](const QList<QQmlError>& warnings) { problems += warnings; });
  run->engine->setInitialProperties({{QStringLiteral("main_window"), QVariant::fromValue(run->state.get())}});
  run->engine->load(QUrl(QStringLiteral("qrc:/Morvanta/Ui/Main.qml")));
  QObject::disconnect(collecting);
  if (!run->engine->rootObjects().isEmpty())
    run->window = qobject_cast<QQuickWindow*>(run->engine->rootObjects().constFirst());
  if (!run->window) {
    Error error("The window could not be created.");
    if (!problems.isEmpty()) error = Error(error.message(), Error(problems.constFirst().toString().toStdString()));
    return fail(std::move(error));
  }

  write_startup_properties(*run->state);
  run->desktop = std::make_unique<QtDesktop>(*run->window);
  auto [sender, receiver] = make_job_channel();
  run->controller = std::make_unique<LauncherController>(*run->state, *run->desktop, std::move(state),
                                                         std::move(sender), std::move(receiver));
  run->controller->start_up();
  run->close_filter = std::make_unique<CloseFilter>(*run->controller);
  run->window->installEventFilter(run->close_filter.get());
  // For every window of the process: the pickers' repeats too.
  run->key_repeat_filter = std::make_unique<KeyRepeatFilter>();
  QCoreApplication::instance()->installEventFilter(run->key_repeat_filter.get());

  run->timer = std::make_unique<QTimer>();
  run->timer->setInterval(100);
  QObject::connect(run->timer.get(), &QTimer::timeout, run->timer.get(),
                   [controller = run->controller.get()] { controller->on_timer_tick(); });
  run->timer->start();
  // The icon is not part of the first frame: decoding the emblem waits for it.
  QObject::connect(
      run->window, &QQuickWindow::frameSwapped, run->window,
      [window = run->window] { window->setIcon(emblem_icon()); }, Qt::SingleShotConnection);
  if (trace_enabled()) {
    QObject::connect(run->window, &QWindow::windowStateChanged, run->window, [](Qt::WindowState state) {
      trace_line(state == Qt::WindowMaximized   ? "window-state maximized"
                 : state == Qt::WindowMinimized ? "window-state minimized"
                 : state == Qt::WindowNoState   ? "window-state normal"
                                                : "window-state other");
    });
    QObject::connect(run->window, &QQuickWindow::frameSwapped, run->window, [] {
      static bool first = true;
      if (first) trace_line("first-frame");
      first = false;
    });
  }
  if (start_release_check) run->controller->start_release_check();
  return run;
}

Status main_window_run(LauncherWindow& window) {
  window.window->show();
  trace_line("window-shown");
  QCoreApplication::exec();
  window.window->hide();
  return {};
}

}  // namespace morvanta
