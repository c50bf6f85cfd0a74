/*
 * Checks how the launcher reads its arguments and environment and how it reports a startup error.
 * Arguments go to the parser, which gives a request, no request or an error, while a looser test
 * decides whether a run counts as headless at all. That looser answer also decides whether a
 * startup error is shown in a box besides being written to stderr. The environment tests change
 * process variables through ScopedEnv; the parser table passes its folder in as a value and so
 * does not depend on them. The box function is a process-wide setting, so the test that installs
 * it removes it again.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::ScopedEnv;

// One row of the parser table: the input, and the one outcome expected from it.
struct ParseCase {
  Args args;
  // The folder that would come from the environment, given directly so that a row can combine it
  // with a --data argument.
  std::optional<fs::path> environment_folder;
  // Exactly one of these is used: the request, an error message, or neither (no request).
  std::optional<CliRequest> request;
  std::optional<std::string> error;
};

// A play request has no game source, and its prepare and licence flags are false, which matches
// the parser refusing --game and the licence switches after --play.
CliRequest play(const char* folder) { return CliRequest{folder, std::nullopt, false, false, false}; }
// The fields are filled by position, and the last two are both bool. Swapping them in CliRequest
// would still compile, which is why the table has rows that set just one licence flag.
CliRequest prepare(const char* folder, std::optional<fs::path> game = std::nullopt, bool msvc = false,
                   bool sdk = false) {
  return CliRequest{folder, std::move(game), true, msvc, sdk};
}

// Expected for a malformed list: a stray word, a key without an equals sign, a repeated switch, or
// a licence switch after --play.
const std::string kShape = "Use --data=<folder> and --game=<ISO or extracted folder>.";
const std::string kNoFolder = "Pass --data=<folder> or set TARVEXLAUNCHER_DATA.";
const std::string kRelative = "The data folder must be an absolute path.";

// Rows with two faults fix the order of the checks. Shape comes first, so a relative --data
// followed by a stray word reports the shape. An empty value comes before the key check, so
// --DATA= says it needs a path while --DATA=/x is unknown. The data folder is judged last.
TEST(CommandLine, ParsesOrRefusesEachArgumentList) {
  const std::optional<fs::path> none;
  // Columns are arguments, environment folder, request and error; two empty last columns mean
  // success with no request. Arguments split at the first equals sign: --data=/a=b gives the
  // folder /a=b, and a lone = has an empty key, so its message starts with a blank. The
  // environment folder is used only without --data, which is why a relative one does no harm
  // beside --data=/arg.
  const ParseCase cases[] = {
      // Not a headless request: the mode must be the first argument, exactly.
      {{}, none, {}, {}},
      {{"--version"}, none, {}, {}},
      {{"--PLAY", "--data=/g"}, none, {}, {}},
      {{"x", "--play", "--data=/g"}, none, {}, {}},
      {{"--finish-launcher-update", "--data="}, none, {}, {}},
      // Requests.
      {{"--play", "--data=/games/x"}, none, play("/games/x"), {}},
      {{"--play"}, fs::path("/env/data"), play("/env/data"), {}},
      {{"--prepare", "--data=/g", "--game=/d/disc.iso", "--accept-msvc-license", "--accept-windows-sdk-license"},
       none, prepare("/g", fs::path("/d/disc.iso"), true, true), {}},
      {{"--prepare", "--accept-windows-sdk-license", "--data=/g"}, none, prepare("/g", {}, false, true), {}},
      {{"--prepare", "--game=disc folder", "--accept-msvc-license"}, fs::path("/env"),
       prepare("/env", fs::path("disc folder"), true, false), {}},
      {{"--prepare", "--data=/a=b"}, none, prepare("/a=b"), {}},
      {{"--prepare", "--data=/arg"}, fs::path("/env"), prepare("/arg"), {}},
      {{"--prepare", "--data=/arg"}, fs::path("relative"), prepare("/arg"), {}},
      // Argument shape.
      {{"--prepare", "--accept-msvc-license", "--accept-msvc-license", "--data=/g"}, none, {}, kShape},
      {{"--prepare", "--data=/g", "--accept-windows-sdk-license", "--accept-windows-sdk-license"}, none, {}, kShape},
      {{"--play", "--accept-msvc-license"}, none, {}, kShape},
      {{"--play", "--data=/g", "--accept-windows-sdk-license"}, none, {}, kShape},
      {{"--prepare", "--data=/g", "stray"}, none, {}, kShape},
      {{"--prepare", "--data"}, none, {}, kShape},
      {{"--prepare", "--data=/g", "--prepare"}, none, {}, kShape},
      {{"--prepare", "--data=games", "stray"}, none, {}, kShape},  // argument errors come first
      // Empty values.
      {{"--prepare", "--data="}, none, {}, "--data needs a path."},
      {{"--prepare", "--data=/g", "--game="}, none, {}, "--game needs a path."},
      {{"--prepare", "--DATA="}, none, {}, "--DATA needs a path."},
      {{"--play", "="}, none, {}, " needs a path."},
      // Unknown or repeated keys.
      {{"--play", "--data=C:\\Games\\x", "--game=D:\\disc.iso"}, none, {}, "Unknown or duplicate argument: --game"},
      {{"--play", "--game=/d.iso", "--data=/g"}, none, {}, "Unknown or duplicate argument: --game"},
      {{"--prepare", "--DATA=/x"}, none, {}, "Unknown or duplicate argument: --DATA"},
      {{"--prepare", "--data=/a", "--data=/b"}, none, {}, "Unknown or duplicate argument: --data"},
      {{"--prepare", "--data=/a", "--game=/x", "--game=/y"}, none, {}, "Unknown or duplicate argument: --game"},
      {{"--play", "--data=/a", "--unknown=1"}, none, {}, "Unknown or duplicate argument: --unknown"},
      {{"--prepare", "--accept-msvc-license=yes"}, none, {}, "Unknown or duplicate argument: --accept-msvc-license"},
      {{"--prepare", "=x"}, none, {}, "Unknown or duplicate argument: "},
      {{"--play", "--game=/x"}, none, {}, "Unknown or duplicate argument: --game"},
      // The data folder.
      {{"--prepare"}, none, {}, kNoFolder},
      {{"--prepare", "--game=/d.iso", "--accept-msvc-license"}, none, {}, kNoFolder},
      {{"--prepare", "--data=games"}, none, {}, kRelative},
      {{"--prepare", "--data=./g"}, none, {}, kRelative},
      {{"--prepare", "--data=C:\\x"}, none, {}, kRelative},  // a Windows path is relative on Linux
      {{"--prepare"}, fs::path("relative/folder"), {}, kRelative},
  };
  for (const ParseCase& c : cases) {
    // Brackets around each argument keep empty ones and stray blanks visible in a failure.
    std::string trace;
    for (const auto& a : c.args) trace += "[" + a + "] ";
    SCOPED_TRACE(trace + "env=" + (c.environment_folder ? c.environment_folder->string() : "(none)"));
    auto parsed = parse_command_line(c.args, c.environment_folder);
    if (c.error) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().full_text(), *c.error);
    } else {
      ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
      // Compares optionals, so this one line covers both a matching request and the rows where no
      // request is expected.
      EXPECT_EQ(*parsed, c.request);
    }
  }
}

// The caller supplies the error text, so different callers can word a missing folder their own
// way.
TEST(CommandLine, RequireDataFolderCarriesTheGivenMessage) {
  auto missing = require_data_folder(std::nullopt, "Say where.");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().full_text(), "Say where.");
  auto present = require_data_folder(fs::path("/x"), "Say where.");
  ASSERT_TRUE(present.has_value());
  EXPECT_EQ(*present, fs::path("/x"));
}

// This test is looser than the parser: x --prepare counts as headless although the parser sees no
// request in it. The argument must match as a whole, so --prepare=1, another letter case or a
// leading blank does not count.
TEST(CommandLine, HeadlessWhenPlayOrPrepareStandsAnywhere) {
  const std::pair<Args, bool> cases[] = {
      {{}, false},
      {{"--play"}, true},
      {{"x", "--prepare"}, true},
      {{"--data=/g", "y", "--play"}, true},
      {{"--Play", "--prepare=1", "-play", " --play"}, false},
      {{"--finish-launcher-update", "a"}, false},
  };
  for (const auto& [args, headless] : cases) {
    EXPECT_EQ(args_request_headless(args), headless) << testing::PrintToString(args);
  }
}

// A variable set to an empty text gives the same result as an unset one, so it cannot turn into an
// empty data path. Blanks inside a value are kept.
TEST(Environment, DataFolderIgnoresAnEmptyValue) {
  {
    ScopedEnv env("TARVEXLAUNCHER_DATA", nullptr);
    EXPECT_EQ(data_folder_from_environment(), std::nullopt);
  }
  {
    ScopedEnv env("TARVEXLAUNCHER_DATA", "");
    EXPECT_EQ(data_folder_from_environment(), std::nullopt);
  }
  {
    ScopedEnv env("TARVEXLAUNCHER_DATA", "/srv/morvanta data");
    EXPECT_EQ(data_folder_from_environment(), fs::path("/srv/morvanta data"));
  }
}

// Compares the exact text, without trimming or reading it as a number, so 01, true and a 1 with a
// blank on either side are all unmanaged.
TEST(Environment, ManagedOnlyForExactlyOne) {
  const std::pair<const char*, bool> cases[] = {
      {nullptr, false}, {"1", true}, {"", false}, {"01", false}, {"1 ", false},
      {" 1", false},    {"true", false}, {"0", false}, {"11", false},
  };
  for (const auto& [value, managed] : cases) {
    ScopedEnv env("TARVEXLAUNCHER", value);
    // The first row's value is null, which must not be streamed as a C string; hence the
    // substitute text.
    EXPECT_EQ(is_externally_managed(), managed) << (value ? value : "(unset)");
  }
}

// The launcher's version is separate from the game version 0.1.25 used by the kit. Raising it
// means changing this text as well.
TEST(Launcher, VersionAndTitle) {
  EXPECT_EQ(launcher_version_text(), "0.2.28");
  EXPECT_EQ(launcher_window_title(), "Morvanta Brisquel Launcher");
}

struct BoxCall {
  std::string caption;
  std::string text;
};
// Global because record_box is installed as a plain function and has no object in which to keep
// its calls.
std::vector<BoxCall> g_box_calls;
void record_box(const std::string& caption, const std::string& text) { g_box_calls.push_back({caption, text}); }

// One error is reported for a window start and again for a headless one; stderr text and exit code
// stay the same, and only the box differs. The context is put before the message, giving "Read
// /data/x: No such file or directory", and stderr adds a line break that the box text lacks.
TEST(StartupError, WritesFullTextAndShowsBoxOnlyForTheWindow) {
  const Error error = Error("No such file or directory").context("Read /data/x");
  g_box_calls.clear();
  set_startup_error_box(&record_box);

  testing::internal::CaptureStderr();
  // A mistyped switch is not a headless request, so the error has to appear in a box as well.
  const int window_code = report_startup_error(error, {"--version-typo", "x"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read /data/x: No such file or directory\n");
  EXPECT_EQ(window_code, 1);
  ASSERT_EQ(g_box_calls.size(), 1u);
  EXPECT_EQ(g_box_calls[0].caption, "Morvanta Brisquel Launcher");
  EXPECT_EQ(g_box_calls[0].text, "Read /data/x: No such file or directory");

  g_box_calls.clear();
  testing::internal::CaptureStderr();
  // --play stands second, which the parser would not accept as a mode, yet it is enough to keep
  // the box away.
  const int headless_code = report_startup_error(error, {"unknown", "--play"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Read /data/x: No such file or directory\n");
  EXPECT_EQ(headless_code, 1);
  EXPECT_TRUE(g_box_calls.empty());

  // Takes the recorder out so that later tests in this process do not call it. It also shows that
  // a window start without a box function still writes the error and returns 1.
  set_startup_error_box(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(report_startup_error(Error("Plain."), {}), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Plain.\n");
  EXPECT_TRUE(g_box_calls.empty());
}

}  // namespace
}  // namespace morvanta
