// Waiting on a process by its id, as the updater waits on the launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace morvanta::platform {
namespace {

using namespace std::chrono_literals;

using test::has_ended;

Process start_sleeper(const char* ms) { return test::start_child(test::helper_program("tool_child"), {"sleep", ms}); }

TEST(WaitForProcessExit, EndsWhenTheProcessEndsOrTheLimitPasses) {
  Process child = start_sleeper("500");
  const auto id = static_cast<std::uint32_t>(child.id());

  auto early = wait_for_process_exit(id, 50ms);
  ASSERT_TRUE(early) << early.error().full_text();
  EXPECT_EQ(*early, ProcessWait::still_running);
  EXPECT_FALSE(has_ended(child));

  // Not reaped yet when the wait returns: an ended process counts as ended at once.
  auto later = wait_for_process_exit(id, 30s);
  ASSERT_TRUE(later) << later.error().full_text();
  EXPECT_EQ(*later, ProcessWait::ended);
  EXPECT_TRUE(has_ended(child));
}

TEST(WaitForProcessExit, AnIdWithoutAProcessIsAlreadyGone) {
  Process child = start_sleeper("0");
  const auto id = static_cast<std::uint32_t>(child.id());
  while (!has_ended(child)) std::this_thread::sleep_for(5ms);  // reaped: the id is free

  for (std::uint32_t gone : {id, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(gone);
    auto waited = wait_for_process_exit(gone, 10s);
    ASSERT_TRUE(waited) << waited.error().full_text();
    EXPECT_EQ(*waited, ProcessWait::already_gone);
  }
}

TEST(WaitForProcessExit, OwnProcessRunsOn) {
  auto waited = wait_for_process_exit(current_process_id(), 20ms);
  ASSERT_TRUE(waited) << waited.error().full_text();
  EXPECT_EQ(*waited, ProcessWait::still_running);
}

}  // namespace
}  // namespace morvanta::platform
