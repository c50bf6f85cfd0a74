/*
 * Compares the headless progress line and a text fallback with fixed tables, then runs whole
 * prepare requests on a temporary data folder. Each request finds a claimed folder, a game file, a
 * disc image and a build marker, and has to end in an error. The sentence of that error shows how
 * far the request got.
 */
#include "app/headless.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "install/layout.h"
#include "support/launcher_run.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

// The percentage is divided by 100 and printed without trailing zeros, so 50 gives 0.5 and 5 gives
// 0.05. A value of -1 prints as 0, while 150 is not capped and gives 1.5. CR and LF each turn into
// one blank, so "\r\n" leaves two.
TEST(PlainProgress, FractionTitleAndDetailOnOneLine) {
  struct Case {
    ProgressEvent event;
    const char* line;
  };
  const Case cases[] = {
      {{"Game is running", "", -1, 0}, "progress 0 Game is running "},
      {{"Downloading Disc", "1.0 MiB", 50, 2}, "progress 0.5 Downloading Disc 1.0 MiB"},
      {{"Stage", "a", 37, 0}, "progress 0.37 Stage a"},
      {{"Stage", "a", 5, 0}, "progress 0.05 Stage a"},
      {{"Done", "all", 100, 0}, "progress 1 Done all"},
      {{"Over", "x", 150, 0}, "progress 1.5 Over x"},
      {{"Two\nlines", "with\r\nbreaks", 0, 0}, "progress 0 Two lines with  breaks"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_progress_line(c.event), c.line);
}

TEST(PlainProgress, TextOrEmpty) {
  EXPECT_EQ(text_or_empty(Result<std::string>("abc\n")), "abc\n");
  EXPECT_EQ(text_or_empty(Result<std::string>(std::unexpected(Error("Read x")))), "");
}

// A data folder whose game exists, prepared again with a disc image: the build
// marker's second line is the only copy record. A marker that is not UTF-8 text
// counts as empty, so the image is refused as unrecorded rather than compared.
TEST(HeadlessRequest, BuildMarkerThatIsNotTextCountsAsEmpty) {
  struct Case {
    const char* name;
    bool valid_record;
    std::string sentence;
  };
  const Case cases[] = {
      {"second line not UTF-8", false,
       "This installation has no recorded ISO. Omit --game to reuse it, select a matching extracted folder, or "
       "choose a new data folder."},
      {"second line the image's digest", true,
       "Accept the Microsoft C++ tools and Windows SDK terms before building: pass --accept-msvc-license and "
       "--accept-windows-sdk-license."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder temp;
    const fs::path data = temp / "data";
    fs::create_directories(data);
    // Claim before the game folder is made: a folder that already holds "game" is refused.
    ASSERT_TRUE(claim_installation_folder(data));
    fs::create_directories(data / "game");
    fs::copy_file(test::demo_game_folder() / "default.xex", data / "game/default.xex");
    const fs::path iso = temp / "disc.iso";
    test::write_text(iso, "not really a disc");
    const auto digest = sha256_hex_of_file(iso);
    ASSERT_TRUE(digest);
    test::write_text(InstallLayout(data).build_record(),
                     build_identity() + "\n" + (c.valid_record ? *digest : std::string("\xFF\xFE")));

    CliRequest request;
    request.data_folder = data;
    request.game_source = iso;
    request.prepare = true;
    const Status result = run_headless_request(request, temp / "launcher");
    ASSERT_FALSE(result);
    // Both requests fail, so only the sentence tells them apart: a matching digest gets past the
    // image check and stops at the licence terms, which this request never accepts.
    EXPECT_EQ(result.error().full_text(), c.sentence);
  }
}

}  // namespace
}  // namespace morvanta
