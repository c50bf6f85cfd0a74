// Runner of the window's Qt Quick Tests: the launcher's styling and
// accessibility interface, the compiled Morvanta.Ui module, a driver that
// presses items through QAccessible as assistive technology does, and a
// failure for every QML warning (binding loops, type errors).

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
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
  // Runs the item's default action the way a screen reader does; false when
  // the item offers none.
  Q_INVOKABLE bool accessibilityPress(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr;
    if (actions == nullptr) return false;
    const QString press = QAccessibleActionInterface::pressAction();
    const bool offered = actions->actionNames().contains(press);
    actions->doAction(press);
    return offered;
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

  // An auto-repeated press of a held key, sent to the item's window.
  Q_INVOKABLE void autoRepeatKey(QQuickItem* item, int key) {
    if (item == nullptr || item->window() == nullptr) return;
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), /*autorep=*/true);
    QGuiApplication::sendEvent(item->window(), &event);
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
