// The job channel, the latest-progress slot and the worker job bodies: every
// body ends with exactly one message, also when its work fails or throws.
#include "jobs/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "dlc/install.h"
#include "install/layout.h"
#include "jobs/progress_slot.h"
#include "packages/embedded.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "support/dlc_fixtures.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "update/shortcut.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::helper_program;
using test::LoopbackServer;
using test::make_package;
using test::package_content_id;
using test::PackageSpec;
using test::read_text;
using test::ScopedEnv;
using test::TempFolder;
using test::write_bytes;
using test::write_text;

// Compared word for word with what the job sends, so a change of the sentence there has to be made
// here as well.
constexpr std::string_view kNotAnInstallation = "Choose an installation created by this setup to update or repair it.";
constexpr std::string_view kNoStableRelease = "No stable launcher release is available yet.";

// ---------------------------------------------------------------- helpers

// Runs a job body on this thread with the only sender, then takes everything
// it sent. The channel must report no senders afterwards: the body let go of
// its sender.
template <class Body>
std::vector<JobMessage> run_job(Body&& body) {
  auto [sender, receiver] = make_job_channel();
  body(std::move(sender));
  std::vector<JobMessage> got;
  // The body has already returned, so its messages are queued before the first read and nothing
  // needs to wait. An empty queue can then only mean no_senders; if the body had left a copy of
  // its sender alive somewhere, the error would be no_message and the check would fail.
  for (;;) {
    auto message = receiver.try_receive();
    if (!message) {
      EXPECT_EQ(message.error(), ChannelEmpty::no_senders);
      return got;
    }
    got.push_back(std::move(*message));
  }
}

// The one message of a job, which must be of kind M.
template <class M>
std::optional<M> only(std::vector<JobMessage> messages) {
  // ASSERT macros need a function that returns void, so this one records the failure and returns
  // nullopt. Callers must test the result with ASSERT_TRUE before they dereference it.
  EXPECT_EQ(messages.size(), 1u) << "a job sends exactly one message";
  if (messages.size() != 1) return std::nullopt;
  M* message = std::get_if<M>(&messages.front());
  EXPECT_NE(message, nullptr) << "message kind " << messages.front().index();
  if (!message) return std::nullopt;
  return std::move(*message);
}

// An unexpected success is recorded as a failure and gives an empty string, so that error() is
// never asked of an outcome that holds a value.
template <class T>
std::string error_of(const JobOutcome<T>& outcome) {
  EXPECT_FALSE(outcome.has_value());
  return outcome.has_value() ? std::string() : outcome.error();
}

// A progress sink that throws, from the first event whose title starts with `title`.
// (Download progress is reported from inside the HTTP client's C callbacks,
// which no exception may cross, so the update test throws on a later title.)
ProgressCallback throwing_progress(std::string title = "") {
  return [title](ProgressEvent event) {
    // Every string starts with the empty one, so the default title throws on the very first event.
    // With "Verifying", events with other titles pass and the job gets as far as that stage.
    if (event.title.starts_with(title)) throw std::runtime_error("progress sink broke");
  };
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // With the error code a missing folder gives an empty list instead of an exception, so an empty
  // result does not prove that the folder exists. Directory order is unspecified; the callers
  // expect one name at most.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(path_text(entry.path().filename()));
  return names;
}

// A real staged selection (its folder is removed when the last holder lets go).
SharedDlcSelection staged_selection(const fs::path& parent) {
  // The qualified name is needed: without it, the using declaration above would pick the test
  // helper of the same name. The folder is moved into the selection, so the selection's lifetime
  // decides when it is removed.
  auto staging = morvanta::TempFolder::create_in(parent);
  EXPECT_TRUE(staging) << staging.error().full_text();
  if (!staging) return nullptr;
  return std::make_shared<const DlcSelection>(std::vector<DlcPackage>{}, std::move(*staging));
}

// Every test starts unmanaged and without network hooks.
class Jobs : public ::testing::Test {
protected:
  ScopedEnv managed_{"TARVEXLAUNCHER", nullptr};
  ScopedEnv data_{"TARVEXLAUNCHER_DATA", nullptr};
  // ReleaseJobs sets this variable again with a member of its own. Base members are built first
  // and destroyed last, so that inner value is undone before this one restores what was there at
  // the start.
  ScopedEnv base_{"MORVANTA_TEST_BASE_URL", nullptr};
  ScopedEnv timeout_{"MORVANTA_TEST_TIMEOUT_MS", nullptr};
  TempFolder dir_;
};

// ---------------------------------------------------------------- channel

TEST(JobChannel, ManySendersQueueWithoutAReaderAndNothingIsLost) {
  auto [sender, receiver] = make_job_channel();
  // An idle channel with a living sender must read as no_message. A reader that polls uses the
  // difference to decide whether to go on waiting or to stop.
  EXPECT_EQ(receiver.try_receive().error(), ChannelEmpty::no_message);

  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Nobody reads while they send: a send must never wait for the receiver.
    threads.emplace_back([clone = sender, t] {
      for (int i = 0; i < kEach; ++i)
        EXPECT_TRUE(clone.send(SetupFinished{false, std::to_string(t) + ":" + std::to_string(i)}));
    });
  }
  // Once the threads are joined, the clones held by their lambdas are gone too. All 4000 messages
  // are queued by now, and the sender of this test is the only one left for the two checks at the
  // end.
  for (std::thread& thread : threads) thread.join();

  std::map<int, int> next;  // per sender, the number expected next: each sender's order is kept
  int total = 0;
  for (auto message = receiver.try_receive(); message; message = receiver.try_receive()) {
    const std::string& text = std::get<SetupFinished>(*message).message;
    // The text "3:17" splits into thread 3 and number 17, so next[3] must be 17 at that point and
    // becomes 18. A thread not seen before starts at 0, since the map creates its entry with that
    // value. A lost, doubled or swapped message breaks the count for its thread.
    const int t = std::stoi(text.substr(0, text.find(':')));
    EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++) << text;
    ++total;
  }
  EXPECT_EQ(total, kThreads * kEach);
  EXPECT_EQ(receiver.try_receive().error(), ChannelEmpty::no_message) << "the first sender still lives";
  { JobSender last = std::move(sender); }
  EXPECT_EQ(receiver.try_receive().error(), ChannelEmpty::no_senders);
}

TEST(JobChannel, AfterTheReceiverIsGoneSendsAreDroppedAndReleased) {
  TempFolder dir;
  // The optional lets the test destroy the receiver at a chosen moment. Its reset also destroys
  // the sender stored in the pair, which is why survivor is copied out beforehand.
  auto channel = std::make_optional(make_job_channel());
  JobSender moved_to = std::move(channel->first);
  EXPECT_FALSE(channel->first.send(SetupFinished{})) << "a moved-from sender sends nothing";
  channel->first = std::move(moved_to);

  // A queued message that the window never reads is released with the receiver.
  SharedDlcSelection queued = staged_selection(dir.path());
  ASSERT_TRUE(queued);
  // The path is copied first because the move below hands the only share of the selection to the
  // message. If the test kept a share, the folder would stay whatever the channel did.
  const fs::path queued_folder = queued->staging_folder;
  ASSERT_TRUE(channel->first.send(DlcImported{std::move(queued)}));
  JobSender survivor = channel->first;
  channel.reset();
  EXPECT_FALSE(fs::exists(queued_folder)) << "the queued selection died with the receiver";

  // A late send is refused without blocking, and what it carried is not kept alive.
  SharedDlcSelection late = staged_selection(dir.path());
  ASSERT_TRUE(late);
  const fs::path late_folder = late->staging_folder;
  // The only share goes into the message again. If the refused message were kept anywhere after
  // send returns, the folder would still exist on the next line.
  EXPECT_FALSE(survivor.send(DlcImported{std::move(late)}));
  EXPECT_FALSE(fs::exists(late_folder));
}

// ---------------------------------------------------------------- progress slot

TEST(LatestProgressSlot, KeepsOnlyTheNewestEvent) {
  auto slot = std::make_shared<LatestProgressSlot>();
  ProgressCallback progress = make_progress_callback(slot);
  // A weak pointer adds no owner, so expired() turns true exactly when the last share is gone, be
  // it slot, window_handle or the one inside the callable.
  std::weak_ptr<LatestProgressSlot> watch = slot;
  EXPECT_FALSE(slot->take());

  progress(ProgressEvent{"Preparing game tools", "one", -1, 1});
  progress(ProgressEvent{"Checking game files", "two", 40, 2});
  EXPECT_EQ(slot->take(), (ProgressEvent{"Checking game files", "two", 40, 2}));
  EXPECT_FALSE(slot->take()) << "taking empties the slot";

  progress(ProgressEvent{"Stale", "", -1, 0});
  slot->clear();
  EXPECT_FALSE(slot->take());

  // The callable shares the slot: the job may outlive the window's handle.
  std::shared_ptr<LatestProgressSlot> window_handle = std::move(slot);
  window_handle.reset();
  EXPECT_FALSE(watch.expired());
  progress(ProgressEvent{"Still fine", "", -1, 0});
  // Emptying the callable drops the last share. The slot lives as long as the callback that a job
  // holds and no longer.
  progress = nullptr;
  EXPECT_TRUE(watch.expired());
}

TEST(LatestProgressSlot, ManyThreadsNewestWinsAndNeverGoesBack) {
  auto slot = std::make_shared<LatestProgressSlot>();
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Each thread counts itself out after its last store, so at zero no further event can arrive.
  // The loop may still leave one event in the slot, which is looked at after the join.
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([progress = make_progress_callback(slot), t, &running] {
      for (int i = 0; i < kEach; ++i) progress(ProgressEvent{"thread", std::to_string(t), i, 0});
      --running;
    });
  }
  // The timer's side: take while they store. Per thread, what is taken only moves forward.
  std::map<std::string, int> last_seen;
  while (running > 0) {
    if (auto event = slot->take()) {
      // The detail names the thread and the percent is its running number. If 57 was taken for
      // thread 2, the next one taken for it must be above 57; gaps are expected, because newer
      // events overwrite those not taken. Equal is wrong too, since taking empties the slot. The
      // first sighting of a thread only fills the map.
      auto [it, first] = last_seen.try_emplace(event->detail, event->percent);
      if (!first) {
        EXPECT_GT(event->percent, it->second) << "an older event came back for thread " << event->detail;
        it->second = event->percent;
      }
    }
  }
  for (std::thread& thread : threads) thread.join();
  // Whichever thread stored last, it was that thread's newest event.
  if (auto event = slot->take()) EXPECT_EQ(event->percent, kEach - 1);
  EXPECT_FALSE(slot->take());
}

// ---------------------------------------------------------------- data folder

TEST(LauncherDataFolder, ManagedFolderOrBesideTheLauncher) {
  struct Case {
    const char* executable;
    std::optional<fs::path> managed;
    fs::path expected;
  };
  // A managed folder wins and gets cache/launcher below it, so /srv/data becomes
  // /srv/data/cache/launcher. An empty managed path counts as none. An executable given as a bare
  // file name has no parent folder, and the result is then relative to the current folder.
  const std::vector<Case> cases = {
      {"/opt/tarvex/Morvanta Brisquel Launcher", std::nullopt, "/opt/tarvex/launcher-data"},
      {"/opt/tarvex/Morvanta Brisquel Launcher", fs::path("/srv/data"), "/srv/data/cache/launcher"},
      {"/opt/tarvex/Morvanta Brisquel Launcher", fs::path(), "/opt/tarvex/launcher-data"},
      {"Morvanta Brisquel Launcher", std::nullopt, "./launcher-data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.executable);
    EXPECT_EQ(launcher_data_folder(c.executable, c.managed), c.expected);
  }

  // Called with the executable alone, the function takes the managed folder from
  // TARVEXLAUNCHER_DATA. A variable that is set but empty behaves like the empty path in the
  // table.
  const fs::path exe = "/opt/tarvex/Morvanta Brisquel Launcher";
  {
    ScopedEnv data("TARVEXLAUNCHER_DATA", "/srv/data");
    EXPECT_EQ(launcher_data_folder(exe), fs::path("/srv/data/cache/launcher"));
  }
  {
    ScopedEnv data("TARVEXLAUNCHER_DATA", "");
    EXPECT_EQ(launcher_data_folder(exe), fs::path("/opt/tarvex/launcher-data"));
  }
}

// ---------------------------------------------------------------- the guard around every body

TEST(FinishJob, ThrownExceptionsStillEndWithOneMessage) {
  using Make = JobMessage (*)(std::string);
  // finish_job uses this to wrap the text of a caught exception in the message kind of the job. It
  // sets failed to true, so the first case, which expects false, also shows that a message
  // returned by the work is sent as it is.
  const Make as_setup = [](std::string text) -> JobMessage { return SetupFinished{true, std::move(text)}; };

  struct Case {
    const char* name;
    std::function<JobMessage()> work;
    bool failed;
    std::string text;
  };
  // A standard exception gives the prefix, a colon and its what() text, so "disk on fire" becomes
  // "Unexpected error: disk on fire". The thrown 42 has no what(), and the prefix stands alone
  // without the colon.
  const std::vector<Case> cases = {
      {"returns", [] { return JobMessage(SetupFinished{false, "done"}); }, false, "done"},
      {"std exception", []() -> JobMessage { throw std::runtime_error("disk on fire"); }, true,
       "Unexpected error: disk on fire"},
      {"out of memory", []() -> JobMessage { throw std::bad_alloc(); }, true, "Unexpected error: std::bad_alloc"},
      {"not an exception class", []() -> JobMessage { throw 42; }, true, "Unexpected error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto message = only<SetupFinished>(run_job([&](JobSender sender) { finish_job(sender, c.work, as_setup); }));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->failed, c.failed);
    EXPECT_EQ(message->message, c.text);
  }

  // The window is gone: the job ends quietly.
  auto channel = std::make_optional(make_job_channel());
  // The sender is moved out first because the reset destroys the whole pair. What is left is a
  // sender without a receiver: the work throws, the message is refused, and the test passes if no
  // exception gets out.
  JobSender sender = std::move(channel->first);
  channel.reset();
  finish_job(sender, []() -> JobMessage { throw std::runtime_error("late"); }, as_setup);
}

TEST(SetupShortcutFailure, SaysTheShortcutSentenceOnce) {
  struct Case {
    Error error;
    std::string expected;
  };
  // The error's own sentence is put after "Game setup finished.", and the shortcut sentence goes
  // between them only if the error does not already begin with it. The first error has it and is
  // not given it twice; the second lacks it and gets it. Trailing space is cut, and an empty error
  // leaves just the two fixed sentences.
  const std::vector<Case> cases = {
      {Error("Couldn't create the desktop shortcut. Your desktop folder could not be found."),
       "Game setup finished. Couldn't create the desktop shortcut. Your desktop folder could not be found."},
      {Error("Desktop shortcuts are managed by TarvexLauncher."),
       "Game setup finished. Couldn't create the desktop shortcut. Desktop shortcuts are managed by TarvexLauncher."},
      // Only the error's own message, never its causes.
      {Error("Install the launcher before creating its desktop shortcut.", Error("cause")),
       "Game setup finished. Couldn't create the desktop shortcut. Install the launcher before creating its desktop "
       "shortcut."},
      {Error("Couldn't create the desktop shortcut. "), "Game setup finished. Couldn't create the desktop shortcut."},
      {Error(""), "Game setup finished. Couldn't create the desktop shortcut."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    EXPECT_EQ(setup_shortcut_failure_message(c.error), c.expected);
  }
}

TEST(StartWorkerThread, ABodyOnItsOwnThreadSendsItsMessage) {
  ScopedEnv managed("TARVEXLAUNCHER", "1");  // the check sends no request
  auto [sender, receiver] = make_job_channel();
  // The sender moves into the lambda and from there into the job, which needs mutable. The test
  // keeps no sender, so the end of the job shows up as no_senders in the loop below.
  ASSERT_TRUE(start_worker_thread([sender = std::move(sender)]() mutable { release_check_job(std::move(sender)); }));
  // The body runs on another thread, so no_message only means not yet. The deadline turns a job
  // that never ends into a failed test after 30 seconds instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<JobMessage> got;
  for (;;) {
    auto message = receiver.try_receive();
    if (message) {
      got.push_back(std::move(*message));
    } else if (message.error() == ChannelEmpty::no_senders || std::chrono::steady_clock::now() > deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  auto checked = only<ReleaseChecked>(std::move(got));
  ASSERT_TRUE(checked);
  // There are two layers: the outcome tells whether the check worked, and the optional inside it
  // whether a release was found. A managed launcher gets a successful outcome with nothing in it.
  ASSERT_TRUE(checked->release.has_value()) << checked->release.error();
  EXPECT_FALSE(checked->release->has_value());
}

// ---------------------------------------------------------------- game setup (failures)

using GameSetupJob = Jobs;

TEST_F(GameSetupJob, FailuresBecomeTheFailedMessage) {
  const fs::path exe = MORVANTA_LAUNCHER_PATH;
  const fs::path data = dir_ / "launcher-data";

  // Repair of a folder this setup never made: the kit is unpacked first, then the pipeline refuses.
  fs::create_directories(dir_ / "plain");
  auto repair = only<SetupFinished>(run_job([&](JobSender s) {
    game_setup_job(std::move(s), data, dir_ / "plain", exe, std::nullopt, nullptr, false, SetupMode::repair);
  }));
  ASSERT_TRUE(repair);
  EXPECT_TRUE(repair->failed);
  EXPECT_EQ(repair->message, kNotAnInstallation);
  EXPECT_TRUE(fs::is_directory(data / "source" / archive_identifier(embedded_source_kit())));

  // The kit cannot be unpacked where the data folder is a file: nothing reaches the game folder.
  write_text(dir_ / "not-a-folder", "x");
  fs::create_directories(dir_ / "new-install");
  auto unpack = only<SetupFinished>(run_job([&](JobSender s) {
    game_setup_job(std::move(s), dir_ / "not-a-folder", dir_ / "new-install", exe,
                   MORVANTA_SOURCE_DIR "/assets/demo-game", nullptr, true, SetupMode::install);
  }));
  ASSERT_TRUE(unpack);
  EXPECT_TRUE(unpack->failed);
  // Only the presence of a text is checked, so its wording is left open. The empty game folder is
  // the point of this case: a kit that fails to unpack must stop the job before it touches the
  // target.
  EXPECT_FALSE(unpack->message.empty());
  EXPECT_TRUE(names_in(dir_ / "new-install").empty());

  // Play needs a finished installation; no kit is unpacked for it.
  const fs::path claimed = dir_ / "claimed";
  // Claiming marks the folder for this setup without completing it, which is the state that the
  // message below answers.
  ASSERT_TRUE(claim_installation_folder(claimed));
  auto play = only<SetupFinished>(run_job([&](JobSender s) {
    game_setup_job(std::move(s), dir_ / "play-data", claimed, exe, std::nullopt, nullptr, true, SetupMode::play);
  }));
  ASSERT_TRUE(play);
  EXPECT_TRUE(play->failed);
  EXPECT_EQ(play->message, "This installation is incomplete. Run setup first.");
  EXPECT_FALSE(fs::exists(dir_ / "play-data"));
}

TEST_F(GameSetupJob, AThrowReleasesTheLockAndStillSendsOneMessage) {
  const fs::path claimed = dir_ / "claimed";
  ASSERT_TRUE(claim_installation_folder(claimed));
  // The pipeline reports "Needs attention" on its failure; that report throws.
  auto message = only<SetupFinished>(run_job([&](JobSender s) {
    game_setup_job(std::move(s), dir_ / "data", claimed, MORVANTA_LAUNCHER_PATH, std::nullopt, throwing_progress(),
                   false, SetupMode::shaders);
  }));
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->failed);
  EXPECT_EQ(message->message, "Unexpected error: progress sink broke");
  // The lock can be taken again only if the job gave it up on the exception path as well, because
  // the throw skips whatever would have followed the report.
  EXPECT_TRUE(lock_installation(claimed)) << "the installation lock was left held";
}

// ---------------------------------------------------------------- release check and launcher update

class ReleaseJobs : public Jobs {
protected:
  void SetUp() override {
    // The known text lets the download test show that an update leaves the running launcher as it
    // was.
    write_text(running_, "the launcher that runs now");
    platform::make_executable(running_);
  }
  // Sets the HTTP status that the server gives for the latest release. The JSON from an earlier
  // publish stays in place, so a test can turn a good release into a 404 or a 500 with one call.
  void answer(const std::string& status) { server_.add_file("releases/latest.status", status); }
  // A release whose launcher download holds `bytes`, as the release web API describes it.
  void publish(const std::string& tag, const std::string& bytes) {
    const std::string name = launcher_asset_name();
    server_.add_file("releases/" + name, bytes);
    const std::string address = fill("{}/releases/download/{}/{}", {repository_web_address(), tag, name});
    // The five values fill the {} pairs in order, and the single braces of the JSON are left
    // alone. Digest and size are computed from the bytes given here, so replacing only the asset
    // file later leaves a release that no longer matches its download. The integrity case depends
    // on that.
    server_.add_file("releases/latest.json",
                     fill(R"({"tag_name":"{}","body":null,"draft":false,"prerelease":false,"assets":[)"
                          R"({"name":"{}","browser_download_url":"{}","digest":"sha256:{}","size":{}}]})",
                          {tag, name, address, sha256_hex(bytes), std::to_string(bytes.size())}));
    answer("200");
  }

  fs::path running_ = dir_ / "bin" / "Morvanta Brisquel Launcher";
  // Hides the ScopedEnv called data_ in Jobs, which goes on doing its work. The parent folders are
  // missing on purpose: the job has to create them, and one test puts a file in place of the
  // first.
  fs::path data_ = dir_ / "deep" / "er" / "launcher-data";
  // Must be declared before base_url_, whose initializer reads the server's address. In the
  // reverse order of destruction the variable is restored before the server goes.
  LoopbackServer server_;
  ScopedEnv base_url_{"MORVANTA_TEST_BASE_URL", server_.base().c_str()};
};

TEST_F(ReleaseJobs, ReleaseCheckSendsTheReleaseNoneOrTheErrorText) {
  publish("v0.2.29", "bytes");
  auto found = only<ReleaseChecked>(run_job(release_check_job));
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->release.has_value()) << found->release.error();
  ASSERT_TRUE(found->release->has_value());
  EXPECT_EQ((*found->release)->tag_name, "v0.2.29");

  // No release is a normal answer: 404 gives a successful outcome with an empty optional, while
  // the 500 further down gives an error text.
  answer("404");
  auto none = only<ReleaseChecked>(run_job(release_check_job));
  ASSERT_TRUE(none);
  ASSERT_TRUE(none->release.has_value()) << none->release.error();
  EXPECT_FALSE(none->release->has_value());

  answer("500");
  auto broken = only<ReleaseChecked>(run_job(release_check_job));
  ASSERT_TRUE(broken);
  EXPECT_TRUE(error_of(broken->release).starts_with("GitHub returned HTTP 500. Try again later or use View release."));
  // Three checks make three requests, so neither the 404 nor the 500 leads to a retry, and a check
  // does not fetch the launcher itself.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST_F(ReleaseJobs, LauncherUpdateWithoutAReleaseOrWithAFailingApi) {
  answer("404");
  auto none = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), data_, running_, nullptr);
  }));
  ASSERT_TRUE(none);
  // For an update the missing release is an error with its own sentence, unlike in the release
  // check, where the same 404 counts as success.
  EXPECT_EQ(error_of(none->download), kNoStableRelease);
  EXPECT_FALSE(fs::exists(data_)) << "nothing is written before there is something to download";

  answer("429");
  auto limited = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), data_, running_, nullptr);
  }));
  ASSERT_TRUE(limited);
  EXPECT_TRUE(error_of(limited->download).starts_with("GitHub limited update checks."));
}

TEST_F(ReleaseJobs, LauncherUpdateDownloadsIntoTheDataFolder) {
  const std::string bytes = read_text(helper_program("launcher_stand_in"));  // carries version 0.2.29
  publish("v0.2.29", bytes);
  auto slot = std::make_shared<LatestProgressSlot>();
  auto updated = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), data_, running_, make_progress_callback(slot));
  }));
  ASSERT_TRUE(updated);
  ASSERT_TRUE(updated->download.has_value()) << updated->download.error();
  ASSERT_TRUE(updated->download->has_value());
  const LauncherDownload& download = **updated->download;
  EXPECT_EQ(download.sha256, sha256_hex(bytes));
  EXPECT_EQ(read_text(download.path), bytes);
  // The file lies one folder below updates, so two parent steps lead back to it.
  EXPECT_EQ(download.path.parent_path().parent_path(), data_ / "updates");
  EXPECT_TRUE(fs::is_regular_file(data_ / "launcher-update.log"));
  EXPECT_TRUE(slot->take()) << "the download reported progress";
  EXPECT_EQ(read_text(running_), "the launcher that runs now");
}

TEST_F(ReleaseJobs, LauncherUpdateFailuresAndThrowsEndWithTheMessage) {
  const std::string bytes = read_text(helper_program("launcher_stand_in"));
  publish("v0.2.29", bytes);

  // The data folder cannot be made: a file stands where a parent folder should be.
  write_text(dir_ / "deep", "a file");
  auto blocked = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), data_, running_, nullptr);
  }));
  ASSERT_TRUE(blocked);
  // The message names the whole data folder and not the parent that stands in the way. What
  // follows the colon is left open.
  EXPECT_TRUE(error_of(blocked->download).starts_with("Create " + path_text(data_) + ": ")) << error_of(blocked->download);

  // A tampered download is refused with the package store's sentence.
  const fs::path data = dir_ / "other-data";
  server_.add_file("releases/" + launcher_asset_name(), bytes.substr(0, bytes.size() - 1) + "!");
  // The served file keeps its length and differs only in its last byte. The size in the JSON still
  // agrees, so it is the digest that gives the change away. The data folder is a new one because
  // the file called deep still blocks data_.
  auto tampered = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), data, running_, nullptr);
  }));
  ASSERT_TRUE(tampered);
  EXPECT_TRUE(error_of(tampered->download)
                  .starts_with("The Launcher download failed its integrity check."))
      << error_of(tampered->download);

  // The progress sink throws once the download is checked.
  server_.add_file("releases/" + launcher_asset_name(), bytes);
  // The matching bytes are back on the server, so the download passes its check and the job
  // reaches the event whose title makes the sink throw.
  auto thrown = only<LauncherUpdated>(run_job([&](JobSender s) {
    launcher_update_job(std::move(s), dir_ / "third-data", running_, throwing_progress("Verifying"));
  }));
  ASSERT_TRUE(thrown);
  EXPECT_EQ(error_of(thrown->download), "Unexpected error: progress sink broke");
}

// ---------------------------------------------------------------- DLC and shortcut (failures)

using DlcJobs = Jobs;

TEST_F(DlcJobs, ImportSharesTheSelectionOrSendsTheErrorWithoutStaging) {
  const fs::path game = dir_ / "game-folder";
  const fs::path staging = InstallLayout(game).dlc_staging();
  PackageSpec first;
  first.id = 7;
  write_bytes(dir_ / "picked" / "a.bin", make_package(first));
  auto imported = only<DlcImported>(run_job([&](JobSender s) {
    dlc_import_job(std::move(s), {dir_ / "picked"}, game);
  }));
  ASSERT_TRUE(imported);
  ASSERT_TRUE(imported->selection.has_value()) << imported->selection.error();
  // Copies the shared pointer out of the message. After imported is reset, this copy is the only
  // share and has to keep the staging folder alive by itself.
  const SharedDlcSelection selection = *imported->selection;
  ASSERT_EQ(selection->packages.size(), 1u);
  EXPECT_EQ(selection->packages[0].content_id, package_content_id(7));
  EXPECT_EQ(selection->staging_folder.parent_path(), staging);
  imported.reset();
  EXPECT_TRUE(fs::is_directory(selection->staging_folder)) << "the window's share keeps the staging folder";

  // An unreadable ZIP ends the scan; only the first scan's staging folder remains.
  write_text(dir_ / "broken.zip", "PK\x03\x04 this is not really a zip archive");
  // The first path is good and the second is not. One bad path must fail the scan as a whole, and
  // the error has to name the file that caused it.
  auto broken = only<DlcImported>(run_job([&](JobSender s) {
    dlc_import_job(std::move(s), {dir_ / "picked", dir_ / "broken.zip"}, game);
  }));
  ASSERT_TRUE(broken);
  EXPECT_NE(error_of(broken->selection).find(path_text(dir_ / "broken.zip")), std::string::npos)
      << error_of(broken->selection);
  EXPECT_EQ(names_in(staging), std::vector<std::string>{path_text(selection->staging_folder.filename())});
}

TEST_F(DlcJobs, InstallFailuresAndThrowsEndWithTheMessage) {
  const fs::path game = dir_ / "game-folder";
  const fs::path exe = dir_ / "launcher";
  fs::create_directories(game);

  // A null selection has to end in an error text like any other failure, not in a crash.
  auto nothing = only<DlcInstalled>(run_job([&](JobSender s) {
    dlc_install_job(std::move(s), game, exe, nullptr, nullptr);
  }));
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(error_of(nothing->result).empty());

  PackageSpec versions;
  write_bytes(dir_ / "pack.bin", make_package(versions));
  // Scans directly instead of through dlc_import_job, since only the install is under test here.
  // The selection is used for both installs below, so a failed one must leave it usable.
  auto scanned = scan_dlc_selection({dir_ / "pack.bin"}, InstallLayout(game).dlc_staging());
  ASSERT_TRUE(scanned) << scanned.error().full_text();
  const SharedDlcSelection selection = *scanned;

  // No game build, so no DLC tool: the install's own sentence, and the job log exists.
  auto no_tool = only<DlcInstalled>(run_job([&](JobSender s) {
    dlc_install_job(std::move(s), game, exe, nullptr, selection);
  }));
  ASSERT_TRUE(no_tool);
  EXPECT_EQ(error_of(no_tool->result), "Apply this launcher build from Manage game before installing costumes.");
  EXPECT_TRUE(fs::is_regular_file(InstallLayout(game).dlc_install_log()));

  // With a tool in place the install reports progress, and that report throws.
  fs::create_directories(dlc_tool_path(game).parent_path());
  // The presence of a file at this path is what takes the job past the message about applying the
  // launcher build. The first progress event then throws before anything is installed.
  fs::copy_file(helper_program("fake_dlc_tool"), dlc_tool_path(game));
  auto thrown = only<DlcInstalled>(run_job([&](JobSender s) {
    dlc_install_job(std::move(s), game, exe, throwing_progress(), selection);
  }));
  ASSERT_TRUE(thrown);
  EXPECT_EQ(error_of(thrown->result), "Unexpected error: progress sink broke");
  EXPECT_TRUE(lock_installation(game)) << "the installation lock was left held";
  EXPECT_FALSE(is_dlc_installed(game, package_content_id(versions.id)));
  // The test still holds the selection, so its staging folder must remain. Any second name would
  // be something the install left behind.
  EXPECT_EQ(names_in(InstallLayout(game).dlc_staging()),
            std::vector<std::string>{path_text(selection->staging_folder.filename())})
      << "the install's work folder was cleaned up";
}

TEST_F(Jobs, ShortcutJobSendsTheShortcutsError) {
  // A folder that merely exists is not an installation. The job passes on the shortcut error as it
  // is, without the sentence about finished setup that game_setup_job adds.
  fs::create_directories(dir_ / "unfinished");
  auto got = only<ShortcutCreated>(run_job([&](JobSender s) {
    desktop_shortcut_job(std::move(s), dir_ / "unfinished", MORVANTA_LAUNCHER_PATH);
  }));
  ASSERT_TRUE(got);
  EXPECT_EQ(error_of(got->result), "Install the launcher before creating its desktop shortcut.");
}

// ---------------------------------------------------------------- the development kit, end to end

// One real install of the demo game copy (a few seconds), then the quick jobs
// that need a finished installation.
TEST_F(Jobs, RealKitSetupThenShadersPlayShortcutAndDlc) {
  const fs::path home = dir_ / "home";
  const fs::path desktop = home / "Desktop";
  fs::create_directories(desktop);
  // Points the desktop lookup at the temporary home, so the test writes no shortcut to the real
  // desktop. The two XDG variables are cleared because they could lead the lookup elsewhere.
  ScopedEnv home_env("HOME", home.c_str());
  ScopedEnv xdg_desktop("XDG_DESKTOP_DIR", nullptr);
  ScopedEnv xdg_config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv quit("MORVANTA_DEVKIT_QUIT_AFTER", "0");

  const fs::path data = dir_ / "launcher-data";
  const fs::path game = dir_ / "Morvanta Game";
  const fs::path exe = MORVANTA_LAUNCHER_PATH;
  auto slot = std::make_shared<LatestProgressSlot>();
  // Each call runs a whole job on this thread with a channel of its own. Only the shortcut flag
  // and the mode change, so the later calls work on the same game and data folders as the install.
  auto setup = [&](bool shortcut, SetupMode mode) {
    return only<SetupFinished>(run_job([&](JobSender s) {
      game_setup_job(std::move(s), data, game, exe, fs::path(MORVANTA_SOURCE_DIR "/assets/demo-game"),
                     make_progress_callback(slot), shortcut, mode);
    }));
  };

  auto installed = setup(true, SetupMode::install);
  ASSERT_TRUE(installed);
  ASSERT_FALSE(installed->failed) << installed->message;
  EXPECT_EQ(installed->message, "Desktop shortcut created.");
  EXPECT_TRUE(is_setup_complete(game));
  EXPECT_TRUE(fs::is_regular_file(desktop / kDesktopEntryName));
  // The slot keeps only the newest event, so this shows that the job's final report was the
  // completed fifth step at 100 percent.
  EXPECT_EQ(slot->take(), (ProgressEvent{"Installation complete", "Ready to play", 100, 5}));

  {
    SCOPED_TRACE("shaders");
    // This block and those after it need the installation made above, which is why a failed
    // install ends the test with ASSERT instead of going on.
    auto shaders = setup(false, SetupMode::shaders);
    ASSERT_TRUE(shaders);
    EXPECT_FALSE(shaders->failed) << shaders->message;
    EXPECT_EQ(shaders->message, "Shader preparation complete. Ready when you are.");
  }
  {
    SCOPED_TRACE("play");
    auto played = setup(false, SetupMode::play);
    ASSERT_TRUE(played);
    EXPECT_FALSE(played->failed) << played->message;
    // A successful play has nothing to tell, and the message is empty.
    EXPECT_EQ(played->message, "");
  }
  {
    SCOPED_TRACE("setup fine, shortcut not");
    // Without a Desktop folder the shortcut fails while the setup itself succeeds. The job must
    // not count as failed then; the problem appears only in the text, where the error already
    // begins with the shortcut sentence and so is not given it again.
    fs::remove_all(desktop);
    auto shaders = setup(true, SetupMode::shaders);
    ASSERT_TRUE(shaders);
    EXPECT_FALSE(shaders->failed);
    EXPECT_EQ(shaders->message,
              "Game setup finished. Couldn't create the desktop shortcut. Your desktop folder could not be found.");
  }
  {
    SCOPED_TRACE("shortcut job");
    // The block above removed the folder together with the old entry, so the file found afterwards
    // can only come from this job.
    fs::create_directories(desktop);
    auto made = only<ShortcutCreated>(run_job([&](JobSender s) { desktop_shortcut_job(std::move(s), game, exe); }));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->result.has_value()) << made->result.error();
    EXPECT_TRUE(fs::is_regular_file(desktop / kDesktopEntryName));
  }
  {
    SCOPED_TRACE("DLC import and install with the built DLC tool");
    PackageSpec versions;
    versions.id = 3;
    versions.name = u"Harbor Coat";
    write_bytes(dir_ / "dlc" / "coat.bin", make_package(versions));
    auto imported =
        only<DlcImported>(run_job([&](JobSender s) { dlc_import_job(std::move(s), {dir_ / "dlc"}, game); }));
    ASSERT_TRUE(imported);
    ASSERT_TRUE(imported->selection.has_value()) << imported->selection.error();
    // No tool is copied into place here, unlike in the failure test; the job uses the one that the
    // real install provided. The message in imported keeps its share of the selection until the
    // block ends, so the staged files outlast the install.
    auto done = only<DlcInstalled>(run_job([&](JobSender s) {
      dlc_install_job(std::move(s), game, exe, make_progress_callback(slot), *imported->selection);
    }));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->result.has_value()) << done->result.error();
    EXPECT_TRUE(is_dlc_installed(game, package_content_id(3)));
    EXPECT_TRUE(fs::is_regular_file(InstallLayout(game).dlc_install_log()));
  }
}

}  // namespace
}  // namespace morvanta
