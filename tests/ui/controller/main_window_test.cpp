// The window state object: its defaults, its derived values, the QML view of it
// and the list models that keep their rows in place.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <gtest/gtest.h>

#include <memory>

#include "ui/main_window.h"

// Each test makes its own MainWindow, changes it through the setters and reads the effect through
// getters, signal spies or a small QML component, so no window state passes from one test to the
// next. The derived values are checked twice: once for their result, once for how often they
// notify. The list models are filled either with typed rows or with the variant maps QML hands
// over. The macro below links in the static plugin, without which the inline QML could not resolve
// its import of Morvanta.State.
Q_IMPORT_QML_PLUGIN(Morvanta_StatePlugin)

namespace morvanta {
namespace {

// Creates the application on the first call and returns the same one afterwards. QCoreApplication
// keeps a reference to argc and uses argv for as long as it lives, so both are static too; locals
// would dangle after the return.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

TEST(MainWindowState, DefaultsAsTheWindowStarts) {
  MainWindow w;
  EXPECT_FALSE(w.busy());
  EXPECT_TRUE(w.create_shortcut());
  EXPECT_EQ(w.status_title(), "Your game starts here.");
  EXPECT_EQ(w.status_detail(), "Install your Xbox 360 copy, or locate a game you've already installed.");
  EXPECT_EQ(w.game_folder_text(), "Select a game folder");
  EXPECT_EQ(w.disc_image_text(), "Select an ISO file");
  EXPECT_EQ(w.installed_version_text(), "Not installed");
  EXPECT_EQ(w.release_notes_title(), "What's new in this build");
  EXPECT_EQ(w.primary_action_text(), "Set up game");
  EXPECT_EQ(w.secondary_action_text(), "Locate game");
  EXPECT_EQ(w.update_status_text(), "Check for the latest stable release on GitHub.");
  EXPECT_EQ(w.progress(), -1);
  EXPECT_EQ(w.current_page(), 0);
  EXPECT_TRUE(w.primary_action_enabled());
  EXPECT_TRUE(w.controls_enabled());
  EXPECT_TRUE(w.close_enabled());
  EXPECT_TRUE(w.primary_button_enabled());
  EXPECT_FALSE(w.dialog_open());
  EXPECT_FALSE(w.any_update_available());
  EXPECT_EQ(w.page_names(), QStringList({"Overview", "Manage game", "DLC", "Game settings", "Updates"}));
}

// The first line holds the four inputs, the second the four expected results. The cases fill it by
// position, so a reordered field would silently change the meaning of each row.
struct DerivedCase {
  bool busy, help_open, notes_open, primary_enabled;
  bool controls, dialog, close, primary_button;
};

TEST(MainWindowState, DerivedEnabledValuesFollowTheirInputs) {
  // A dialog is open when help or notes is open; controls and close need neither busy nor a
  // dialog; the primary button also needs its own flag. In the last row only that flag is false,
  // so controls and close stay true and just the button goes off.
  const DerivedCase cases[] = {
      {false, false, false, true, true, false, true, true},
      {true, false, false, true, false, false, false, false},
      {false, true, false, true, false, true, false, false},
      {false, false, true, true, false, true, false, false},
      {true, true, true, true, false, true, false, false},
      {false, false, false, false, true, false, true, false},
  };
  for (const DerivedCase& c : cases) {
    // A new window for each row keeps one row's values from hiding a setter that has no effect in
    // the next.
    MainWindow w;
    w.set_busy(c.busy);
    w.set_help_open(c.help_open);
    w.set_release_notes_open(c.notes_open);
    w.set_primary_action_enabled(c.primary_enabled);
    EXPECT_EQ(w.controls_enabled(), c.controls);
    EXPECT_EQ(w.dialog_open(), c.dialog);
    EXPECT_EQ(w.close_enabled(), c.close);
    EXPECT_EQ(w.primary_button_enabled(), c.primary_button);
  }
}

TEST(MainWindowState, DerivedValuesNotifyOnlyWhenTheyChange) {
  MainWindow w;
  QSignalSpy controls(&w, &MainWindow::controls_enabled_changed);
  QSignalSpy updates(&w, &MainWindow::any_update_available_changed);
  w.set_busy(true);
  w.set_help_open(true);  // still disabled: no second notification
  // Busy ends while help is still open, so the controls stay disabled and nothing is sent. They
  // change only at the first call (to false) and the last one (to true), which makes two.
  w.set_busy(false);
  w.set_help_open(false);
  EXPECT_EQ(controls.count(), 2);
  w.set_update_available(true);
  w.set_game_update_available(true);
  // The game update is still available, so the combined value stays true. Of these three calls
  // only the first changed it, hence one notification; clearing the second flag below gives the
  // other.
  w.set_update_available(false);
  EXPECT_EQ(updates.count(), 1);
  EXPECT_TRUE(w.any_update_available());
  w.set_game_update_available(false);
  EXPECT_EQ(updates.count(), 2);
}

TEST(MainWindowState, ValuesNotifyOnlyWhenTheyChange) {
  MainWindow w;
  QSignalSpy busy(&w, &MainWindow::busy_changed);
  QSignalSpy progress(&w, &MainWindow::progress_changed);
  QSignalSpy title(&w, &MainWindow::status_title_changed);
  w.set_busy(false);  // the defaults again
  w.set_progress(-1);
  w.set_status_title("Your game starts here.");
  // Counts can't be negative, so a sum of zero proves that none of the three signals was sent.
  EXPECT_EQ(busy.count() + progress.count() + title.count(), 0);
  w.set_busy(true);
  w.set_busy(true);
  // Zero is a real change here, because progress starts at -1; only the repeated call must stay
  // silent.
  w.set_progress(0);
  w.set_progress(0);
  w.set_status_title("Preparing your game");
  // The same text in a separately made QString: the check must compare contents, not where the
  // string came from.
  w.set_status_title(QStringLiteral("Preparing your game"));
  EXPECT_EQ(busy.count(), 1);
  EXPECT_EQ(progress.count(), 1);
  EXPECT_EQ(title.count(), 1);
  EXPECT_TRUE(w.busy());
  EXPECT_EQ(w.progress(), 0);
  EXPECT_EQ(w.status_title(), "Preparing your game");
}

TEST(MainWindowState, QmlCreatesItAndSeesBindingsAndCallbacks) {
  app();
  // Declared before the component and the object, so that it is destroyed after both of them.
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQml
    import Morvanta.State
    MainWindow {
      property bool seen_enabled: controls_enabled
      property string header: page_names[current_page]
      function press() { ui_action("primary") }
    })",
                    QUrl("inline.qml"));
  std::unique_ptr<QObject> object(component.create());
  ASSERT_TRUE(object) << component.errorString().toStdString();
  auto* w = qobject_cast<MainWindow*>(object.get());
  ASSERT_TRUE(w);
  EXPECT_TRUE(object->property("seen_enabled").toBool());
  // No event loop runs in between: the binding has to be evaluated again during the setter's
  // notification, or the old value would still be read.
  w->set_busy(true);
  EXPECT_FALSE(object->property("seen_enabled").toBool());
  w->set_current_page(3);
  EXPECT_EQ(object->property("header").toString(), "Game settings");
  QSignalSpy actions(w, &MainWindow::ui_action);
  // press exists only in the QML source, so it can be reached by name alone. The call runs at once
  // on this thread, and the spy has the signal when it returns.
  QMetaObject::invokeMethod(object.get(), "press");
  ASSERT_EQ(actions.count(), 1);
  EXPECT_EQ(actions.at(0).at(0).toString(), "primary");
}

TEST(MainWindowState, ListModelsUpdateRowsInPlace) {
  MainWindow w;
  DlcPackListModel& model = *w.dlc_ready_packs();
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy count(&model, &RowListModel::count_changed);

  // Four steps: two rows inserted (count 2); row 1 changed and row 2 added (count 3); rows 1 and 2
  // removed in one go (count 1); the same row again, which sends nothing. That gives two
  // insertions, one change, one removal and three count changes.
  model.set_rows({{"a", "A"}, {"b", "B"}});
  model.set_rows({{"a", "A"}, {"b2", "B"}, {"c", "C"}});
  model.set_rows({{"a", "A"}});
  model.set_rows({{"a", "A"}});

  EXPECT_EQ(reset.count(), 0);
  ASSERT_EQ(inserted.count(), 2);
  // The arguments of rowsInserted are parent, first and last, so this reads the first row of the
  // second insertion.
  EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);  // only the new third row
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
  EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
  ASSERT_EQ(removed.count(), 1);
  EXPECT_EQ(count.count(), 3);
  EXPECT_EQ(model.count(), 1);
  EXPECT_EQ(model.data(model.index(0), DlcPackListModel::DetailRole).toString(), "a");
}

// Rows from QML are matched by key, so the order within a map doesn't matter. The note leaves out
// its size and must come out with the default of 13.
TEST(MainWindowState, ModelsFilledFromQmlRows) {
  MainWindow w;
  w.settings_rows()->assign(QVariantList{QVariantMap{{"description", "d"},
                                                     {"label", "Language"},
                                                     {"options", QStringList{"English", "INT / Custom"}},
                                                     {"current_index", 1}}});
  w.release_notes()->assign(QVariantList{QVariantMap{{"text", "**bold**"}, {"code", true}}});
  ASSERT_EQ(w.settings_rows()->rows().size(), 1u);
  EXPECT_EQ(w.settings_rows()->rows()[0].options, QStringList({"English", "INT / Custom"}));
  EXPECT_EQ(w.settings_rows()->rows()[0].current_index, 1);
  ASSERT_EQ(w.release_notes()->rows().size(), 1u);
  EXPECT_EQ(w.release_notes()->rows()[0], (NotesBlock{"**bold**", 13, true}));
}

}  // namespace
}  // namespace morvanta
