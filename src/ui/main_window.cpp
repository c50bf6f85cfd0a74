#include "ui/main_window.h"

#include "settings/schema.h"
#include "ui/trace.h"

namespace morvanta {

MainWindow::MainWindow(QObject* parent)
    : QObject(parent),
      dlc_ready_packs_(new DlcPackListModel(this)),
      settings_rows_(new SettingRowListModel(this)),
      dlc_installed_packs_(new DlcPackListModel(this)),
      release_notes_(new NotesBlockListModel(this)) {}

bool MainWindow::dialog_open() const { return help_open_ || release_notes_open_; }
bool MainWindow::controls_enabled() const { return !busy_ && !dialog_open(); }
bool MainWindow::close_enabled() const { return !busy_ && !dialog_open(); }
bool MainWindow::primary_button_enabled() const { return primary_action_enabled_ && !busy_ && !dialog_open(); }
bool MainWindow::any_update_available() const { return update_available_ || game_update_available_; }

QStringList MainWindow::page_names() const {
  return {QStringLiteral("Overview"), QStringLiteral("Manage game"), QStringLiteral("DLC"),
          QStringLiteral("Game settings"), QStringLiteral("Updates")};
}

bool MainWindow::setting_row_in_tab(int row, int tab) const { return is_setting_row_in_tab(row, tab); }

void MainWindow::update_derived() {
  // Each derived value notifies only when it really changed.
  const auto follow = [this](bool& seen, bool now, void (MainWindow::*changed)()) {
    if (seen == now) return;
    seen = now;
    emit(this->*changed)();
  };
  if (dialog_open_seen_ != dialog_open()) set_dialog_message(QString());
  follow(dialog_open_seen_, dialog_open(), &MainWindow::dialog_open_changed);
  follow(controls_enabled_seen_, controls_enabled(), &MainWindow::controls_enabled_changed);
  follow(close_enabled_seen_, close_enabled(), &MainWindow::close_enabled_changed);
  follow(primary_button_enabled_seen_, primary_button_enabled(), &MainWindow::primary_button_enabled_changed);
  follow(any_update_available_seen_, any_update_available(), &MainWindow::any_update_available_changed);
}

void MainWindow::set_busy(bool value) {
  if (busy_ == value) return;
  busy_ = value;
  emit busy_changed();
  trace_value("busy", busy_);
  update_derived();
}

void MainWindow::set_checking_updates(bool value) {
  if (checking_updates_ == value) return;
  checking_updates_ = value;
  emit checking_updates_changed();
  trace_value("checking_updates", checking_updates_);
}

void MainWindow::set_dlc_status_text(const QString& value) {
  if (dlc_status_text_ == value) return;
  dlc_status_text_ = value;
  emit dlc_status_text_changed();
  trace_value("dlc_status_text", dlc_status_text_);
}

void MainWindow::set_status_detail(const QString& value) {
  if (status_detail_ == value) return;
  status_detail_ = value;
  emit status_detail_changed();
  trace_value("status_detail", status_detail_);
}

void MainWindow::set_create_shortcut(bool value) {
  if (create_shortcut_ == value) return;
  create_shortcut_ = value;
  emit create_shortcut_changed();
  trace_value("create_shortcut", create_shortcut_);
}

void MainWindow::set_game_folder_text(const QString& value) {
  if (game_folder_text_ == value) return;
  game_folder_text_ = value;
  emit game_folder_text_changed();
  trace_value("game_folder_text", game_folder_text_);
}

void MainWindow::set_progress_detail(const QString& value) {
  if (progress_detail_ == value) return;
  progress_detail_ = value;
  emit progress_detail_changed();
}

void MainWindow::set_elapsed_text(const QString& value) {
  if (elapsed_text_ == value) return;
  elapsed_text_ = value;
  emit elapsed_text_changed();
}

void MainWindow::set_native_port_available(bool value) {
  if (native_port_available_ == value) return;
  native_port_available_ = value;
  emit native_port_available_changed();
  trace_value("native_port_available", native_port_available_);
}

void MainWindow::set_game_update_available(bool value) {
  if (game_update_available_ == value) return;
  game_update_available_ = value;
  emit game_update_available_changed();
  trace_value("game_update_available", game_update_available_);
  update_derived();
}

void MainWindow::set_bundled_game_version(const QString& value) {
  if (bundled_game_version_ == value) return;
  bundled_game_version_ = value;
  emit bundled_game_version_changed();
  trace_value("bundled_game_version", bundled_game_version_);
}

void MainWindow::set_status_title(const QString& value) {
  if (status_title_ == value) return;
  status_title_ = value;
  emit status_title_changed();
  trace_value("status_title", status_title_);
}

void MainWindow::set_help_open(bool value) {
  if (help_open_ == value) return;
  help_open_ = value;
  emit help_open_changed();
  trace_value("help_open", help_open_);
  update_derived();
}

void MainWindow::set_help_topic(int value) {
  if (help_topic_ == value) return;
  help_topic_ = value;
  emit help_topic_changed();
  trace_value("help_topic", help_topic_);
}

void MainWindow::set_installed_version_text(const QString& value) {
  if (installed_version_text_ == value) return;
  installed_version_text_ = value;
  emit installed_version_text_changed();
  trace_value("installed_version_text", installed_version_text_);
}

void MainWindow::set_disc_image_text(const QString& value) {
  if (disc_image_text_ == value) return;
  disc_image_text_ = value;
  emit disc_image_text_changed();
  trace_value("disc_image_text", disc_image_text_);
}

void MainWindow::set_launcher_version(const QString& value) {
  if (launcher_version_ == value) return;
  launcher_version_ = value;
  emit launcher_version_changed();
  trace_value("launcher_version", launcher_version_);
}

void MainWindow::set_attention_log(const QString& value) {
  if (attention_log_ == value) return;
  attention_log_ = value;
  trace_value("attention_log", attention_log_);
  emit attention_log_changed();
}

void MainWindow::set_managed_install(bool value) {
  if (managed_install_ == value) return;
  managed_install_ = value;
  emit managed_install_changed();
  trace_value("managed_install", managed_install_);
}

void MainWindow::set_release_notes_title(const QString& value) {
  if (release_notes_title_ == value) return;
  release_notes_title_ = value;
  emit release_notes_title_changed();
  trace_value("release_notes_title", release_notes_title_);
}

void MainWindow::set_current_page(int value) {
  if (current_page_ == value) return;
  current_page_ = value;
  emit current_page_changed();
  trace_value("current_page", current_page_);
}

void MainWindow::set_primary_action_enabled(bool value) {
  if (primary_action_enabled_ == value) return;
  primary_action_enabled_ = value;
  emit primary_action_enabled_changed();
  trace_value("primary_action_enabled", primary_action_enabled_);
  update_derived();
}

void MainWindow::set_primary_action_text(const QString& value) {
  if (primary_action_text_ == value) return;
  primary_action_text_ = value;
  emit primary_action_text_changed();
  trace_value("primary_action_text", primary_action_text_);
}

void MainWindow::set_progress(int value) {
  if (progress_ == value) return;
  progress_ = value;
  trace_value("progress", progress_);
  emit progress_changed();
}

void MainWindow::set_installed(bool value) {
  if (installed_ == value) return;
  installed_ = value;
  emit installed_changed();
  trace_value("installed", installed_);
}

void MainWindow::set_release_notes_open(bool value) {
  if (release_notes_open_ == value) return;
  release_notes_open_ = value;
  emit release_notes_open_changed();
  trace_value("release_notes_open", release_notes_open_);
  update_derived();
}

void MainWindow::set_repair_needed(bool value) {
  if (repair_needed_ == value) return;
  repair_needed_ = value;
  emit repair_needed_changed();
  trace_value("repair_needed", repair_needed_);
}

void MainWindow::set_secondary_action_text(const QString& value) {
  if (secondary_action_text_ == value) return;
  secondary_action_text_ = value;
  emit secondary_action_text_changed();
  trace_value("secondary_action_text", secondary_action_text_);
}

void MainWindow::set_settings_available(bool value) {
  if (settings_available_ == value) return;
  settings_available_ = value;
  emit settings_available_changed();
  trace_value("settings_available", settings_available_);
}

void MainWindow::set_settings_dirty(bool value) {
  if (settings_dirty_ == value) return;
  settings_dirty_ = value;
  emit settings_dirty_changed();
  trace_value("settings_dirty", settings_dirty_);
}

void MainWindow::set_settings_status(const QString& value) {
  if (settings_status_ == value) return;
  settings_status_ = value;
  emit settings_status_changed();
  trace_value("settings_status", settings_status_);
}

void MainWindow::set_settings_tab(int value) {
  if (settings_tab_ == value) return;
  settings_tab_ = value;
  emit settings_tab_changed();
  trace_value("settings_tab", settings_tab_);
}

void MainWindow::set_setup_details_open(bool value) {
  if (setup_details_open_ == value) return;
  setup_details_open_ = value;
  emit setup_details_open_changed();
  trace_value("setup_details_open", setup_details_open_);
}

void MainWindow::set_shaders_prepared(bool value) {
  if (shaders_prepared_ == value) return;
  shaders_prepared_ = value;
  emit shaders_prepared_changed();
  trace_value("shaders_prepared", shaders_prepared_);
}

void MainWindow::set_update_available(bool value) {
  if (update_available_ == value) return;
  update_available_ = value;
  emit update_available_changed();
  trace_value("update_available", update_available_);
  update_derived();
}

void MainWindow::set_dialog_message(const QString& value) {
  if (dialog_message_ == value) return;
  dialog_message_ = value;
  emit dialog_message_changed();
  trace_value("dialog_message", dialog_message_);
}

void MainWindow::set_available_version_text(const QString& value) {
  if (available_version_text_ == value) return;
  available_version_text_ = value;
  emit available_version_text_changed();
  trace_value("available_version_text", available_version_text_);
}

void MainWindow::set_update_notice_visible(bool value) {
  if (update_notice_visible_ == value) return;
  update_notice_visible_ = value;
  emit update_notice_visible_changed();
  trace_value("update_notice_visible", update_notice_visible_);
}

void MainWindow::set_update_notice_text(const QString& value) {
  if (update_notice_text_ == value) return;
  update_notice_text_ = value;
  emit update_notice_text_changed();
  trace_value("update_notice_text", update_notice_text_);
}

void MainWindow::set_update_status_text(const QString& value) {
  if (update_status_text_ == value) return;
  update_status_text_ = value;
  emit update_status_text_changed();
  trace_value("update_status_text", update_status_text_);
}

void MainWindow::set_download_terms_visible(bool value) {
  if (download_terms_visible_ == value) return;
  download_terms_visible_ = value;
  emit download_terms_visible_changed();
  trace_value("download_terms_visible", download_terms_visible_);
}

}  // namespace morvanta
