// What assistive technology reads from the window's components, asked through
// QAccessible as a screen reader asks: roles, names, descriptions, states and
// the default action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>
#include <vector>

#include "ui/accessibility.h"
#include "ui/styling.h"

namespace {

// One window holding the QML under test, with the launcher's engine setup.
class AccessibilityTest : public ::testing::Test {
 protected:
  // Compiles the QML text and shows its window. The root element must be a Window: with any other
  // root the cast gives null and the second check fails. The URL names no real file; it serves as
  // the base for relative references and shows up in error messages.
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

  // Qt keeps one interface per object and owns it, so callers never delete the result. A test can
  // hold the pointer while it changes the object and then ask it again.
  static QAccessibleInterface* iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }

  // Everything a screen reader finds below the window, in tree order, as
  // "role name" lines.
  std::vector<std::string> tree() const {
    std::vector<std::string> lines;
    collect(iface(window_.get()), lines);
    return lines;
  }

  // Depth first, each element before its children; the starting element itself gets no line. The
  // list is flat, so it cannot tell a child from a following sibling. No state is consulted
  // either, so an element that is exposed but hidden is still listed.
  static void collect(QAccessibleInterface* parent, std::vector<std::string>& lines) {
    if (parent == nullptr) return;
    for (int i = 0; i < parent->childCount(); ++i) {
      QAccessibleInterface* child = parent->child(i);
      if (child == nullptr) continue;
      lines.push_back(role_name(child->role()) + " " + child->text(QAccessible::Name).toStdString());
      collect(child, lines);
    }
  }

  // An unlisted role keeps its number instead of being dropped, so an unexpected element makes a
  // tree comparison fail visibly. A check box, 0x2C, would read "role44".
  static std::string role_name(QAccessible::Role role) {
    switch (role) {
      case QAccessible::Button: return "button";
      case QAccessible::StaticText: return "text";
      case QAccessible::Graphic: return "image";
      default: return "role" + std::to_string(static_cast<int>(role));
    }
  }

  // The interface of the first exposed element with this role and name.
  QAccessibleInterface* find(QAccessible::Role role, const QString& name) const {
    return find_in(iface(window_.get()), role, name);
  }

  // Searches in the same order as collect() and returns null when nothing matches. Both role and
  // exact name must agree, because a button and its caption text often share a name: in
  // kCardWindow both are "Check again".
  static QAccessibleInterface* find_in(QAccessibleInterface* parent, QAccessible::Role role,
                                       const QString& name) {
    if (parent == nullptr) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
      QAccessibleInterface* child = parent->child(i);
      if (child == nullptr) continue;
      if (child->role() == role && child->text(QAccessible::Name) == name) return child;
      if (QAccessibleInterface* found = find_in(child, role, name)) return found;
    }
    return nullptr;
  }

  // Declared before the window so that it is destroyed after it: members go in reverse order, and
  // the window's QML objects need their engine until they are gone.
  QQmlEngine engine_;
  std::unique_ptr<QQuickWindow> window_;
};

// The handler counts every press it receives, so a count still at 0 shows that the press was
// stopped before it reached the QML.
TEST_F(AccessibilityTest, DisabledItemReportsDisabledAndItsPressActionDoesNothing) {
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
  // Joining the names checks the number of actions as well as the name: a second action would add
  // a comma and another word, and the comparison would fail.
  EXPECT_EQ(a->actionInterface()->actionNames().join(u','),
            QAccessibleActionInterface::pressAction());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->property("presses").toInt(), 0);

  // The same interface is asked again after the change, so it has to report the item's present
  // state, not the one it was created with. The identical press now raises the count from 0 to 1.
  button->setEnabled(true);
  EXPECT_FALSE(a->state().disabled);
  EXPECT_EQ(a->actionInterface()->actionNames().join(u','),
            QAccessibleActionInterface::pressAction());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(window_->property("presses").toInt(), 1);
}


// The toolkit's check box offers Press and Toggle; one action stays, and it
// toggles as a click does, never while the box is disabled.
TEST_F(AccessibilityTest, CheckBoxOffersOneActionThatToggles) {
  load(R"(
    import QtQuick
    import QtQuick.Controls
    Window {
      width: 300; height: 100
      CheckBox {
        objectName: "box"; text: "Add a desktop shortcut"; checked: true
        Accessible.role: Accessible.CheckBox   // as the option row sets it
      }
    })");
  QQuickItem* box = item("box");
  ASSERT_NE(box, nullptr);
  QAccessibleInterface* a = iface(box);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->actionInterface(), nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->actionInterface()->actionNames().join(u','), QAccessibleActionInterface::pressAction());
  // The box starts checked, so one press must leave it unchecked. The toggle request that follows
  // would check it again if it were carried out, which is why false is expected both times.
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(box->property("checked").toBool());
  a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(box->property("checked").toBool()) << "an action it does not offer does nothing";

  // Disabling the box keeps the action listed but takes away its effect: a press that worked would
  // turn checked from false back to true.
  box->setEnabled(false);
  EXPECT_EQ(a->actionInterface()->actionNames().join(u','), QAccessibleActionInterface::pressAction());
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(box->property("checked").toBool());
}


// Cards as the updates page shows them: a detail line and a bound caption.
constexpr const char* kCardWindow = R"(
    import QtQuick
    import Morvanta.Ui
    Window {
      width: 800; height: 300
      property int clicks: 0
      property alias card: card
      ActionCard {
        id: card
        width: 700; height: implicitHeight
        title: "Launcher"
        detail: "Installed: 0.2.28"
        description: "You have the latest version."
        button_text: "Check again"
        enabled: false
        onClicked: clicks++
      }
    })";

// The caption occurs twice, once as the button's name and once as a text. The card is disabled
// here, which must not remove any of its elements from the tree.
TEST_F(AccessibilityTest, ActionCardExposesItsTextsAndOneButton) {
  load(kCardWindow);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "text Launcher",
                        "text Installed: 0.2.28",
                        "text You have the latest version.",
                        "button Check again",
                        "text Check again",
                    }));
  QAccessibleInterface* button = find(QAccessible::Button, QStringLiteral("Check again"));
  ASSERT_NE(button, nullptr);
  // The card's description is already a text of its own in the tree, so the button does not carry
  // it a second time.
  EXPECT_TRUE(button->text(QAccessible::Description).isEmpty());
}

TEST_F(AccessibilityTest, DisabledCardButtonReportsDisabledAndItsPressDoesNothing) {
  load(kCardWindow);
  QAccessibleInterface* button = find(QAccessible::Button, QStringLiteral("Check again"));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->actionInterface(), nullptr);
  EXPECT_TRUE(button->state().disabled);
  EXPECT_EQ(button->actionInterface()->actionNames().join(u','),
            QAccessibleActionInterface::pressAction());
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // Pending events are handled before the count is read; otherwise a 0 could merely mean that a
  // queued click had not arrived yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->property("clicks").toInt(), 0);

  // Only the card is enabled, and the button interface found earlier must follow it. The next
  // press then counts as the first click.
  window_->property("card").value<QObject*>()->setProperty("enabled", true);
  EXPECT_FALSE(button->state().disabled);
  button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(window_->property("clicks").toInt(), 1);
}

TEST_F(AccessibilityTest, CardButtonNameIsTheAccessibleLabelOrTheCurrentCaption) {
  load(kCardWindow);
  QObject* card = window_->property("card").value<QObject*>();
  card->setProperty("button_text", QStringLiteral("Update launcher"));
  EXPECT_NE(find(QAccessible::Button, QStringLiteral("Update launcher")), nullptr);
  // As a user's own value does: it replaces the default binding.
  QQmlProperty::write(card, QStringLiteral("accessible_label"), QStringLiteral("Desktop shortcut"));
  // The caption changes once more after the label is set. The button must keep the name "Desktop
  // shortcut", while the visible text, a separate element, moves on to "Create shortcut".
  card->setProperty("button_text", QStringLiteral("Create shortcut"));
  EXPECT_NE(find(QAccessible::Button, QStringLiteral("Desktop shortcut")), nullptr);
  EXPECT_NE(find(QAccessible::StaticText, QStringLiteral("Create shortcut")), nullptr);
}

TEST_F(AccessibilityTest, EmptyDetailLineIsAbsentNotHidden) {
  load(kCardWindow);
  window_->property("card").value<QObject*>()->setProperty("detail", QString());
  QCoreApplication::processEvents();  // the dropped line is deleted later
  // Deferred deletions are not carried out by processEvents(), so they are sent by type here.
  // Without this the old detail line could still exist when the tree is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "text Launcher",
                        "text You have the latest version.",
                        "button Check again",
                        "text Check again",
                    }));
}

// The bubble repeats the button's name, so exposing it would make a screen reader read "Minimize"
// twice.
TEST_F(AccessibilityTest, TooltipBubbleAddsNothingToTheTree) {
  load(R"(
    import QtQuick
    import Morvanta.Ui
    Window {
      width: 400; height: 200
      property alias open: bubble.active
      Item {
        width: 48; height: 48
        Accessible.role: Accessible.Button
        Accessible.name: "Minimize"
      }
      Loader {
        id: bubble
        y: 60
        active: false
        sourceComponent: Tooltip { text: "Minimize"; width: implicitWidth; height: implicitHeight }
      }
    })");
  const std::vector<std::string> closed = tree();
  EXPECT_EQ(closed, std::vector<std::string>{"button Minimize"});
  // A Loader creates its item synchronously by default, so the bubble exists as soon as the
  // property is set and the second tree is taken with it open.
  window_->setProperty("open", true);
  EXPECT_EQ(tree(), closed);
}

// The release notes are read out: each block one text with its plain words.
TEST_F(AccessibilityTest, ReleaseNotesBlockIsOneTextWithItsWords) {
  load(R"(
    import QtQuick
    import Morvanta.Ui
    Window {
      width: 400; height: 200
      ReleaseNotesBlock { width: 380; block: ({ text: "Fixed **the** crash on [exit](https://example.org).", size: 0, code: false }) }
    })");
  // The asterisks are gone and the link leaves only its word "exit", without its address.
  // Comparing the whole list also proves that the block is not split into several texts at the
  // bold or linked words.
  EXPECT_EQ(tree(), std::vector<std::string>{"text Fixed the crash on exit."});
}

TEST_F(AccessibilityTest, AccentIconIsOneUnlabelledImageWhileShown) {
  load(R"(
    import QtQuick
    import Morvanta.Ui
    Window {
      width: 400; height: 200
      property alias hasIcon: slot.active
      Row {
        height: 40
        Loader {
          id: slot
          active: true
          height: parent.height
          sourceComponent: AccentIcon { source: "qrc:/test-icons/two-colours.svg" }
        }
        PageTitle { text: "Manage game" }
        BodyText { width: 200; text: "Repair or update your installation." }
      }
    })");
  // The space after "image" is the separator that collect() writes before the name, which is empty
  // here.
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "image ",
                        "text Manage game",
                        "text Repair or update your installation.",
                    }));
  // Deactivating the Loader drops the icon, and the deferred deletion is sent at once so that the
  // next tree no longer holds the image. The two texts must stay as they were.
  window_->setProperty("hasIcon", false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(tree(), (std::vector<std::string>{
                        "text Manage game",
                        "text Repair or update your installation.",
                    }));
}

TEST_F(AccessibilityTest, TextLabelIsTheTextAtTheMomentOfTheRequest) {
  load(R"(
    import QtQuick
    import Morvanta.Ui
    Window {
      width: 400; height: 200
      property alias title: title.text
      PageTitle { id: title; text: "Your game" }
    })");
  QAccessibleInterface* title = find(QAccessible::StaticText, QStringLiteral("Your game"));
  ASSERT_NE(title, nullptr);
  // The interface was obtained under the old text and is not looked up again, so a name stored at
  // its creation would still read "Your game" and fail the check.
  window_->setProperty("title", QStringLiteral("Set up your game"));
  EXPECT_EQ(title->text(QAccessible::Name), QStringLiteral("Set up your game"));
  ASSERT_NE(title->actionInterface(), nullptr);
  // A plain text has an action interface but offers nothing through it, so a screen reader does
  // not present the title as something to press.
  EXPECT_TRUE(title->actionInterface()->actionNames().isEmpty());
}

}  // namespace

// The tests need an application object before any window is made, so this program brings its own
// main. GoogleTest goes first and takes its own flags out of the arguments before Qt sees them.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt picks its platform plugin while the application object is constructed, so the variable must
  // be set before that. A value from the caller is kept, which allows a run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  morvanta::apply_launcher_styling(app);
  morvanta::install_accessibility_factory();
  // As with a screen reader attached: Qt Quick then exposes plain texts too.
  QAccessible::setActive(true);
  return RUN_ALL_TESTS();
}
