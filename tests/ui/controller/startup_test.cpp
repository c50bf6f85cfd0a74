// Window start-up from the environment: the managed data folder, the window's
// data folder, the first game folder and the start-up properties.
#include "controller_fixture.h"
#include "core/files.h"
#include "support/scoped_env.h"

namespace morvanta::test {
namespace {

using Startup = ControllerTest;

// Runs one claim per table row, passing the value through the environment because
// claim_managed_data_folder takes no argument. Unset and empty are both accepted, so neither
// counts as a relative path.
TEST_F(Startup, TheManagedDataFolderMustBeAbsoluteLinkFreeAndClaimable) {
  const fs::path fresh = temp / "managed";
  fs::create_directories(temp / "real");
  fs::create_symlink(temp / "real", temp / "link");
  make_game_files(temp / "foreign");  // another installer's files
  struct Case {
    const char* value;  // nullptr: unset
    const char* error;  // nullptr: accepted
  };
  // Named strings keep the c_str() pointers in the table valid for the whole loop; a temporary
  // from path_text would be gone once the table was built.
  const std::string link_below = path_text(temp / "link" / "managed");
  const std::string fresh_text = path_text(fresh);
  const std::string foreign = path_text(temp / "foreign");
  const Case cases[] = {
      {nullptr, nullptr},
      {"", nullptr},
      {"relative/folder", "The data folder must be an absolute path."},
      {link_below.c_str(), "The destination contains a folder link."},
      {foreign.c_str(), "This folder already contains game or setup files. Choose a new folder for this installation."},
      {fresh_text.c_str(), nullptr},
  };
  for (const Case& c : cases) {
    ScopedEnv data("TARVEXLAUNCHER_DATA", c.value);
    const Status claimed = claim_managed_data_folder();
    if (c.error) {
      // ASSERT rather than EXPECT: the next line reads error(), which a successful claim does not
      // have.
      ASSERT_FALSE(claimed) << (c.value ? c.value : "unset");
      EXPECT_EQ(claimed.error().message(), c.error);
    } else {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(claimed) << claimed.error().full_text();
    }
  }
  // The last row names a folder that did not exist before, so the claim itself has to create it
  // and write this marker.
  EXPECT_EQ(read_text(fresh / "out" / "launcher" / "install.id"), "Morvanta Brisquel Tarvex v1");
  // link/managed resolves to real/managed, so its absence shows that the refused claim created
  // nothing through the link.
  EXPECT_FALSE(fs::exists(temp / "real" / "managed"));
}

// The blocks go from the weakest source of the game folder to the strongest, each adding a rival
// that must lose. The first two share the location file beside exe().
TEST_F(Startup, DataFolderAndFirstGameFolder) {
  const fs::path remembered = make_installation("remembered", true);
  const fs::path managed = temp / "managed";
  fs::create_directories(managed);
  write_text(bin() / "launcher-data" / "game-location.txt", path_text(remembered));

  {  // Nothing managed: data beside the executable, the remembered folder.
    ScopedEnv data("TARVEXLAUNCHER_DATA", "");
    const LauncherState s = initial_launcher_state(exe());
    EXPECT_EQ(s.launcher_data_folder, bin() / "launcher-data");
    EXPECT_EQ(s.location_file, bin() / "launcher-data" / "game-location.txt");
    EXPECT_EQ(s.game_folder, fs::canonical(remembered));
    EXPECT_EQ(s.exe_path, exe());  // does not exist: used unchanged
  }
  {  // A remembered folder whose line ends with a line feed is ignored.
    ScopedEnv data("TARVEXLAUNCHER_DATA", nullptr);
    write_text(bin() / "launcher-data" / "game-location.txt", path_text(remembered) + "\n");
    EXPECT_FALSE(initial_launcher_state(exe()).game_folder);
    write_text(bin() / "launcher-data" / "game-location.txt", path_text(remembered));
  }
  {  // Managed: cache/launcher inside it, and it is the game folder whatever else says.
    // The managed folder is empty and the launcher sits in another installation, yet the managed
    // folder has to win.
    ScopedEnv data("TARVEXLAUNCHER_DATA", managed.c_str());
    const fs::path inside = make_installation("inside", true);
    write_text(inside / "Morvanta Brisquel Launcher", "");
    const LauncherState s = initial_launcher_state(inside / "Morvanta Brisquel Launcher");
    EXPECT_EQ(s.launcher_data_folder, managed / "cache" / "launcher");
    EXPECT_EQ(s.game_folder, fs::canonical(managed));
  }
  {  // A launcher inside an installation opens that installation.
    ScopedEnv data("TARVEXLAUNCHER_DATA", nullptr);
    const fs::path inside = make_installation("inside2", false);
    // An empty file is enough: it only has to exist for exe_path to come out canonical, unlike the
    // missing exe() in the first block.
    write_text(inside / "Morvanta Brisquel Launcher", "");
    // A rival: the location file beside this launcher names another installation and must lose to
    // the enclosing one.
    write_text(inside / "launcher-data" / "game-location.txt", path_text(remembered));
    const LauncherState s = initial_launcher_state(inside / "Morvanta Brisquel Launcher");
    EXPECT_EQ(s.game_folder, fs::canonical(inside));
    EXPECT_EQ(s.exe_path, fs::canonical(inside / "Morvanta Brisquel Launcher"));
  }
}

TEST_F(Startup, StartupPropertiesAndManagedMode) {
  // Only the exact text "1" turns managed mode on; a trailing space or a leading zero already
  // turns it off.
  const std::pair<const char*, bool> cases[] = {{"1", true}, {"1 ", false}, {"true", false}, {"01", false},
                                                {nullptr, false}};
  for (const auto& [value, managed] : cases) {
    ScopedEnv env("TARVEXLAUNCHER", value);
    // A new window per row, so the true from the first row cannot carry over into the later ones.
    MainWindow w;
    write_startup_properties(w);
    EXPECT_EQ(w.managed_install(), managed) << (value ? value : "unset");
    EXPECT_TRUE(w.download_terms_visible());
    EXPECT_TRUE(w.native_port_available());
    EXPECT_EQ(w.bundled_game_version(), "0.1.25");
    EXPECT_EQ(w.launcher_version(), "0.2.28");
  }
}

TEST_F(Startup, TheFirstFillShowsTheLocatedInstallation) {
  // The folder must be in the state before start_up, which fills the window from it.
  state().game_folder = make_installation("game", true);
  controller().start_up();
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(window.settings_available());
  EXPECT_EQ(window.settings_rows()->count(), 15);
  EXPECT_EQ(window.primary_action_text(), "Play");
  // A state still borrowed after start-up would make later ticks skip their work.
  EXPECT_FALSE(controller().state_borrowed());
}

}  // namespace
}  // namespace morvanta::test
