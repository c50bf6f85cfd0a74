// What assistive technology reads from the window's components, asked through
// QAccessible as a screen reader asks: roles, names, descriptions, states and
// the default action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "ui/accessibility.h"
#include "ui/styling.h"

namespace {

// One window holding the QML under test, with the launcher's engine setup.
class AccessibilityTest : public ::testing::Test {
 protected:
  void load(const QByteArray& qml) {
    morvanta::prepare_launcher_engine(engine_);
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl(QStringLiteral("qrc:/accessibility_test/Test.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
    window_->show();
  }

  QQuickItem* item(const char* object_name) const {
    return window_->findChild<QQuickItem*>(QString::fromLatin1(object_name));
  }

  static QAccessibleInterface* iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }

  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

TEST_F(AccessibilityTest, DisabledItemReportsDisabledAndRefusesItsPressAction) {
  load(R"(
    import QtQuick
    Window {
      width: 200; height: 100
      property int presses: 0
      Item {
        objectName: "button"
        width: 100; height: 40
        enabled: false
        Accessible.role: Accessible.Button
        Accessible.name: "Prepare shaders"
        Accessible.onPressAction: presses++   // no check of its own
      }
    })");
  QQuickItem* button = item("button");
  ASSERT_NE(button, nullptr);
  QAccessibleInterface* a = iface(button);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_TRUE(a->state().disabled);
  ASSERT_NE(a->actionInterface(), nullptr);
  EXPECT_TRUE(a->actionInterface()->actionNames().isEmpty());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->property("presses").toInt(), 0);

  button->setEnabled(true);
  EXPECT_FALSE(a->state().disabled);
  EXPECT_EQ(a->actionInterface()->actionNames().join(u','),
            QAccessibleActionInterface::pressAction());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->property("presses").toInt(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  morvanta::apply_launcher_styling(app);
  morvanta::install_accessibility_factory();
  return RUN_ALL_TESTS();
}
