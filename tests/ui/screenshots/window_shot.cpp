// Renders the real window (qrc:/Morvanta/Ui/Main.qml over a fresh MainWindow)
// in one scripted state and saves it as a PNG. The state is written only to
// the MainWindow object, property by property, as the controller would.
//
//   morvanta_window_shot OUT.png WIDTHxHEIGHT [name=value ...] [--pointer X,Y] [--keys K,K,...]
//                        [--focus ITEM] [--hold MS] [--report ITEM.PROPERTY,...]
//
// Values are converted to the property's type ("true", "-1", text with \n
// for line breaks). A list model takes "json:" and a JSON array of its rows
// (objects named by its roles); settings_rows also takes "settings:" and the
// text of a settings file, whose rows the settings definitions build as for
// a game with no language files; release_notes also takes "notes-file:" and
// the path of a Markdown file, whose blocks the notes converter and the
// controller's row builder make as for a release's body. --pointer moves the mouse to X,Y in the window and waits
// past the tooltip delay. --keys presses and releases each key (names as
// QKeySequence reads them: Tab, End, PgDown) in turn once the window is
// shown. --focus gives the item of that objectName keyboard focus as Tab
// would, before any key. --hold keeps the window up for MS milliseconds before the picture, for
// a test that types real keys into it meanwhile; --report then prints
// "ITEM.PROPERTY=value" for items found by objectName (ITEM.scene_rect: its
// window rectangle as X,Y,W,H), and
// "focus=NAME X,Y,W,H LABEL" with the window rectangle and accessible name of
// the item that has keyboard focus. Run under a real display server (Xvfb)
// with an alpha buffer, so the transparent corners stay transparent in the file.
#include <QAccessible>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QKeySequence>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "settings/settings_file.h"
#include "ui/controller.h"
#include "ui/main_window.h"
#include "ui/styling.h"
#include "update/notes.h"

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "morvanta_window_shot: %s\n", qPrintable(message));
  return 1;
}

void wait_ms(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// The item of that objectName anywhere in the visual tree (items a loader or a
// scroll view made are not the QObject children of their visual parents).
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (root == nullptr) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = find_item(child, name)) return found;
  return nullptr;
}

// Text as written on the command line: \n is a line break, \\ a backslash.
QString unescape(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      const QChar next = text[++i];
      out += next == u'n' ? QChar(u'\n') : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The rows of a settings file's text, as maps with the settings model's roles.
bool settings_rows_of(const QString& text, QVariantList* rows, QString* error) {
  const std::string utf8 = text.toStdString();
  auto profile = morvanta::parse_settings_profile(utf8);
  if (!profile) {
    *error = QString::fromStdString(profile.error().message());
    return false;
  }
  const auto model = morvanta::build_setting_rows(morvanta::setting_definitions(), std::nullopt, *profile);
  for (const morvanta::SettingRow& row : model.rows) {
    QStringList options;
    for (const std::string& option : row.options) options.push_back(QString::fromStdString(option));
    rows->push_back(QVariantMap{{QStringLiteral("description"), QString::fromStdString(row.description)},
                                {QStringLiteral("label"), QString::fromStdString(row.label)},
                                {QStringLiteral("options"), options},
                                {QStringLiteral("current_index"), row.current_index}});
  }
  return true;
}

bool assign_rows(QObject* model, const QString& name, const QString& text, QString* error) {
  if (name == u"release_notes" && text.startsWith(u"notes-file:")) {
    QFile file(text.mid(11));
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
      return false;
    }
    const QByteArray markdown = file.readAll();
    static_cast<morvanta::NotesBlockListModel*>(model)->set_rows(morvanta::make_release_note_rows(
        morvanta::render_release_notes(std::string_view(markdown.constData(), markdown.size()))));
    return true;
  }
  QVariantList rows;
  if (text.startsWith(u"json:")) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(5).toUtf8(), &parse);
    if (!document.isArray()) {
      *error = QStringLiteral("%1: not a JSON array: %2").arg(name, parse.errorString());
      return false;
    }
    rows = document.toVariant().toList();
  } else if (name == u"settings_rows" && text.startsWith(u"settings:")) {
    if (!settings_rows_of(unescape(text.mid(9)), &rows, error)) return false;
  } else {
    *error = QStringLiteral("%1 takes json:[...]%2").arg(name, name == u"settings_rows" ? u" or settings:..." : u"");
    return false;
  }
  if (!QMetaObject::invokeMethod(model, "assign", Q_ARG(QVariantList, rows))) {
    *error = QStringLiteral("%1 took no rows").arg(name);
    return false;
  }
  return true;
}

bool assign(morvanta::MainWindow& state, const QString& name, const QString& text, QString* error) {
  const QMetaObject* meta = state.metaObject();
  const int index = meta->indexOfProperty(name.toUtf8().constData());
  if (index < 0) {
    *error = QStringLiteral("no property %1").arg(name);
    return false;
  }
  const QMetaProperty property = meta->property(index);
  if (property.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
    QObject* model = property.read(&state).value<QObject*>();
    if (model == nullptr) {
      *error = QStringLiteral("%1 holds no model").arg(name);
      return false;
    }
    return assign_rows(model, name, text, error);
  }
  if (!property.isWritable()) {
    *error = QStringLiteral("property %1 is not writable").arg(name);
    return false;
  }
  QVariant value(unescape(text));
  if (property.metaType().id() == QMetaType::Bool) {
    if (text != u"true" && text != u"false") {
      *error = QStringLiteral("%1 takes true or false").arg(name);
      return false;
    }
    value = QVariant(text == u"true");
  } else if (!value.convert(property.metaType())) {
    *error = QStringLiteral("%1 cannot take %2").arg(name, text);
    return false;
  }
  if (!property.write(&state, value)) {
    *error = QStringLiteral("%1 was not written").arg(name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QQuickWindow::setDefaultAlphaBuffer(true);
  // As the launcher starts: with QtWidgets in the process, its resources
  // (the toolkit's logo of the About topic) are there too.
  QApplication app(argc, argv);
  morvanta::apply_launcher_styling(app);

  const QStringList args = app.arguments().mid(1);
  if (args.size() < 2) return fail(QStringLiteral("usage: OUT.png WIDTHxHEIGHT [name=value ...] [--pointer X,Y] [--keys K,K,...]"));
  const QString out = args[0];
  const QStringList size = args[1].split(u'x');
  if (size.size() != 2) return fail(QStringLiteral("size must be WIDTHxHEIGHT"));
  const int width = size[0].toInt();
  const int height = size[1].toInt();

  morvanta::MainWindow state;
  QQmlApplicationEngine engine;
  morvanta::prepare_launcher_engine(engine);
  engine.setInitialProperties({{QStringLiteral("main_window"), QVariant::fromValue(&state)}});
  engine.load(QUrl(QStringLiteral("qrc:/Morvanta/Ui/Main.qml")));
  if (engine.rootObjects().isEmpty()) return fail(QStringLiteral("Main.qml did not load"));
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return fail(QStringLiteral("the root is not a window"));

  bool pointer = false;
  QPointF pointer_at;
  QList<QKeyCombination> keys;
  int hold_ms = 0;
  QString focus_name;
  QStringList reports;
  for (qsizetype i = 2; i < args.size(); ++i) {
    if (args[i] == u"--focus" && i + 1 < args.size()) {
      focus_name = args[++i];
      continue;
    }
    if (args[i] == u"--hold" && i + 1 < args.size()) {
      hold_ms = args[++i].toInt();
      continue;
    }
    if (args[i] == u"--report" && i + 1 < args.size()) {
      reports = args[++i].split(u',');
      continue;
    }
    if (args[i] == u"--keys" && i + 1 < args.size()) {
      for (const QString& name : args[++i].split(u',')) {
        const QKeySequence sequence = QKeySequence::fromString(name);
        if (sequence.isEmpty()) return fail(QStringLiteral("unknown key %1").arg(name));
        keys.push_back(sequence[0]);
      }
      continue;
    }
    if (args[i] == u"--pointer" && i + 1 < args.size()) {
      const QStringList xy = args[++i].split(u',');
      if (xy.size() != 2) return fail(QStringLiteral("--pointer takes X,Y"));
      pointer = true;
      pointer_at = QPointF(xy[0].toDouble(), xy[1].toDouble());
      continue;
    }
    const qsizetype eq = args[i].indexOf(u'=');
    if (eq <= 0) return fail(QStringLiteral("expected name=value, got %1").arg(args[i]));
    QString error;
    if (!assign(state, args[i].left(eq), args[i].mid(eq + 1), &error)) return fail(error);
  }

  window->setPosition(0, 0);
  window->resize(width, height);
  window->show();
  QElapsedTimer clock;
  clock.start();
  while (!window->isExposed() && clock.elapsed() < 5000) wait_ms(20);
  if (!window->isExposed()) return fail(QStringLiteral("the window was never shown"));
  wait_ms(300);
  if (pointer) {
    // Enter, then rest: the tooltips open after half a second at rest.
    QMouseEvent move(QEvent::MouseMove, pointer_at, window->mapToGlobal(pointer_at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    wait_ms(800);
  }
  if (!focus_name.isEmpty()) {
    QQuickItem* item = find_item(window->contentItem(), focus_name);
    if (item == nullptr) return fail(QStringLiteral("no item %1").arg(focus_name));
    window->requestActivate();
    item->forceActiveFocus(Qt::TabFocusReason);
  }
  if (!keys.isEmpty()) {
    // Keys go to the focused item of the active window.
    window->requestActivate();
    clock.restart();
    while (!window->isActive() && clock.elapsed() < 3000) wait_ms(20);
  }
  for (const QKeyCombination key : keys) {
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
    wait_ms(100);
  }
  if (hold_ms > 0) {
    // The window is ready for keys from outside: say so, then wait.
    std::printf("ready\n");
    std::fflush(stdout);
    wait_ms(hold_ms);
  }
  for (const QString& report : reports) {
    if (report == u"focus") {
      QQuickItem* focused = window->activeFocusItem();
      const QRectF r = focused ? focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height())) : QRectF();
      QAccessibleInterface* node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
      std::printf("focus=%s %g,%g,%g,%g %s\n", focused ? qPrintable(focused->objectName()) : "", r.x(), r.y(),
                  r.width(), r.height(), node ? qPrintable(node->text(QAccessible::Name)) : "");
      continue;
    }
    const qsizetype dot = report.indexOf(u'.');
    QQuickItem* item = dot > 0 ? find_item(window->contentItem(), report.left(dot)) : nullptr;
    const QString property = report.mid(dot + 1);
    if (item && property == u"scene_rect") {
      const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      std::printf("%s=%g,%g,%g,%g\n", qPrintable(report), r.x(), r.y(), r.width(), r.height());
      continue;
    }
    const QVariant value = item ? item->property(qPrintable(property)) : QVariant();
    std::printf("%s=%s\n", qPrintable(report), qPrintable(value.toString()));
  }
  std::fflush(stdout);
  if (window->width() != width || window->height() != height) {
    return fail(QStringLiteral("the window is %1x%2, not %3x%4")
                    .arg(window->width()).arg(window->height()).arg(width).arg(height));
  }
  const QImage image = window->grabWindow();
  if (image.isNull() || !image.save(out)) return fail(QStringLiteral("could not write %1").arg(out));
  return 0;
}
