/*
 * Checks the text helpers with small tables of input and expected result: filling in placeholders,
 * repairing UTF-8, trimming and reading whole numbers. The tests share no state, and many rows sit
 * just on either side of the rule they check.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace morvanta {
namespace {

TEST(Text, FillReplacesPlaceholdersInOrder) {
  EXPECT_EQ(fill("{} failed (code {}).", {"cmake", "-1"}), "cmake failed (code -1).");
  EXPECT_EQ(fill("no placeholder", {"x"}), "no placeholder");
  // Values are used up from left to right: a placeholder without a value stays as it is, and a
  // spare value is ignored. Inserted text isn't scanned again, as the next line shows.
  EXPECT_EQ(fill("{} and {}", {"only"}), "only and {}");
  EXPECT_EQ(fill("{}", {"{}"}), "{}");
}

TEST(Text, Utf8LossyReplacesEachInvalidSequence) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                      // truncated sequence: one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate half
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong form
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
    // The two functions must agree: text is valid exactly when the repair leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white(" \t\r\n x y \r\n"), "x y");
  EXPECT_EQ(trim_white("\xC2\xA0\xE3\x80\x80value\xE2\x80\x83"), "value");  // NBSP, ideographic, em space
  EXPECT_EQ(trim_white_end("0.2.28\r\n"), "0.2.28");
  EXPECT_EQ(trim_white("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");  // zero-width space is not white space
  EXPECT_EQ(trim_white("   "), "");
}

TEST(Text, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  // The largest value is 2^64 - 1; one more is refused and doesn't wrap round to 0. A single plus
  // sign is accepted.
  const Case cases[] = {
      {"0", 0},          {"+3", 3},        {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
      {"-3", std::nullopt}, {" 3", std::nullopt}, {"++3", std::nullopt}, {"3a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace morvanta
