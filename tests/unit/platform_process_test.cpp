// The POSIX side of child processes beyond the shared platform tests
// (tests/platform/spawn_test.cpp): raw bytes, signals, an inherited variable
// replaced, a relative program, a file that is no program, descriptors and the
// null device, with the unit tests' scripted child.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sstream>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace morvanta::platform {
namespace {

using test::Finished;
using test::helper_program;
using test::run;
using test::TempFolder;

ProcessSpec child(std::vector<std::string> arguments) {
  ProcessSpec launch;
  launch.program = helper_program("tool_child");
  launch.arguments = std::move(arguments);
  return launch;
}

TEST(Process, PipesCarryEveryByteUnchanged) {
  const Finished finished = run(child({"out", "", "raw", "ff00410a"}));
  EXPECT_EQ(finished.output, std::string("\n\xff\x00" "A\n", 5));
  EXPECT_EQ(finished.errors, "");
  EXPECT_EQ(finished.code, 0);
}

TEST(Process, SignalGivesCodeOneHundredTwentyEightPlusTheSignal) {
  EXPECT_EQ(run(child({"signal", std::to_string(SIGTERM)})).code, 128 + SIGTERM);
  EXPECT_EQ(run(child({"out", "before", "signal", std::to_string(SIGKILL)})).code, 128 + SIGKILL);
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

TEST(Process, FileThatIsNoProgramGivesTheSystemError) {
  TempFolder dir;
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

}  // namespace
}  // namespace morvanta::platform
