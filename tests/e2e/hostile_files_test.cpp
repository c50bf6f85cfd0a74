// The headless faces on an installation where a player or another program put
// a FIFO, a link to /dev/zero, a socket, a folder or a huge file in place of
// the settings file or a marker: no run hangs, and none keeps the lock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/files.h"
#include "install/layout.h"
#include "support/e2e_support.h"
#include "support/hostile_files.h"
#include "support/launcher_run.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

class HostileFiles : public testing::TestWithParam<HostileCase> {
protected:
  void SetUp() override { copy_tree(prepared_template(), data); }

  // A run that must end well within the limit, and leave the installation free.
  ProcessOutcome run_briefly(const std::vector<std::string>& arguments) {
    RunOptions options;
    options.timeout = std::chrono::seconds(60);
    ProcessOutcome outcome = run_launcher(arguments, {}, options);
    EXPECT_FALSE(outcome.timed_out) << "the run hung";
    EXPECT_TRUE(lock_installation(data)) << "the lock is still held";
    return outcome;
  }

  test::TempFolder temp;
  const fs::path data = temp / "data";
};

// A settings file that cannot be read leaves the game's own defaults: play goes on.
TEST_P(HostileFiles, PlayWithTheSettingsFileReplaced) {
  put_hostile(data / "user" / "pc-settings.toml", GetParam().kind, (std::uint64_t{4} << 20) + 1);
  const ProcessOutcome play = run_briefly(play_arguments(data));
  EXPECT_EQ(play.exit_code, 0) << play.out << play.err;
}

TEST_P(HostileFiles, PrepareWithTheCopyRecordReplaced) {
  const fs::path record = InstallLayout(data).copy_record();
  put_hostile(record, GetParam().kind, kSmallFileLimit + 1);
  const ProcessOutcome prepare = run_briefly(prepare_arguments(data, demo_game_folder()));
  EXPECT_EQ(prepare.exit_code, 1) << prepare.out;
  EXPECT_TRUE(prepare.err.starts_with("Read " + record.string() + ": ")) << prepare.err;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFiles, testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvanta
