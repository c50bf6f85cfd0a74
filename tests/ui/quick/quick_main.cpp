// Runner of the window's Qt Quick Tests: the launcher's styling and
// accessibility interface, the compiled Morvanta.Ui module, a driver that
// presses items through QAccessible as assistive technology does, and a
// failure for every QML warning (binding loops, type errors).

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest>

#include "ui/accessibility.h"
#include "ui/styling.h"

// The window's state type, from its static QML module.
Q_IMPORT_QML_PLUGIN(Morvanta_StatePlugin)

namespace {

// What QML's TestCase cannot do itself.
class TestDriver : public QObject {
  Q_OBJECT
 public:
  // Runs the item's default action the way a screen reader does, then lets
  // the event loop run what the press left for after the request; false when
  // the item offers no default action.
  Q_INVOKABLE bool accessibilityPress(QQuickItem* item) {
    const bool offered = accessibilityRequest(item);
    QCoreApplication::processEvents();
    return offered;
  }
  // The request alone: what has happened when the call returns to the client.
  Q_INVOKABLE bool accessibilityRequest(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (actions == nullptr) return false;
    const QString press = QAccessibleActionInterface::pressAction();
    const bool offered = actions->actionNames().contains(press);
    actions->doAction(press);
    return offered;
  }
  // The actions the item's accessible node offers, joined by commas.
  Q_INVOKABLE QString accessibleActions(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    return actions ? actions->actionNames().join(u',') : QString();
  }

  // What the item's accessible node reports: its value text, whether it is
  // expanded or disabled; and running one of its actions by name ("Press",
  // "ShowMenu"), false when the node does not offer it.
  Q_INVOKABLE QString accessibleValue(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Value) : QString();
  }
  Q_INVOKABLE bool accessibleExpanded(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface && iface->state().expanded;
  }
  Q_INVOKABLE bool accessibleDisabled(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface && iface->state().disabled;
  }
  Q_INVOKABLE bool accessibleAction(QQuickItem* item, const QString& name) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (actions == nullptr || !actions->actionNames().contains(name)) return false;
    actions->doAction(name);
    return true;
  }

  // A key press and release sent to the item's own window: TestCase sends
  // keys only to the test's window, not to a window a test creates.
  Q_INVOKABLE void keyClick(QQuickItem* item, int key, int modifiers = 0) {
    if (item == nullptr || item->window() == nullptr) return;
    QTest::keyClick(item->window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  }

  // What a copy put on the clipboard.
  Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

  // One auto-repeat of a held key, sent to the item's window as X11 gives it
  // to Qt: a release and a press, both marked as repeats.
  Q_INVOKABLE void autoRepeatKey(QQuickItem* item, int key) {
    if (item == nullptr || item->window() == nullptr) return;
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ")
                         : (key == Qt::Key_Return || key == Qt::Key_Enter) ? QStringLiteral("\r")
                                                                             : QString();
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, /*autorep=*/true);
    QGuiApplication::sendEvent(item->window(), &release);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, /*autorep=*/true);
    QGuiApplication::sendEvent(item->window(), &press);
  }
};

class Setup : public QObject {
  Q_OBJECT
 public slots:
  void applicationAvailable() {
    morvanta::apply_launcher_styling(*qGuiApp);
    morvanta::install_accessibility_factory();
    qmlRegisterSingletonInstance("Morvanta.Testing", 1, 0, "TestDriver", &driver_);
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
  TestDriver driver_;
};

}  // namespace

// The window runs under a QApplication (its pickers are widgets), and QtTest,
// built with widgets here, takes qApp for one: the runner makes the same
// application before Quick Test would make a QGuiApplication.
int main(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  QApplication app(argc, argv);
  Setup setup;
  return quick_test_main_with_setup(argc, argv, "morvanta_ui_quick", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "quick_main.moc"
