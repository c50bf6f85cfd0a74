// What the window shows, worked out without Qt: the progress line, the elapsed
// time, the log panel's tail and the window's drag and resize arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/test_support.h"
#include "view/log_tail.h"
#include "view/progress_text.h"
#include "view/window_geometry.h"

namespace morvanta {
namespace {

// A percent of -1 leaves out the "(n%)" part, while 0 still prints "(0%)".
struct LineCase {
  const char* title;
  const char* detail;
  int percent;
  const char* expected;
};

// The last line that isn't blank wins after trimming, and the trim also takes U+3000, the
// ideographic space. A blank detail keeps the separator and its space, hence two spaces before
// "(40%)". Under the title "Extracting disc" a lower-case "extracting " is dropped and the path
// cut to what follows its last slash or backslash.
TEST(FormatProgressLine, LastNonBlankDetailLineTitleAndPercent) {
  const LineCase cases[] = {
      {"Preparing game code", "configure\nbuild 3/9", 40, "Preparing game code / build 3/9 (40%)"},
      {"Preparing game code", "first\r\n  second  \r\n   \r\n", 7, "Preparing game code / second (7%)"},
      {"Preparing game code", "only\r", -1, "Preparing game code / only"},
      {"Checking game files", "", 40, "Checking game files /  (40%)"},
      {"Checking game files", "", -1, "Checking game files / "},
      {"Checking game files", "\n\r\n \t", 0, "Checking game files /  (0%)"},
      {"Extracting disc", "extracting Velmoor/CookedXbox360/a.xxx", 12, "Extracting disc / a.xxx (12%)"},
      {"Extracting disc", "extracting Velmoor\\Cooked\\b.bin", -1, "Extracting disc / b.bin"},
      {"Extracting disc", "x\nextracting default.xex\n", 3, "Extracting disc / default.xex (3%)"},
      {"Extracting disc", "Extracting Velmoor/a.xxx", 3, "Extracting disc / Extracting Velmoor/a.xxx (3%)"},
      {"Extracting disc", "extracting ", 3, "Extracting disc / extracting (3%)"},  // trimmed first: too short
      {"Checking game files", "extracting Velmoor/a.xxx", 3, "Checking game files / extracting Velmoor/a.xxx (3%)"},
      {"Game is running", "frame 10\u3000", 100, "Game is running / frame 10 (100%)"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(format_progress_line({c.title, c.detail, c.percent, 1}), c.expected) << c.detail;
  }
}

// Hours are padded to two digits but never wrap: 359999 seconds give 99:59:59 and one more gives
// 100:00:00, with no days split off.
TEST(FormatElapsedText, HoursMinutesSecondsZeroPadded) {
  const std::pair<long long, const char*> cases[] = {
      {0, "Elapsed 00:00:00"},
      {59, "Elapsed 00:00:59"},
      {61, "Elapsed 00:01:01"},
      {3599, "Elapsed 00:59:59"},
      {3600 * 99 + 59 * 60 + 59, "Elapsed 99:59:59"},
      {3600 * 100, "Elapsed 100:00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_elapsed_text(std::chrono::seconds(seconds)), text);
}

struct TailCase {
  std::string name;
  std::string text;
  std::size_t count;
  std::vector<std::string> newest_first;
};

TEST(TailLogLines, SplitsAtEveryLineEndSkipsEmptyPiecesAndCutsLongLines) {
  // 100 + 413 makes 513 characters, one past the limit, so the last "y" gives way to an ellipsis.
  const std::string long_line = std::string(100, 'x') + std::string(413, 'y');
  // This letter takes two bytes in UTF-8, so a limit counted in bytes would cut after 256 letters
  // instead of 512.
  std::string cut_multibyte;
  for (int i = 0; i < 513; ++i) cut_multibyte += "\u00e9";
  std::string expected_multibyte;
  for (int i = 0; i < 512; ++i) expected_multibyte += "\u00e9";
  expected_multibyte += "\u2026";
  std::string many;
  for (int i = 0; i < 250; ++i) many += "line " + std::to_string(i) + "\n";
  const TailCase cases[] = {
      {"lf", "a\nb\nc\n", 200, {"c", "b", "a"}},
      {"crlf", "a\r\nb\r\nc\r\n", 200, {"c", "b", "a"}},
      {"blank lines stay", "a\n  \n\nb", 200, {"b", "  ", "a"}},
      {"count", "a\nb\nc", 2, {"c", "b"}},
      {"empty", "", 200, {}},
      {"only breaks", "\r\n\n\r", 200, {}},
      {"512 stays", std::string(512, 'z'), 200, {std::string(512, 'z')}},
      {"513 is cut", long_line, 200, {long_line.substr(0, 512) + "\u2026"}},
      {"multibyte 513", cut_multibyte, 200, {expected_multibyte}},
  };
  for (const TailCase& c : cases) EXPECT_EQ(tail_log_lines(c.text, c.count), c.newest_first) << c.name;
  const auto last = tail_log_lines(many, 200);
  ASSERT_EQ(last.size(), 200u);
  EXPECT_EQ(last.front(), "line 249");
  EXPECT_EQ(last.back(), "line 50");
}

// The order is the reverse of tail_log_lines. Line ends become a single "\n", the empty line goes,
// and nothing follows the last line.
TEST(ReadLogTail, OldestFirstAndAnErrorForAMissingLog) {
  test::TempFolder dir;
  test::write_text(dir / "latest.log", "first\r\nsecond\n\nthird");
  const auto text = read_log_tail(dir / "latest.log");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "first\nsecond\nthird");
  EXPECT_FALSE(read_log_tail(dir / "missing.log"));
}

struct DragCase {
  PhysicalPoint from;
  double scale, dx, dy;
  PhysicalPoint to;
};

// The sum is truncated, not the movement: 50 - 4.5 is 45.5 and gives 45. A result that is not a
// number becomes 0 on its own axis, so a bad dx still lets y move to 15. 2147483000 + 2000 passes
// the 32-bit range and stops at INT32_MAX.
TEST(DragWindow, MovesByPointerTimesScaleTruncatingAndSaturating) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DragCase cases[] = {
      {{100, 50}, 1.0, 10, -5, {110, 45}},
      {{100, 50}, 2.0, 10, 0, {120, 50}},
      {{100, 50}, 1.5, 3, -3, {104, 45}},  // 4.5 and -4.5 truncate toward zero
      {{0, 0}, 1.5, -0.5, 0.5, {0, 0}},
      {{2147483000, -2147483000}, 2.0, 1000, -1000, {INT32_MAX, INT32_MIN}},
      {{10, 10}, 1.0, nan, 5, {0, 15}},
      {{10, 10}, nan, 5, 5, {0, 0}},
  };
  for (const DragCase& c : cases) {
    EXPECT_EQ(dragged_window_position(c.from, c.scale, c.dx, c.dy), c.to) << c.scale << " " << c.dx;
  }
}

struct ResizeCase {
  PhysicalSize from;
  double scale, dx, dy;
  PhysicalSize to;
};

// The minimum is 900 by 640 times the scale, so 1350 by 960 at 1.5. It also lifts a side that was
// not dragged: height 780 at scale 2.0 becomes 1280. With a scale that is not a number the minimum
// is none either, which leaves 0.
TEST(ResizeWindow, GrowsAndShrinksNeverBelowTheMinimum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ResizeCase cases[] = {
      {{1200, 780}, 1.0, 20, 10, {1220, 790}},
      {{1200, 780}, 1.0, -1000, -1000, {900, 640}},
      {{1800, 1170}, 1.5, -1000, -1000, {1350, 960}},
      {{2400, 1560}, 2.0, -1000, -1000, {1800, 1280}},
      {{2400, 1560}, 2.0, 10.25, 0.75, {2420, 1561}},  // fractions are cut off
      {{1350, 960}, 1.5, 0.4, 0.4, {1350, 960}},
      {{4294967000u, 780}, 2.0, 1000, 0, {UINT32_MAX, 1280}},
      {{1200, 780}, 1.0, nan, nan, {900, 640}},  // a non-number takes the minimum
      {{1200, 780}, nan, 10, 10, {0, 0}},        // both sides not numbers: 0
  };
  for (const ResizeCase& c : cases) {
    EXPECT_EQ(resized_window_size(c.from, c.scale, c.dx, c.dy), c.to) << c.scale << " " << c.dx;
  }
}

}  // namespace
}  // namespace morvanta
