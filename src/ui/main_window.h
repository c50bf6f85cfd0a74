#pragma once
// The window's state: every value that crosses between the controller and the
// QML window, and the window's callbacks. The controller (and its tests) use it
// without QML; the QML module Morvanta.State exposes it to the window.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/list_models.h"

namespace morvanta {

class MainWindow : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(bool busy READ busy WRITE set_busy NOTIFY busy_changed)
  Q_PROPERTY(DlcPackListModel* dlc_ready_packs READ dlc_ready_packs CONSTANT)
  Q_PROPERTY(bool checking_updates READ checking_updates WRITE set_checking_updates NOTIFY checking_updates_changed)
  Q_PROPERTY(QString dlc_status_text READ dlc_status_text WRITE set_dlc_status_text NOTIFY dlc_status_text_changed)
  Q_PROPERTY(QString status_detail READ status_detail WRITE set_status_detail NOTIFY status_detail_changed)
  Q_PROPERTY(bool create_shortcut READ create_shortcut WRITE set_create_shortcut NOTIFY create_shortcut_changed)
  Q_PROPERTY(QString game_folder_text READ game_folder_text WRITE set_game_folder_text NOTIFY game_folder_text_changed)
  Q_PROPERTY(QString progress_detail READ progress_detail WRITE set_progress_detail NOTIFY progress_detail_changed)
  Q_PROPERTY(QString elapsed_text READ elapsed_text WRITE set_elapsed_text NOTIFY elapsed_text_changed)
  Q_PROPERTY(SettingRowListModel* settings_rows READ settings_rows CONSTANT)
  Q_PROPERTY(bool native_port_available READ native_port_available WRITE set_native_port_available NOTIFY native_port_available_changed)
  Q_PROPERTY(bool game_update_available READ game_update_available WRITE set_game_update_available NOTIFY game_update_available_changed)
  Q_PROPERTY(QString bundled_game_version READ bundled_game_version WRITE set_bundled_game_version NOTIFY bundled_game_version_changed)
  Q_PROPERTY(QString status_title READ status_title WRITE set_status_title NOTIFY status_title_changed)
  Q_PROPERTY(bool help_open READ help_open WRITE set_help_open NOTIFY help_open_changed)
  Q_PROPERTY(int help_topic READ help_topic WRITE set_help_topic NOTIFY help_topic_changed)
  Q_PROPERTY(DlcPackListModel* dlc_installed_packs READ dlc_installed_packs CONSTANT)
  Q_PROPERTY(QString installed_version_text READ installed_version_text WRITE set_installed_version_text NOTIFY installed_version_text_changed)
  Q_PROPERTY(bool controls_enabled READ controls_enabled NOTIFY controls_enabled_changed)
  Q_PROPERTY(QString disc_image_text READ disc_image_text WRITE set_disc_image_text NOTIFY disc_image_text_changed)
  Q_PROPERTY(QString launcher_version READ launcher_version WRITE set_launcher_version NOTIFY launcher_version_changed)
  Q_PROPERTY(QString attention_log READ attention_log WRITE set_attention_log NOTIFY attention_log_changed)
  Q_PROPERTY(bool managed_install READ managed_install WRITE set_managed_install NOTIFY managed_install_changed)
  Q_PROPERTY(bool dialog_open READ dialog_open NOTIFY dialog_open_changed)
  Q_PROPERTY(NotesBlockListModel* release_notes READ release_notes CONSTANT)
  Q_PROPERTY(QString release_notes_title READ release_notes_title WRITE set_release_notes_title NOTIFY release_notes_title_changed)
  Q_PROPERTY(int current_page READ current_page WRITE set_current_page NOTIFY current_page_changed)
  Q_PROPERTY(QStringList page_names READ page_names CONSTANT)
  Q_PROPERTY(bool primary_action_enabled READ primary_action_enabled WRITE set_primary_action_enabled NOTIFY primary_action_enabled_changed)
  Q_PROPERTY(QString primary_action_text READ primary_action_text WRITE set_primary_action_text NOTIFY primary_action_text_changed)
  Q_PROPERTY(int progress READ progress WRITE set_progress NOTIFY progress_changed)
  Q_PROPERTY(bool installed READ installed WRITE set_installed NOTIFY installed_changed)
  Q_PROPERTY(bool release_notes_open READ release_notes_open WRITE set_release_notes_open NOTIFY release_notes_open_changed)
  Q_PROPERTY(bool repair_needed READ repair_needed WRITE set_repair_needed NOTIFY repair_needed_changed)
  Q_PROPERTY(QString secondary_action_text READ secondary_action_text WRITE set_secondary_action_text NOTIFY secondary_action_text_changed)
  Q_PROPERTY(bool settings_available READ settings_available WRITE set_settings_available NOTIFY settings_available_changed)
  Q_PROPERTY(bool settings_dirty READ settings_dirty WRITE set_settings_dirty NOTIFY settings_dirty_changed)
  Q_PROPERTY(QString settings_status READ settings_status WRITE set_settings_status NOTIFY settings_status_changed)
  Q_PROPERTY(int settings_tab READ settings_tab WRITE set_settings_tab NOTIFY settings_tab_changed)
  Q_PROPERTY(bool setup_details_open READ setup_details_open WRITE set_setup_details_open NOTIFY setup_details_open_changed)
  Q_PROPERTY(bool shaders_prepared READ shaders_prepared WRITE set_shaders_prepared NOTIFY shaders_prepared_changed)
  Q_PROPERTY(bool update_available READ update_available WRITE set_update_available NOTIFY update_available_changed)
  Q_PROPERTY(QString available_version_text READ available_version_text WRITE set_available_version_text NOTIFY available_version_text_changed)
  // A failure of something started from inside the open dialog, shown in the
  // dialog itself (the status card lies under its backdrop); cleared whenever
  // the dialog opens or closes.
  Q_PROPERTY(QString dialog_message READ dialog_message WRITE set_dialog_message NOTIFY dialog_message_changed)
  Q_PROPERTY(bool update_notice_visible READ update_notice_visible WRITE set_update_notice_visible NOTIFY update_notice_visible_changed)
  Q_PROPERTY(QString update_notice_text READ update_notice_text WRITE set_update_notice_text NOTIFY update_notice_text_changed)
  Q_PROPERTY(QString update_status_text READ update_status_text WRITE set_update_status_text NOTIFY update_status_text_changed)
  Q_PROPERTY(bool any_update_available READ any_update_available NOTIFY any_update_available_changed)
  Q_PROPERTY(bool download_terms_visible READ download_terms_visible WRITE set_download_terms_visible NOTIFY download_terms_visible_changed)
  Q_PROPERTY(bool close_enabled READ close_enabled NOTIFY close_enabled_changed)
  Q_PROPERTY(bool primary_button_enabled READ primary_button_enabled NOTIFY primary_button_enabled_changed)

public:
  explicit MainWindow(QObject* parent = nullptr);

  // Whether the Settings page shows row `row` of settings_rows under tab `tab`.
  Q_INVOKABLE bool setting_row_in_tab(int row, int tab) const;

  bool busy() const { return busy_; }
  void set_busy(bool value);
  DlcPackListModel* dlc_ready_packs() const { return dlc_ready_packs_; }
  bool checking_updates() const { return checking_updates_; }
  void set_checking_updates(bool value);
  QString dlc_status_text() const { return dlc_status_text_; }
  void set_dlc_status_text(const QString& value);
  QString status_detail() const { return status_detail_; }
  void set_status_detail(const QString& value);
  bool create_shortcut() const { return create_shortcut_; }
  void set_create_shortcut(bool value);
  QString game_folder_text() const { return game_folder_text_; }
  void set_game_folder_text(const QString& value);
  QString progress_detail() const { return progress_detail_; }
  void set_progress_detail(const QString& value);
  QString elapsed_text() const { return elapsed_text_; }
  void set_elapsed_text(const QString& value);
  SettingRowListModel* settings_rows() const { return settings_rows_; }
  bool native_port_available() const { return native_port_available_; }
  void set_native_port_available(bool value);
  bool game_update_available() const { return game_update_available_; }
  void set_game_update_available(bool value);
  QString bundled_game_version() const { return bundled_game_version_; }
  void set_bundled_game_version(const QString& value);
  QString status_title() const { return status_title_; }
  void set_status_title(const QString& value);
  bool help_open() const { return help_open_; }
  void set_help_open(bool value);
  int help_topic() const { return help_topic_; }
  void set_help_topic(int value);
  DlcPackListModel* dlc_installed_packs() const { return dlc_installed_packs_; }
  QString installed_version_text() const { return installed_version_text_; }
  void set_installed_version_text(const QString& value);
  bool controls_enabled() const;
  QString disc_image_text() const { return disc_image_text_; }
  void set_disc_image_text(const QString& value);
  QString launcher_version() const { return launcher_version_; }
  void set_launcher_version(const QString& value);
  QString attention_log() const { return attention_log_; }
  void set_attention_log(const QString& value);
  bool managed_install() const { return managed_install_; }
  void set_managed_install(bool value);
  bool dialog_open() const;
  NotesBlockListModel* release_notes() const { return release_notes_; }
  QString release_notes_title() const { return release_notes_title_; }
  void set_release_notes_title(const QString& value);
  int current_page() const { return current_page_; }
  void set_current_page(int value);
  QStringList page_names() const;
  bool primary_action_enabled() const { return primary_action_enabled_; }
  void set_primary_action_enabled(bool value);
  QString primary_action_text() const { return primary_action_text_; }
  void set_primary_action_text(const QString& value);
  int progress() const { return progress_; }
  void set_progress(int value);
  bool installed() const { return installed_; }
  void set_installed(bool value);
  bool release_notes_open() const { return release_notes_open_; }
  void set_release_notes_open(bool value);
  bool repair_needed() const { return repair_needed_; }
  void set_repair_needed(bool value);
  QString secondary_action_text() const { return secondary_action_text_; }
  void set_secondary_action_text(const QString& value);
  bool settings_available() const { return settings_available_; }
  void set_settings_available(bool value);
  bool settings_dirty() const { return settings_dirty_; }
  void set_settings_dirty(bool value);
  QString settings_status() const { return settings_status_; }
  void set_settings_status(const QString& value);
  int settings_tab() const { return settings_tab_; }
  void set_settings_tab(int value);
  bool setup_details_open() const { return setup_details_open_; }
  void set_setup_details_open(bool value);
  bool shaders_prepared() const { return shaders_prepared_; }
  void set_shaders_prepared(bool value);
  bool update_available() const { return update_available_; }
  void set_update_available(bool value);
  QString available_version_text() const { return available_version_text_; }
  void set_available_version_text(const QString& value);
  QString dialog_message() const { return dialog_message_; }
  void set_dialog_message(const QString& value);
  bool update_notice_visible() const { return update_notice_visible_; }
  void set_update_notice_visible(bool value);
  QString update_notice_text() const { return update_notice_text_; }
  void set_update_notice_text(const QString& value);
  QString update_status_text() const { return update_status_text_; }
  void set_update_status_text(const QString& value);
  bool any_update_available() const;
  bool download_terms_visible() const { return download_terms_visible_; }
  void set_download_terms_visible(bool value);
  bool close_enabled() const;
  bool primary_button_enabled() const;

signals:
  // The window's callbacks: raised by the QML window, handled by the controller.
  void ui_action(const QString& id);
  void setting_changed(int row, int option);
  void open_link(const QString& link);
  void window_control(const QString& id);
  void drag_window(double dx, double dy);
  void resize_window(double dx, double dy);

  void busy_changed();
  void checking_updates_changed();
  void dlc_status_text_changed();
  void status_detail_changed();
  void create_shortcut_changed();
  void game_folder_text_changed();
  void progress_detail_changed();
  void elapsed_text_changed();
  void native_port_available_changed();
  void game_update_available_changed();
  void bundled_game_version_changed();
  void status_title_changed();
  void help_open_changed();
  void help_topic_changed();
  void installed_version_text_changed();
  void controls_enabled_changed();
  void disc_image_text_changed();
  void launcher_version_changed();
  void attention_log_changed();
  void managed_install_changed();
  void dialog_open_changed();
  void release_notes_title_changed();
  void current_page_changed();
  void primary_action_enabled_changed();
  void primary_action_text_changed();
  void progress_changed();
  void installed_changed();
  void release_notes_open_changed();
  void repair_needed_changed();
  void secondary_action_text_changed();
  void settings_available_changed();
  void settings_dirty_changed();
  void settings_status_changed();
  void settings_tab_changed();
  void setup_details_open_changed();
  void shaders_prepared_changed();
  void update_available_changed();
  void available_version_text_changed();
  void dialog_message_changed();
  void update_notice_visible_changed();
  void update_notice_text_changed();
  void update_status_text_changed();
  void any_update_available_changed();
  void download_terms_visible_changed();
  void close_enabled_changed();
  void primary_button_enabled_changed();

private:
  void update_derived();

  bool busy_ = false;
  DlcPackListModel* dlc_ready_packs_ = nullptr;
  bool checking_updates_ = false;
  QString dlc_status_text_ = QString();
  QString status_detail_ = QStringLiteral("Install your Xbox 360 copy, or locate a game you've already installed.");
  bool create_shortcut_ = true;
  QString game_folder_text_ = QStringLiteral("Select a game folder");
  QString progress_detail_ = QString();
  QString elapsed_text_ = QString();
  SettingRowListModel* settings_rows_ = nullptr;
  bool native_port_available_ = false;
  bool game_update_available_ = false;
  QString bundled_game_version_ = QString();
  QString status_title_ = QStringLiteral("Your game starts here.");
  bool help_open_ = false;
  int help_topic_ = 0;
  DlcPackListModel* dlc_installed_packs_ = nullptr;
  QString installed_version_text_ = QStringLiteral("Not installed");
  QString disc_image_text_ = QStringLiteral("Select an ISO file");
  QString launcher_version_ = QString();
  QString attention_log_ = QString();
  bool managed_install_ = false;
  NotesBlockListModel* release_notes_ = nullptr;
  QString release_notes_title_ = QStringLiteral("What's new in this build");
  int current_page_ = 0;
  bool primary_action_enabled_ = true;
  QString primary_action_text_ = QStringLiteral("Set up game");
  int progress_ = -1;
  bool installed_ = false;
  bool release_notes_open_ = false;
  bool repair_needed_ = false;
  QString secondary_action_text_ = QStringLiteral("Locate game");
  bool settings_available_ = false;
  bool settings_dirty_ = false;
  QString settings_status_ = QString();
  int settings_tab_ = 0;
  bool setup_details_open_ = false;
  bool shaders_prepared_ = false;
  bool update_available_ = false;
  QString available_version_text_ = QString();
  QString dialog_message_ = QString();
  bool update_notice_visible_ = false;
  QString update_notice_text_ = QString();
  QString update_status_text_ = QStringLiteral("Check for the latest stable release on GitHub.");
  bool download_terms_visible_ = false;
  bool controls_enabled_seen_ = true;
  bool dialog_open_seen_ = false;
  bool any_update_available_seen_ = false;
  bool close_enabled_seen_ = true;
  bool primary_button_enabled_seen_ = true;
};

}  // namespace morvanta
