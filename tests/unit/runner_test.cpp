/*
 * Starts a real helper child whose arguments script what it prints and does, then checks the
 * returned text, the log file and the progress events that come out. Job holds the shared state: a
 * temporary folder, a log in it, a Recorder and the JobContext that ties them together, so a test
 * adjusts the context first and calls run afterwards. Each pipe has its own reader, so order is
 * asserted within a pipe and left open between the two. Percentages, logged command lines and
 * progress file checks are also tested from tables, with no child involved.
 */
#include "tools/runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::helper_program;
using test::read_text;
using test::TempFolder;
using test::write_text;

// Detail of the event sent before the first output line. Besides being expected in event lists, it
// tells a hook that the command line is already logged and no output has been handled yet.
constexpr std::string_view kWaiting = "Waiting for tool output...";

// Collects events that can arrive from both readers at once, hence the mutex. The callback
// captures this, so a Recorder must stay at its address and outlive every context that holds the
// callback. Tests read events without the lock, after the run has returned.
struct Recorder {
  std::mutex mutex;
  std::vector<ProgressEvent> events;
  std::function<void(const ProgressEvent&)> hook;  // runs before the event is kept
  ProgressCallback callback() {
    return [this](ProgressEvent e) {
      // Called outside the lock, so both readers may be in the hook together. If it throws, the
      // event is not recorded and the exception goes on to the caller of the callback.
      if (hook) hook(e);
      std::lock_guard<std::mutex> guard(mutex);
      events.push_back(std::move(e));
    };
  }
};

// A job context over a real log file in a temporary folder.
struct Job {
  // Member order matters. log_path is built from dir, and destruction runs in reverse, so the
  // context with its callback goes before the recorder it points to, and the folder goes last.
  TempFolder dir;
  fs::path log_path = dir / "latest.log";
  Recorder recorder;
  JobContext context;
  Job() {
    auto created = create_job_context(recorder.callback(), log_path);
    // GoogleTest's fatal assertions return from the function and cannot be used in a constructor,
    // so a failed setup is thrown instead.
    if (!created) throw std::runtime_error(created.error().full_text());
    context = std::move(*created);
  }
  // Splits at line feeds and nothing else, so carriage returns stay visible in the result. A last
  // line without a line feed still counts, while a final line feed adds no empty line.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(log_path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Uses the context as it is at the time of the call, so a test can replace its log, progress,
  // step or environment beforehand.
  Result<std::string> run(const std::vector<std::string>& arguments, std::string_view title = "Testing") {
    return run_tool(context, helper_program("tool_child"), dir.path(), arguments, title);
  }
};

std::string program_text() { return helper_program("tool_child").string(); }

// A log whose every write fails.
std::shared_ptr<JobLog> broken_log(const fs::path& path) {
  // The file must exist before it can be opened for reading. Opening succeeds, and the failure
  // shows up later as EBADF at the first write, which is the code the tests look for.
  write_text(path, "");
  auto file = platform::open_file(path, platform::OpenMode::read);
  if (!file) throw std::runtime_error(file.error().full_text());
  return std::make_shared<JobLog>(std::move(*file));
}

TEST(ToolOutputPercent, NinjaCounters) {
  // The percentage is rounded down and capped at 100: 12 of 345 is 3.47 and gives 3, 15 of 10
  // gives 100. The value -1 means no percentage, for a zero total as well as for a malformed
  // counter. The rows near the 64-bit limit would come out wrong if the count were multiplied by
  // 100 in 64 bits; a number one above that limit is refused.
  const std::pair<std::string_view, std::int32_t> cases[] = {
      {"[12/345] Building CXX object", 3},
      {"[345/345] Linking CXX executable", 100},
      {"[15/10] more than all", 100},
      {"[+3/10] plus sign", 30},
      {"[1/3]", 33},
      {"[18446744073709551615/18446744073709551615] no overflow", 100},
      {"[9223372036854775808/18446744073709551615] exact", 50},
      {"[0/0] nothing to do", -1},
      {"[3/0] x", -1},
      {"[ 3/10] x", -1},
      {"[3/10 ] x", -1},
      {"[-1/10] x", -1},
      {"[+/10] x", -1},
      {"[/10] x", -1},
      {"[3/10 x", -1},
      {"3/10] x", -1},
      {" [3/10] x", -1},
      {"[3] x", -1},
      {"[3/1/0] x", -1},
      {"[18446744073709551616/2] x", -1},
      {"[3/10]x/y] only the first bracket counts", 30},
      {"", -1},
  };
  for (const auto& [line, percent] : cases) EXPECT_EQ(tool_output_percent(line), percent) << line;
}

TEST(LoggedCommandLine, DebugListForm) {
  // Arguments are quoted and escaped, including control characters, a lone combining accent and
  // invisible spaces, while printable non-ASCII text stays readable. The NUL case passes its
  // length of 5 because a plain literal would end at the NUL. A byte that is not UTF-8 turns into
  // U+FFFD.
  const std::pair<std::vector<std::string>, std::string_view> cases[] = {
      {{}, "/opt/tools/cmake []"},
      {{"--build", "out dir"}, R"(/opt/tools/cmake ["--build", "out dir"])"},
      {{R"(C:\Games\x)", R"(say "hi")"}, R"(/opt/tools/cmake ["C:\\Games\\x", "say \"hi\""])"},
      {{"a\nb\rc\td", std::string("nul\0!", 5), "it's"}, R"(/opt/tools/cmake ["a\nb\rc\td", "nul\0!", "it's"])"},
      {{"\x1b[0m", "\x7f", "\u00a0", "e\u0301", "\u200b"},
       R"(/opt/tools/cmake ["\u{1b}[0m", "\u{7f}", "\u{a0}", "e\u{301}", "\u{200b}"])"},
      {{"Größe · 日本 🎮"}, "/opt/tools/cmake [\"Größe · 日本 🎮\"]"},
      {{"\xff"}, "/opt/tools/cmake [\"\uFFFD\"]"},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(logged_command_line("/opt/tools/cmake", arguments), expected);
  }
  // The program path is shown as it is, its backslashes single.
  EXPECT_EQ(logged_command_line(R"(C:\Tools\ninja.exe)", {"-t"}), R"(C:\Tools\ninja.exe ["-t"])");
  // The path goes through a std::string so that it can hold a byte that is not UTF-8. It gets the
  // same replacement character as an argument, though no quotes or escapes.
  EXPECT_EQ(logged_command_line(fs::path(std::string("/bad\xff")), {}), "/bad\uFFFD []");
}

TEST(RunTool, ReportsEveryLineWithItsNinjaPercent) {
  Job job;
  // A value other than the default 0 shows that the step is copied into each event, the waiting
  // one included.
  job.context.step = 4;
  auto result = job.run({"out", "[12/345] Building CXX object", "out", "[345/345] Linking CXX executable", "out",
                         "[15/10] x", "out", "[0/0] x", "out", "[ 3/10] x", "out", "[+3/10] x", "out", "",
                         "out", "plain"},
                        "Building the game");
  ASSERT_TRUE(result) << result.error().full_text();
  // All output uses one pipe, so the order is fixed and the list can be compared whole. An empty
  // line still makes an event, and a counter that does not parse is passed on as text with -1.
  const std::vector<ProgressEvent> expected = {
      {"Building the game", std::string(kWaiting), -1, 4},
      {"Building the game", "[12/345] Building CXX object", 3, 4},
      {"Building the game", "[345/345] Linking CXX executable", 100, 4},
      {"Building the game", "[15/10] x", 100, 4},
      {"Building the game", "[0/0] x", -1, 4},
      {"Building the game", "[ 3/10] x", -1, 4},
      {"Building the game", "[+3/10] x", 30, 4},
      {"Building the game", "", -1, 4},
      {"Building the game", "plain", -1, 4},
  };
  EXPECT_EQ(job.recorder.events, expected);
}

TEST(RunTool, ReturnsOutputBeforeErrorsAndLogsEverything) {
  Job job;
  auto result = job.run({"out", "  o1", "err", "e1", "out", "o2", "err", "e2  "});
  ASSERT_TRUE(result) << result.error().full_text();
  // Standard output comes first and error output after it, whatever order the child wrote them in.
  // White space is trimmed at the two ends of the joined text, so "  o1" loses its indent and "e2
  // " its tail; the log keeps both.
  EXPECT_EQ(*result, "o1\no2\ne1\ne2");
  const auto lines = job.log_lines();
  // One command line plus four printed lines.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], logged_command_line(helper_program("tool_child"),
                                          {"out", "  o1", "err", "e1", "out", "o2", "err", "e2  "}));
  // The log keeps every line; between the pipes their order is the readers'.
  std::vector<std::string> printed(lines.begin() + 1, lines.end());
  // Sorting removes the dependence on which reader logged first. "  o1" leads because a space
  // sorts before letters.
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"  o1", "e1", "e2  ", "o2"}));

  Job silent;
  // With no arguments the child prints nothing, which is a success with empty text.
  auto nothing = silent.run({});
  ASSERT_TRUE(nothing) << nothing.error().full_text();
  EXPECT_EQ(*nothing, "");

  Job errors_only;
  auto only = errors_only.run({"err", "warning: only here"});
  ASSERT_TRUE(only) << only.error().full_text();
  EXPECT_EQ(*only, "warning: only here");
}

TEST(RunTool, DecodesLinesAndStripsTheirEnds) {
  Job job;
  // "bad \xff\xfe" CR LF, "in\rside" CR CR LF, empty LF, "tail" without a line feed.
  auto result = job.run({"raw", "62616420fffe0d0a696e0d736964650d0d0a0a7461696c"});
  ASSERT_TRUE(result) << result.error().full_text();
  // Every carriage return directly before a line feed is dropped, one or several, while the one
  // inside "in\rside" stays. Each invalid byte becomes its own U+FFFD, and the unfinished last
  // line is delivered too.
  EXPECT_EQ(*result, "bad \uFFFD\uFFFD\nin\rside\n\ntail");
  const auto lines = job.log_lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"bad \uFFFD\uFFFD", "in\rside", "", "tail"}));
  // Returned text, log and progress all carry the same decoded lines.
  const std::vector<ProgressEvent> expected = {
      {"Testing", std::string(kWaiting), -1, 0},
      {"Testing", "bad \uFFFD\uFFFD", -1, 0},
      {"Testing", "in\rside", -1, 0},
      {"Testing", "", -1, 0},
      {"Testing", "tail", -1, 0},
  };
  EXPECT_EQ(job.recorder.events, expected);
}

TEST(RunTool, QuietFormSendsNoEventsButLogsEveryLine) {
  Job job;
  auto result = run_tool_quiet(job.context, helper_program("tool_child"), job.dir.path(),
                               {"out", "[1/2] a", "err", "b"}, "Checking build paths");
  ASSERT_TRUE(result) << result.error().full_text();
  EXPECT_EQ(*result, "[1/2] a\nb");
  // Not even the waiting event is sent. The title passed above therefore does not reach the
  // progress.
  EXPECT_TRUE(job.recorder.events.empty());
  EXPECT_EQ(job.log_lines().size(), 3u);
}

TEST(RunTool, PassesToolEnvironmentAndWorkingFolder) {
  Job job;
  // One new variable and one the child would normally inherit, so both adding and replacing are
  // covered.
  job.context.tool_environment = {{"MORVANTA_TOOL_VAR", "set by job"}, {"HOME", "/replaced"}};
  auto result = job.run({"env", "MORVANTA_TOOL_VAR", "env", "HOME", "cwd"});
  ASSERT_TRUE(result) << result.error().full_text();
  EXPECT_EQ(*result, "set by job\n/replaced\n" + job.dir.path().string());
}

TEST(RunTool, FailuresGiveTheirSentences) {
  {
    Job job;
    auto result = job.run({"out", "some output", "exit", "1"}, "Configuring the game");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().full_text(),
              program_text() + " failed (code 1). Open the setup log for details, then retry.");
    EXPECT_EQ(job.log_lines().back(), "some output");
  }
  {
    Job job;
    // A child ended by a signal reports 128 plus the signal number: 128 + 15 = 143.
    auto result = job.run({"signal", "15"});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().full_text(),
              program_text() + " failed (code 143). Open the setup log for details, then retry.");
  }
  {
    Job job;
    // Nothing exists at this path, so the start itself fails and there is no exit code. The outer
    // error names the program, and its cause carries the system's code; full_text joins the two
    // with a colon.
    const fs::path missing = job.dir / "no-such-tool";
    auto result = run_tool(job.context, missing, job.dir.path(), {"x"}, "Translating game code");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Could not start " + missing.string());
    ASSERT_NE(result.error().cause(), nullptr);
    EXPECT_EQ(result.error().cause()->os_code(), ENOENT);
    EXPECT_EQ(result.error().full_text(),
              "Could not start " + missing.string() + ": " + platform::os_error_message(ENOENT));
    // The attempt is in the log.
    EXPECT_EQ(job.log_lines(), std::vector<std::string>{missing.string() + " [\"x\"]"});
  }
}

TEST(RunTool, UnwritableLogStopsBeforeAnythingStarts) {
  Job job;
  // The log is broken before the run, so writing the command line is the first thing to fail. The
  // marker would exist if the child had been started anyway.
  job.context.log = broken_log(job.dir / "read-only.log");
  const fs::path marker = job.dir / "started";
  auto result = job.run({"touch", marker.string()});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().os_code(), EBADF);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(job.recorder.events.empty());
}

TEST(RunTool, LogFailingMidRunLetsTheChildFinishAndGivesTheError) {
  Job job;
  // The command line is logged, then the log breaks before the readers start:
  // both readers fail on their first line while the child still has far more to
  // write than a pipe holds.
  JobContext* context = &job.context;
  const fs::path broken_path = job.dir / "read-only.log";
  // The waiting event falls between logging the command line and reading output, which makes it
  // the one point where the log can be swapped without a race. The path is captured by value and
  // the context by pointer, since the swap must reach the context the run is using.
  job.recorder.hook = [context, broken_path](const ProgressEvent& e) {
    if (e.detail == kWaiting) context->log = broken_log(broken_path);
  };
  const fs::path marker = job.dir / "finished";
  // The marker is touched after all the output. If the readers stopped draining after their error,
  // the child would block on a full pipe and never get there.
  auto result = job.run({"lines", "200000", "errlines", "200000", "touch", marker.string()});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().os_code(), EBADF) << result.error().full_text();
  EXPECT_TRUE(fs::exists(marker));
  // The original log holds just the command line, because later writes went to the replaced one.
  EXPECT_EQ(job.log_lines().size(), 1u);
  // Nothing after the failing line reached the progress.
  EXPECT_EQ(job.recorder.events.size(), 1u);
}

TEST(RunTool, CrashedReaderGivesItsSentenceAndStillDrains) {
  // Runs once for each pipe, since the two readers report different sentences.
  for (const bool on_errors : {false, true}) {
    SCOPED_TRACE(on_errors);
    Job job;
    job.recorder.hook = [](const ProgressEvent& e) {
      if (e.detail == "boom") throw std::runtime_error("progress sink failed");
    };
    const fs::path marker = job.dir / "finished";
    // "boom" makes the reader throw on its first line. The lines after it go to the same pipe, so
    // the marker proves that this pipe was still emptied. Exit code 3 adds a second failure for
    // the run to choose between.
    auto result = job.run({on_errors ? "err" : "out", "boom", on_errors ? "errlines" : "lines", "100000", "touch",
                           marker.string(), "exit", "3"});
    ASSERT_FALSE(result);
    // The reader's failure wins over the exit code.
    EXPECT_EQ(result.error().full_text(), on_errors ? "Could not read tool errors." : "Could not read tool output.");
    EXPECT_TRUE(fs::exists(marker));
  }
}

TEST(RunTool, TalkativeToolKeepsAboutFourMebibytesPerPipeAndLogsEveryLine) {
  Job job;
  std::atomic<std::size_t> events{0};
  // Counts instead of recording, to avoid storing over a million events. The counter is atomic
  // because both readers call this.
  job.context.progress = [&events](ProgressEvent) { ++events; };
  constexpr long kLines = 1'000'000;
  auto result = job.run({"lines", std::to_string(kLines), "errlines", "1000"});
  ASSERT_TRUE(result) << result.error().full_text();

  // "line 0\n" ... "line 999999\n" is about 11.9 MB; only the first ~4 MiB stay,
  // and the error lines still follow in full.
  const std::string& text = *result;
  // The kept error text starts right after the kept output, so this position equals the number of
  // output bytes kept.
  const std::size_t output_kept = text.find("error line 0\n");
  ASSERT_NE(output_kept, std::string::npos);
  EXPECT_GT(output_kept, kKeptOutputLimit);
  EXPECT_LE(output_kept, kKeptOutputLimit + std::string_view("line 999999\n").size());
  EXPECT_TRUE(text.starts_with("line 0\nline 1\nline 2\n"));
  EXPECT_TRUE(text.ends_with("error line 998\nerror line 999"));

  const auto lines = job.log_lines();
  ASSERT_EQ(lines.size(), 1u + kLines + 1000u);
  // One counter for each pipe: the log may interleave the two in any way, but each must appear
  // complete and in its own order.
  long next_output = 0;
  long next_error = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "line " + std::to_string(next_output)) ++next_output;
    else if (lines[i] == "error line " + std::to_string(next_error)) ++next_error;
    else ADD_FAILURE() << "out of order at log line " << i << ": " << lines[i];
  }
  EXPECT_EQ(next_output, kLines);
  EXPECT_EQ(next_error, 1000);
  EXPECT_EQ(events.load(), 1u + kLines + 1000u);
}

TEST(RunTool, LineWithoutLineFeedIsHandedOnInBoundedPieces) {
  Job job;
  // 2.5 MiB of one character and then "é" straddling the first cut.
  auto result = job.run({"fill", std::to_string(kLinePieceLimit - 1), "a", "raw", "c3a9", "fill",
                         std::to_string(kLinePieceLimit * 3 / 2), "b"});
  ASSERT_TRUE(result) << result.error().full_text();
  const auto lines = job.log_lines();
  // The command line and three pieces. The first stops one byte short of the limit because the two
  // bytes of "é" would pass it. The second is full: 2 bytes plus limit - 2 of "b". The third has
  // what is left of one and a half limits, which is half a limit plus 2.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], std::string(kLinePieceLimit - 1, 'a'));
  EXPECT_EQ(lines[2], "é" + std::string(kLinePieceLimit - 2, 'b'));
  EXPECT_EQ(lines[3], std::string(kLinePieceLimit / 2 + 2, 'b'));

  // A piece's worth arrives ending in the first byte of "é"; its second byte
  // comes later. The character must not be split across two pieces.
  Job paused;
  // The pause makes it likely that the reader sees the first byte of "é" alone, with exactly one
  // limit's worth in hand.
  auto split = paused.run({"fill", std::to_string(kLinePieceLimit - 1), "a", "raw", "c3", "sleep", "300", "raw",
                           "a9", "fill", "10", "b"});
  ASSERT_TRUE(split) << split.error().full_text();
  const auto paused_lines = paused.log_lines();
  ASSERT_EQ(paused_lines.size(), 3u);
  EXPECT_EQ(paused_lines[1], std::string(kLinePieceLimit - 1, 'a'));
  EXPECT_EQ(paused_lines[2], "é" + std::string(10, 'b'));
}

TEST(RunGameProcess, WatchesTheProgressFileWhileTheGameRuns) {
  Job job;
  // Separate recorders tell events from the game's output apart from events of the watched file.
  Recorder watch_recorder;
  JobContext watch_context = job.context;
  watch_context.progress = watch_recorder.callback();
  watch_context.step = 5;
  ProgressFileWatch watch;
  watch.enabled = true;
  // Backdated so that a check is due at once.
  watch.last_check = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  watch.path = job.dir / "shader-progress.txt";
  watch.context = &watch_context;

  // The child rests after each write, which leaves time for a check to see both contents. 120 of
  // 3000 gives 4 percent. The second text has no line feed, and last_contents must match it
  // exactly.
  auto result = run_game_process(job.context, helper_program("tool_child"), job.dir.path(),
                                 {"write", watch.path.string(), "120 3000 0 Creating graphics pipelines\n", "sleep",
                                  "600", "write", watch.path.string(), "3000 3000 0 Complete", "sleep", "600"},
                                 "Preparing shaders", false, &watch);
  ASSERT_TRUE(result) << result.error().full_text();
  EXPECT_TRUE(job.recorder.events.empty());
  const std::vector<ProgressEvent> expected = {
      {"Creating graphics pipelines", "120 of 3000", 4, 5},
      {"Complete", "3000 of 3000", 100, 5},
  };
  EXPECT_EQ(watch_recorder.events, expected);
  EXPECT_EQ(watch.last_contents, "3000 3000 0 Complete");
}

TEST(RunGameProcess, ReadsTheProgressFileOnceMoreWhenTheGameEnds) {
  Job job;
  ProgressFileWatch watch;
  watch.enabled = true;
  watch.last_check = std::chrono::steady_clock::now();  // no check is due while it runs
  watch.path = job.dir / "shader-progress.txt";
  watch.context = &job.context;
  // The child ends right after writing, and the event must still come, so the last read does not
  // wait for the interval.
  auto result = run_game_process(job.context, helper_program("tool_child"), job.dir.path(),
                                 {"write", watch.path.string(), "10 10 0 Complete"}, "Preparing shaders", false,
                                 &watch);
  ASSERT_TRUE(result) << result.error().full_text();
  const std::vector<ProgressEvent> expected = {{"Complete", "10 of 10", 100, 0}};
  EXPECT_EQ(job.recorder.events, expected);
}

TEST(ProgressFileWatch, Checks) {
  using namespace std::chrono_literals;
  TempFolder dir;
  Recorder recorder;
  JobContext context;
  context.progress = recorder.callback();
  const auto start = std::chrono::steady_clock::now();

  // One step of a simulated timeline: the file's state, the time of the check and the event it
  // should cause, if any.
  struct Turn {
    std::optional<std::string> contents;  // none: the file is missing
    std::chrono::milliseconds after_start;
    std::optional<ProgressEvent> event;
  };
  const auto pipelines = ProgressEvent{"Creating graphics pipelines", "120 of 3000", 4, 0};
  // A check is due 100 ms after the last one that ran. The early call at 250 ms must not move the
  // clock, or the one at 300 ms would be too soon as well. A line holds two numbers, a field that
  // is ignored, and a title; its ends are trimmed, but blanks inside the title stay. Two blanks
  // between the numbers refuse the line.
  const Turn turns[] = {
      {"120 3000 0 Creating graphics pipelines\n", 100ms, pipelines},
      {"120 3000 0 Creating graphics pipelines\n", 200ms, std::nullopt},  // unchanged
      {"5 0 x Title", 250ms, std::nullopt},                                // too soon after the last check
      {"5 0 x Title", 300ms, ProgressEvent{"Title", "5 of 0", -1, 0}},
      {"a 10 x Title", 400ms, std::nullopt},
      {"1 2 3", 500ms, std::nullopt},
      {"1 2 x", 600ms, std::nullopt},
      {std::nullopt, 700ms, std::nullopt},
      {"\xff 1 2 x", 800ms, std::nullopt},
      {"  +1 4 0 Many  words  here \r\n", 900ms, ProgressEvent{"Many  words  here", "1 of 4", 25, 0}},
      {"1  4 0 x", 1000ms, std::nullopt},
      {"9223372036854775808 18446744073709551615 0 Big", 1100ms, ProgressEvent{"Big", "9223372036854775808 of 18446744073709551615", 50, 0}},
      {"15 10 0 Over", 1200ms, ProgressEvent{"Over", "15 of 10", 100, 0}},
      {"120 3000 0 Creating graphics pipelines\n", 1300ms, pipelines},  // differs from the last contents again
  };
  ProgressFileWatch watch;
  watch.enabled = true;
  watch.last_check = start;
  watch.path = dir / "progress";
  watch.context = &context;
  for (const Turn& turn : turns) {
    SCOPED_TRACE(turn.after_start.count());
    if (turn.contents) write_text(watch.path, *turn.contents);
    else fs::remove(watch.path);
    recorder.events.clear();
    // The time is passed in, so the timeline runs without sleeping.
    check_progress_file(watch, start + turn.after_start);
    if (turn.event) {
      EXPECT_EQ(recorder.events, std::vector<ProgressEvent>{*turn.event});
    } else {
      EXPECT_TRUE(recorder.events.empty());
    }
  }

  // A disabled watch neither reads nor moves its clock.
  watch.enabled = false;
  write_text(watch.path, "1 2 0 Off");
  const auto before = watch.last_check;
  recorder.events.clear();
  // Ten seconds later a check would be long due, so it is the disabled flag that holds it back.
  check_progress_file(watch, start + 10s);
  EXPECT_EQ(watch.last_check, before);
  EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
}  // namespace morvanta
