// A job that fails leaves its final error, the whole chain, in the job log,
// whatever step it failed in: the log "Open launcher log" shows is never blank.
#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "support/e2e_support.h"
#include "support/launcher_run.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

std::string without_line_end(std::string text) {
  while (text.ends_with('\n')) text.pop_back();
  return text;
}

// Before any tool runs: the extractor's download meets a closed port.
TEST(JobLog, AFailedDownloadLeavesTheChainInTheLog) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_disc_image()),
                                          {{"MORVANTA_TEST_BASE_URL", "http://127.0.0.1:9"}});
  ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
  const std::string chain = without_line_end(run.err);
  ASSERT_NE(chain.find(": "), std::string::npos) << "an error with causes: " << chain;
  EXPECT_TRUE(read_text(InstallLayout(data).job_log()).ends_with("Error: " + chain + "\n"))
      << read_text(InstallLayout(data).job_log());
}

// Failed after the lock, before the pipeline opens the log (the source kit
// cannot be unpacked): a new log holds the error.
TEST(JobLog, AFailureBeforeThePipelineStartsANewLogWithIt) {
  test::TempFolder temp;
  const fs::path data = temp / "data";
  copy_tree(prepared_template(), data);
  const InstallLayout layout(data);
  write_text(layout.job_log(), "the last run's lines\n");
  // A build of an older launcher, so that the run rebuilds.
  write_text(layout.build_record(), std::string(64, '0') + "\n" + read_text(layout.copy_record()));
  fs::remove_all(layout.cache() / "source");
  write_text(layout.cache() / "source", "a file where the kit goes");
  const ProcessOutcome run = run_launcher(prepare_arguments(data, demo_game_folder()));
  ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_EQ(read_text(layout.job_log()), "Error: " + run.err);
}

}  // namespace
}  // namespace morvanta
