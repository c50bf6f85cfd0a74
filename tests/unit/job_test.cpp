/*
 * Checks the job context, which joins a log file with a progress callback. Each test works in a
 * temporary folder of its own and reads back either the text of the log or the events that
 * Recorder collected. The callback points back at its Recorder, so the Recorder has to outlive the
 * context that reports to it. The last test builds its context by hand around a file opened for
 * reading, because create_job_context would give it a log that can be written.
 */
#include "core/job.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempFolder;
using test::write_text;

struct Recorder {
  std::mutex mutex;
  std::vector<ProgressEvent> events;
  ProgressCallback callback() {
    return [this](ProgressEvent e) {
      std::lock_guard<std::mutex> g(mutex);
      events.push_back(std::move(e));
    };
  }
};

TEST(JobContext, EmptiesAnEarlierLogAndAppendsLines) {
  TempFolder dir;
  const fs::path log = dir / "out" / "launcher" / "latest.log";
  write_text(log, "old run\n");
  Recorder recorder;
  auto context = create_job_context(recorder.callback(), log);
  ASSERT_TRUE(context) << context.error().full_text();
  EXPECT_EQ(read_text(log), "");
  ASSERT_TRUE(log_line(*context, "first"));
  // An empty line still gets its newline, which is the blank line between first and third in the
  // expected text.
  ASSERT_TRUE(log_line(*context, ""));
  ASSERT_TRUE(log_line(*context, "third"));
  EXPECT_EQ(read_text(log), "first\n\nthird\n");
}

TEST(JobContext, LogBelowAFolderLinkIsRefused) {
  TempFolder dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto context = create_job_context({}, dir / "link" / "latest.log");
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().full_text(), "The destination contains a folder link.");
}

TEST(JobContext, StepsNumberTheEventsThatFollow) {
  TempFolder dir;
  Recorder recorder;
  auto context = create_job_context(recorder.callback(), dir / "job.log");
  ASSERT_TRUE(context);
  // No step has begun, so this event carries step 0. After report_step has set 3, the later event
  // carries 3 without being told.
  report_progress(*context, "Before", "", 10);
  report_step(*context, 3, "Preparing build tools", "Reusing compatible tools and downloading private packages.");
  report_progress(*context, "Building", "x", 50);
  ASSERT_EQ(recorder.events.size(), 3u);
  EXPECT_EQ(recorder.events[0], (ProgressEvent{"Before", "", 10, 0}));
  EXPECT_EQ(recorder.events[1],
            (ProgressEvent{"Preparing build tools",
                           "Step 3 of 5 / Reusing compatible tools and downloading private packages.", -1, 3}));
  EXPECT_EQ(recorder.events[2], (ProgressEvent{"Building", "x", 50, 3}));
}

TEST(JobContext, LinesFromManyThreadsStayWhole) {
  TempFolder dir;
  auto context = create_job_context({}, dir / "job.log");
  ASSERT_TRUE(context);
  // A whole line is 301 characters, one digit for the thread and 300 of payload, so two mixed
  // writes show up as a wrong length. Four threads with 2000 lines each give the 8000.
  const std::string payload(300, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) ASSERT_TRUE(log_line(*context, std::to_string(t) + payload));
    });
  for (auto& th : threads) th.join();
  std::istringstream in(read_text(dir / "job.log"));
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.size(), payload.size() + 1) << "a line was torn";
    ++count;
  }
  EXPECT_EQ(count, 8000);
}

TEST(JobContext, WriteFailuresAreReported) {
  TempFolder dir;
  write_text(dir / "readonly.log", "");
  auto file = platform::open_file(dir / "readonly.log", platform::OpenMode::read);
  ASSERT_TRUE(file);
  JobContext context;
  context.log = std::make_shared<JobLog>(std::move(*file));
  auto result = log_line(context, "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().os_code(), 0);
}

}  // namespace
}  // namespace morvanta
