// The Game settings and DLC pages through the real window with real input: a
// setting changed with the Down key and saved, a costume pack added from a ZIP
// through the file dialog and installed with the game's DLC tool.
#include <gtest/gtest.h>

#include <thread>

#include <string>
#include <vector>

#include "support/dlc_fixtures.h"
#include "support/e2e_support.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {


// Window coordinates of the parts the tests click, from the shell's layout at
// the window's first size (1200 x 780): the rail buttons, and the first
// button of a page's first row of buttons below its one-line title.
constexpr int kRailX = 60;
constexpr int kRailDlcY = 308;
constexpr int kRailSettingsY = 390;
constexpr int kPageFirstButtonX = 124 + 24 + 30;
constexpr int kSettingsTabY = 100 + 24 + 29 + 12 + 14;
constexpr int kDlcHeaderY = 100 + 24 + 29 + 16 + 20;

class SettingsDlcWindow : public InstalledGameWindow {
protected:
  // The window once it shows the installation.
  std::string start_window() {
    std::string window = InstalledGameWindow::start_window();
    if (!window.empty()) EXPECT_TRUE(run_.wait_trace_line("installed=true")) << run_.errors();
    return window;
  }

  void click(const std::string& window, int x, int y) {
    ASSERT_TRUE(run_.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(run_.xdotool({"click", "1"}));
  }
};

TEST_F(SettingsDlcWindow, DownKeyOnAFocusedDropDownThenSaveRewritesThatSettingOnly) {
  const fs::path settings = game_ / "user" / "pc-settings.toml";
  write_text(settings,
             "# My tweaks\r\n"
             "mnk_mouse = true\r\n"
             "vsync = true\r\n"
             "window_width = \"1920\"\r\n"
             "window_height = \"1080\"\r\n"
             "morvanta_fps = \"30\"\r\n");
  const std::string window = start_window();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(run_.wait_trace_line("settings_available=true"));

  click(window, kRailX, kRailSettingsY);
  ASSERT_TRUE(run_.wait_trace_line("current_page=3"));
  // A click on "General" focuses it without a ring; Tab goes on through the
  // other two tabs and the drop-downs of rows 0 and 1 to row 2, the window
  // resolution (1920 x 1080 now), and Down picks the next entry.
  click(window, kPageFirstButtonX, kSettingsTabY);
  ASSERT_TRUE(run_.keys(window, {"Tab", "Tab", "Tab", "Tab", "Tab", "Down"}));
  ASSERT_TRUE(run_.wait_trace_line("settings_dirty=true")) << run_.errors();
  ASSERT_TRUE(run_.wait_trace_line("settings_status=Unsaved changes \u00B7 Save or Play to apply."));

  // Rows 3 to 5, then "Save settings", active now.
  ASSERT_TRUE(run_.keys(window, {"Tab", "Tab", "Tab", "Tab", "Return"}));
  ASSERT_TRUE(run_.wait_trace_line("action settings-save"));
  ASSERT_TRUE(run_.wait_trace_line("settings_status=Saved \u00B7 Applies on the next launch."))
      << run_.errors();

  // The window's two lines carry the new size; page keys are rewritten quoted
  // in place, the others and the comment keep their bytes, and the missing
  // page keys follow in key order, all with the file's CRLF.
  EXPECT_EQ(read_text(settings),
            "# My tweaks\r\n"
            "mnk_mouse = true\r\n"
            "vsync = \"true\"\r\n"
            "window_width = \"2560\"\r\n"
            "window_height = \"1440\"\r\n"
            "morvanta_fps = \"30\"\r\n"
            "anisotropic_override = \"5\"\r\n"
            "fullscreen = \"true\"\r\n"
            "morvanta_depth_of_field = \"true\"\r\n"
            "morvanta_film_grain = \"true\"\r\n"
            "morvanta_language = \"INT\"\r\n"
            "morvanta_shadow_resolution = \"0\"\r\n"
            "morvanta_vignette = \"true\"\r\n"
            "morvanta_voice_language = \"auto\"\r\n"
            "present_dither = \"false\"\r\n"
            "present_letterbox = \"true\"\r\n"
            "resolution_scale = \"2\"\r\n"
            "swap_post_effect = \"none\"\r\n");
  EXPECT_TRUE(run_.wait_trace_line("settings_dirty=false"));
}

TEST_F(SettingsDlcWindow, ZipAddedThroughTheFileDialogIsInstalledByTheGamesDlcTool) {
  const fs::path zip = run_.folder() / "costumes" / "pink coat.zip";
  fs::create_directories(zip.parent_path());
  PackageSpec pack;
  pack.id = 7;
  pack.name = u"Pink Coat";
  pack.payload = 0x5a;
  const std::string package = make_package(pack);
  write_zip(zip, {{"Pink Coat/costume", package}});

  const std::string window = start_window();
  ASSERT_FALSE(window.empty());
  click(window, kRailX, kRailDlcY);
  ASSERT_TRUE(run_.wait_trace_line("current_page=2"));

  const auto choose_zip = [&](const fs::path& file) {
    click(window, kPageFirstButtonX, kDlcHeaderY);
    auto dialog = run_.wait_window("Choose DLC ZIPs");
    ASSERT_TRUE(dialog) << run_.errors();
    ASSERT_TRUE(run_.type_into_file_dialog(*dialog, file, false));
  };

  // A ZIP without a costume pack: the scan's sentence, nothing to install.
  const fs::path notes = run_.folder() / "costumes" / "notes.zip";
  write_zip(notes, {{"readme.txt", "Not a package."}});
  choose_zip(notes);
  ASSERT_TRUE(run_.wait_trace_line("job-end dlc-import failed")) << run_.errors();
  ASSERT_TRUE(run_.wait_trace_line(
      "dlc_status_text=No Xbox 360 costume DLC packages found. Choose a DLC ZIP or a folder containing the "
      "original packages."));

  choose_zip(zip);
  ASSERT_TRUE(run_.wait_trace_line("job-end dlc-import ok")) << run_.errors();
  ASSERT_TRUE(run_.wait_trace_line("dlc_ready_packs=Pink Coat"));
  ASSERT_TRUE(run_.wait_trace_line("dlc_status_text=1 DLC pack(s) found. Review them before installing."));

  // "Add ZIPs" kept the focus: Tab past "Add folder" and "Refresh" to "Install DLC".
  ASSERT_TRUE(run_.keys(window, {"Tab", "Tab", "Tab", "Return"}));
  ASSERT_TRUE(run_.wait_trace_line("action dlc-install"));
  ASSERT_TRUE(run_.wait_trace_line("job-end dlc-install ok", 60s)) << run_.errors();
  ASSERT_TRUE(run_.wait_trace_line("dlc_status_text=DLC installed. Restart the game to use it."));
  ASSERT_TRUE(run_.wait_trace_line("dlc_installed_packs=Pink Coat"));
  // After the install the selection is gone: the last ready list is empty.
  // The ready list is written after the installed one, and the page's lists
  // take their time in between (slow under a sanitizer): wait for it.
  std::string last_ready;
  for (int i = 0; i < 100 && last_ready != "dlc_ready_packs="; ++i) {
    if (i > 0) std::this_thread::sleep_for(50ms);
    for (const std::string& line : run_.trace())
      if (line.starts_with("dlc_ready_packs=")) last_ready = line;
  }
  EXPECT_EQ(last_ready, "dlc_ready_packs=");

  // The tool's output in place: its header (name and content ID where the
  // tool writes them) and the package's payload as its content.
  const std::string id = package_content_id(7);
  const fs::path headers = game_ / "user" / "0000000000000000" / "565707D0" / "Headers" / "00000002";
  const std::string header = read_text(headers / (id + ".header"));
  ASSERT_GE(header.size(), 0x150u);
  EXPECT_EQ(header.substr(0, 4), "CON ");
  EXPECT_EQ(header.substr(0x008, 18), utf16be(u"Pink Coat"));
  const fs::path content = game_ / "user" / "0000000000000000" / "565707D0" / "00000002" / id;
  EXPECT_EQ(read_text(content / "package.data"), package.substr(pack.header_size));
  const std::string log = read_text(game_ / "out" / "launcher" / "dlc-install.log");
  EXPECT_NE(log.find("morvanta_dlc_tool"), std::string::npos) << log;
}

}  // namespace
}  // namespace morvanta::test
