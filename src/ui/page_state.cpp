// Page state: what the pages show of the chosen game folder, the
// needs-attention view with the tail of the setup log, the DLC lists and the
// release-note rows.

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "core/files.h"
#include "dlc/install.h"
#include "install/layout.h"
#include "install/publish.h"
#include "platform/platform.h"
#include "ui/controller.h"
#include "ui/qt_text.h"
#include "ui/trace.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

// Notes beyond this are not shown: a release body on GitHub holds at most
// 125,000 characters, and converting megabytes of tiny blocks holds the window
// for seconds.
constexpr std::size_t kMaxShownNotesBytes = 256u << 10;

// The notes up to the last line break before the limit, and a closing "…"
// paragraph when something was left out.
std::string shown_notes(std::string_view notes) {
  if (notes.size() <= kMaxShownNotesBytes) return std::string(notes);
  std::size_t end = notes.rfind('\n', kMaxShownNotesBytes);
  if (end == std::string_view::npos) {
    end = kMaxShownNotesBytes;
    // Not inside a character: back to the first byte of one.
    while (end > 0 && (static_cast<unsigned char>(notes[end]) & 0xC0) == 0x80) --end;
  }
  return std::string(notes.substr(0, end)) + "\n\n\xE2\x80\xA6\n";
}

// The innermost message of an error: the system's own words for a failed read.
const std::string& innermost_message(const Error& error) {
  const Error* e = &error;
  while (e->cause()) e = e->cause();
  return e->message();
}

}  // namespace

void LauncherController::refresh_page_state() {
  MainWindow& w = *window_;
  state_.progress_slot->clear();
  state_.attention = false;
  w.set_busy(false);
  w.set_attention_log(QString());
  w.set_progress_detail(QString());

  bool installed = false;
  bool repair_needed = false;
  std::optional<Error> recovery_error;
  if (state_.game_folder) {
    const fs::path& folder = *state_.game_folder;
    repair_needed = is_launcher_installation(folder);
    if (repair_needed && is_file(InstallLayout(folder).setup_marker())) {
      // An interrupted setup: finish or roll back its publish under the lock,
      // which is released again before the page shows the result.
      auto lock = lock_installation(folder);
      if (!lock) {
        recovery_error = lock.error();
      } else if (auto free = ensure_game_files_not_in_use(folder, state_.exe_path); !free) {
        recovery_error = free.error();
      } else if (auto recovered = recover_interrupted_publish(folder); !recovered) {
        recovery_error = recovered.error();
      }
    }
    installed = is_setup_complete(folder);
  }
  w.set_installed(installed);
  w.set_repair_needed(repair_needed);
  w.set_shaders_prepared(state_.game_folder && installed &&
                         is_file(InstallLayout(*state_.game_folder).release() / "shader-precompile-v1.ready"));

  w.set_game_folder_text(state_.game_folder ? q(path_text(*state_.game_folder))
                                            : QStringLiteral("Select a game folder"));
  const bool disc_named = state_.disc_image && !state_.disc_image->filename().empty();
  w.set_disc_image_text(disc_named ? q(path_text(state_.disc_image->filename())) : QStringLiteral("Select an ISO file"));
  w.set_installed_version_text(state_.game_folder ? q(read_installed_game_version(*state_.game_folder))
                                                  : QStringLiteral("Not installed"));
  w.set_game_update_available(
      repair_needed &&
      is_release_newer(bundled_game_version_text(), w.installed_version_text().toStdString()).value_or(false));

  QString title;
  QString detail;
  if (installed) {
    title = QStringLiteral("Ready when you are.");
    detail = QStringLiteral("Welcome back to Velmoor. Your adventure is waiting.");
  } else if (repair_needed) {
    title = QStringLiteral("Finish your game setup");
    detail = QStringLiteral("Rebuild from your imported disc. Your saves are kept.");
  } else {
    title = QStringLiteral("Ready to get started?");
    detail = QStringLiteral("Install your Xbox 360 copy or locate an existing game.");
  }
  if (recovery_error) detail = q(recovery_error->full_text());
  w.set_status_title(title);
  w.set_status_detail(detail);
  w.set_secondary_action_text(q(kLocateGame));
  update_primary_action(state_.game_folder.has_value(), state_.disc_image.has_value());
}

void LauncherController::update_primary_action(bool has_game_folder, bool has_disc_image) {
  MainWindow& w = *window_;
  const bool installed = w.installed();
  const bool repair_needed = w.repair_needed();
  const bool install_view = w.current_page() == kManageGamePage && !installed && !repair_needed;
  if (installed) {
    w.set_primary_action_text(QStringLiteral("Play"));
  } else if (repair_needed) {
    w.set_primary_action_text(QStringLiteral("Repair game"));
  } else if (install_view) {
    w.set_primary_action_text(QStringLiteral("Install game"));
  } else {
    w.set_primary_action_text(QStringLiteral("Set up game"));
  }
  w.set_primary_action_enabled(!install_view || (has_game_folder && has_disc_image));
}

void LauncherController::show_dlc_status(const QString& text, bool error) {
  state_.dlc_status_is_error = error;
  window_->set_dlc_status_text(text);
}

void LauncherController::report_failure(const QString& text) {
  MainWindow& w = *window_;
  w.set_status_detail(text);
  if (w.dialog_open()) w.set_dialog_message(text);
}

bool LauncherController::refresh_dlc_lists() {
  MainWindow& w = *window_;
  std::vector<DlcPackage> installed;
  bool listed_ok = true;
  if (state_.game_folder) {
    if (auto listed = list_installed_dlc(*state_.game_folder)) {
      installed = std::move(*listed);
    } else {
      show_dlc_status(q(listed.error().message()), true);
      listed_ok = false;
    }
  }
  const auto to_items = [](const std::vector<DlcPackRow>& rows) {
    std::vector<DlcPackItem> items;
    items.reserve(rows.size());
    for (const DlcPackRow& row : rows) items.push_back({q(row.detail), q(row.name)});
    return items;
  };
  // The window tests read the lists' names from the trace.
  const auto trace_names = [](std::string_view list, const std::vector<DlcPackRow>& rows) {
    if (!trace_enabled()) return;
    QStringList names;
    for (const DlcPackRow& row : rows) names.push_back(q(row.name));
    trace_value(list, names.join(QStringLiteral(" | ")));
  };
  const std::vector<DlcPackRow> installed_rows = make_installed_dlc_rows(installed);
  trace_names("dlc_installed_packs", installed_rows);
  w.dlc_installed_packs()->set_rows(to_items(installed_rows));
  std::vector<DlcPackRow> ready;
  if (state_.dlc_selection) ready = make_selected_dlc_rows(state_.dlc_selection->packages, state_.game_folder);
  trace_names("dlc_ready_packs", ready);
  w.dlc_ready_packs()->set_rows(to_items(ready));
  return listed_ok;
}

void LauncherController::show_attention(std::string_view message) {
  MainWindow& w = *window_;
  state_.attention = true;
  w.set_busy(false);
  w.set_status_title(QStringLiteral("Needs attention"));
  w.set_status_detail(q(message));
  w.set_primary_action_text(QStringLiteral("Back to game"));
  w.set_primary_action_enabled(true);
  if (!state_.game_folder) return;
  const fs::path log = InstallLayout(*state_.game_folder).job_log();
  if (!is_file(log)) return;
  w.set_secondary_action_text(q(kOpenLauncherLog));
  auto tail = read_log_tail(log);
  w.set_attention_log(tail ? q(*tail) : q("Could not read the log: " + innermost_message(tail.error())));
}

void LauncherController::show_release_notes(std::string_view notes) {
  MainWindow& w = *window_;
  const std::vector<RenderedNoteBlock> blocks = render_release_notes(shown_notes(notes));
  if (blocks.empty()) w.set_release_notes_open(false);
  w.release_notes()->set_rows(make_release_note_rows(blocks));
  if (trace_enabled()) {
    // The window tests read the rows the dialog shows: the first ones suffice.
    const auto& rows = w.release_notes()->rows();
    trace_value("release_notes", static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size() && i < 50; ++i)
      trace_value("release_note " + std::to_string(i) + (rows[i].code ? " code" : ""), rows[i].text);
  }
}

std::vector<DlcPackRow> make_installed_dlc_rows(const std::vector<DlcPackage>& packages) {
  std::vector<DlcPackRow> rows;
  rows.reserve(packages.size());
  for (const DlcPackage& package : packages) rows.push_back({"Installed", package.display_name});
  return rows;
}

std::vector<NotesBlock> make_release_note_rows(const std::vector<RenderedNoteBlock>& blocks) {
  std::vector<NotesBlock> rows;
  rows.reserve(blocks.size());
  // The view turns each block's Markdown into styled text when the block is
  // shown (notes_styled_text): parsing every block here would hold the window
  // for seconds on long notes.
  for (const RenderedNoteBlock& block : blocks) rows.push_back({q(block.markdown), block.size, block.code});
  return rows;
}

}  // namespace morvanta
