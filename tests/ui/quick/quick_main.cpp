// Runner of the window's Qt Quick Tests: the launcher's styling and
// accessibility interface, the compiled Morvanta.Ui module, a driver that
// presses items through QAccessible as assistive technology does, and a
// failure for every QML warning (binding loops, type errors).
#include <QAccessible>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QTest>
#include <QtQuickTest>

#include "ui/accessibility.h"
#include "ui/styling.h"

namespace {

class AccessibilityDriver : public QObject {
  Q_OBJECT
 public:
  // Runs the item's default action the way a screen reader does; false when
  // the item offers none.
  Q_INVOKABLE bool press(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (actions == nullptr) return false;
    const QString press = QAccessibleActionInterface::pressAction();
    const bool offered = actions->actionNames().contains(press);
    actions->doAction(press);
    return offered;
  }
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    morvanta::apply_launcher_styling(*qGuiApp);
    morvanta::install_accessibility_factory();
    qmlRegisterSingletonInstance("Morvanta.Testing", 1, 0, "AccessibilityDriver", &driver_);
  }

  void qmlEngineAvailable(QQmlEngine* engine) {
    morvanta::prepare_launcher_engine(*engine);
    connect(engine, &QQmlEngine::warnings, this, [](const QList<QQmlError>& warnings) {
      for (const QQmlError& warning : warnings) {
        QTest::qFail(qPrintable(QStringLiteral("QML warning: ") + warning.toString()), __FILE__, __LINE__);
      }
    });
  }

 private:
  AccessibilityDriver driver_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(morvanta_ui_quick, Setup)

#include "quick_main.moc"
