/*
 * Runs the resumable downloader and the tool package installer against a local test server and
 * real files in temporary folders. The first part of a server path picks how the server answers,
 * for example with a short body, a wrong range or a pause. A typical test builds a job context,
 * makes the call and then compares the result or error text with the bytes on disk, the reported
 * progress and the requests the server logged. What one call leaves on disk is what a later call
 * resumes or reuses, so the order of calls within a test matters.
 */
#include "tools/downloads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/files.h"
#include "support/archive_fixtures.h"
#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::LoopbackServer;
using test::make_archive;
using test::read_text;
using test::TempFolder;
using test::write_text;

// Collects what the progress sink receives. The sink appends under the mutex, while the tests read
// the list without it after the call has returned, so they rely on no report arriving later than
// that.
struct Events {
  std::mutex mutex;
  std::vector<ProgressEvent> list;
};

// The sink keeps a reference to events, so events must outlive the returned context. The tests
// declare the folder, then the events, then the context, which destroys them in the reverse order.
JobContext make_context(const TempFolder& dir, Events& events) {
  auto context = create_job_context(
      [&events](ProgressEvent e) {
        std::lock_guard<std::mutex> g(events.mutex);
        events.list.push_back(std::move(e));
      },
      dir / "job.log");
  EXPECT_TRUE(context);
  return std::move(*context);
}

// Byte i is 'a' + (7 * i) % 26, so the text starts a, h, o, v, c. As 7 and 26 share no factor, the
// pattern repeats only every 26 bytes, and a piece written 10 or 40 bytes out of place changes the
// content, which a run of equal bytes would hide.
std::string numbered_bytes(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
  return data;
}

// One row of the table below: how the server answers, what is on disk beforehand, and which
// requests and which outcome must follow.
struct DownloadCase {
  const char* name;
  std::string path;            // server path, {file} replaced below
  std::size_t partial;         // bytes already on disk before the call
  // "-" stands for a request without a Range header. The length of the list is also the exact
  // number of requests expected.
  std::vector<std::string> ranges;  // Range headers the server must see, in order
  const char* error;           // nullptr: success with the whole file
};

// One server handles all rows and its request log keeps growing, so each row looks only at the
// entries added since the row before.
TEST(DownloadResumable, AnswersOfTheServer) {
  LoopbackServer server;
  const std::string full = numbered_bytes(100);
  server.add_file("pkg.bin", full);
  // With 10 of 100 bytes on disk and answers of at most 40 bytes, the client gets 10-49, 50-89 and
  // 90-99, hence three requests. In the row where the total changes, the first piece is accepted
  // and the second answer is refused. "%20" and "%2F" in a path carry the space and slash of the
  // range to answer with: "bytes 10-100/100" is invalid because the last byte of 100 has index 99.
  const DownloadCase cases[] = {
      {"fresh download", "/files/pkg.bin", 0, {"-"}, nullptr},
      {"resume with 206", "/files/pkg.bin", 10, {"bytes=10-"}, nullptr},
      {"200 to a range request rewrites", "/norange/pkg.bin", 10, {"bytes=10-"}, nullptr},
      {"416 starts over once", "/always416/pkg.bin", 10, {"bytes=10-", "-"}, nullptr},
      {"206 covering part of the rest", "/chunk/40/pkg.bin", 10, {"bytes=10-", "bytes=50-", "bytes=90-"}, nullptr},
      {"no length completes at the end", "/nolength/pkg.bin", 0, {"-"}, nullptr},
      {"range that does not start at the offset", "/range/bytes%200-99%2F100/pkg.bin", 10, {"bytes=10-"},
       "The download server returned an invalid resume range."},
      {"total changes in a retry", "/chunk-total/40/pkg.bin", 10, {"bytes=10-", "bytes=50-"},
       "The download server returned an invalid resume range."},
      {"end not below total", "/range/bytes%2010-100%2F100/pkg.bin", 10, {"bytes=10-"},
       "The download server returned an invalid resume range."},
      {"range without unit", "/range/10-99%2F100/pkg.bin", 10, {"bytes=10-"},
       "The download server returned an invalid resume range."},
      {"range without slash", "/range/bytes%2010-99/pkg.bin", 10, {"bytes=10-"}, "Invalid download range"},
      {"non-ASCII range", "/range/bytes%2010-99%2F100%C3%A9/pkg.bin", 10, {"bytes=10-"},
       "The download server returned an invalid resume range."},
      {"short body", "/short/pkg.bin", 0, {"-"}, "Download interrupted. Retry to resume Pkg."},
      {"not modified", "/status/304", 0, {"-"}, "Unexpected download response."},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    // A new folder for each row keeps the partial file of one row from being resumed by the next.
    TempFolder dir;
    Events events;
    JobContext context = make_context(dir, events);
    const fs::path target = dir / "pkg.download";
    // The partial file is a true prefix of the content, so a correct resume ends with exactly the
    // full bytes. With 0 no file is created at all.
    if (c.partial) write_text(target, full.substr(0, c.partial));
    auto result = download_resumable(context, server.url(c.path), target, "Pkg");
    const auto requests = server.requests();
    // This has to be an ASSERT: the loop below indexes the log by the expected count and would run
    // past its end if a request were missing.
    ASSERT_EQ(requests.size(), seen + c.ranges.size()) << c.name << "\n" << testing::PrintToString(requests);
    for (std::size_t i = 0; i < c.ranges.size(); ++i) {
      // A log line holds the path, the range and the client's name, separated by spaces. Cutting
      // after the first space drops the path and leaves, for example, "bytes=10-" and the name.
      const std::string& line = requests[seen + i];
      EXPECT_EQ(line.substr(line.find(' ') + 1), c.ranges[i] + " MorvantaBrisquelTarvex-Launcher") << c.name;
    }
    seen = requests.size();
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().full_text(), c.error) << c.name;
    } else {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(result) << c.name << ": " << result.error().full_text();
      EXPECT_EQ(read_text(target), full) << c.name;
      if (c.path.starts_with("/nolength")) {
        // Without a length there is no final report and no percent.
        for (const auto& e : events.list) EXPECT_EQ(e.percent, -1);
        continue;
      }
      ASSERT_FALSE(events.list.empty()) << c.name;
      // Only the last report is fixed; how many come before it is left open.
      const ProgressEvent& last = events.list.back();
      EXPECT_EQ(last.title, "Downloading Pkg");
      EXPECT_EQ(last.percent, 100) << c.name;
      // 100 bytes are about 0.0001 MiB, so both sizes print as 0.0. The speed differs from run to
      // run, so only its unit is checked.
      EXPECT_TRUE(last.detail.starts_with("0.0 MiB / 0.0 MiB  |  ")) << last.detail;
      EXPECT_TRUE(last.detail.ends_with(" MiB/s")) << last.detail;
    }
  }
}

// The first answer breaks off after half of the 5000 bytes. The second call gets the same target
// and must take its starting offset, 2500, from the size of the file found there.
TEST(DownloadResumable, InterruptedDownloadsAreResumedByTheNextCall) {
  LoopbackServer server;
  const std::string full = numbered_bytes(5000);
  server.add_file("big.bin", full);
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  const fs::path target = dir / "big.download";
  auto first = download_resumable(context, server.url("/short/big.bin"), target, "Big");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().full_text(), "Download interrupted. Retry to resume Big.");
  EXPECT_EQ(read_text(target), full.substr(0, 2500));
  ASSERT_TRUE(download_resumable(context, server.url("/files/big.bin"), target, "Big"));
  EXPECT_EQ(read_text(target), full);
  // Cutting at the last space removes the client's name and leaves the path and the range.
  EXPECT_EQ(server.requests().back().substr(0, server.requests().back().rfind(' ')), "/files/big.bin bytes=2500-");
}

TEST(DownloadResumable, ErrorStatusesAndStalls) {
  LoopbackServer server;
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  auto missing = download_resumable(context, server.url("/status/404"), dir / "x", "X");
  ASSERT_FALSE(missing);
  // The wording is left open; only the status code has to appear in the message.
  EXPECT_NE(missing.error().full_text().find("404"), std::string::npos) << missing.error().full_text();

  // The lambda limits the short timeout to this one download, so the setting does not reach the
  // rest of the test.
  auto stalled = [&] {
    test::ScopedEnv timeout("MORVANTA_TEST_TIMEOUT_MS", "1000");
    return download_resumable(context, server.url("/stall/x"), dir / "stalled", "X");
  }();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(read_text(dir / "stalled"), "0123456789");  // the partial file stays for a resume
}

// A chunked answer has no length; when it is cut short, the client's error is
// the result and the partial file stays, so the next call resumes it.
TEST(DownloadResumable, CutChunkedAnswerIsResumedByTheNextCall) {
  LoopbackServer server;
  const std::string full = numbered_bytes(4000);
  server.add_file("pkg.bin", full);
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  const fs::path target = dir / "pkg.download";
  auto cut = download_resumable(context, server.url("/cutchunked/pkg.bin"), target, "Pkg");
  ASSERT_FALSE(cut);
  // Only the start is compared, because the address that follows belongs to the server of this
  // run.
  EXPECT_TRUE(cut.error().full_text().starts_with("error sending request for url (")) << cut.error().full_text();
  // Half of the 4000 bytes had arrived, so the next request has to start at 2000.
  EXPECT_EQ(read_text(target), full.substr(0, 2000));
  ASSERT_TRUE(download_resumable(context, server.url("/files/pkg.bin"), target, "Pkg"));
  EXPECT_EQ(read_text(target), full);
  EXPECT_EQ(server.requests().back().substr(0, server.requests().back().rfind(' ')), "/files/pkg.bin bytes=2000-");
}

// A pause in the middle of a body is cut once nothing has arrived for the
// limit, not seconds later: a pause of twice the limit fails, and one of a
// fifth of it does not.
TEST(DownloadResumable, PauseInTheBodyIsCutAtTheLimit) {
  LoopbackServer server;
  const std::string full = numbered_bytes(3000);
  server.add_file("pkg.bin", full);
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  test::ScopedEnv timeout("MORVANTA_TEST_TIMEOUT_MS", "2500");

  // The two downloads use different targets. With a shared one, the second would resume after the
  // 10 bytes kept by the first instead of fetching the whole body.
  auto paused = download_resumable(context, server.url("/pause/5000/pkg.bin"), dir / "long", "Pkg");
  ASSERT_FALSE(paused);
  EXPECT_NE(paused.error().full_text().find("timed out"), std::string::npos) << paused.error().full_text();
  EXPECT_EQ(read_text(dir / "long"), full.substr(0, 10));

  ASSERT_TRUE(download_resumable(context, server.url("/pause/500/pkg.bin"), dir / "short", "Pkg"));
  EXPECT_EQ(read_text(dir / "short"), full);
}

// Well-formed, so a call that uses it passes the format check and gets as far as comparing it with
// the real bytes.
constexpr const char* kZeroDigest = "0000000000000000000000000000000000000000000000000000000000000000";

// One digest is a character short; the other has the full 64 characters but ends in 'g', which is
// not a hex digit. The missing root folder shows that the check comes before any folder is
// created.
TEST(EnsureToolPackage, RefusesMalformedDigestsBeforeTouchingTheDisk) {
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  for (const std::string digest : {std::string(63, 'a'), std::string(63, 'a') + "g"}) {
    auto result = ensure_tool_package(context, "Ninja", "https://x/ninja.zip", digest, "ninja", dir / "root");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().full_text(), "Invalid package digest.");
  }
  EXPECT_FALSE(fs::exists(dir / "root"));
}

// Goes through the life of a package in one root folder: a broken folder in its place, a fresh
// install, reuse without the network, and an archive that lacks the expected file.
TEST(EnsureToolPackage, DownloadsVerifiesUnpacksAndReuses) {
  LoopbackServer server;
  const std::string zip = make_archive({{"tool/bin/tool", "#!/bin/sh\n"}, {"tool/readme.txt", "hello"}});
  server.add_file("tool.zip", zip);
  server.add_file("other.zip", make_archive({{"elsewhere.txt", "x"}}));
  const std::string digest = sha256_hex(zip);
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  const fs::path root = dir / "packages";
  // The folder name carries the first 12 digits of the archive's digest, so archives with
  // different content normally get different folders under the same package name.
  const fs::path package_folder = root / ("Tool-" + digest.substr(0, 12));

  // An old package folder without its layout file is set aside, not reused.
  fs::create_directories(package_folder / "junk");
  auto proof = ensure_tool_package(context, "Tool", server.url("/files/tool.zip"), digest, "tool/bin/tool", root);
  ASSERT_TRUE(proof) << proof.error().full_text();
  // The result is the full path of the layout file inside the package folder.
  EXPECT_EQ(*proof, package_folder / "tool" / "bin" / "tool");
  EXPECT_EQ(read_text(package_folder / "tool" / "readme.txt"), "hello");
  EXPECT_FALSE(fs::exists(root / ("Tool-" + digest.substr(0, 12) + ".download")));
  // The old folder must have been moved as a whole: its new name is "incomplete-" (11 characters)
  // plus a 36-character UUID, and "junk" is still inside. No ".tmp" entry may remain from
  // unpacking.
  int aside = 0, temporary = 0;
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with("incomplete-")) {
      ++aside;
      EXPECT_EQ(n.size(), 11u + 36u);
      EXPECT_TRUE(fs::is_directory(e.path() / "junk"));
    }
    if (n.starts_with(".tmp")) ++temporary;
  }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(temporary, 0);

  const std::size_t requests = server.requests().size();
  // Clearing the list leaves only the reports of the second call, which must be the single one
  // about cached tools.
  events.list.clear();
  auto again = ensure_tool_package(context, "Tool", server.url("/files/tool.zip"), digest, "tool/bin/tool", root);
  ASSERT_TRUE(again);
  EXPECT_EQ(server.requests().size(), requests);
  ASSERT_EQ(events.list.size(), 1u);
  EXPECT_EQ(events.list[0], (ProgressEvent{"Tool", "Using cached tools", 100, 0}));

  // A package whose layout file is missing after unpacking.
  const std::string other_digest = sha256_hex(make_archive({{"elsewhere.txt", "x"}}));
  // The digest comes from a second make_archive call, so equal entries must give equal bytes.
  // Otherwise the call would stop at the integrity check and never reach the missing layout file.
  auto incomplete =
      ensure_tool_package(context, "Other", server.url("/files/other.zip"), other_digest, "bin/other", root);
  ASSERT_FALSE(incomplete);
  EXPECT_EQ(incomplete.error().full_text(), "The Other download is incomplete.");
  // The download itself was intact, so it stays, while the folder it was unpacked into is removed.
  EXPECT_TRUE(fs::is_regular_file(root / ("Other-" + other_digest.substr(0, 12) + ".download")));
  for (const auto& e : fs::directory_iterator(root)) EXPECT_FALSE(e.path().filename().string().starts_with(".tmp"));
}

TEST(EnsureToolPackage, DigestMismatchDeletesTheDownload) {
  LoopbackServer server;
  server.add_file("tool.zip", make_archive({{"a", "b"}}));
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  auto result = ensure_tool_package(context, "Tool", server.url("/files/tool.zip"), kZeroDigest, "a", dir / "root");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_text(), "The Tool download failed its integrity check.");
  // The file name uses the expected digest, not that of the bytes received. The rejected file must
  // go, as a later call would otherwise find it as a leftover download.
  EXPECT_FALSE(fs::exists(dir / "root" / "Tool-000000000000.download"));
}

TEST(EnsureToolPackage, SingleFilePackagesAndLeftoverDownloads) {
  LoopbackServer server;
  const std::string program = "#!/bin/sh\necho launcher\n";
  server.add_file("launcher", program);
  const std::string digest = sha256_hex(program);
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  const fs::path root = dir / "root";
  const std::string url = server.url("/files/launcher");

  // A complete download left by a run that crashed after verifying is not fetched again.
  write_text(root / ("Launcher-" + digest.substr(0, 12) + ".download"), program);
  // The address has no archive ending, so the downloaded file is itself the package and is
  // installed under the layout name.
  auto proof = ensure_tool_package(context, "Launcher", url, digest, "Morvanta Brisquel Launcher", root);
  ASSERT_TRUE(proof) << proof.error().full_text();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_text(*proof), program);
  EXPECT_NE(fs::status(*proof).permissions() & fs::perms::owner_exec, fs::perms::none);

  // An altered single-file package is downloaded again.
  write_text(*proof, "tampered");
  // For a single-file package the content is checked again before reuse; that the file exists is
  // not enough.
  auto again = ensure_tool_package(context, "Launcher", url, digest, "Morvanta Brisquel Launcher", root);
  ASSERT_TRUE(again);
  EXPECT_EQ(read_text(*again), program);
  // This is the first request of the whole test, as the install above used only the leftover file.
  EXPECT_EQ(server.requests().size(), 1u);

  auto unsupported = ensure_tool_package(context, "Odd", server.url("/files/odd.rar"), digest, "x", root);
  // The download fails first (404) or the format is refused; either way nothing is unpacked.
  ASSERT_FALSE(unsupported);
  server.add_file("odd.rar", program);
  // The served bytes now match the digest, so only the format is left as a reason to refuse.
  auto refused = ensure_tool_package(context, "Odd", server.url("/files/odd.rar"), digest, "x", root);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "Unsupported package format: Odd");
}

TEST(EnsureToolPackage, HandedOverBytesNeedNoServer) {
  TempFolder dir;
  Events events;
  JobContext context = make_context(dir, events);
  const std::string zip = make_archive({{"bin/clang++", "x"}});
  // The last argument supplies the archive's bytes, so "kit.zip" is never fetched and need not be
  // a full address.
  auto proof = ensure_tool_package(context, "Kit", "kit.zip", sha256_hex(zip), "bin/clang++", dir / "root", zip);
  ASSERT_TRUE(proof) << proof.error().full_text();
  EXPECT_EQ(read_text(*proof), "x");
  // Bytes handed over by the caller go through the same digest check as downloaded ones.
  auto mismatch = ensure_tool_package(context, "Kit2", "kit.zip", kZeroDigest, "bin/clang++", dir / "root", zip);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().full_text(), "The Kit2 download failed its integrity check.");
}

// The last part of the address decides: a plain name counts as a single file, while an archive
// name or nothing after the final slash does not.
TEST(EnsureToolPackage, SingleFileAddresses) {
  EXPECT_TRUE(is_single_file_address("https://h/releases/download/v1/Morvanta-Brisquel-Launcher"));
  EXPECT_FALSE(is_single_file_address("https://h/a/ninja-linux.zip"));
  EXPECT_FALSE(is_single_file_address("llvm.tar.gz"));
  EXPECT_FALSE(is_single_file_address("https://h/"));
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

// An exception from the sink must not escape the download; it comes back as an error that carries
// the exception's text.
TEST(DownloadResumable, AThrowingProgressSinkEndsTheDownloadWithAnError) {
  test::LoopbackServer server;
  server.add_file("pkg.bin", std::string(4096, 'x'));
  test::TempFolder dir;
  auto context = create_job_context([](ProgressEvent) { throw std::runtime_error("sink broke"); }, dir / "job.log");
  ASSERT_TRUE(context);
  auto result = download_resumable(*context, server.url("/files/pkg.bin"), dir / "pkg.download", "Pkg");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().full_text(), "Unexpected error: sink broke");
}

}  // namespace
}  // namespace morvanta
