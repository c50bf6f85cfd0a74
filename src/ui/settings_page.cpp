// The Settings page's side of the controller: loading the located game's
// settings, rebuilding the rows after each edit, and saving before work that
// would otherwise run with stale settings.
#include "install/layout.h"
#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "ui/controller.h"
#include "ui/qt_text.h"

namespace morvanta {

namespace {

// Either test is enough, so a folder that fails one of them can still have its settings loaded.
bool is_installation(const std::filesystem::path& folder) {
  return is_setup_complete(folder) || is_launcher_installation(folder);
}

}  // namespace

// Starts by dropping the settings held and clearing the dirty flag, so unsaved edits are lost and
// a failed load cannot leave the previous folder's values in state_. Each outcome sets the status
// and availability, and all of them go on to rebuild the rows.
void LauncherController::reload_game_settings() {
  MainWindow& w = *window_;
  state_.settings.reset();
  w.set_settings_dirty(false);
  if (state_.game_folder && is_installation(*state_.game_folder)) {
    if (auto loaded = load_game_settings(*state_.game_folder)) {
      state_.settings = std::move(*loaded);
      w.set_settings_status(q(kSettingsApplyNextLaunch));
      w.set_settings_available(true);
    } else {
      w.set_settings_status(q(loaded.error().message()));
      w.set_settings_available(false);
    }
  } else {
    w.set_settings_status(q(kSettingsLocateInstallation));
    w.set_settings_available(false);
  }
  // When the load succeeded, this call writes the dirty flag and status again from the settings
  // themselves. When it did not, state_.settings is empty and the error or the locate message set
  // above stays in place.
  refresh_settings_page();
}

void LauncherController::refresh_settings_page() {
  MainWindow& w = *window_;
  if (state_.settings) {
    const bool dirty = settings_have_unsaved_changes(*state_.settings);
    w.set_settings_dirty(dirty);
    w.set_settings_status(q(dirty ? kSettingsUnsaved : kSettingsApplyNextLaunch));
  }
  // The row values and the rows come from one model and are replaced together, also when no
  // settings are loaded, so the values kept in state_ belong to the rows the window shows.
  state_.settings_row_values.clear();
  SettingRowsModel model = build_setting_rows(setting_definitions(), state_.game_folder, state_.settings);
  state_.settings_row_values = std::move(model.row_values);
  std::vector<SettingRowItem> rows;
  rows.reserve(model.rows.size());
  for (const SettingRow& row : model.rows) {
    QStringList options;
    for (const std::string& option : row.options) options.push_back(q(option));
    rows.push_back({q(row.description), q(row.label), std::move(options), row.current_index});
  }
  w.settings_rows()->set_rows(std::move(rows));
}

// Returns true when nothing is left to save, including when the window's dirty flag was never set,
// and false when the caller should not go on. The flag is the one refresh_settings_page keeps up
// to date.
bool LauncherController::save_settings_if_changed() {
  MainWindow& w = *window_;
  if (!w.settings_dirty()) return true;
  Status saved;
  if (!state_.game_folder) {
    saved = fail(std::string(kSettingsChooseGameFolder));
  } else if (!state_.settings) {
    saved = fail(std::string(kSettingsReloadFirst));
  } else {
    saved = save_game_settings(*state_.settings, *state_.game_folder, state_.exe_path);
  }
  if (saved) {
    reload_game_settings();
    // Has to follow the reload, which writes a status of its own and would replace this one.
    w.set_settings_status(q(kSettingsSaved));
    return true;
  }
  // A failure brings the Settings page forward so that the reason is seen. Nothing is reloaded
  // here, so the edits stay in state_ for another try.
  w.set_current_page(kSettingsPage);
  w.set_settings_status(q(settings_save_failed_status(saved.error())));
  return false;
}

}  // namespace morvanta
