// The release request against a loopback server, the launcher download and the
// two stages of the self-update with real processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "update/fetch.h"
#include "update/release.h"
#include "update/self_update.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::has_ended;
using test::helper_program;
using test::LoopbackServer;
using test::read_text;
using test::run;
using test::ScopedEnv;
using test::TempFolder;
using test::wait_for_file;
using test::write_text;

// The expected sentences are compared in two ways: message() is the error's own sentence, while
// full_text() also shows its causes. A check with full_text() therefore proves as well that no
// cause was added.
constexpr std::string_view kRateLimited = "GitHub limited update checks. Try again later or use View release.";
constexpr std::string_view kUnreachable = "Couldn't reach GitHub. Check your connection or use View release.";
constexpr std::string_view kUnreadable = "The release response could not be read.";
constexpr std::string_view kManagedUpdate =
    "TarvexLauncher keeps this up to date. Use its Set Up Again option to rebuild.";
constexpr std::string_view kDownloadIntegrity =
    "The launcher download failed its integrity check. The current launcher was kept.";
constexpr std::string_view kInvalidRequest = "Invalid launcher update request.";

// Every test starts unmanaged and without hooks; each sets what it needs.
class Clean : public ::testing::Test {
protected:
  // A derived fixture's members are built after these, so its own setting of the same variable
  // takes effect on top of the cleared one.
  ScopedEnv managed_{"TARVEXLAUNCHER", nullptr};
  ScopedEnv base_{"MORVANTA_TEST_BASE_URL", nullptr};
  ScopedEnv timeout_{"MORVANTA_TEST_TIMEOUT_MS", nullptr};
};

std::string path_of(std::string_view address) {
  const auto scheme = address.find("://");
  return std::string(address.substr(address.find('/', scheme + 3)));
}

// ---------------------------------------------------------------- release request

struct AnswerCase {
  const char* path;
  std::optional<std::string> sentence;  // none: a release or no release
  std::string tag;                      // the release's tag; empty: no release
};

using FetchRelease = Clean;

TEST_F(FetchRelease, AnswersGiveTheirSentences) {
  LoopbackServer server;
  // The line break after the closing brace belongs to the case: white space behind the JSON must
  // not make the answer unreadable.
  server.add_file("stable.json", R"({"tag_name":"v0.2.29","assets":[]})" "\r\n");
  server.add_file("draft.json", R"({"tag_name":"v0.2.29","draft":true})");
  // The filler is 9 times 2^20, or 9,437,184 characters. The JSON is well formed, so the size is
  // what makes it unreadable.
  server.add_file("huge.json", R"({"tag_name":"v0.2.29","body":")" + std::string(9u << 20, 'x') + "\"}");
  const std::vector<AnswerCase> cases = {
      {"/status/403", std::string(kRateLimited), ""},
      {"/status/429", std::string(kRateLimited), ""},
      {"/status/500", "GitHub returned HTTP 500. Try again later or use View release.", ""},
      {"/status/418", "GitHub returned HTTP 418. Try again later or use View release.", ""},
      {"/status/404", std::nullopt, ""},
      {"/json/stable.json", std::nullopt, "v0.2.29"},
      {"/json/draft.json", "No stable release was returned.", ""},
      // An answer too large to be a release is refused, not held in memory.
      {"/json/huge.json", std::string(kUnreadable), ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = fetch_release_from(server.url(c.path));
    if (c.sentence) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), *c.sentence);
      // The sentence alone; only the unreadable answer says why.
      EXPECT_EQ(got.error().cause() != nullptr, *c.sentence == kUnreadable) << got.error().full_text();
    } else {
      ASSERT_TRUE(got) << got.error().full_text();
      // HTTP 404 is no error here: it means that nothing has been published, and the result is a
      // success that holds no release.
      if (c.tag.empty()) {
        EXPECT_FALSE(got->has_value());
      } else {
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->tag_name, c.tag);
      }
    }
  }
}

TEST_F(FetchRelease, NoAnswerAndTimeOutMeanUnreachable) {
  // Nothing listens on port 1 of the loopback interface.
  auto refused = fetch_release_from("http://127.0.0.1:1/repos/o/r/releases/latest");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), kUnreachable);

  // Headers arrive, the body never does: the shortened whole-request time-out ends it.
  LoopbackServer server;
  server.add_file("slow.json", "{}");
  // 400 ms for the whole request keeps the test short. The file exists on the server, so the stall
  // and not a 404 ends the request.
  ScopedEnv shorter("MORVANTA_TEST_TIMEOUT_MS", "400");
  auto stalled = fetch_release_from(server.url("/stall/slow.json"));
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().full_text(), kUnreachable);
}

TEST_F(FetchRelease, LatestReleaseAsksTheApiUnlessManaged) {
  LoopbackServer server;
  // Sends requests for the public addresses to the loopback server. The path stays the same, so
  // the server's log can be compared with the path of the real address.
  ScopedEnv base("MORVANTA_TEST_BASE_URL", server.base().c_str());
  server.add_file("releases/latest.json", R"({"tag_name":"0.2.30","body":null})");
  // A line of the server's log is the path, the requested byte range or "-", and the program's
  // user agent.
  const std::string expected_request =
      path_of(latest_release_address()) + " - Morvanta-Brisquel-Tarvex-Launcher/0.2.28";

  // The server answers 406 unless the Accept header names the release API's type.
  auto got = fetch_latest_release();
  ASSERT_TRUE(got) << got.error().full_text();
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->tag_name, "0.2.30");
  EXPECT_EQ(server.requests(), std::vector<std::string>{expected_request});

  // A ".status" file beside an answer makes the server send that code in its place.
  server.add_file("releases/latest.status", "404");
  got = fetch_latest_release();
  ASSERT_TRUE(got) << got.error().full_text();
  EXPECT_FALSE(got->has_value());

  server.add_file("releases/latest.status", "403");
  got = fetch_latest_release();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), kRateLimited);
  // One request for each of the three calls so far: neither the 404 nor the 403 is tried again.
  EXPECT_EQ(server.requests().size(), 3u);

  {
    ScopedEnv managed("TARVEXLAUNCHER", "1");
    got = fetch_latest_release();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->has_value());
    EXPECT_EQ(server.requests().size(), 3u) << "a managed installation sends no request";
  }
  // Managed mode needs exactly "1". These three near values each send a request, which brings the
  // count from 3 to 6.
  for (const char* not_managed : {"01", "true", "1 "}) {
    ScopedEnv managed("TARVEXLAUNCHER", not_managed);
    EXPECT_FALSE(fetch_latest_release());  // still the 403
  }
  EXPECT_EQ(server.requests().size(), 6u);
}

TEST(VerifyLauncherDownload, SizeAndDigestMustMatch) {
  TempFolder dir;
  const std::string bytes = "new launcher bytes";
  write_text(dir / "download", bytes);
  // The address stays empty, because verification looks at the size and the digest and not at
  // where the file came from.
  Asset asset{launcher_asset_name(), "", "sha256:" + sha256_hex(bytes), bytes.size()};
  const std::string digest = sha256_hex(bytes);

  EXPECT_TRUE(verify_launcher_download(dir / "download", asset, digest));

  struct Case {
    const char* what;
    std::string content;
    std::uint64_t size;
  };
  // The first two rows change the file or the announced size, so that 19 bytes meet 18, or 18 meet
  // 17. The last keeps the size and changes one letter, which only the digest can notice.
  const std::vector<Case> refused = {
      {"one byte more than announced", bytes + "!", bytes.size()},
      {"announced size differs", bytes, bytes.size() - 1},
      {"same size, other bytes", "New launcher bytes", bytes.size()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    write_text(dir / "download", c.content);
    asset.size = c.size;
    auto got = verify_launcher_download(dir / "download", asset, digest);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(), kDownloadIntegrity);
  }

  auto missing = verify_launcher_download(dir / "absent", asset, digest);
  ASSERT_FALSE(missing);
  // A file that can't be read is a different failure from wrong contents. The error names the path
  // and does not speak of a failed integrity check.
  EXPECT_NE(missing.error().message(), kDownloadIntegrity);
  EXPECT_NE(missing.error().full_text().find("absent"), std::string::npos);
}

// ---------------------------------------------------------------- download

struct Events {
  std::mutex mutex;
  std::vector<ProgressEvent> list;
};

JobContext make_context(const fs::path& log, Events& events) {
  auto context = create_job_context(
      [&events](ProgressEvent e) {
        std::lock_guard<std::mutex> g(events.mutex);
        events.list.push_back(std::move(e));
      },
      log);
  EXPECT_TRUE(context) << context.error().full_text();
  return std::move(*context);
}

// The bytes of a real program with a version note. The download tests need that note, and the
// second-stage tests also start the program.
std::string stand_in_bytes() { return read_text(helper_program("launcher_stand_in")); }

// The stand-in with another version in its version note (file and product).
std::string with_version(std::string bytes, std::uint16_t major, std::uint16_t minor, std::uint16_t patch) {
  // The length 12 is given because the text holds zero bytes, at which a plain literal would be
  // cut: 8 letters and 4 zeros. The four bytes after them make the pattern 16 bytes long and more
  // distinctive than the name alone.
  static const std::string marker = std::string("Morvanta\0\0\0\0", 12) + "\xBD\x04\xEF\xFE";
  const auto at = bytes.find(marker);
  EXPECT_NE(at, std::string::npos) << "the stand-in carries no version note";
  if (at == std::string::npos) return bytes;
  // A version is packed as two 16-bit halves in each word: major above minor, then patch above
  // zero. Version 0.2.29 gives 0x00000002 and 0x001D0000.
  const std::uint32_t ms = (std::uint32_t{major} << 16) | minor;
  const std::uint32_t ls = std::uint32_t{patch} << 16;
  // Skips the 12 bytes of text, so word 0 is the four bytes that close the marker.
  const std::size_t fixed = at + 12;
  // Words 2 and 3 hold one version and words 4 and 5 the other, at byte offsets 8 and 16 from the
  // start. Both are set, so the result is the same whichever one is read. memcpy is used because
  // the place in the file need not be aligned.
  for (std::size_t word : {2u, 4u}) {
    std::memcpy(&bytes[fixed + 4 * word], &ms, 4);
    std::memcpy(&bytes[fixed + 4 * (word + 1)], &ls, 4);
  }
  return bytes;
}

std::string release_download_address(std::string_view tag) {
  return fill("{}/releases/download/{}/{}", {repository_web_address(), tag, launcher_asset_name()});
}

// The digest and the size are computed from the given bytes, so the release is consistent until a
// test edits it. The address is the public one; the base address variable sends the request to the
// loopback server.
Release release_for(const std::string& bytes, std::string tag = "v0.2.29") {
  Asset asset{launcher_asset_name(), release_download_address(tag), "sha256:" + sha256_hex(bytes), bytes.size()};
  return Release{tag, std::nullopt, false, false, {asset}};
}

// The release's downloads as the loopback server hands them out.
void publish(LoopbackServer& server, const std::string& bytes, bool cut_first_answer = false) {
  server.add_file("releases/" + launcher_asset_name(), bytes);
  if (cut_first_answer) server.add_file("releases/" + launcher_asset_name() + ".cut", "");
}

// Every launcher file the store holds under `root`, in whatever state.
std::vector<fs::path> stored_launchers(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->path().filename() == platform::program_name(kLauncherProgramBase)) found.push_back(it->path());
  }
  return found;
}

// Runs the download with a running launcher, a store folder and a server of its own. server_ has
// to be declared before base_url_, which takes its address.
class DownloadLauncherUpdate : public Clean {
protected:
  void SetUp() override {
    write_text(running_, "the launcher that runs now");
    platform::make_executable(running_);
  }
  Result<std::optional<LauncherDownload>> download(const Release& release) {
    // Each call gets a fresh job context, as a new attempt by the user would. What carries over
    // between two calls is what lies in root_.
    JobContext context = make_context(dir_ / "launcher-update.log", events_);
    return download_launcher_update(release, running_, root_, context);
  }

  TempFolder dir_;
  fs::path running_ = dir_ / "Morvanta Brisquel Launcher";
  fs::path root_ = dir_ / "launcher-data" / "updates";
  Events events_;
  LoopbackServer server_;
  ScopedEnv base_url_{"MORVANTA_TEST_BASE_URL", server_.base().c_str()};
};

TEST_F(DownloadLauncherUpdate, ResumesAfterACutAndVerifies) {
  const std::string bytes = stand_in_bytes();
  publish(server_, bytes, /*cut_first_answer=*/true);
  const Release release = release_for(bytes);

  auto cut = download(release);
  ASSERT_FALSE(cut) << "the first answer ends half way";
  // The partial data must not bear the launcher's name, or it could be taken for a finished
  // download.
  EXPECT_TRUE(stored_launchers(root_).empty());

  auto got = download(release);
  ASSERT_TRUE(got) << got.error().full_text();
  ASSERT_TRUE(got->has_value());
  const std::string sha256 = sha256_hex(bytes);
  EXPECT_EQ((*got)->sha256, sha256);
  // The store folder is named after the first 12 digits of the digest, so different downloads
  // normally get different folders.
  EXPECT_EQ((*got)->path, root_ / ("Launcher-" + sha256.substr(0, 12)) / platform::program_name(kLauncherProgramBase));
  EXPECT_EQ(read_text((*got)->path), bytes);
  EXPECT_EQ(read_text(running_), "the launcher that runs now");

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string path = path_of(release_download_address("v0.2.29"));
  // The "-" where the range would stand shows that the first request asked for the whole file.
  EXPECT_EQ(requests[0].substr(0, path.size() + 2), path + " -");
  EXPECT_EQ(requests[1].substr(0, path.size()), path);
  // The second request goes on where the data stopped: for a file of 1000 bytes it would ask for
  // "bytes=500-". The finished file then joins both parts, and its digest is checked above.
  EXPECT_NE(requests[1].find(" bytes=" + std::to_string(bytes.size() / 2) + "- "), std::string::npos)
      << requests[1];
}

TEST_F(DownloadLauncherUpdate, NothingToDoWhenThisLauncherIsTheRelease) {
  const std::string bytes = stand_in_bytes();
  publish(server_, bytes);
  // The running launcher now has the release's bytes. That is enough to see that nothing is to be
  // done, so no request is sent.
  write_text(running_, bytes);
  auto got = download(release_for(bytes));
  ASSERT_TRUE(got) << got.error().full_text();
  EXPECT_FALSE(got->has_value());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadLauncherUpdate, OnlyAnOlderVersionIsRefused) {
  struct Case {
    std::uint16_t major, minor, patch;
    bool accepted;
  };
  // The build under test is 0.2.28. 0.1.99 is older because the minor number counts before the
  // patch, and 1.0.0 is newer for the same reason. An equal version is accepted when the bytes
  // differ.
  const std::vector<Case> cases = {
      {0, 2, 27, false}, {0, 1, 99, false}, {0, 2, 28, true}, {0, 2, 29, true}, {1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fill("{}.{}.{}", {std::to_string(c.major), std::to_string(c.minor), std::to_string(c.patch)}));
    // The tag stays v0.2.29 in each row, so the version inside the file decides and not the tag.
    // The digest has to be taken after the change, which release_for does with these bytes.
    const std::string bytes = with_version(stand_in_bytes(), c.major, c.minor, c.patch);
    publish(server_, bytes);
    auto got = download(release_for(bytes));
    if (c.accepted) {
      ASSERT_TRUE(got) << got.error().full_text();
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ(read_text((*got)->path), bytes);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().full_text(),
                "The latest published launcher is older than this build. The current launcher was kept.");
    }
  }
}

TEST_F(DownloadLauncherUpdate, AHostileReleaseIsNeverTrusted) {
  const std::string bytes = stand_in_bytes();
  std::string tampered = bytes;
  // XOR with a value other than zero is sure to change the byte and keeps the size, so the digest
  // alone can tell the two files apart.
  tampered[tampered.size() / 2] ^= 0x5A;

  struct Case {
    const char* what;
    std::string served;
    std::function<void(Release&)> edit;
    std::string message;  // the error's own message
    bool requested;       // whether the download was even asked for
  };
  // Apart from its one change each row is a valid release. Faults in the release's own data are
  // refused before a request is sent; faults in the served file can show only after it.
  const std::vector<Case> cases = {
      {"served bytes differ from the digest", tampered, [](Release&) {},
       "The Launcher download failed its integrity check.", true},
      {"announced size differs from the file", bytes, [](Release& r) { r.assets[0].size += 1; },
       std::string(kDownloadIntegrity), true},
      {"address on another host", bytes,
       [](Release& r) {
         r.assets[0].browser_download_url = "https://elsewhere.invalid/morvanta/brisquel-launcher/releases/download/"
                                            "v0.2.29/" + launcher_asset_name();
       },
       "The launcher download has no valid GitHub URL or SHA-256.", false},
      {"address in other letter case", bytes,
       [](Release& r) { r.assets[0].browser_download_url = ascii_upper(r.assets[0].browser_download_url); },
       "The launcher download has no valid GitHub URL or SHA-256.", false},
      {"upper-case digest", bytes, [](Release& r) { r.assets[0].digest = "sha256:" + ascii_upper(r.assets[0].digest->substr(7)); },
       "The launcher download has no valid GitHub URL or SHA-256.", false},
      {"no digest", bytes, [](Release& r) { r.assets[0].digest.reset(); }, "The launcher download has no SHA-256.",
       false},
      {"two launcher assets", bytes, [](Release& r) { r.assets.push_back(r.assets[0]); },
       "This release does not contain a launcher for this platform. Open View release to check its downloads.",
       false},
      {"not a launcher program", "#!/bin/sh\necho hello\n",
       [](Release& r) {
         const std::string script = "#!/bin/sh\necho hello\n";
         r.assets[0].digest = "sha256:" + sha256_hex(script);
         r.assets[0].size = script.size();
       },
       "The executable has no valid version information.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store for each row. Most rows share one digest, so a file or partial download left by
    // an earlier row could otherwise be picked up here.
    TempFolder fresh;
    root_ = fresh / "updates";
    // The server and its log are shared by the rows, so what counts is whether the number grew.
    const std::size_t before = server_.requests().size();
    publish(server_, c.served);
    // Built from the untouched bytes and not from c.served, which is how the tampered row gets a
    // digest that doesn't match.
    Release release = release_for(bytes);
    c.edit(release);
    auto got = download(release);
    ASSERT_FALSE(got) << "trusted: " << path_text(got && *got ? (*got)->path : fs::path());
    EXPECT_EQ(got.error().message(), c.message) << got.error().full_text();
    EXPECT_EQ(server_.requests().size() > before, c.requested);
    EXPECT_EQ(read_text(running_), "the launcher that runs now");
    // In these two outcomes the bytes agree with the digest and fail a later check, so the store
    // may already hold the file. The other rows must leave no launcher there.
    if (c.message != kDownloadIntegrity && c.message != "The executable has no valid version information.") {
      EXPECT_TRUE(stored_launchers(root_).empty());
    }
  }
}

TEST_F(DownloadLauncherUpdate, AManagedInstallationDownloadsNothing) {
  const std::string bytes = stand_in_bytes();
  publish(server_, bytes);
  ScopedEnv managed("TARVEXLAUNCHER", "1");
  auto got = download(release_for(bytes));
  // Unlike the release request, which answers "no release" in managed mode, the download is
  // refused with an error.
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), kManagedUpdate);
  EXPECT_TRUE(server_.requests().empty());
}

// ---------------------------------------------------------------- second-stage arguments

TEST(ParseFinishUpdateRequest, TakesOnlyAWellFormedRequest) {
  TempFolder dir;
  write_text(dir / "launcher", "old");
  write_text(dir / "download", "new");
  const std::string target = path_text(dir / "launcher");
  const std::string download = path_text(dir / "download");
  const std::string digest(64, 'a');
  // A process that waited for its own end would never finish, so its own id is among the refused
  // ones below.
  const std::string own = std::to_string(platform::current_process_id());
  using Args = std::vector<std::string>;
  const std::string arg0(kFinishUpdateArgument);

  // The plus sign is part of the check: parse_whole_number allows one, and the id comes out as
  // 4711.
  auto ok = parse_finish_update_request({arg0, target, "+4711", download, digest});
  ASSERT_TRUE(ok) << ok.error().full_text();
  EXPECT_EQ(ok->target, dir / "launcher");
  EXPECT_EQ(ok->download, dir / "download");
  EXPECT_EQ(ok->sha256, digest);
  EXPECT_EQ(ok->parent_process_id, 4711u);
  // 2^32 - 1 is the largest id accepted; the table below has the next number, which is refused.
  EXPECT_TRUE(parse_finish_update_request({arg0, target, "4294967295", download, digest}));

  struct Case {
    const char* what;
    Args args;
    std::string full_text;
  };
  // An id that can't be read keeps its reason in the error, while a request of the wrong form gets
  // one general sentence.
  const std::string bad_parent = "Invalid parent process";
  const std::vector<Case> cases = {
      {"four arguments", {arg0, target, "12", download}, std::string(kInvalidRequest)},
      {"six arguments", {arg0, target, "12", download, digest, "x"}, std::string(kInvalidRequest)},
      {"other first argument", {"--finish-launcher-updates", target, "12", download, digest},
       std::string(kInvalidRequest)},
      {"process id 0", {arg0, target, "0", download, digest}, std::string(kInvalidRequest)},
      {"own process id", {arg0, target, own, download, digest}, std::string(kInvalidRequest)},
      {"relative target", {arg0, "launcher", "12", download, digest}, std::string(kInvalidRequest)},
      {"relative download", {arg0, target, "12", "download", digest}, std::string(kInvalidRequest)},
      {"download is the target", {arg0, target, "12", path_text(dir / "sub" / ".." / "launcher"), digest},
       std::string(kInvalidRequest)},
      {"upper-case digest", {arg0, target, "12", download, std::string(64, 'A')}, std::string(kInvalidRequest)},
      {"63 digits", {arg0, target, "12", download, std::string(63, 'a')}, std::string(kInvalidRequest)},
      {"negative id", {arg0, target, "-5", download, digest}, bad_parent + ": not a decimal number: \"-5\""},
      {"blank in id", {arg0, target, " 5", download, digest}, bad_parent + ": not a decimal number: \" 5\""},
      {"empty id", {arg0, target, "", download, digest}, bad_parent + ": no digits"},
      {"id past 32 bits", {arg0, target, "4294967296", download, digest},
       bad_parent + ": number too large for a process id"},
  };
  // The row with "sub/.." needs this folder, since the path can't be resolved to the launcher
  // without it. The table holds just text, so creating the folder after it is early enough.
  fs::create_directories(dir / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = parse_finish_update_request(c.args);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(), c.full_text);
  }

  // Where programs carry a suffix the target must be one (EXE in capitals too);
  // here programs have none, so no extension is required.
  for (const char* name : {"launcher.com", "launcher.EXE", "launcher"}) {
    SCOPED_TRACE(name);
    const bool wanted = platform::kExeSuffix.empty() || std::string_view(name).ends_with(".EXE");
    // Two of these names don't exist on disk, so the parser judges the target by its path and does
    // not require the file to be there.
    EXPECT_EQ(parse_finish_update_request({arg0, path_text(dir / name), "12", download, digest}).has_value(), wanted);
  }
}

// ---------------------------------------------------------------- replacement and second stage

TEST(ReplaceLauncherFile, WritesOnlyTheCheckedBytes) {
  TempFolder dir;
  const fs::path target = dir / "app" / "Morvanta Brisquel Launcher";
  write_text(target, "old launcher");
  write_text(dir / "download", "new launcher");
  const std::string digest = sha256_hex("new launcher");

  // Same length, with one letter in another case: a check of the size alone would let it through.
  write_text(dir / "tampered", "new launcheR");
  auto refused = replace_launcher_file(dir / "tampered", target, digest);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(),
            "The downloaded launcher changed before replacement. The current launcher was kept.");
  EXPECT_EQ(read_text(target), "old launcher");

  ASSERT_TRUE(replace_launcher_file(dir / "download", target, digest));
  EXPECT_EQ(read_text(target), "new launcher");
  // The download was written as a plain file and not marked executable, so the replacement has to
  // set the bit itself.
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_exec, fs::perms::none);
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir / "app")) left.push_back(entry.path().filename());
  // No temporary file may stay beside the launcher after the swap.
  EXPECT_EQ(left, std::vector<fs::path>{"Morvanta Brisquel Launcher"});
}

// The folder of one second-stage run: the old launcher and a verified download.
struct StageFolder {
  TempFolder dir;
  fs::path app = dir / "app";
  fs::path target = app / platform::program_name(kLauncherProgramBase);
  fs::path download = dir / "updates" / "Launcher-0123456789ab" / platform::program_name(kLauncherProgramBase);
  fs::path record = dir / "launched.txt";
  std::string new_bytes = stand_in_bytes();

  StageFolder() {
    write_text(target, "old launcher");
    write_text(download, new_bytes);
    platform::make_executable(download);
  }
  std::vector<std::string> arguments(std::uint64_t parent) const {
    // The digest comes from new_bytes in memory and not from the file. A test can change the file
    // afterwards and these arguments still describe the right one.
    return {std::string(kFinishUpdateArgument), path_text(target), std::to_string(parent), path_text(download),
            sha256_hex(new_bytes)};
  }
};

platform::Process start_helper(std::vector<std::string> arguments) {
  return test::start_child(helper_program("tool_child"), std::move(arguments));
}

// The id of a process that has ended and been reaped: no process has it now.
std::uint64_t id_of_an_ended_process() {
  // The id is taken while the process object is still fresh; the loop then waits until the end has
  // been seen. Callers get an id for a parent that is already gone.
  platform::Process child = start_helper({"exit", "0"});
  const std::uint64_t id = child.id();
  while (!has_ended(child)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return id;
}

class FinishLauncherUpdate : public Clean {
protected:
  // Cleared here and set by each test to its own file. The new launcher writes that file when it
  // starts, so its presence is the proof of a start.
  ScopedEnv record_{"MORVANTA_TEST_LAUNCH_RECORD", nullptr};
};

TEST_F(FinishLauncherUpdate, WaitsForTheLiveParentThenReplacesAndStarts) {
  StageFolder stage;
  ScopedEnv record("MORVANTA_TEST_LAUNCH_RECORD", stage.record.c_str());
  platform::Process parent = start_helper({"sleep", "400"});

  // The limit of 30 seconds is far above the parent's 400 ms, so a slow machine doesn't turn the
  // wait into a failure.
  ASSERT_TRUE(finish_launcher_update(stage.arguments(parent.id()), std::chrono::milliseconds(30000)));
  EXPECT_TRUE(has_ended(parent)) << "replaced before the previous launcher ended";
  EXPECT_EQ(read_text(stage.target), stage.new_bytes);
  // The new launcher is a separate process and may still be starting when the call returns, so its
  // record is waited for and not read at once.
  ASSERT_TRUE(wait_for_file(stage.record));
  EXPECT_EQ(read_text(stage.record), path_text(stage.app) + "\n0\n");
  // The download is copied into place and not moved, so it is still there afterwards.
  EXPECT_EQ(read_text(stage.download), stage.new_bytes);
}

TEST_F(FinishLauncherUpdate, AnEndedParentIsNotWaitedFor) {
  StageFolder stage;
  ScopedEnv record("MORVANTA_TEST_LAUNCH_RECORD", stage.record.c_str());
  // A limit of zero leaves no time to wait, so success shows that an ended parent is recognised at
  // once.
  ASSERT_TRUE(finish_launcher_update(stage.arguments(id_of_an_ended_process()), std::chrono::milliseconds(0)));
  EXPECT_EQ(read_text(stage.target), stage.new_bytes);
  EXPECT_TRUE(wait_for_file(stage.record));
}

TEST_F(FinishLauncherUpdate, GivesUpWhileTheParentRuns) {
  StageFolder stage;
  ScopedEnv record("MORVANTA_TEST_LAUNCH_RECORD", stage.record.c_str());
  platform::Process parent = start_helper({"sleep", "1000"});
  // The parent runs for 1000 ms and the limit is 200 ms, so it is still alive when the wait ends.
  // Nothing has been replaced or started by then.
  auto got = finish_launcher_update(stage.arguments(parent.id()), std::chrono::milliseconds(200));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), "Close the previous launcher before retrying the update.");
  EXPECT_FALSE(has_ended(parent));
  EXPECT_EQ(read_text(stage.target), "old launcher");
  EXPECT_FALSE(fs::exists(stage.record));
}

TEST_F(FinishLauncherUpdate, RefusesATamperedDownloadAndManagedMode) {
  StageFolder stage;
  ScopedEnv record("MORVANTA_TEST_LAUNCH_RECORD", stage.record.c_str());
  // Built before the download is changed below, so the digest belongs to the original bytes. Both
  // calls use the same arguments.
  const auto arguments = stage.arguments(id_of_an_ended_process());
  {
    // The download is still intact here, which leaves managed mode as the reason for the refusal.
    ScopedEnv managed("TARVEXLAUNCHER", "1");
    auto got = finish_launcher_update(arguments, std::chrono::milliseconds(0));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().full_text(), kManagedUpdate);
  }
  write_text(stage.download, stage.new_bytes + "x");
  auto got = finish_launcher_update(arguments, std::chrono::milliseconds(0));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().full_text(), "The downloaded launcher failed its integrity check.");
  EXPECT_EQ(read_text(stage.target), "old launcher");
  EXPECT_FALSE(fs::exists(stage.record));
}

// ---------------------------------------------------------------- both stages as processes

TEST_F(DownloadLauncherUpdate, BothStagesReplaceTheLauncherAndStartTheNewOne) {
  const std::string bytes = stand_in_bytes();
  publish(server_, bytes, /*cut_first_answer=*/true);
  ASSERT_FALSE(download(release_for(bytes)));  // cut half way
  auto got = download(release_for(bytes));
  ASSERT_TRUE(got && got->has_value()) << (got ? "" : got.error().full_text());
  // A copy of the inner value, since got holds a result that holds an optional.
  const LauncherDownload downloaded = **got;

  const fs::path app = dir_ / "app";
  const fs::path target = app / platform::program_name(kLauncherProgramBase);
  write_text(target, "old launcher");
  const fs::path record = dir_ / "launched.txt";
  // The first stage runs as a process of its own because the second stage waits for its parent to
  // end. Inside the test process that wait would not finish. The empty TARVEXLAUNCHER leaves the
  // installation unmanaged.
  const test::Finished first = run(
      helper_program("update_driver"), {"first-stage", path_text(downloaded.path), path_text(target), downloaded.sha256},
      {{"MORVANTA_TEST_LAUNCH_RECORD", record.string()}, {"TARVEXLAUNCHER", ""}});
  // The pipes close only once the updater and the new launcher are gone too,
  // so any error of the second stage shows here as well.
  EXPECT_EQ(first.code, 0) << first.errors;
  EXPECT_EQ(first.errors, "");

  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(read_text(record), path_text(app) + "\n0\n");
  EXPECT_EQ(read_text(target), bytes);
  const fs::path updater = downloaded.path.parent_path() / updater_program_name();
  // The running program, here the driver, is copied beside the download and does the second stage
  // from there. The target is then not the file being executed while it is replaced.
  EXPECT_EQ(read_text(updater), read_text(helper_program("update_driver")));
  EXPECT_NE(fs::status(updater).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(read_text(downloaded.path), bytes) << "the download stays for a later update";
}

TEST_F(DownloadLauncherUpdate, TheFirstStageRefusesAChangedDownload) {
  const std::string bytes = stand_in_bytes();
  publish(server_, bytes);
  auto got = download(release_for(bytes));
  ASSERT_TRUE(got && got->has_value());
  const LauncherDownload downloaded = **got;
  // Changes the file after the download was verified, so the first stage has to check the digest
  // again and can't rely on the earlier result.
  write_text(downloaded.path, bytes + "appended");

  const fs::path target = dir_ / "app" / platform::program_name(kLauncherProgramBase);
  write_text(target, "old launcher");
  const test::Finished first =
      run(helper_program("update_driver"),
                   {"first-stage", path_text(downloaded.path), path_text(target), downloaded.sha256},
                   {{"TARVEXLAUNCHER", ""}});
  EXPECT_EQ(first.code, 1);
  EXPECT_EQ(first.errors, "The downloaded launcher changed before the update.\n");
  // The refusal comes before the updater copy is written, so neither the store folder nor the
  // target changes.
  EXPECT_FALSE(fs::exists(downloaded.path.parent_path() / updater_program_name()));
  EXPECT_EQ(read_text(target), "old launcher");
}

// The launcher itself as the updater: its entry hands the arguments on.
TEST(LauncherEntry, FinishesAnUpdateOrGivesUp) {
  StageFolder stage;
  const fs::path updater = stage.download.parent_path() / updater_program_name();
  ASSERT_TRUE(write_program_atomically(updater, read_text(MORVANTA_LAUNCHER_PATH)));
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"MORVANTA_TEST_LAUNCH_RECORD", stage.record.string()}, {"TARVEXLAUNCHER", ""},
      {"MORVANTA_TEST_TIMEOUT_MS", "300"}};

  platform::Process parent = start_helper({"sleep", "1000"});
  const test::Finished waited = run(updater, stage.arguments(parent.id()), environment);
  EXPECT_EQ(waited.code, 1);
  EXPECT_EQ(waited.errors, "Close the previous launcher before retrying the update.\n");
  EXPECT_EQ(read_text(stage.target), "old launcher");

  // The failed run changed nothing, so the same folder and environment serve again. With an ended
  // parent the update goes through.
  const test::Finished finished = run(updater, stage.arguments(id_of_an_ended_process()), environment);
  EXPECT_EQ(finished.code, 0) << finished.errors;
  ASSERT_TRUE(wait_for_file(stage.record));
  EXPECT_EQ(read_text(stage.record), path_text(stage.app) + "\n0\n");
  EXPECT_EQ(read_text(stage.target), stage.new_bytes);
}

std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  return entries;
}

// Killed once the swap's temporary copy is complete and synced, the updater
// leaves the old launcher whole and that copy beside it; the next start of the
// launcher, or the next update, removes the copy and nothing else.
TEST(LauncherEntry, TheNextStartRemovesWhatAKilledSwapLeft) {
  const std::string launcher_bytes = read_text(MORVANTA_LAUNCHER_PATH);
  const std::string name = platform::program_name(kLauncherProgramBase);
  // Both ways of tidying up start from the same state, so the folder is built anew for each pass.
  for (const bool next_is_update : {false, true}) {
    SCOPED_TRACE(next_is_update ? "the next update" : "the next start of the window");
    StageFolder stage;
    // The old launcher has to be the real program here, because one of the two passes starts it.
    write_text(stage.target, launcher_bytes);
    platform::make_executable(stage.target);
    const fs::path updater = stage.download.parent_path() / updater_program_name();
    ASSERT_TRUE(write_program_atomically(updater, launcher_bytes));
    // Names like it that are not a swap's copy of this launcher, and a copy
    // that is not beside it.
    const fs::path outside = stage.dir / "outside.txt";
    write_text(outside, "kept");
    // A swap's copy is named after the launcher, then ".tmp" and six letters or digits. The rows
    // break this one at a time: no or another launcher name, five or seven characters, a hyphen,
    // capitals. The last two have a right name but are a folder, or lie in a subfolder.
    const std::vector<fs::path> kept = {
        stage.app / ".tmpAbc123",
        stage.app / "other.tmpAbc123",
        stage.app / (name + ".tmpAbc12"),
        stage.app / (name + ".tmpAbc1234"),
        stage.app / (name + ".tmpAb-123"),
        stage.app / (name + ".TMPAbc123"),
        stage.app / (name + ".tmpFolder") / "inside",
        stage.app / "sub" / (name + ".tmpAbc123"),
    };
    for (const fs::path& path : kept) write_text(path, "kept");
    // The name has the right form, "Link01" being six characters, so being a link is the one thing
    // that keeps it from being removed.
    const fs::path link = stage.app / (name + ".tmpLink01");
    fs::create_symlink(outside, link);
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"MORVANTA_TEST_LAUNCH_RECORD", stage.record.string()}, {"TARVEXLAUNCHER", ""},
        {"MORVANTA_TEST_TIMEOUT_MS", "300"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    // Works on a copy of the list, so the fault applies to the one run that asks for it and the
    // next run is undisturbed.
    auto environment_with = [&](std::string variable, std::string value) {
      auto all = environment;
      all.emplace_back(std::move(variable), std::move(value));
      return all;
    };

    // Taken after the near names and the link are in place, so that the copy can be told from them
    // by comparison.
    const std::vector<fs::path> before = entries_of(stage.app);
    const test::Finished killed = run(updater, stage.arguments(id_of_an_ended_process()),
                                      environment_with("MORVANTA_TEST_FAULT", "atomic-write-synced"));
    // Exit code 86 shows that the process ended at the named fault point. Another code would mean
    // that the swap finished or failed earlier, and the rest would prove nothing.
    ASSERT_EQ(killed.code, 86) << killed.errors;
    EXPECT_EQ(read_text(stage.target), launcher_bytes) << "the old launcher stays whole";
    std::vector<fs::path> copies = entries_of(stage.app);
    // Drops the entries that were there before; what remains was left by the killed run and must
    // be a single file.
    std::erase_if(copies, [&](const fs::path& path) { return std::ranges::count(before, path) > 0; });
    ASSERT_EQ(copies.size(), 1u);
    const fs::path copy = copies[0];
    // Ties the name seen on disk to the rule used for tidying. If the two drifted apart, leftover
    // copies would no longer be recognised.
    EXPECT_TRUE(is_swap_temporary_name(path_text(copy.filename()), name)) << copy;
    EXPECT_EQ(read_text(copy), stage.new_bytes);

    if (next_is_update) {
      // The update has to remove the old copy as well as finish its own swap, which makes and uses
      // up another temporary file.
      const test::Finished updated = run(updater, stage.arguments(id_of_an_ended_process()), environment);
      EXPECT_EQ(updated.code, 0) << updated.errors;
      EXPECT_EQ(read_text(stage.target), stage.new_bytes);
    } else {
      // No display: the window cannot open, but the launcher's folder is tidied first.
      const test::Finished started = run(stage.target, {}, environment);
      EXPECT_EQ(started.code, 1) << started.errors;
      EXPECT_TRUE(started.errors.starts_with("The window could not be opened: ")) << started.errors;
    }
    EXPECT_FALSE(fs::exists(copy)) << copy;
    for (const fs::path& path : kept) EXPECT_EQ(read_text(path), "kept") << path;
    // Both the link and the file it points to must survive, so tidying neither removes the link
    // nor follows it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(outside), "kept");
  }
}

}  // namespace
}  // namespace morvanta
