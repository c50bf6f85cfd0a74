// Runs the built launcher as a process and checks what each face writes and returns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempFolder;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// `data` unset: the variable is removed for the child; otherwise set to that value.
// `environment` holds further NAME=value settings.
Outcome run_launcher(const std::vector<std::string>& args, std::optional<std::string> data = std::nullopt,
                     const std::vector<std::string>& environment = {}) {
  TempFolder temp;
  // No display: a start that reaches the window face ends at once.
  std::string command =
      "unset TARVEXLAUNCHER_DATA TARVEXLAUNCHER DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM STEAM_COMPAT_DATA_PATH "
      "MORVANTA_TEST_MODULE_PLACES; ";
  if (data) command += "TARVEXLAUNCHER_DATA=" + shell_quote(*data) + " ";
  for (const auto& setting : environment) {
    const auto equals = setting.find('=');
    command += setting.substr(0, equals + 1) + shell_quote(setting.substr(equals + 1)) + " ";
  }
  command += shell_quote(MORVANTA_LAUNCHER_PATH);
  for (const auto& a : args) command += " " + shell_quote(a);
  command += " >" + shell_quote((temp / "out").string()) + " 2>" + shell_quote((temp / "err").string()) +
             " </dev/null; echo $? >" + shell_quote((temp / "code").string());
  const int rc = std::system(("/bin/sh -c " + shell_quote(command)).c_str());
  EXPECT_EQ(rc, 0) << command;
  Outcome o;
  o.exit_code = std::stoi(read_text(temp / "code"));
  o.out = read_text(temp / "out");
  o.err = read_text(temp / "err");
  return o;
}

TEST(Launcher, VersionPrintsTheTrimmedVersionWhateverFollows) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},
      {"--version", "--play"},
      {"--version", "--prepare", "--data="},
      {"--version", "x", "y"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const Outcome o = run_launcher(args);
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, "0.2.28\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST(Launcher, EveryFailureGoesToStandardErrorWithExitCodeOne) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> data;
    std::string err;
  };
  const std::string shape = "Use --data=<folder> and --game=<ISO or extracted folder>.\n";
  const std::string no_display = "The window could not be opened: could not connect to display\n";
  const Case cases[] = {
      {{"--prepare", "--data=/g", "stray"}, std::nullopt, shape},
      {{"--prepare", "--accept-msvc-license", "--accept-msvc-license", "--data=/g"}, std::nullopt, shape},
      {{"--play", "--accept-msvc-license"}, std::nullopt, shape},
      {{"--prepare", "--data="}, std::nullopt, "--data needs a path.\n"},
      {{"--play", "--data=/g", "--game=/d.iso"}, std::nullopt, "Unknown or duplicate argument: --game\n"},
      {{"--prepare", "--DATA=/x"}, std::nullopt, "Unknown or duplicate argument: --DATA\n"},
      {{"--prepare"}, std::nullopt, "Pass --data=<folder> or set TARVEXLAUNCHER_DATA.\n"},
      {{"--prepare"}, "", "Pass --data=<folder> or set TARVEXLAUNCHER_DATA.\n"},
      {{"--prepare", "--data=games"}, std::nullopt, "The data folder must be an absolute path.\n"},
      {{"--prepare"}, "relative", "The data folder must be an absolute path.\n"},
      // The second stage reports its refusals like any start-up error.
      {{"--finish-launcher-update", "/t", "1", "/d", "ab"}, std::nullopt, "Invalid launcher update request.\n"},
      {{"--finish-launcher-update", "/t", "x1", "/d", "ab"}, std::nullopt,
       "Invalid parent process: not a decimal number: \"x1\"\n"},
      // Every other start is the window's, here without a display.
      {{}, std::nullopt, no_display},
      {{"unknown", "--play"}, std::nullopt, no_display},
      {{"--PREPARE", "--data=/g"}, std::nullopt, no_display},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " data=" + (c.data ? "'" + *c.data + "'" : "(unset)"));
    const Outcome o = run_launcher(c.args, c.data);
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

// The window module is loaded from a memory file, else from a file in the
// temporary folder, else from one beside the program; when every place refuses,
// one sentence says so. A loaded module reaches Qt, which finds no display here.
TEST(Launcher, TheWindowModuleLoadsFromTheFirstPlaceThatAllowsIt) {
  TempFolder temporary;
  const std::string no_display = "The window could not be opened: could not connect to display\n";
  const std::string missing = (temporary / "missing").string();
  struct Case {
    std::string places;
    std::string tmpdir;
    std::string err;
  };
  const Case cases[] = {
      {"memory,temporary,program", missing, no_display},
      {"temporary,program", temporary.path().string(), no_display},
      {"temporary,program", missing, no_display},
      {"temporary", missing,
       "The window could not be started: this system refused to load its code from " + missing +
           " (No such file or directory (os error 2)).\n"},
      {"none", temporary.path().string(), "The window could not be started: no place to load its code from was allowed.\n"},
  };
  const fs::path program_folder = fs::path(MORVANTA_LAUNCHER_PATH).parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.places + " TMPDIR=" + c.tmpdir);
    const Outcome o = run_launcher({}, std::nullopt, {"MORVANTA_TEST_MODULE_PLACES=" + c.places, "TMPDIR=" + c.tmpdir});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
    // No copy of the module stays behind.
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    for (const auto& entry : fs::directory_iterator(program_folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".morvanta-window.")) << entry.path();
  }
}

}  // namespace
}  // namespace morvanta
