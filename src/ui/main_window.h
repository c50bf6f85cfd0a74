#pragma once
// The window's state: every value that crosses between the controller and the
// QML window, and the window's callbacks. The controller (and its tests) use it
// without QML; the QML module Morvanta.State exposes it to the window.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <string_view>

#include "ui/list_models.h"
#include "ui/trace.h"

// One line per property. A value: its Q_PROPERTY, getter, setter, change
// signal and field; the setter notifies only on a real change and writes the
// window tests' trace line (the per-tick ones stay out of the trace). A derived
// flag: read-only, recomputed by update_derived() after every change. A model:
// a list the controller refills, owned by the window.
#define MORVANTA_VALUE_TRACED_AS(Type, name, initial, trace_name)                                         \
  Q_PROPERTY(Type name READ name WRITE set_##name NOTIFY name##_changed)                                 \
 public:                                                                                                  \
  Type name() const { return name##_; }                                                                   \
  void set_##name(const Type& value) { assign(name##_, value, &MainWindow::name##_changed, trace_name); } \
  Q_SIGNAL void name##_changed();                                                                         \
                                                                                                          \
 private:                                                                                                 \
  Type name##_ = initial;
#define MORVANTA_VALUE(Type, name, initial) MORVANTA_VALUE_TRACED_AS(Type, name, initial, #name)
#define MORVANTA_UNTRACED_VALUE(Type, name, initial) MORVANTA_VALUE_TRACED_AS(Type, name, initial, "")
#define MORVANTA_DERIVED(name)                              \
  Q_PROPERTY(bool name READ name NOTIFY name##_changed)     \
 public:                                                    \
  bool name() const { return name##_; }                     \
  Q_SIGNAL void name##_changed();                           \
                                                            \
 private:                                                   \
  bool name##_ = false;
#define MORVANTA_MODEL(Type, name)               \
  Q_PROPERTY(Type* name READ name CONSTANT)      \
 public:                                         \
  Type* name() const { return name##_; }         \
                                                 \
 private:                                        \
  Type* name##_ = new Type(this);

namespace morvanta {

class MainWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT

  MORVANTA_VALUE(bool, busy, false)
  MORVANTA_MODEL(DlcPackListModel, dlc_ready_packs)
  MORVANTA_VALUE(bool, checking_updates, false)
  MORVANTA_VALUE(QString, dlc_status_text, {})
  MORVANTA_VALUE(QString, status_detail, QStringLiteral("Install your Xbox 360 copy, or locate a game you've already installed."))
  MORVANTA_VALUE(bool, create_shortcut, true)
  MORVANTA_VALUE(QString, game_folder_text, QStringLiteral("Select a game folder"))
  MORVANTA_UNTRACED_VALUE(QString, progress_detail, {})
  MORVANTA_UNTRACED_VALUE(QString, elapsed_text, {})
  MORVANTA_MODEL(SettingRowListModel, settings_rows)
  MORVANTA_VALUE(bool, native_port_available, false)
  MORVANTA_VALUE(bool, game_update_available, false)
  MORVANTA_VALUE(QString, bundled_game_version, {})
  MORVANTA_VALUE(QString, status_title, QStringLiteral("Your game starts here."))
  MORVANTA_VALUE(bool, help_open, false)
  MORVANTA_VALUE(int, help_topic, 0)
  MORVANTA_MODEL(DlcPackListModel, dlc_installed_packs)
  MORVANTA_VALUE(QString, installed_version_text, QStringLiteral("Not installed"))
  MORVANTA_DERIVED(controls_enabled)
  MORVANTA_VALUE(QString, disc_image_text, QStringLiteral("Select an ISO file"))
  MORVANTA_VALUE(QString, launcher_version, {})
  MORVANTA_VALUE(QString, attention_log, {})
  MORVANTA_VALUE(bool, managed_install, false)
  MORVANTA_DERIVED(dialog_open)
  MORVANTA_MODEL(NotesBlockListModel, release_notes)
  MORVANTA_VALUE(QString, release_notes_title, QStringLiteral("What's new in this build"))
  MORVANTA_VALUE(int, current_page, 0)
  Q_PROPERTY(QStringList page_names READ page_names CONSTANT)
  MORVANTA_VALUE(bool, primary_action_enabled, true)
  MORVANTA_VALUE(QString, primary_action_text, QStringLiteral("Set up game"))
  MORVANTA_VALUE(int, progress, -1)
  MORVANTA_VALUE(bool, installed, false)
  MORVANTA_VALUE(bool, release_notes_open, false)
  MORVANTA_VALUE(bool, repair_needed, false)
  MORVANTA_VALUE(QString, secondary_action_text, QStringLiteral("Locate game"))
  MORVANTA_VALUE(bool, settings_available, false)
  MORVANTA_VALUE(bool, settings_dirty, false)
  MORVANTA_VALUE(QString, settings_status, {})
  MORVANTA_VALUE(int, settings_tab, 0)
  MORVANTA_VALUE(bool, setup_details_open, false)
  MORVANTA_VALUE(bool, shaders_prepared, false)
  MORVANTA_VALUE(bool, update_available, false)
  MORVANTA_VALUE(QString, available_version_text, {})
  // A failure of something started from inside the open dialog, shown in the
  // dialog itself (the status card lies under its backdrop); cleared whenever
  // the dialog opens or closes.
  MORVANTA_VALUE(QString, dialog_message, {})
  MORVANTA_VALUE(bool, update_notice_visible, false)
  MORVANTA_VALUE(QString, update_notice_text, {})
  MORVANTA_VALUE(QString, update_status_text, QStringLiteral("Check for the latest stable release on GitHub."))
  MORVANTA_DERIVED(any_update_available)
  MORVANTA_VALUE(bool, download_terms_visible, false)
  MORVANTA_DERIVED(close_enabled)
  MORVANTA_DERIVED(primary_button_enabled)

public:
  explicit MainWindow(QObject* parent = nullptr);

  QStringList page_names() const;
  // Whether the Settings page shows row `row` of settings_rows under tab `tab`.
  Q_INVOKABLE bool setting_row_in_tab(int row, int tab) const;

signals:
  // The window's callbacks: raised by the QML window, handled by the controller.
  void ui_action(const QString& id);
  void setting_changed(int row, int option);
  void open_link(const QString& link);
  void window_control(const QString& id);
  void drag_window(double dx, double dy);
  void resize_window(double dx, double dy);

private:
  template <typename T>
  bool store(T& field, const T& value, void (MainWindow::*changed)(), std::string_view trace_name) {
    if (field == value) return false;
    field = value;
    emit(this->*changed)();
    if (!trace_name.empty()) trace_value(trace_name, field);
    return true;
  }
  template <typename T>
  void assign(T& field, const T& value, void (MainWindow::*changed)(), std::string_view trace_name) {
    if (store(field, value, changed, trace_name)) update_derived();
  }
  void update_derived();
};

}  // namespace morvanta

#undef MORVANTA_VALUE_TRACED_AS
#undef MORVANTA_VALUE
#undef MORVANTA_UNTRACED_VALUE
#undef MORVANTA_DERIVED
#undef MORVANTA_MODEL
