// Runs on an installation that lies, in part or whole, on a read-only file
// system (a read-only bind mount in a mount namespace of the run's own): the
// first write of each step fails with an error that names the path it
// wrote, and the job log, where it can be written, ends with that error.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/layout.h"
#include "support/e2e_support.h"
#include "support/launcher_run.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using namespace morvanta::test;

constexpr const char* kReadOnly = "Read-only file system";

// The launcher with `read_only` mounted read-only for it alone.
ProcessOutcome run_on_read_only(const fs::path& read_only, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {
      "-m", "/bin/sh", "-c", "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" && shift && exec \"$@\"",
      "sh", read_only.string(), launcher_program().string()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.environment = neutral_launcher_environment();
  return run_process("/usr/bin/unshare", command, options);
}

bool can_mount_read_only() {
  test::TempFolder probe;
  const ProcessOutcome tried = run_process(
      "/usr/bin/unshare", {"-m", "/bin/sh", "-c", "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\"",
                           "sh", probe.path().string()});
  return tried.exit_code == 0;
}

struct ReadOnlyCase {
  const char* name;
  bool fresh;        // an empty folder, else a complete installation
  bool rebuild;      // its build marker from an older launcher, so --prepare builds again
  const char* read_only;  // below the data folder ("" = all of it)
  const char* removed;    // removed before the run, so the step writes it anew
  bool play;
  const char* named;      // the path the error names, below the data folder
  bool logged;            // the job log is writable and ends with the error
};

class ReadOnlyFolder : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFolder, TheFirstWriteNamesItsPath) {
  if (!can_mount_read_only()) GTEST_SKIP() << "no read-only bind mounts here (needs a mount namespace)";
  const ReadOnlyCase& c = GetParam();
  test::TempFolder temp;
  const fs::path data = temp / "data";
  const InstallLayout layout(data);
  if (c.fresh) {
    fs::create_directories(data);
  } else {
    copy_tree(prepared_template(), data);
    if (c.rebuild) write_text(layout.build_record(), std::string(64, '0') + "\n" + read_text(layout.copy_record()));
  }
  if (*c.removed) fs::remove_all(data / c.removed);
  const fs::path read_only = *c.read_only ? data / c.read_only : data;
  fs::create_directories(read_only);

  const ProcessOutcome run =
      run_on_read_only(read_only, c.play ? play_arguments(data) : prepare_arguments(data, demo_game_folder()));
  ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
  const std::string named = (data / c.named).string() + ": ";
  EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kReadOnly), std::string::npos) << run.err;
  if (c.logged) EXPECT_TRUE(read_text(layout.job_log()).ends_with("Error: " + run.err)) << read_text(layout.job_log());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReadOnlyFolder,
    testing::Values(ReadOnlyCase{"TheClaim", true, false, "", "", false, "out/launcher", false},
                    ReadOnlyCase{"TheLock", false, false, "", "", true, "out/launcher/launcher.lock", false},
                    ReadOnlyCase{"TheSdkUnpack", false, true, "out/tools", "out/tools/sdk", false, "out/tools/sdk",
                                 true},
                    ReadOnlyCase{"TheGameImport", false, true, "cache", "game", false, "cache/disc-import", true}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvanta
