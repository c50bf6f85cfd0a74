// Child processes: output, exit codes, arguments, environment, working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/text.h"
#include "support.h"

namespace morvanta::platform_test {
namespace {

using platform::ProcessSpec;

#ifdef _WIN32
constexpr int kNotFound = 2;            // ERROR_FILE_NOT_FOUND
constexpr int kBadWorkingFolder = 267;  // ERROR_DIRECTORY
constexpr int kInvalidParameter = 87;   // ERROR_INVALID_PARAMETER
#else
constexpr int kNotFound = 2;  // ENOENT
// A missing working folder gives ENOENT on POSIX as well, so the code alone does not tell it from
// a missing program.
constexpr int kBadWorkingFolder = 2;
constexpr int kInvalidParameter = 22;  // EINVAL
#endif

// The form in which the child's "args" command is expected to print its arguments: two lowercase
// digits for each byte and one line for each argument. {"x y"} becomes "782079" and a line break,
// and an empty argument an empty line. A line break inside an argument appears as "0a" and cannot
// be mistaken for the end of one.
std::string hex_lines(const std::vector<std::string>& texts) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const auto& text : texts) {
    // Read as unsigned, because a plain char may be negative from 0x80 on and would then index
    // outside the digits. The byte 0xC3 gives indexes 12 and 3, so "c3".
    for (unsigned char c : text) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    out += '\n';
  }
  return out;
}

TEST(PlatformSpawn, SeparatesOutputFromErrorsAndReportsExitCodes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    int code;
  };
  // The child's arguments are commands carried out in order, each followed by its own operand. The
  // second case mixes the two streams: "one" and "three" must arrive together on the output, with
  // "two" on the error stream alone. 255 is the largest exit code that POSIX passes on in full.
  std::vector<Case> cases = {
      {{}, "", "", 0},
      {{"out", "one", "err", "two", "out", "three"}, "one\nthree\n", "two\n", 0},
      {{"out", "with blanks  and \"quotes\"", "exit", "3"}, "with blanks  and \"quotes\"\n", "", 3},
      {{"err", "bad", "exit", "255"}, "", "bad\n", 255},
  };
#ifdef _WIN32
  // The whole 32-bit status, read as signed: an access violation's code.
  cases.push_back({{"exit", "-1073741819"}, "", "", -1073741819});
  cases.push_back({{"exit", "259"}, "", "", 259});  // STILL_ACTIVE's value, yet ended
#endif
  for (const Case& c : cases) {
    // Names the arguments in any failure below, since all cases share the same checks.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Finished finished = run(child(c.arguments));
    EXPECT_EQ(finished.output, c.output);
    EXPECT_EQ(finished.errors, c.errors);
    EXPECT_EQ(finished.code, c.code);
  }
}

TEST(PlatformSpawn, ArgumentsReachTheChildUnchanged) {
  // Windows hands a program one command line, which the child splits again, so each argument must
  // be quoted to survive that. The argument "trailing backslash\" needs quotes for its blank, and
  // its backslash must then be doubled, or it would escape the closing quote and join the next
  // argument on. POSIX passes a list, where nothing needs quoting.
  const std::vector<std::string> arguments = {
      "",
      "plain",
      "two words",
      "tab\there",
      "trailing backslash\\",
      "two trailing backslashes\\\\",
      "C:\\Program Files\\Morvanta\\",
      "quote\"inside",
      "\"",
      "\"\"",
      "backslash before quote\\\"",
      "\\\\\"three\\\\\\",
      "a\\\\b\\c",
      "%PATH% ^& | < > !x!",
      "line\nbreak",
      "gr\xC3\xBC\xC3\x9F \xE2\x98\x83 \xF0\x9D\x84\x9E",  // ü ß, a snowman, a character beyond 16 bits
      " leading and trailing ",
  };
  // "args" has to come first: what follows it is data for the child to print and no longer read as
  // commands.
  std::vector<std::string> command = {"args"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const Finished finished = run(child(command));
  EXPECT_EQ(finished.output, hex_lines(arguments));
  EXPECT_EQ(finished.errors, "");
  EXPECT_EQ(finished.code, 0);
}

TEST(PlatformSpawn, ProgramPathWithBlanksAndNonAsciiCharacters) {
  TempFolder dir;
  const fs::path folder = dir / path_from_utf8("tools and m\xC3\xB6re \xE2\x98\x83");
  fs::create_directories(folder);
  const fs::path program = folder / platform::program_name("the child");
  fs::copy_file(child_program(), program);
  // "exe" makes the child print its own path, which shows that the copy in the odd folder ran and
  // not the usual child program.
  ProcessSpec launch = child({"exe", "args", "x y"});
  launch.program = program;
  const Finished finished = run(launch);
  EXPECT_EQ(finished.output, path_text(program) + "\n" + hex_lines({"x y"}));
  EXPECT_EQ(finished.code, 0);
}

TEST(PlatformSpawn, EnvironmentOverlayReplacesInheritedNames) {
  const auto inherited_path = platform::get_environment("PATH");
  // Asserted and not just expected, because the value is dereferenced in the POSIX comparison
  // below.
  ASSERT_TRUE(inherited_path);
  // "env" prints a variable's value, or <unset>, and "envcount" the number of entries with that
  // name, ignoring case. That is why the count for PATH is 2 on POSIX, where "path" stands beside
  // it, and 1 on Windows. The order of these commands is the order of the lines compared below.
  ProcessSpec launch = child({"env", "PATH", "env", "path", "envcount", "PATH", "env", "MORVANTA_EMPTY", "env",
                              "MORVANTA_NEVER_SET", "env", "MORVANTA_TWICE", "env", "MORVANTA_UNICODE", "env",
                              "MORVANTA_SAME"});
  // An empty value sets the variable to nothing and does not remove it: it gives an empty line and
  // not <unset>. Of two entries with exactly the same name the later one counts on both systems,
  // so MORVANTA_SAME must be "two".
  launch.environment = {{"MORVANTA_EMPTY", ""},
                        {"path", "overlay"},
                        {"MORVANTA_TWICE", "first"},
                        {"morvanta_twice", "second"},
                        {"MORVANTA_UNICODE", "\xC3\xA9t\xC3\xA9 \xE2\x98\x83"},
                        {"MORVANTA_SAME", "one"},
                        {"MORVANTA_SAME", "two"}};
  const Finished finished = run(launch);
  EXPECT_EQ(finished.code, 0);
#ifdef _WIN32
  // One variable whatever the case: the overlay replaces PATH, and of two
  // overlay entries that differ in case only the later one counts.
  EXPECT_EQ(finished.output, "overlay\noverlay\n1\n\n<unset>\nsecond\n\xC3\xA9t\xC3\xA9 \xE2\x98\x83\ntwo\n");
#else
  // Case-sensitive names: "path" is a variable of its own beside PATH.
  EXPECT_EQ(finished.output,
            *inherited_path + "\noverlay\n2\n\n<unset>\nfirst\n\xC3\xA9t\xC3\xA9 \xE2\x98\x83\ntwo\n");
#endif
}

TEST(PlatformSpawn, RunsInTheWorkingFolder) {
  TempFolder dir;
  const fs::path folder = dir / path_from_utf8("work \xC3\xA4 folder");
  fs::create_directories(folder);
  ProcessSpec launch = child({"cwd"});
  launch.working_folder = folder;
  const Finished finished = run(launch);
  // The child reports its own current folder, so the text shows where it really ran. The name
  // includes a blank and a non-ASCII letter, which must survive the way there and back.
  EXPECT_EQ(finished.output, path_text(folder) + "\n");
  EXPECT_EQ(finished.code, 0);
}

TEST(PlatformSpawn, MissingProgramOrFolderGivesTheSystemError) {
  TempFolder dir;
  // A program that cannot be started has to make start_process itself fail. It must not turn into
  // a running process that ends with some exit code.
  auto missing = platform::start_process(ProcessSpec{dir / platform::program_name("no-such-tool"), {}, {}, {}, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), kNotFound);
  EXPECT_EQ(missing.error().message(), platform::os_error_message(kNotFound));

  // The program exists this time, so the working folder alone is to blame for the failure.
  ProcessSpec launch = child({});
  launch.working_folder = dir / "no-such-folder";
  auto no_folder = platform::start_process(launch);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().os_code(), kBadWorkingFolder);
}

TEST(PlatformSpawn, RefusesWhatTheCommandLineCannotCarry) {
  TempFolder dir;
  struct Case {
    const char* name;
    ProcessSpec launch;
  };
  // The length 3 is given because a string built from the literal alone would end at the NUL and
  // hold just "a".
  ProcessSpec nul_argument = child({std::string("a\0b", 3)});
  ProcessSpec nul_value = child({});
  nul_value.environment = {{"MORVANTA_X", std::string("a\0b", 3)}};
  ProcessSpec equals_name = child({});
  // An environment entry is stored as "name=value", so this one would become "MORVANTA=X=1" and be
  // read back as the variable MORVANTA with the value "X=1".
  equals_name.environment = {{"MORVANTA=X", "1"}};
  ProcessSpec empty_name = child({});
  empty_name.environment = {{"", "1"}};
  const Case cases[] = {{"NUL in an argument", nul_argument},
                        {"NUL in a value", nul_value},
                        {"= in a name", equals_name},
                        {"empty name", empty_name}};
  for (const auto& c : cases) {
    auto started = platform::start_process(c.launch);
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().os_code(), kInvalidParameter) << c.name;
  }
#ifdef _WIN32
  // cmd.exe would reparse the arguments of a batch file.
  const fs::path batch = dir / "script.cmd";
  write_text(batch, "@echo off\r\n");
  ProcessSpec batch_file{batch, {"&whoami"}, {}, {}, true};
  auto batch_started = platform::start_process(batch_file);
  ASSERT_FALSE(batch_started);
  EXPECT_EQ(batch_started.error().os_code(), 193);  // ERROR_BAD_EXE_FORMAT
#endif
}

TEST(PlatformSpawn, NeitherPollingNorDroppingTheHandleWaitsOrKills) {
  TempFolder dir;
  const fs::path marker = dir / "still-ran";
  {
    // The child creates the marker only after its 500 ms of sleep, so the marker's absence or
    // presence below tells how far it has got.
    auto process = platform::start_process(child({"sleep", "500", "touch", path_text(marker)}));
    ASSERT_TRUE(process) << process.error().full_text();
    auto state = process->try_wait();
    ASSERT_TRUE(state) << state.error().full_text();
    // An empty result means that the child is still running; an exit code would make it true, even
    // the code 0.
    EXPECT_FALSE(*state);
  }
  // The handle is gone by now. Had dropping it waited for the child, the marker would exist here;
  // had it ended the child, the marker would not appear in the next step. The steps above must
  // take less than the child's 500 ms for this to hold.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(wait_for_file(marker, std::chrono::seconds(10)));
}

// A tool run of a launcher that dies: the run and what it started end with it,
// and not before.
TEST(PlatformSpawn, AToolRunAndItsDescendantsEndWhenTheLauncherDies) {
  using platform::ProcessWait;
  TempFolder dir;
  const fs::path family = dir / "family";
  const fs::path go = dir / "go";
  // The launcher prints one line with two process ids, the run's and its descendant's, then waits
  // for the "go" file and aborts. It thus dies without any chance to clean up after itself.
  auto launcher = platform::start_process(child({"family", path_text(family), "wait", path_text(go), "abort"}));
  ASSERT_TRUE(launcher) << launcher.error().full_text();
  const std::string line = read_line(launcher->output());
  std::uint32_t run = 0;
  std::uint32_t descendant = 0;
  // Both ids must have been read before going on. Left at 0 they would be reported as already
  // gone, as the test of waiting by id shows, and the last check would pass without having looked
  // at any process.
  ASSERT_EQ(std::sscanf(line.c_str(), "family %u %u", &run, &descendant), 2) << line;

  // Both must be alive while the launcher lives, or their end later on would prove nothing. A
  // failed query becomes wait_failed, which is not the expected answer, so an error cannot pass
  // for a running process.
  for (std::uint32_t id : {run, descendant})
    EXPECT_EQ(platform::wait_for_process_exit(id, std::chrono::milliseconds(300)).value_or(ProcessWait::wait_failed),
              ProcessWait::still_running);
  write_text(go, "");
  // Not read to its end: the run shares the launcher's output.
  EXPECT_NE(wait_for(*launcher), 0);
  // Neither process is a child of this test, so the system may have cleared it away before it is
  // asked about; already_gone is as good an answer as ended.
  for (std::uint32_t id : {run, descendant}) {
    const auto after = platform::wait_for_process_exit(id, std::chrono::seconds(10));
    EXPECT_TRUE(after == ProcessWait::ended || after == ProcessWait::already_gone) << id;
  }
}

// A managing launcher that ends the launcher with its whole process group
// (kill -- -PGID): the guard that ends the tool run is not in that group, so
// the run and its descendants still end with the launcher. On Windows the job
// object that ends them is the one of the test above: it has no group to miss.
TEST(PlatformSpawn, AToolRunEndsWhenTheLaunchersProcessGroupIsKilled) {
#ifdef _WIN32
  GTEST_SKIP() << "no process groups; the job object ends the run with the launcher";
#else
  using platform::ProcessWait;
  TempFolder dir;
  const fs::path family = dir / "family";
  // The "never" file is not created in this test, so the launcher cannot end by itself and only
  // the signal below stops it.
  ProcessSpec launch = child({"family", path_text(family), "wait", path_text(dir / "never")});
  launch.end_with_launcher = true;  // the launcher leads a group of its own, as under a managing launcher
  auto launcher = platform::start_process(launch);
  ASSERT_TRUE(launcher) << launcher.error().full_text();
  const std::string line = read_line(launcher->output());
  std::uint32_t run = 0;
  std::uint32_t descendant = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "family %u %u", &run, &descendant), 2) << line;

  // A negative number addresses a process group, and "--" keeps it from being read as an option.
  // The launcher's id serves as the group's id only because the launcher leads its group, which
  // end_with_launcher provides for above.
  ASSERT_EQ(std::system(("kill -s KILL -- -" + std::to_string(launcher->id())).c_str()), 0);
  EXPECT_NE(wait_for(*launcher), 0);
  for (std::uint32_t id : {run, descendant}) {
    const auto after = platform::wait_for_process_exit(id, std::chrono::seconds(10));
    EXPECT_TRUE(after == ProcessWait::ended || after == ProcessWait::already_gone) << id;
  }
#endif
}

TEST(PlatformSpawn, WaitingEndsWithTheChildOrWithTheLimit) {
  TempFolder dir;
  const fs::path trigger = dir / "release";
  auto process = platform::start_process(child({"wait", path_text(trigger), "exit", "5"}));
  ASSERT_TRUE(process) << process.error().full_text();
  auto running = process->wait_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(running) << running.error().full_text();
  // Reaching the limit is no error: the wait succeeds and gives an empty result, and the child
  // runs on.
  EXPECT_FALSE(*running);
  write_text(trigger, "");
  // A wait that did not wake when the child ended would outlast the test's time-out.
  auto ended = process->wait_for(std::chrono::hours(1));
  ASSERT_TRUE(ended) << ended.error().full_text();
  EXPECT_EQ(*ended, std::optional<int>(5));
  // The code has to come from the handle this time. On POSIX an ended child can be collected only
  // once, so asking the system again would fail.
  auto again = process->wait_for(std::chrono::hours(1));
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*again, std::optional<int>(5));
}

TEST(PlatformSpawn, ExitCodeIsKeptAndMovesWithTheHandle) {
  auto started = platform::start_process(child({"out", "moved", "exit", "7"}));
  ASSERT_TRUE(started) << started.error().full_text();
  EXPECT_NE(started->id(), 0u);
  // One move by construction and one by assignment into an empty handle, so both ways are covered.
  platform::Process first = std::move(*started);
  platform::Process second;
  second = std::move(first);
  // A handle that has been moved from no longer refers to a process, so the child belongs to
  // `second` alone.
  EXPECT_EQ(first.native(), -1);
  // The output pipe moves along with the process and still delivers what the child wrote.
  EXPECT_EQ(read_all(second.output()), "moved\n");
  EXPECT_EQ(wait_for(second), 7);
  // wait_for has already taken the exit code; polling afterwards must give the same 7 and not an
  // error or "still running".
  auto again = second.try_wait();
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*again, std::optional<int>(7));
}

TEST(PlatformSpawn, WithoutCaptureThereAreNoPipes) {
  ProcessSpec launch = child({"out", "to the launcher's own output", "exit", "4"});
  launch.capture_output = false;
  auto process = platform::start_process(launch);
  ASSERT_TRUE(process) << process.error().full_text();
  EXPECT_FALSE(process->output().is_open());
  EXPECT_FALSE(process->errors().is_open());
  // The exit code is still reported; only the pipes are left out.
  EXPECT_EQ(wait_for(*process), 4);
}

TEST(PlatformWait, WaitsForAProcessThatIsNotOurChild) {
  using platform::ProcessWait;
  TempFolder dir;
  const fs::path trigger = dir / "release";
  auto process = platform::start_process(child({"pid", "wait", path_text(trigger)}));
  ASSERT_TRUE(process) << process.error().full_text();
  const std::string pid = read_line(process->output());
  EXPECT_EQ(pid, std::to_string(process->id()));
  // From here on only the number is passed to the wait, and the Process handle is not used until
  // the child has been released.
  const auto id = static_cast<std::uint32_t>(process->id());

  EXPECT_EQ(platform::wait_for_process_exit(id, std::chrono::milliseconds(50)).value_or(ProcessWait::wait_failed),
            ProcessWait::still_running);
  // The trigger comes from a second thread because this one is blocked in the wait below. The
  // delay of 200 ms lets that wait begin while the child still runs, so it has to notice the end
  // and not merely find it.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_text(trigger, "");
  });
  // The handle has not been waited on yet, so on POSIX the ended child remains as a zombie whose
  // id still exists. It must count as ended all the same. The check is an EXPECT because returning
  // here would destroy a thread not yet joined, which ends the whole program.
  EXPECT_EQ(platform::wait_for_process_exit(id, std::chrono::seconds(30)).value_or(ProcessWait::wait_failed),
            ProcessWait::ended);
  // The thread uses `trigger` by reference, so it must be finished before the test's variables go
  // away.
  release.join();
  EXPECT_EQ(wait_for(*process), 0);
  *process = platform::Process();
  const auto after = platform::wait_for_process_exit(id, std::chrono::milliseconds(50));
#ifdef _WIN32
  // The ended process may outlive our handle a while (its console host holds
  // one too), so either answer says it has ended.
  EXPECT_TRUE(after == ProcessWait::ended || after == ProcessWait::already_gone);
#else
  // Once reaped, the id names nothing.
  EXPECT_EQ(after.value_or(ProcessWait::wait_failed), ProcessWait::already_gone);
#endif
  // 0 is no process to wait for: on POSIX, signalling it means the caller's own group, and on
  // Windows it is the idle process. The answer must therefore be "already gone" and not "still
  // running".
  EXPECT_EQ(platform::wait_for_process_exit(0, std::chrono::milliseconds(50)).value_or(ProcessWait::wait_failed),
            ProcessWait::already_gone);
  EXPECT_NE(platform::current_process_id(), id);
}

}  // namespace
}  // namespace morvanta::platform_test
