// The held-key repair for X11: a release that Qt did not mark as a repeat,
// followed by the press of the same key and time stamp, reaches the window as
// a repeat pair; a release on its own reaches it unchanged, a moment later.
#include "ui/key_repeat.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <string>
#include <vector>

namespace morvanta {
namespace {

// Records the key events it gets as "press Space" / "release Space repeat".
class RecordingWindow : public QWindow {
public:
  std::vector<std::string> seen;

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      seen.push_back(std::string(event->type() == QEvent::KeyPress ? "press " : "release ") +
                     QKeySequence(key->key()).toString().toStdString() + (key->isAutoRepeat() ? " repeat" : ""));
      return true;
    }
    return QWindow::event(event);
  }
};

class KeyRepeatTest : public ::testing::Test {
protected:
  void SetUp() override { app.installEventFilter(&filter); }

  void send(QEvent::Type type, int key, quint64 time, bool repeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(&window, &event);
  }

  QCoreApplication& app = *QCoreApplication::instance();
  KeyRepeatFilter filter{std::chrono::milliseconds(30)};
  RecordingWindow window;
};

TEST_F(KeyRepeatTest, AnUnmarkedRepeatPairBecomesARepeatPair) {
  send(QEvent::KeyPress, Qt::Key_Space, 100);
  send(QEvent::KeyRelease, Qt::Key_Space, 600);
  send(QEvent::KeyPress, Qt::Key_Space, 600);
  send(QEvent::KeyRelease, Qt::Key_Space, 640, true);
  send(QEvent::KeyPress, Qt::Key_Space, 640, true);
  send(QEvent::KeyRelease, Qt::Key_Space, 700);
  EXPECT_EQ(window.seen, (std::vector<std::string>{"press Space", "release Space repeat", "press Space repeat",
                                                   "release Space repeat", "press Space repeat"}));
  QTest::qWait(80);
  ASSERT_EQ(window.seen.size(), 6u);
  EXPECT_EQ(window.seen.back(), "release Space") << "the last release goes on unchanged";
}

TEST_F(KeyRepeatTest, SeparatePressesStaySeparate) {
  send(QEvent::KeyPress, Qt::Key_Return, 100);
  send(QEvent::KeyRelease, Qt::Key_Return, 180);
  send(QEvent::KeyPress, Qt::Key_Return, 260);  // pressed again, later
  send(QEvent::KeyRelease, Qt::Key_Return, 330);
  QTest::qWait(80);
  EXPECT_EQ(window.seen, (std::vector<std::string>{"press Return", "release Return", "press Return",
                                                   "release Return"}));
}

TEST_F(KeyRepeatTest, AnotherKeyLetsTheHeldReleaseGoFirst) {
  send(QEvent::KeyPress, Qt::Key_Space, 100);
  send(QEvent::KeyRelease, Qt::Key_Space, 150);
  send(QEvent::KeyPress, Qt::Key_Tab, 150);
  EXPECT_EQ(window.seen, (std::vector<std::string>{"press Space", "release Space", "press Tab"}));
}

}  // namespace
}  // namespace morvanta

// The application lives on main's stack: the keyboard device the key events
// create must go before the exit handlers run.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
