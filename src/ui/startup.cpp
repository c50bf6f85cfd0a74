// The steps of window start-up that need no window: the managed data folder,
// the first state, the start-up properties and the first fill of the pages.
#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "ui/controller.h"
#include "ui/qt_text.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

// A path that cannot be resolved is used as given, so callers have no error to handle.
fs::path canonical_or_same(const fs::path& path) {
  auto canonical = canonicalize_plain(path);
  return canonical ? *canonical : path;
}

}  // namespace

// Without a data folder in the environment this succeeds and claims nothing. Otherwise the order
// matters: a relative path or a refused link ends the function before the folder is claimed.
Status claim_managed_data_folder() {
  const auto folder = data_folder_from_environment();
  if (!folder) return {};
  if (!platform::is_absolute_data_folder(path_text(*folder))) return fail("The data folder must be an absolute path.");
  TRY_STATUS(refuse_linked_destination(*folder));
  return claim_installation_folder(*folder);
}

// Picks the game folder from the first source that applies: the managed folder, then the
// executable's own folder if it holds an installation, then the remembered location. With a
// managed folder set, neither of the other two is consulted.
LauncherState initial_launcher_state(const fs::path& executable, const std::optional<fs::path>& location_file) {
  LauncherState state;
  state.exe_path = canonical_or_same(executable);
  const auto managed = data_folder_from_environment();
  // Needs exe_path already resolved, as does the folder beside it below.
  state.launcher_data_folder = launcher_data_folder(state.exe_path, managed);
  state.location_file = location_file ? *location_file : state.launcher_data_folder / "game-location.txt";

  std::optional<fs::path> first;
  const fs::path beside = state.exe_path.parent_path();
  if (managed) {
    first = *managed;
  } else if (!beside.empty() && (is_setup_complete(beside) || is_launcher_installation(beside))) {
    first = beside;
  } else {
    first = read_remembered_game_folder(state.location_file);
  }
  // With no source found, game_folder stays empty, which the Settings page reports as an
  // installation still to be located.
  if (first) state.game_folder = canonical_or_same(*first);
  state.job_start_time = std::chrono::steady_clock::now();
  return state;
}

void write_startup_properties(MainWindow& window) {
  window.set_download_terms_visible(true);
  window.set_native_port_available(true);
  window.set_managed_install(is_externally_managed());
  window.set_bundled_game_version(q(bundled_game_version_text()));
  window.set_launcher_version(q(launcher_version_text()));
}

// Fills the pages from the state, then installs the handlers last. Each step holds its own Borrow
// of borrowed_ in a separate block, so one ends before the next begins.
void LauncherController::start_up() {
  {
    Borrow borrow(borrowed_);
    reload_game_settings();
  }
  {
    Borrow borrow(borrowed_);
    refresh_page_state();
  }
  {
    Borrow borrow(borrowed_);
    refresh_dlc_lists();
  }
  install_handlers();
}

}  // namespace morvanta
