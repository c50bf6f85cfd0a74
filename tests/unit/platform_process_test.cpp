#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta::platform {
namespace {

using test::helper_program;
using test::TempFolder;

std::string read_all(File& file) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = file.read(buffer, sizeof buffer);
    if (!got) {
      ADD_FAILURE() << got.error().full_text();
      return text;
    }
    if (*got == 0) return text;
    text.append(buffer, *got);
  }
}

int wait_for(Process& process) {
  for (;;) {
    auto state = process.try_wait();
    if (!state) {
      ADD_FAILURE() << state.error().full_text();
      return -1000;
    }
    if (*state) return **state;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct Finished {
  std::string output;
  std::string errors;
  int code;
};

// Small outputs only: the pipes are read one after the other.
Finished run(ProcessSpec launch) {
  auto process = start_process(launch);
  if (!process) {
    ADD_FAILURE() << process.error().full_text();
    return {"", "", -1000};
  }
  Finished finished;
  finished.output = read_all(process->output());
  finished.errors = read_all(process->errors());
  finished.code = wait_for(*process);
  return finished;
}

ProcessSpec child(std::vector<std::string> arguments) {
  ProcessSpec launch;
  launch.program = helper_program("tool_child");
  launch.arguments = std::move(arguments);
  return launch;
}

TEST(Process, SeparatesOutputFromErrorsAndReportsExitCodes) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
    std::string errors;
    int code;
  };
  const Case cases[] = {
      {{}, "", "", 0},
      {{"out", "one", "err", "two", "out", "three"}, "one\nthree\n", "two\n", 0},
      {{"out", "with blanks  and \"quotes\"", "exit", "3"}, "with blanks  and \"quotes\"\n", "", 3},
      {{"err", "bad", "exit", "255"}, "", "bad\n", 255},
      {{"out", "", "raw", "ff00410a"}, std::string("\n\xff\x00" "A\n", 5), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Finished finished = run(child(c.arguments));
    EXPECT_EQ(finished.output, c.output);
    EXPECT_EQ(finished.errors, c.errors);
    EXPECT_EQ(finished.code, c.code);
  }
}

TEST(Process, SignalGivesCodeOneHundredTwentyEightPlusTheSignal) {
  EXPECT_EQ(run(child({"signal", std::to_string(SIGTERM)})).code, 128 + SIGTERM);
  EXPECT_EQ(run(child({"out", "before", "signal", std::to_string(SIGKILL)})).code, 128 + SIGKILL);
}

TEST(Process, ExitCodeIsKeptAfterTheChildWasReaped) {
  auto process = start_process(child({"exit", "7"}));
  ASSERT_TRUE(process) << process.error().full_text();
  EXPECT_EQ(wait_for(*process), 7);
  // The child is gone from the system now; the answer must come from the cache.
  auto again = process->try_wait();
  ASSERT_TRUE(again) << again.error().full_text();
  EXPECT_EQ(*again, std::optional<int>(7));
}

TEST(Process, NeitherPollingNorDroppingTheHandleWaitsOrKills) {
  TempFolder dir;
  const fs::path marker = dir / "still-ran";
  {
    auto process = start_process(child({"sleep", "1000", "touch", marker.string()}));
    ASSERT_TRUE(process) << process.error().full_text();
    auto state = process->try_wait();
    ASSERT_TRUE(state) << state.error().full_text();
    EXPECT_FALSE(*state);
  }
  // The handle is gone before the child got to its marker, and the child lives on.
  EXPECT_FALSE(fs::exists(marker));
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(marker));
}

TEST(Process, EnvironmentOverlayReplacesInheritedNames) {
  const auto inherited_path = get_environment("PATH");
  ASSERT_TRUE(inherited_path);
  ProcessSpec launch = child({"env", "HOME", "env", "home", "env", "PATH", "env", "MORVANTA_EMPTY", "env",
                            "MORVANTA_NEVER_SET"});
  launch.environment = {{"HOME", "/overlay/home"}, {"home", "lower"}, {"MORVANTA_EMPTY", ""}};
  const Finished finished = run(launch);
  // Names are case-sensitive here: "home" is a variable of its own beside HOME.
  EXPECT_EQ(finished.output, "/overlay/home\nlower\n" + *inherited_path + "\n\n<unset>\n");
  EXPECT_EQ(finished.code, 0);
}

TEST(Process, RunsInTheWorkingFolderAndFindsARelativeProgramFromTheLauncherFolder) {
  TempFolder dir;
  ProcessSpec launch = child({"cwd"});
  launch.working_folder = dir.path();
  EXPECT_EQ(run(launch).output, dir.path().string() + "\n");

  // The program path is relative to the launcher's own folder, not the child's.
  const fs::path here = fs::current_path();
  fs::current_path(helper_program("tool_child").parent_path());
  launch.program = "./tool_child";
  const Finished finished = run(launch);
  fs::current_path(here);
  EXPECT_EQ(finished.output, dir.path().string() + "\n");
}

TEST(Process, MissingProgramOrFolderGivesTheSystemError) {
  TempFolder dir;
  auto missing = start_process(ProcessSpec{dir / "no-such-tool", {}, {}, {}, true});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().os_code(), ENOENT);
  EXPECT_EQ(missing.error().message(), os_error_message(ENOENT));

  ProcessSpec launch = child({});
  launch.working_folder = dir / "no-such-folder";
  auto no_folder = start_process(launch);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().os_code(), ENOENT);

  test::write_text(dir / "not-a-program", "plain text");
  auto not_executable = start_process(ProcessSpec{dir / "not-a-program", {}, {}, {}, true});
  ASSERT_FALSE(not_executable);
  EXPECT_EQ(not_executable.error().os_code(), EACCES);
}

TEST(Process, ChildGetsOnlyTheStandardDescriptors) {
  TempFolder dir;
  // fopen does not set close-on-exec, so without the launcher's defence the child
  // would inherit this descriptor.
  std::FILE* leaked = std::fopen((dir / "leak").c_str(), "w");
  ASSERT_NE(leaked, nullptr);
  const Finished finished = run(child({"fds"}));
  std::fclose(leaked);
  // 0, 1, 2 and the descriptor the child uses to list its own folder.
  std::istringstream list(finished.output);
  int above_standard = 0;
  for (int fd; list >> fd;) above_standard += fd > 2 ? 1 : 0;
  EXPECT_EQ(above_standard, 1) << finished.output;
}

TEST(Process, NullInputGivesTheChildAnEmptyStandardInput) {
  ProcessSpec launch = child({"stdin"});
  launch.null_input = true;
  const Finished finished = run(launch);
  EXPECT_EQ(finished.output, "stdin 0\n");
  EXPECT_EQ(finished.code, 0);
}

TEST(Process, WithoutCaptureThereAreNoPipes) {
  ProcessSpec launch = child({"exit", "4"});
  launch.capture_output = false;
  auto process = start_process(launch);
  ASSERT_TRUE(process) << process.error().full_text();
  EXPECT_FALSE(process->output().is_open());
  EXPECT_FALSE(process->errors().is_open());
  EXPECT_EQ(wait_for(*process), 4);
}

TEST(Process, MovedHandleKeepsTheChild) {
  auto started = start_process(child({"out", "moved", "exit", "5"}));
  ASSERT_TRUE(started) << started.error().full_text();
  Process first = std::move(*started);
  Process second;
  second = std::move(first);
  EXPECT_EQ(first.native(), -1);
  EXPECT_EQ(read_all(second.output()), "moved\n");
  EXPECT_EQ(wait_for(second), 5);
}

}  // namespace
}  // namespace morvanta::platform
