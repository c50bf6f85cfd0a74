// What a screen reader sees: the real launcher window on a private Xvfb, in a
// D-Bus session of its own with the accessibility bus, read through AT-SPI by
// atspi_read.py (pyatspi) as a screen reader reads it. Each case brings the
// window into a state and compares the nodes with the table of what the window
// must expose there; every case also checks the rules that hold everywhere
// (the roles that may occur, no increment or decrement, no unnamed text).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/dlc_fixtures.h"
#include "support/e2e_support.h"
#include "support/process_run.h"
#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

std::optional<std::string> atspi_missing_tools() {
  if (auto missing = xvfb_missing_tools()) return missing;
  for (const char* tool : {kPython, kBusLauncher})
    if (!fs::exists(tool)) return std::string(tool) + " is not installed";
  const auto probe = run_process(kPython, {"-c", "import pyatspi"});
  if (probe.exit_code != 0) return std::string("python3-pyatspi is not installed");
  return std::nullopt;
}

// The accessibility bus, started at once on the display's session bus (the
// launcher finds it there); it ends with the object. Its socket goes to the
// runtime folder, which left to itself is the user's cache folder.
class AccessibilityBus {
public:
  explicit AccessibilityBus(const XvfbDisplay& display) : address_(display.bus_address()) {
    bus_ = start(kBusLauncher, {"--launch-immediately"},
                 {{"DBUS_SESSION_BUS_ADDRESS", address_},
                  {"DISPLAY", display.name()},
                  {"XDG_RUNTIME_DIR", runtime_.path().string()}});
  }
  ~AccessibilityBus() {
    if (!bus_) return;
    kill_process_tree(bus_->id());
    wait_for(*bus_);
  }
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;
  const std::string& address() const { return address_; }

private:
  static std::optional<platform::Process> start(const fs::path& program, std::vector<std::string> arguments,
                                                std::vector<std::pair<std::string, std::string>> environment) {
    platform::ProcessSpec launch;
    launch.program = program;
    launch.arguments = std::move(arguments);
    launch.environment = std::move(environment);
    launch.null_input = true;
    auto started = platform::start_process(launch);
    if (!started) {
      ADD_FAILURE() << program << ": " << started.error().full_text();
      return std::nullopt;
    }
    return std::move(*started);
  }

  TempFolder runtime_;
  std::optional<platform::Process> bus_;
  std::string address_;
};

// One node as a screen reader reads it. States are those a control reports
// (enabled, checkable, checked, expandable, expanded, selected); texts and
// pictures report none. `value` is a drop-down's value or a text's content.
struct Node {
  int depth = 0;
  std::string role, name, description, states, actions, value;
  std::string row() const {
    std::string line = role + " | " + name + " | " + description + " | " + states + " | " + actions;
    if (!value.empty()) line += " | " + value;
    return line;
  }
};

std::vector<std::string> rows_of(const std::vector<Node>& nodes) {
  std::vector<std::string> rows;
  for (const Node& node : nodes) rows.push_back(node.row());
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += "  " + row + "\n";
  return text;
}

// The rows of `expected` occur in `nodes` one after the other, in this order.
void expect_rows(const std::vector<Node>& nodes, const std::vector<std::string>& expected) {
  const auto rows = rows_of(nodes);
  const auto at = std::search(rows.begin(), rows.end(), expected.begin(), expected.end());
  EXPECT_NE(at, rows.end()) << "expected, in a row:\n" << joined(expected) << "tree:\n" << joined(rows);
}

// Rows of the tables below: role | name | description | states | actions.
std::string button(const std::string& name, bool enabled = true, const std::string& description = "") {
  // A disabled button still offers its default action, which then does nothing.
  return "push button | " + name + " | " + description + " | " + (enabled ? "enabled" : "") + " | Press";
}
std::string text(const std::string& name) { return "label | " + name + " |  |  | "; }
const std::string kImage = "image |  |  |  | ";

// A button with a caption: the button, then its caption as text.
std::vector<std::string> captioned(const std::string& name, bool enabled = true) {
  return {button(name, enabled), text(name)};
}

class AtspiWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = atspi_missing_tools()) GTEST_SKIP() << *missing;
    display_.emplace();
    ASSERT_TRUE(display_->running());
    bus_.emplace(*display_);
    run_.emplace(*display_);
  }

  void TearDown() override {
    run_.reset();
    bus_.reset();
    display_.reset();
  }

  // A set-up game (the Settings and DLC pages then work) in a folder the
  // launcher remembers.
  fs::path install_game() {
    const fs::path game = run_->folder() / "game";
    copy_tree(prepared_template(), game);
    fs::create_directories(run_->folder() / "bin" / "launcher-data");
    write_text(run_->folder() / "bin" / "launcher-data" / "game-location.txt", game.string());
    return game;
  }

  void start(bool installed) {
    run_->environment.push_back({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"});
    run_->environment.push_back({"TARVEXLAUNCHER", "1"});  // no release check
    run_->start();
    auto found = run_->wait_main_window();
    ASSERT_TRUE(found) << run_->errors();
    window_ = *found;
    if (installed) ASSERT_TRUE(run_->wait_trace_line("installed=true")) << run_->errors();
  }

  ProcessOutcome reader(std::vector<std::string> arguments, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    arguments.insert(arguments.begin(), {MORVANTA_ATSPI_READER});
    arguments.insert(arguments.begin() + 2, std::to_string(run_->pid()));
    RunOptions options;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}, {"DISPLAY", display_->name()}};
    options.timeout = timeout;
    return run_process(kPython, arguments, options);
  }

  // The Game settings page, opened through its rail entry.
  void open_settings_page() {
    press("push button", "Game settings");
    ASSERT_TRUE(run_->wait_trace_line("current_page=3"));
  }

  std::vector<Node> tree() {
    const auto outcome = reader({"tree"});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    std::vector<Node> nodes;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      fields.resize(7);
      nodes.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
    }
    check_everywhere(nodes);
    return nodes;
  }

  // The rules of every state: the roles that may occur, no increment or
  // decrement (Qt's bridge adds them to anything with a value), no unnamed
  // text, no dialog or panel of a popup, no scroll bar.
  static void check_everywhere(const std::vector<Node>& nodes) {
    static const std::set<std::string> roles = {"frame", "push button", "label", "image", "check box",
                                                "combo box", "list item", "text"};
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front().row(), "frame | Morvanta Brisquel Tarvex \u2014 Launcher | "
                                   "Morvanta Brisquel Tarvex \u2014 Launcher |  | ");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const Node& node = nodes[i];
      EXPECT_TRUE(roles.count(node.role)) << "role " << node.role << ": " << node.row();
      EXPECT_EQ(node.actions.find("Increase"), std::string::npos) << node.row();
      EXPECT_EQ(node.actions.find("Decrease"), std::string::npos) << node.row();
      if (node.role == "label") EXPECT_FALSE(node.name.empty()) << "an empty text, after " << nodes[i - 1].row();
      if (node.role == "image") {
        const bool leaf = i + 1 == nodes.size() || nodes[i + 1].depth <= node.depth;
        EXPECT_TRUE(leaf) << "a picture with children: " << nodes[i + 1].row();
      }
      if (i > 0) EXPECT_GE(node.depth, 1) << "only the window is at the top: " << node.row();
    }
  }

  static bool has_row(const std::vector<Node>& nodes, const std::string& row) {
    const auto rows = rows_of(nodes);
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }

  void press(const std::string& role, const std::string& name, const std::string& action = "Press") {
    const auto outcome = reader({"act", role, name, action});
    ASSERT_EQ(outcome.exit_code, 0) << role << " " << name << ": " << outcome.out << outcome.err;
  }

  // "Prepare shaders" pressed on an installed game's page, the stand-in game
  // switched by `game_switch`. Without a current cache the game creates its
  // pipelines again, so the switch takes effect.
  void prepare_shaders(const std::pair<std::string, std::string>& game_switch) {
    fs::remove_all(install_game() / "cache" / "shaders");
    run_->environment.push_back(game_switch);
    start(true);
    press("push button", "Manage game");
    ASSERT_TRUE(run_->wait_trace_line("current_page=1"));
    press("push button", "Prepare shaders");
  }

  std::optional<XvfbDisplay> display_;
  std::optional<AccessibilityBus> bus_;
  std::optional<LauncherRun> run_;
  std::string window_;
};

// The rail with every entry enabled, as on an idle window without a dialog.
std::vector<std::string> idle_rail() {
  std::vector<std::string> rows;
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"Overview", "Home"}, {"Manage game", "Game"}, {"DLC", "DLC"},
      {"Game settings", "Settings"}, {"Updates", "Updates"}, {"Help and support", "Help"}};
  for (const auto& [name, caption] : entries) {
    rows.push_back(button(name));
    rows.push_back(kImage);
    rows.push_back(text(caption));
  }
  return rows;
}

std::vector<std::string> title_bar(const std::string& page, bool close_enabled = true) {
  return {text("MORVANTA / " + page), button("Minimize"), kImage, button("Maximize or restore"), kImage,
          button("Close", close_enabled), kImage};
}

TEST_F(AtspiWindow, ShellOnEveryPageAndThePageChangeRemovesTheOldPage) {
  install_game();
  start(true);
  auto nodes = tree();
  expect_rows(nodes, idle_rail());
  expect_rows(nodes, title_bar("Overview"));
  EXPECT_TRUE(has_row(nodes, button("Game settings", true, "Display, quality & effects"))) << joined(rows_of(nodes));

  press("push button", "DLC");
  ASSERT_TRUE(run_->wait_trace_line("current_page=2"));
  nodes = tree();
  expect_rows(nodes, title_bar("DLC"));
  EXPECT_FALSE(has_row(nodes, button("Game settings", true, "Display, quality & effects")))
      << "the Home page's card is still there:\n" << joined(rows_of(nodes));
}

// The Settings page's own rows: title, the three tabs (the current one
// selected), then after the setting rows the status line and the actions.
void expect_settings_page(const std::vector<Node>& nodes, const std::string& status, bool reload_enabled) {
  std::vector<std::string> head = {text("Game settings")};
  for (const char* tab : {"General", "Quality", "Effects"}) {
    head.push_back("push button | " + std::string(tab) + " |  | enabled" +
                   (std::string(tab) == "General" ? ",selected" : "") + " | Press");
    head.push_back(text(tab));
  }
  expect_rows(nodes, head);
  std::vector<std::string> tail = {text(status)};
  for (const auto& [name, enabled] : std::vector<std::pair<std::string, bool>>{
           {"Save settings", false}, {"Reload", reload_enabled}, {"Recommended", reload_enabled}})
    for (const auto& row : captioned(name, enabled)) tail.push_back(row);
  expect_rows(nodes, tail);
}

// Each row: its label, its description, then its drop-down named after the
// label, with the description, the shown entry as its value, no child of its
// own (no editable text) and, while enabled, the one action that opens its list.
std::vector<Node> combos_of(const std::vector<Node>& nodes, bool enabled) {
  std::vector<Node> combos;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Node& node = nodes[i];
    if (node.role != "combo box") continue;
    combos.push_back(node);
    EXPECT_GE(i, 2u);
    if (i < 2) continue;
    EXPECT_EQ(nodes[i - 2].row(), text(node.name));
    EXPECT_EQ(nodes[i - 1].row(), text(node.description));
    EXPECT_EQ(node.states, enabled ? "enabled,expandable" : "expandable") << node.row();
    EXPECT_EQ(node.actions, enabled ? "ShowMenu" : "") << node.row();
    EXPECT_FALSE(node.value.empty()) << node.row();
    EXPECT_FALSE(node.description.empty()) << node.row();
    EXPECT_TRUE(i + 1 == nodes.size() || nodes[i + 1].depth <= node.depth) << nodes[i + 1].row();
  }
  // General shows rows 0 to 5.
  EXPECT_EQ(combos.size(), 6u) << joined(rows_of(nodes));
  return combos;
}

constexpr const char* kSettingsApply = "Changes apply on the next launch.";

TEST_F(AtspiWindow, SettingsPageWithASettingsFileAndItsOpenList) {
  const fs::path game = install_game();
  write_text(game / "user" / "pc-settings.toml", "vsync = false\r\nwindow_width = \"1920\"\r\nwindow_height = \"1080\"\r\n");
  start(true);
  ASSERT_TRUE(run_->wait_trace_line("settings_available=true"));
  ASSERT_NO_FATAL_FAILURE(open_settings_page());
  const auto nodes = tree();
  expect_settings_page(nodes, kSettingsApply, true);
  const auto combos = combos_of(nodes, true);
  ASSERT_FALSE(combos.empty());

  const auto display_mode = std::find_if(combos.begin(), combos.end(), [](const Node& n) { return n.name == "Display mode"; });
  ASSERT_NE(display_mode, combos.end());
  press("combo box", "Display mode", "ShowMenu");
  std::this_thread::sleep_for(300ms);
  const auto open = tree();
  const auto opened = std::find_if(open.begin(), open.end(), [&](const Node& n) { return n.role == "combo box" && n.name == "Display mode"; });
  ASSERT_NE(opened, open.end());
  EXPECT_EQ(opened->states, "enabled,expandable,expanded");
  int items = 0;
  std::string selected;
  for (const Node& node : open)
    if (node.role == "list item") {
      ++items;
      if (node.states.find("selected") != std::string::npos) selected += node.name + ";";
    }
  EXPECT_GE(items, 2) << joined(rows_of(open));
  EXPECT_EQ(selected, display_mode->value + ";")
      << "the open list's current entry is selected:\n" << joined(rows_of(open));
}

TEST_F(AtspiWindow, SettingsPageWithoutASettingsFileShowsTheDefaults) {
  const fs::path game = install_game();
  fs::remove(game / "user" / "pc-settings.toml");
  start(true);
  ASSERT_TRUE(run_->wait_trace_line("settings_available=true"));
  ASSERT_NO_FATAL_FAILURE(open_settings_page());
  const auto nodes = tree();
  expect_settings_page(nodes, kSettingsApply, true);
  combos_of(nodes, true);
}

TEST_F(AtspiWindow, SettingsPageWithoutAGameHasItsDropDownsDisabled) {
  start(false);
  ASSERT_NO_FATAL_FAILURE(open_settings_page());
  const auto nodes = tree();
  // "Recommended" waits for settings, "Reload" for a game folder.
  expect_settings_page(nodes, "Locate an installed game to configure language, graphics and display.", false);
  combos_of(nodes, false);
}

TEST_F(AtspiWindow, EnabledButtonActsThroughTheActionInterfaceAndADisabledOneDoesNothing) {
  install_game();
  start(true);
  ASSERT_NO_FATAL_FAILURE(open_settings_page());
  // Disabled: its default action does nothing.
  press("push button", "Save settings");
  press("push button", "Reload");
  ASSERT_TRUE(run_->wait_trace_line("action settings-reload"));
  for (const auto& line : run_->trace()) EXPECT_NE(line, "action settings-save");
}

TEST_F(AtspiWindow, HelpDialogOpenDimsTheShellAndShowsItsTopics) {
  start(false);
  press("push button", "Help and support");
  ASSERT_TRUE(run_->wait_trace_line("help_open=true"));
  const auto nodes = tree();
  expect_rows(nodes, {text("Help & support")});
  EXPECT_TRUE(has_row(nodes, button("Got it"))) << joined(rows_of(nodes));
  EXPECT_TRUE(has_row(nodes, button("Overview", false))) << joined(rows_of(nodes));
}

// A picker reads out its chosen path as its description, and nothing while
// none is chosen; the download terms are read out and their links reached.
TEST_F(AtspiWindow, GamePageReadsOutThePickedPathAndTheTermsWithTheirLinks) {
  const fs::path folder = run_->folder() / "new game";
  fs::create_directories(folder);
  fs::create_directories(run_->folder() / "bin" / "launcher-data");
  write_text(run_->folder() / "bin" / "launcher-data" / "game-location.txt", folder.string());
  start(false);
  press("push button", "Manage game");
  ASSERT_TRUE(run_->wait_trace_line("current_page=1"));
  const auto nodes = tree();
  EXPECT_TRUE(has_row(nodes, button("Choose install folder", true, folder.string()))) << joined(rows_of(nodes));
  EXPECT_TRUE(has_row(nodes, button("Choose Xbox 360 disc image"))) << joined(rows_of(nodes));
  // The terms a player accepts: the sentence is read out, its links follow as buttons and open.
  expect_rows(nodes, {text("Installing accepts the C++ tools and Windows SDK terms."), button("C++ tools"),
                      button("Windows SDK")});
  press("push button", "Windows SDK");
  for (int i = 0; i < 100 && run_->opened().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(run_->opened(), std::vector<std::string>{"https://learn.microsoft.com/en-us/legal/windows-sdk/license"});
}

TEST_F(AtspiWindow, DlcPageWithoutPacksShowsItsEmptyStateAndNoHeadings) {
  install_game();
  start(true);
  press("push button", "DLC");
  ASSERT_TRUE(run_->wait_trace_line("current_page=2"));
  const auto nodes = tree();
  std::vector<std::string> expected = {text("DLC")};
  for (const char* name : {"Add ZIPs", "Add folder", "Refresh"})
    for (const auto& row : captioned(name)) expected.push_back(row);
  expect_rows(nodes, expected);
  expect_rows(nodes, {kImage, text("Make it your own")});
  for (const Node& node : nodes) EXPECT_EQ(node.name.find(" \u00b7 "), std::string::npos) << node.row();
}

bool has_name_starting(const std::vector<Node>& nodes, const std::string& prefix) {
  return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) { return node.name.starts_with(prefix); });
}

// A group's heading exists exactly while the group has rows: a pack chosen
// gives the ready group alone; once it is installed, the installed group alone.
TEST_F(AtspiWindow, DlcPageHasAHeadingOnlyForAGroupWithPacks) {
  const fs::path zip = run_->folder() / "costumes" / "pink coat.zip";
  fs::create_directories(zip.parent_path());
  PackageSpec pack;
  pack.id = 7;
  pack.name = u"Pink Coat";
  write_zip(zip, {{"Pink Coat/costume", make_package(pack)}});
  install_game();
  start(true);
  press("push button", "DLC");
  ASSERT_TRUE(run_->wait_trace_line("current_page=2"));
  press("push button", "Add ZIPs");
  const auto dialog = run_->wait_window("Choose DLC ZIPs");
  ASSERT_TRUE(dialog) << run_->errors();
  ASSERT_TRUE(run_->type_into_file_dialog(*dialog, zip, false));
  ASSERT_TRUE(run_->wait_trace_line("dlc_ready_packs=Pink Coat")) << run_->errors();
  std::this_thread::sleep_for(300ms);

  auto nodes = tree();
  // Ready: the heading, then the row (icon, name, detail), the status line, the bar.
  expect_rows(nodes, {text("Ready to install \u00b7 1"), kImage, text("Pink Coat")});
  // The row's name is read once: its measuring texts are no elements.
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const Node& n) { return n.name == "Pink Coat"; }), 1)
      << joined(rows_of(nodes));
  expect_rows(nodes, {text("1 DLC pack(s) found. Review them before installing.")});
  std::vector<std::string> bar;
  for (const char* name : {"Install DLC", "Clear selection"})
    for (const auto& row : captioned(name)) bar.push_back(row);
  expect_rows(nodes, bar);
  EXPECT_FALSE(has_name_starting(nodes, "Installed \u00b7 ")) << joined(rows_of(nodes));
  EXPECT_FALSE(has_name_starting(nodes, "Make it your own")) << joined(rows_of(nodes));

  press("push button", "Install DLC");
  ASSERT_TRUE(run_->wait_trace_line("job-end dlc-install ok", 60s)) << run_->errors();
  ASSERT_TRUE(run_->wait_trace_line("dlc_installed_packs=Pink Coat"));
  // Installed: the ready group and its bar are gone, the installed heading leads the list.
  for (int i = 0; i < 100; ++i) {
    nodes = tree();
    if (!has_name_starting(nodes, "Ready to install")) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(has_name_starting(nodes, "Ready to install")) << joined(rows_of(nodes));
  expect_rows(nodes, {text("Installed \u00b7 1"), kImage, text("Pink Coat")});
  EXPECT_FALSE(has_row(nodes, button("Install DLC"))) << joined(rows_of(nodes));
  EXPECT_FALSE(has_row(nodes, button("Install DLC", false))) << joined(rows_of(nodes));
}

// While a job runs: the busy title and detail, both status buttons disabled
// (the primary one reads "Working…"), the progress card's two lines.
TEST_F(AtspiWindow, BusyStatusCardShowsTheJobAndDisablesItsButtons) {
  ASSERT_NO_FATAL_FAILURE(prepare_shaders({"MORVANTA_DEVKIT_SHADER_STEP_MS", "1000"}));
  ASSERT_TRUE(run_->wait_trace_line("job-start setup")) << run_->errors();
  ASSERT_TRUE(run_->wait_trace_line("primary_action_text=Working\u2026")) << run_->errors();
  std::this_thread::sleep_for(1500ms);  // a tick of the progress pump
  const auto nodes = tree();
  std::vector<std::string> card = {text("Preparing your game"), text("Keep the launcher open while this finishes.")};
  for (const char* name : {"Locate game", "Working\u2026"})
    for (const auto& row : captioned(name, false)) card.push_back(row);
  expect_rows(nodes, card);
  // The progress card follows: the progress line, then the elapsed line.
  const auto elapsed = std::find_if(nodes.begin(), nodes.end(),
                                    [](const Node& n) { return n.role == "label" && n.name.starts_with("Elapsed 00:00:"); });
  ASSERT_NE(elapsed, nodes.end()) << joined(rows_of(nodes));
  ASSERT_GE(elapsed - nodes.begin(), 2);
  const Node& line = *(elapsed - 1);
  EXPECT_EQ(line.role, "label") << line.row();
  EXPECT_TRUE(line.name.starts_with("Creating graphics pipelines")) << line.row();
  EXPECT_EQ((elapsed - 2)->row(), text("Working\u2026")) << "the card comes after the status buttons";
  // Every rail entry and the page's buttons wait for the job.
  EXPECT_TRUE(has_row(nodes, button("Overview", false))) << joined(rows_of(nodes));
  EXPECT_TRUE(has_row(nodes, button("Prepare shaders", false))) << joined(rows_of(nodes));
}

// A failed job: the needs-attention title, the log panel in place of the
// page, and the two status buttons that lead out of it.
TEST_F(AtspiWindow, NeedsAttentionShowsTheLogAndItsTwoWaysOut) {
  ASSERT_NO_FATAL_FAILURE(prepare_shaders({"MORVANTA_DEVKIT_SHADER_FAIL", "1"}));
  ASSERT_TRUE(run_->wait_trace_line("status_title=Needs attention", 60s)) << run_->errors();
  ASSERT_TRUE(run_->wait_trace_line("secondary_action_text=Open launcher log")) << run_->errors();
  std::this_thread::sleep_for(300ms);
  const auto nodes = tree();
  // The log panel replaces the Game page: its title and line, then the log area.
  const auto is_log = [](const Node& n) { return n.role == "text"; };
  expect_rows(nodes, {text("Launcher log"), text("Recent output. Open launcher log to view the complete file.")});
  const auto log = std::find_if(nodes.begin(), nodes.end(), is_log);
  ASSERT_NE(log, nodes.end()) << joined(rows_of(nodes));
  EXPECT_EQ((log - 1)->row(), text("Recent output. Open launcher log to view the complete file."));
  EXPECT_FALSE(has_name_starting(nodes, "Prepare shaders")) << joined(rows_of(nodes));
  // The status card: the title, the failure, then both buttons enabled.
  expect_rows(nodes, {text("Needs attention")});
  std::vector<std::string> buttons;
  for (const char* name : {"Open launcher log", "Back to game"})
    for (const auto& row : captioned(name)) buttons.push_back(row);
  expect_rows(nodes, buttons);

  // "Back to game" through AT-SPI: the log panel goes, the page comes back.
  press("push button", "Back to game");
  ASSERT_TRUE(run_->wait_trace_line("action primary"));
  auto back = tree();
  for (int i = 0; i < 100 && std::any_of(back.begin(), back.end(), is_log); ++i) {
    std::this_thread::sleep_for(50ms);
    back = tree();
  }
  EXPECT_FALSE(std::any_of(back.begin(), back.end(), is_log)) << joined(rows_of(back));
  EXPECT_FALSE(has_name_starting(back, "Launcher log")) << joined(rows_of(back));
  EXPECT_TRUE(has_row(back, button("Prepare shaders"))) << joined(rows_of(back));
}

// 50 page changes between Game settings (its first drop-down's list opened)
// and Updates while a screen reader walks the whole tree: the window lives on.
TEST_F(AtspiWindow, FiftyPageChangesUnderAWalkerDoNotCrashTheWindow) {
  install_game();
  start(true);
  ProcessOutcome walked;
  std::thread walker([&] { walked = reader({"walk", "40"}, std::chrono::seconds(150)); });
  const auto flipped = reader({"flip", "50"}, std::chrono::seconds(150));
  walker.join();
  EXPECT_EQ(flipped.exit_code, 0) << flipped.out << flipped.err;
  EXPECT_EQ(walked.exit_code, 0) << walked.out << walked.err;
  EXPECT_TRUE(run_->running()) << run_->errors();
  int settings = 0;
  for (const auto& line : run_->trace())
    if (line == "current_page=3") ++settings;
  EXPECT_EQ(settings, 50);
}

}  // namespace
}  // namespace morvanta::test
