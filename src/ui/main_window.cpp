#include "ui/main_window.h"

#include "settings/schema.h"

namespace morvanta {

MainWindow::MainWindow(QObject* parent) : QObject(parent) { update_derived(); }

QStringList MainWindow::page_names() const {
  return {QStringLiteral("Overview"), QStringLiteral("Manage game"), QStringLiteral("DLC"),
          QStringLiteral("Game settings"), QStringLiteral("Updates")};
}

bool MainWindow::setting_row_in_tab(int row, int tab) const { return is_setting_row_in_tab(row, tab); }

// Every derived flag, from the values it follows; each notifies only when it
// really changed. Each reads the fields as they are at that moment, so a handler
// that writes during a notification leaves no flag behind. The dialog's message
// belongs to one opening of the dialog.
void MainWindow::update_derived() {
  if ((help_open_ || release_notes_open_) != dialog_open_)
    store(dialog_message_, QString(), &MainWindow::dialog_message_changed, "dialog_message");
  store(dialog_open_, help_open_ || release_notes_open_, &MainWindow::dialog_open_changed, {});
  store(controls_enabled_, !busy_ && !dialog_open_, &MainWindow::controls_enabled_changed, {});
  store(close_enabled_, !busy_ && !dialog_open_, &MainWindow::close_enabled_changed, {});
  store(primary_button_enabled_, primary_action_enabled_ && !busy_ && !dialog_open_,
        &MainWindow::primary_button_enabled_changed, {});
  store(any_update_available_, update_available_ || game_update_available_,
        &MainWindow::any_update_available_changed, {});
}

}  // namespace morvanta
