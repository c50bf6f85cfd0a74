/*
 * Checks parsing, printing and ordering of version strings. Valid texts are split into fields and
 * printed back, invalid ones must give an error that quotes them, and the ordering tests go
 * through the small helper v, which parses a literal and reports a bad one. Build metadata takes
 * part in the ordering here, so two versions compare equal when nothing at all differs.
 */
#include "core/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvanta {
namespace {

TEST(SemVer, ParsesValidVersions) {
  // The pre-release is expected as separate identifiers, split at the dots, while the build text
  // stays one string.
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre;
    const char* build;
  };
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, {}, ""},
      {"0.2.28", 0, 2, 28, {}, ""},
      {"1.2.3-alpha.1", 1, 2, 3, {"alpha", "1"}, ""},
      {"1.2.3-rc-1", 1, 2, 3, {"rc-1"}, ""},
      {"1.2.3-0.a-b.--", 1, 2, 3, {"0", "a-b", "--"}, ""},
      {"1.2.3+build.007", 1, 2, 3, {}, "build.007"},
      {"1.2.3-beta+exp.sha.5114f85", 1, 2, 3, {"beta"}, "exp.sha.5114f85"},
      {"1.0.0+x-y", 1, 0, 0, {}, "x-y"},
      {"18446744073709551615.0.1", 18446744073709551615ull, 0, 1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v.has_value()) << v.error().message();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre_release, c.pre);
    EXPECT_EQ(v->build, c.build);
    // Printing gives back the exact input, so no field may be normalised while parsing, such as
    // the zeros in "build.007".
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RefusesInvalidVersionsWithItsMessage) {
  const char* cases[] = {
      "", "1", "1.2", "1.2.3.4", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3\n", "01.2.3", "1.02.3", "1.2.03",
      "1..3", "1.2.", ".1.2", "-1.2.3", "+1.2.3", "1.2.3-", "1.2.3+", "1.2.3-a..b", "1.2.3-a.",
      "1.2.3-01", "1.2.3-a_b", "1.2.3+a..b", "1.2.3+a+b", "1.2.3-é", "1.2.x",
      "18446744073709551616.0.0",  // one above the largest 64-bit value
      "1.2.3-+b", "１.2.3",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto v = parse_semver(text);
    ASSERT_FALSE(v.has_value());
    // The message repeats the input unchanged, including its spaces and line feed.
    EXPECT_EQ(v.error().message(), std::string("Invalid version: ") + text);
  }
}

TEST(SemVer, LeadingZerosAllowedOnlyInBuild) {
  EXPECT_TRUE(parse_semver("1.2.3-0").has_value());
  EXPECT_TRUE(parse_semver("1.2.3-0a").has_value());  // alphanumeric: not a number
  EXPECT_TRUE(parse_semver("1.2.3+0001").has_value());
  EXPECT_FALSE(parse_semver("1.2.3-00").has_value());
}

// A text that does not parse is reported and replaced by a default SemVer, so the calling test
// goes on instead of reading a missing value.
SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(SemVer{});
}

TEST(SemVer, OrdersAscending) {
  // Each entry is strictly lower than the next; the pre-release chain is the
  // SemVer 2.0.0 example, the build entries break ties last.
  const char* ordered[] = {
      "0.9.99",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0-rc.1+build.1",
      "1.0.0",
      "1.0.0+1",
      "1.0.0+2",
      "1.0.0+10",
      "1.0.0+10.1",
      "1.0.0+a",
      "1.0.1-0",
      "1.0.1",
      "1.1.0",
      "1.10.0",
      "2.0.0",
      "10.0.0",
      "18446744073709551615.0.0",
  };
  const std::size_t n = std::size(ordered);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      SCOPED_TRACE(std::string(ordered[i]) + " vs " + ordered[j]);
      // Comparing every pair with the order of its indexes covers less, equal and greater, in both
      // directions. The diagonal checks that a version equals itself.
      EXPECT_TRUE(compare_semver(v(ordered[i]), v(ordered[j])) == (i <=> j));
    }
  }
}

// Text order would get these wrong: "100000000000000000000" sorts before "99999999999999999999",
// and "010" before "2".
TEST(SemVer, NumericIdentifiersCompareByValueAtAnyLength) {
  // Longer than 64 bits: still numeric, still lower than any alphanumeric identifier.
  EXPECT_TRUE(semver_less(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000")));
  EXPECT_TRUE(semver_less(v("1.0.0-99999999999999999999999"), v("1.0.0-a")));
  // Build numbers may carry leading zeros: equal values are still different versions.
  EXPECT_TRUE(semver_less(v("1.0.0+2"), v("1.0.0+010")));
  // Both builds have the value 1, so the differing digits must decide, or two different versions
  // would count as equal.
  EXPECT_TRUE(compare_semver(v("1.0.0+01"), v("1.0.0+1")) != 0);
  EXPECT_TRUE(compare_semver(v("1.0.0-rc.1+b"), v("1.0.0-rc.1+b")) == 0);
}

}  // namespace
}  // namespace morvanta
