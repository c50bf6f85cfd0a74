// The installation lock across processes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/files.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::read_line;
using test::TempFolder;
using test::wait_for;

// Passes the helper the folder to lock, the path of its trigger file and the mode that decides how
// it ends. The helper runs at its own pace, so callers read its first output line before they rely
// on the lock.
platform::Process start_holder(const TempFolder& dir, const char* mode) {
  platform::ProcessSpec launch;
  launch.program = test::helper_program("lock_holder");
  launch.arguments = {dir.path().string(), (dir / "release").string(), mode};
  auto process = platform::start_process(launch);
  EXPECT_TRUE(process) << process.error().full_text();
  return std::move(*process);
}

TEST(InstallationLockAcrossProcesses, HeldByAnotherProcessUntilItEnds) {
  // The lock has to come free after an orderly exit and after an abort alike.
  for (const char* mode : {"exit", "abort"}) {
    TempFolder dir;
    platform::Process holder = start_holder(dir, mode);
    ASSERT_EQ(read_line(holder.output()), "locked") << mode;

    auto refused = lock_installation(dir.path());
    ASSERT_FALSE(refused) << mode;
    EXPECT_EQ(refused.error().message(), kInstallationInUse);

    test::write_text(dir / "release", "");
    // Waiting for the end comes before locking again; otherwise the attempt would race with the
    // holder.
    const int code = wait_for(holder);
    // Compares two truths: exit must give code 0, and abort must give some other code.
    EXPECT_EQ(code == 0, std::string(mode) == "exit") << code;
    EXPECT_TRUE(lock_installation(dir.path())) << mode;
  }
}

TEST(InstallationLockAcrossProcesses, AChildOfTheHolderDoesNotKeepIt) {
  TempFolder dir;
  platform::Process holder = start_holder(dir, "spawn-and-exit");
  const std::string line = read_line(holder.output());
  ASSERT_TRUE(line.starts_with("locked ")) << line;
  ASSERT_EQ(wait_for(holder), 0);
  // The grandchild still runs (it waits for the trigger), yet the lock is free.
  auto lock = lock_installation(dir.path());
  // The named variable keeps the lock until the test ends, which the refusal further down depends
  // on.
  EXPECT_TRUE(lock) << lock.error().full_text();
  test::write_text(dir / "release", "");

  // A second holder in this process's presence is refused by the other process too.
  platform::ProcessSpec launch;
  launch.program = test::helper_program("lock_holder");
  launch.arguments = {dir.path().string(), (dir / "release").string(), "exit"};
  auto other = platform::start_process(launch);
  ASSERT_TRUE(other);
  EXPECT_TRUE(read_line(other->output()).starts_with("refused " + std::string(kInstallationInUse)));
  // The helper reports a refused lock with exit code 3.
  EXPECT_EQ(wait_for(*other), 3);
}

}  // namespace
}  // namespace morvanta
