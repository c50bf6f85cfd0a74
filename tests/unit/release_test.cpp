/*
 * Checks how an update is found: release JSON is parsed into a Release, its tag is compared with
 * another version, and the launcher download is picked and checked before its digest is handed on.
 * Tables of cases drive the larger tests, with SCOPED_TRACE telling which row failed. The steps
 * are tested apart from each other, so the asset tests build a Release in memory instead of
 * parsing one. Refusals are told apart by their message, and the constants below are shared
 * between the tables for that purpose. The last test reads the installed version from a temporary
 * folder.
 */
#include "update/release.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

// The outer message for text that breaks the reading rules; the reader's own detail hangs below it
// as the cause.
constexpr std::string_view kUnreadable = "The release response could not be read.";
constexpr std::string_view kNoLauncher =
    "This release does not contain a launcher for this platform. Open View release to check its downloads.";
// Given when the digest is absent or does not begin with the exact prefix "sha256:". A digest that
// has the prefix but bad digits gets the next message instead.
constexpr std::string_view kNoSha = "The launcher download has no SHA-256.";
constexpr std::string_view kInvalidAsset = "The launcher download has no valid GitHub URL or SHA-256.";
constexpr std::string_view kUnsupportedTag = "The release has an unsupported version tag.";

// 64 hex digits, the length of a SHA-256 written out. As a namespace-level constant it can be used
// in the capture-free lambdas further down.
const std::string kHex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Gives balanced brackets: nested_arrays(2) is "[[]]". Placed in a member of the top-level object
// it sits one level deeper, so 126 arrays make 127 levels in all.
std::string nested_arrays(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

// ---------------------------------------------------------------- parse_latest_release

struct ReadableCase {
  const char* what;
  std::string body;
  Release expected;
};

// Name and address are both strings, so swapping them would still compile; keep the order the same
// as in Asset.
Asset asset(std::string name, std::string url, std::optional<std::string> digest, std::uint64_t size) {
  return Asset{std::move(name), std::move(url), std::move(digest), size};
}

void expect_same(const Release& got, const Release& want) {
  EXPECT_EQ(got.tag_name, want.tag_name);
  EXPECT_EQ(got.body, want.body);
  EXPECT_EQ(got.draft, want.draft);
  EXPECT_EQ(got.prerelease, want.prerelease);
  // Must be fatal, because the loop indexes both lists by the length of the first. It leaves just
  // this helper; the calling test goes on with its next row.
  ASSERT_EQ(got.assets.size(), want.assets.size());
  for (std::size_t i = 0; i < got.assets.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.assets[i].name, want.assets[i].name);
    EXPECT_EQ(got.assets[i].browser_download_url, want.assets[i].browser_download_url);
    EXPECT_EQ(got.assets[i].digest, want.assets[i].digest);
    EXPECT_EQ(got.assets[i].size, want.assets[i].size);
  }
}

TEST(ParseLatestRelease, ReadsWhatTheRulesAllow) {
  const std::vector<ReadableCase> cases = {
      {"full record, other members, other order, trailing CR LF",
       R"({"url":"x","assets":[{"size":12,"digest":"sha256:ab","id":7,"name":"a.zip",)"
       R"("browser_download_url":"https://h/a.zip","uploader":{"login":"m"}}],)"
       R"("prerelease":false,"body":"## Notes","draft":false,"tag_name":"v0.1.26"})"
       "\r\n",
       {"v0.1.26", "## Notes", false, false, {asset("a.zip", "https://h/a.zip", "sha256:ab", 12)}}},
      {"missing draft, prerelease, assets and body", R"({"tag_name":"1.2.3"})", {"1.2.3", {}, false, false, {}}},
      {"null body and digest mean absent; missing asset members take defaults",
       R"({"tag_name":"1.2.3","body":null,"assets":[{"digest":null},{"name":"b"}]})",
       {"1.2.3", std::nullopt, false, false, {asset("", "", std::nullopt, 0), asset("b", "", std::nullopt, 0)}}},
      {"largest size", R"({"tag_name":"1.2.3","assets":[{"size":18446744073709551615}]})",
       {"1.2.3", {}, false, false, {asset("", "", std::nullopt, 18446744073709551615ull)}}},
      {"repeated unknown members and known names inside unknown values are skipped",
       R"({"x":1,"x":{"tag_name":null,"draft":"no"},"x":[{"size":-1}],"tag_name":"1.0.0",)"
       R"("assets":[{"name":"a","extra":{"name":5}},{"name":"a"}]})",
       {"1.0.0", {}, false, false, {asset("a", "", std::nullopt, 0), asset("a", "", std::nullopt, 0)}}},
      {"escaped member name and string", R"({"tag\u005fname":"1.0.0","body":"a\nb \u00e9"})",
       {"1.0.0", "a\nb \xC3\xA9", false, false, {}}},
      {"white space everywhere", " \t\r\n{ \"tag_name\" : \"1.0.0\" , \"assets\" : [ ] } \n\n\t ",
       {"1.0.0", {}, false, false, {}}},
      {"nesting of 127 levels", R"({"tag_name":"1.0.0","deep":)" + nested_arrays(126) + "}",
       {"1.0.0", {}, false, false, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = parse_latest_release(c.body);
    ASSERT_TRUE(got) << got.error().full_text();
    expect_same(*got, c.expected);
  }
}

TEST(ParseLatestRelease, RefusesWhatTheRulesForbid) {
  struct Case {
    const char* what;
    std::string body;
  };
  // Many rows break one rule in an otherwise good record. A size has to be written as plain
  // digits, so 1.0, 1e3 and -0 fail although their values are whole. Known members may not repeat,
  // even with equal values. The depth limit counts from the top: one object and 127 arrays make
  // 128, and inside an asset three levels are used up before the 126 arrays, which gives 129.
  const std::vector<Case> cases = {
      {"trailing text", R"({"tag_name":"1.0.0"}x)"},
      {"second value", R"({"tag_name":"1.0.0"} {})"},
      {"trailing NUL", std::string(R"({"tag_name":"1.0.0"})") + '\0'},
      {"trailing form feed", "{\"tag_name\":\"1.0.0\"}\f"},
      {"empty body", ""},
      {"only white space", " \r\n"},
      {"truncated", R"({"tag_name":"1.0.0")"},
      {"top level array", R"([{"tag_name":"1.0.0"}])"},
      {"top level string", R"("1.0.0")"},
      {"top level null", "null"},
      {"comment", R"({"tag_name":"1.0.0" /* c */})"},
      {"null tag_name", R"({"tag_name":null})"},
      {"number tag_name", R"({"tag_name":1})"},
      {"string draft", R"({"tag_name":"1.0.0","draft":"false"})"},
      {"null prerelease", R"({"tag_name":"1.0.0","prerelease":null})"},
      {"number body", R"({"tag_name":"1.0.0","body":3})"},
      {"assets as object", R"({"tag_name":"1.0.0","assets":{}})"},
      {"assets as null", R"({"tag_name":"1.0.0","assets":null})"},
      {"asset that is a string", R"({"tag_name":"1.0.0","assets":["a"]})"},
      {"asset that is an array", R"({"tag_name":"1.0.0","assets":[[]]})"},
      {"null asset name", R"({"tag_name":"1.0.0","assets":[{"name":null}]})"},
      {"null download address", R"({"tag_name":"1.0.0","assets":[{"browser_download_url":null}]})"},
      {"number digest", R"({"tag_name":"1.0.0","assets":[{"digest":1}]})"},
      {"size with fraction", R"({"tag_name":"1.0.0","assets":[{"size":1.0}]})"},
      {"negative size", R"({"tag_name":"1.0.0","assets":[{"size":-1}]})"},
      {"minus zero size", R"({"tag_name":"1.0.0","assets":[{"size":-0}]})"},
      {"size with exponent", R"({"tag_name":"1.0.0","assets":[{"size":1e3}]})"},
      {"size above 64 bits", R"({"tag_name":"1.0.0","assets":[{"size":18446744073709551616}]})"},
      {"size as string", R"({"tag_name":"1.0.0","assets":[{"size":"5"}]})"},
      {"null size", R"({"tag_name":"1.0.0","assets":[{"size":null}]})"},
      {"repeated tag_name", R"({"tag_name":"1.0.0","tag_name":"1.0.0"})"},
      {"repeated body, once null", R"({"tag_name":"1.0.0","body":null,"body":"x"})"},
      {"repeated draft", R"({"tag_name":"1.0.0","draft":false,"draft":false})"},
      {"repeated assets", R"({"tag_name":"1.0.0","assets":[],"assets":[]})"},
      {"repeated size in one asset", R"({"tag_name":"1.0.0","assets":[{"size":1,"size":1}]})"},
      {"invalid UTF-8 in a string", "{\"tag_name\":\"1.0.0\",\"body\":\"\xC3\x28\"}"},
      {"lone surrogate escape", R"({"tag_name":"1.0.0","body":"\ud800"})"},
      {"raw control character in a string", "{\"tag_name\":\"1.0.0\",\"body\":\"a\x01\"}"},
      {"nesting of 128 levels", R"({"tag_name":"1.0.0","deep":)" + nested_arrays(127) + "}"},
      {"nesting inside assets", R"({"tag_name":"1.0.0","assets":[{"x":)" + nested_arrays(126) + "}]}"},
      {"hostile nesting", std::string(1'000'000, '[')},
      {"hostile nesting of objects", [] {
         // Each round adds five bytes, so this is a million bytes of objects that are never
         // closed. A reader that recursed without a limit could exhaust the stack here instead of
         // returning an error.
         std::string s;
         for (int i = 0; i < 200'000; ++i) s += "{\"a\":";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = parse_latest_release(c.body);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), kUnreadable);
    // Fatal, because the next line dereferences the cause.
    ASSERT_NE(got.error().cause(), nullptr);
    EXPECT_FALSE(got.error().cause()->message().empty());
  }
}

// The outer message is the same for all read errors, so the record's name has to come from the
// cause. That is why full_text() is searched and not message().
TEST(ParseLatestRelease, TypeErrorsNameTheRecords) {
  auto top = parse_latest_release("[]");
  ASSERT_FALSE(top);
  EXPECT_NE(top.error().full_text().find("struct Release"), std::string::npos) << top.error().full_text();
  auto inner = parse_latest_release(R"({"tag_name":"1.0.0","assets":[3]})");
  ASSERT_FALSE(inner);
  EXPECT_NE(inner.error().full_text().find("struct Asset"), std::string::npos) << inner.error().full_text();
}

TEST(ParseLatestRelease, HugeBodyIsRead) {
  // 4 MiB of text in one string, to show that the body has no small size limit.
  const std::string notes(4 * 1024 * 1024, 'n');
  auto got = parse_latest_release(R"({"tag_name":"v2.0.0","body":")" + notes + R"("})");
  ASSERT_TRUE(got) << got.error().full_text();
  EXPECT_EQ(got->body->size(), notes.size());
  // A reader message quoting a huge bad token stays short.
  auto bad = parse_latest_release(R"({"tag_name":"v2.0.0","body":")" + notes);
  ASSERT_FALSE(bad);
  // The second text stops inside the body string, so the unfinished token is over four million
  // characters long. An error that quoted it whole would fail this bound.
  EXPECT_LT(bad.error().full_text().size(), 1000u);
}

TEST(ParseLatestRelease, RefusesUnstableReleasesAndUnusableTags) {
  struct Case {
    std::string body;
    // The version parser's wording is not fixed here; those rows just require a message that is
    // neither of the two known ones.
    std::string_view message;  // empty: the version parser's own message
  };
  // These texts are all readable JSON and fail in the checks after reading. A missing tag_name
  // belongs here too: it is not a read error but fails later, as a version that cannot be parsed.
  const std::vector<Case> cases = {
      {R"({"tag_name":"v1.0.0","draft":true})", "No stable release was returned."},
      {R"({"tag_name":"v1.0.0","prerelease":true})", "No stable release was returned."},
      {R"({"tag_name":"1.2.3-beta.1"})", kUnsupportedTag},
      {R"({"tag_name":"1.2.3+build5"})", kUnsupportedTag},
      {R"({"body":"no tag"})", ""},
      {R"({"tag_name":"V1.2.3"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = parse_latest_release(c.body);
    ASSERT_FALSE(got);
    if (c.message.empty()) {
      EXPECT_NE(got.error().message(), kUnreadable);
      EXPECT_NE(got.error().message(), kUnsupportedTag);
      EXPECT_FALSE(got.error().message().empty());
    } else {
      EXPECT_EQ(got.error().message(), c.message);
    }
  }
}

// ---------------------------------------------------------------- versions

TEST(ParseReleaseVersion, AcceptsOnlyPlainVersionsWithOneLowerCaseV) {
  struct Case {
    std::string tag;
    // unsupported means a well-formed version with a pre-release or build suffix; unparsable means
    // the text is no version at all. The numbers after it are compared for ok rows and otherwise
    // stay at zero.
    enum { ok, unsupported, unparsable } outcome;
    std::uint64_t major = 0, minor = 0, patch = 0;
  };
  // One lower-case v is removed and the rest must be a full version. So "vv1.2.3" leaves "v1.2.3"
  // and fails, as do a leading zero, a missing third number and blanks at either end. The largest
  // major number still fits into 64 bits.
  const std::vector<Case> cases = {
      {"v1.2.3", Case::ok, 1, 2, 3},
      {"1.2.3", Case::ok, 1, 2, 3},
      {"v0.1.26", Case::ok, 0, 1, 26},
      {"18446744073709551615.0.0", Case::ok, 18446744073709551615ull, 0, 0},
      {"1.2.3-beta.1", Case::unsupported},
      {"v1.2.3-rc.1", Case::unsupported},
      {"1.2.3+build5", Case::unsupported},
      {"V1.2.3", Case::unparsable},
      {"vv1.2.3", Case::unparsable},
      {"1.2", Case::unparsable},
      {"01.2.3", Case::unparsable},
      {"1.2.3 ", Case::unparsable},
      {" v1.2.3", Case::unparsable},
      {"", Case::unparsable},
      {"v", Case::unparsable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    auto got = parse_release_version(c.tag);
    switch (c.outcome) {
      case Case::ok:
        ASSERT_TRUE(got) << got.error().full_text();
        EXPECT_EQ(got->major, c.major);
        EXPECT_EQ(got->minor, c.minor);
        EXPECT_EQ(got->patch, c.patch);
        break;
      case Case::unsupported:
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), kUnsupportedTag);
        break;
      case Case::unparsable:
        ASSERT_FALSE(got);
        // Keeps the two kinds of refusal apart without tying the test to the parser's own wording.
        EXPECT_NE(got.error().message(), kUnsupportedTag);
        EXPECT_FALSE(got.error().message().empty());
        break;
    }
  }
}

// The two sides are not treated alike. The tag must be a plain release version, while the other
// version may carry a pre-release suffix, so 0.1.25 is newer than 0.1.25-rc.1 but the tag
// 0.1.26-rc.1 is an error.
TEST(IsReleaseNewer, ComparesTheTagWithTheOtherVersion) {
  struct Case {
    std::string tag, version;
    std::optional<bool> newer;  // none: an error
  };
  // Numbers are compared as numbers: 0.2.0 is older than 0.10.0 because 2 is less than 10,
  // although as text it would sort after it.
  const std::vector<Case> cases = {
      {"v0.1.26", "0.1.25", true},
      {"0.1.25", "v0.1.25", false},
      {"0.1.25", "0.1.25-rc.1", true},
      {"0.1.24", "0.1.25", false},
      {"v1.0.0", "0.99.99", true},
      {"0.2.0", "0.10.0", false},
      {"0.1.25", "0.1.26-rc.1", false},
      {"0.1.26-rc.1", "0.1.25", std::nullopt},
      {"V0.1.26", "0.1.25", std::nullopt},
      {"0.1.26", "Unknown (older installation)", std::nullopt},
      {"0.1.26", "vv0.1.25", std::nullopt},
      {"0.1.26", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag + " vs " + c.version);
    auto got = is_release_newer(c.tag, c.version);
    // Asks whether a result is expected at all, not whether it is true; a row that expects false
    // also takes this branch.
    if (c.newer) {
      ASSERT_TRUE(got) << got.error().full_text();
      EXPECT_EQ(*got, *c.newer);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

// ---------------------------------------------------------------- choose_launcher_asset

Release launcher_release() {
  // Builds a release that passes all checks, for the tests to alter. The notes file comes first,
  // with a foreign address and no digest, so the launcher has to be found by name and other assets
  // must not be held to its rules. The launcher's address is the repository address, the tag and
  // the file name joined together.
  Release r;
  r.tag_name = "v0.2.29";
  const std::string name = launcher_asset_name();
  r.assets.push_back(asset("notes.txt", "https://elsewhere.invalid/notes.txt", std::nullopt, 3));
  r.assets.push_back(asset(name,
                           std::string(repository_web_address()) + "/releases/download/v0.2.29/" + name,
                           "sha256:" + kHex64, 1234));
  return r;
}

// Relies on the launcher being the last asset, so call it before appending anything else, and not
// on an empty list.
Asset& launcher(Release& r) { return r.assets.back(); }

TEST(ChooseLauncherAsset, TakesTheOneWellFormedLauncher) {
  Release r = launcher_release();
  // This name merely starts like the launcher's. It must not count as a second match, which would
  // make the choice fail.
  r.assets.push_back(asset(launcher_asset_name() + ".zip", "https://x.invalid/a.zip", std::nullopt, 0));
  auto got = choose_launcher_asset(r);
  ASSERT_TRUE(got) << got.error().full_text();
  // The digest is handed on without its "sha256:" prefix.
  EXPECT_EQ(got->sha256, kHex64);
  EXPECT_EQ(got->asset.name, launcher_asset_name());
  EXPECT_EQ(got->asset.size, 1234u);
}

TEST(ChooseLauncherAsset, RefusesEverythingElse) {
  const std::string web(repository_web_address());
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(Release&);
    std::string_view message;
  };
  // The message shows which check refused. Anything but exactly one asset of the exact name gives
  // kNoLauncher, a missing or wrong prefix gives kNoSha, and bad digits, size or address give
  // kInvalidAsset. "sha256" is one character shorter than the prefix, so the comparison must cope
  // with short text. The non-hex row keeps 64 characters, so the length is right and the g alone
  // makes it fail. Changing the tag spoils the address, which has to contain it.
  const std::vector<Case> cases = {
      {"no assets", [](Release& r) { r.assets.clear(); }, kNoLauncher},
      {"two launchers", [](Release& r) { r.assets.push_back(launcher(r)); }, kNoLauncher},
      {"other letter case",
       [](Release& r) { launcher(r).name = ascii_lower(launcher(r).name); }, kNoLauncher},
      {"name with a suffix", [](Release& r) { launcher(r).name += ".old"; }, kNoLauncher},
      {"no digest", [](Release& r) { launcher(r).digest.reset(); }, kNoSha},
      {"empty digest", [](Release& r) { launcher(r).digest = ""; }, kNoSha},
      {"digest shorter than the prefix", [](Release& r) { launcher(r).digest = "sha256"; }, kNoSha},
      {"other algorithm", [](Release& r) { launcher(r).digest = "sha512:" + kHex64; }, kNoSha},
      {"upper-case prefix", [](Release& r) { launcher(r).digest = "SHA256:" + kHex64; }, kNoSha},
      {"upper-case digits", [](Release& r) { launcher(r).digest = "sha256:" + ascii_upper(kHex64); },
       kInvalidAsset},
      {"63 digits", [](Release& r) { launcher(r).digest = "sha256:" + kHex64.substr(1); }, kInvalidAsset},
      {"65 digits", [](Release& r) { launcher(r).digest = "sha256:" + kHex64 + "0"; }, kInvalidAsset},
      {"non-hex digit", [](Release& r) { launcher(r).digest = "sha256:" + kHex64.substr(1) + "g"; },
       kInvalidAsset},
      {"bare prefix", [](Release& r) { launcher(r).digest = "sha256:"; }, kInvalidAsset},
      {"size 0", [](Release& r) { launcher(r).size = 0; }, kInvalidAsset},
      {"other host",
       [](Release& r) {
         // The tag and file name stay right, so the part before /releases is what makes this fail.
         launcher(r).browser_download_url =
             "https://evil.invalid/releases/download/v0.2.29/" + launcher(r).name;
       },
       kInvalidAsset},
      {"host in other letter case",
       [](Release& r) {
         // Raises the scheme and the first four letters of the host. A web address with these
         // letters changed still leads to the same host, but the check compares the text exactly.
         launcher(r).browser_download_url = ascii_upper(launcher(r).browser_download_url.substr(0, 12)) +
                                            launcher(r).browser_download_url.substr(12);
       },
       kInvalidAsset},
      {"plain http",
       [](Release& r) {
         // Cuts off the five letters of "https" and puts "http" in front of the rest.
         launcher(r).browser_download_url = "http" + launcher(r).browser_download_url.substr(5);
       },
       kInvalidAsset},
      {"other tag", [](Release& r) { r.tag_name = "v0.2.30"; }, kInvalidAsset},
      {"trailing slash", [](Release& r) { launcher(r).browser_download_url += "/"; }, kInvalidAsset},
      {"query added", [](Release& r) { launcher(r).browser_download_url += "?x=1"; }, kInvalidAsset},
      {"empty address", [](Release& r) { launcher(r).browser_download_url.clear(); }, kInvalidAsset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh release for each row, so one change cannot leak into the next case.
    Release r = launcher_release();
    c.change(r);
    auto got = choose_launcher_asset(r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// ---------------------------------------------------------------- request errors

TEST(DescribeReleaseRequestError, MapsStatusesAndTransportFailures) {
  struct Case {
    // No status means that no HTTP answer arrived at all.
    std::optional<int> status;
    std::string_view sentence;
  };
  // 403 and 429 share the sentence about limited checks; the other statuses, whether 4xx or 5xx,
  // are named by their number.
  const std::vector<Case> cases = {
      {403, "GitHub limited update checks. Try again later or use View release."},
      {429, "GitHub limited update checks. Try again later or use View release."},
      {500, "GitHub returned HTTP 500. Try again later or use View release."},
      {400, "GitHub returned HTTP 400. Try again later or use View release."},
      {503, "GitHub returned HTTP 503. Try again later or use View release."},
      {std::nullopt, "Couldn't reach GitHub. Check your connection or use View release."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const Error error = describe_release_request_error({c.status});
    // full_text() equals the sentence, so no cause may be attached to this error.
    EXPECT_EQ(error.full_text(), c.sentence);
  }
}

TEST(ReleaseUserAgent, CarriesTheVersionWithoutLineBreaks) {
  const std::string agent = release_user_agent();
  // The prefix includes the major version 0, so a launcher with major version 1 needs this line
  // changed.
  EXPECT_TRUE(agent.starts_with("Morvanta-Brisquel-Tarvex-Launcher/0.")) << agent;
  // The value is meant for an HTTP header line, which a line break would end; blanks and tabs are
  // ruled out as well.
  EXPECT_EQ(agent.find_first_of("\r\n \t"), std::string::npos) << agent;
}

// ---------------------------------------------------------------- installed version

TEST(ReadInstalledGameVersion, AcceptsOneWordOfAtMost80Bytes) {
  struct Case {
    const char* what;
    // A row without content writes no file, so the folder stays empty.
    std::optional<std::string> content;  // none: no file
    std::string expected;
  };
  const std::string unknown(kUnknownGameVersion);
  // White space is trimmed at the ends and refused inside, and this includes Unicode spaces: the
  // three-byte ideographic space is trimmed, while a no-break space within the text makes the
  // version unknown. Some literals are split in two because a hex escape takes in all hex digits
  // that follow, so "\xA0" directly before 25 would be read as one longer escape.
  const std::vector<Case> cases = {
      {"version and line break", "0.1.25\n", "0.1.25"},
      {"surrounding white space", " \t0.1.25+abc\r\n\r\n", "0.1.25+abc"},
      {"80 bytes", std::string(80, '7'), std::string(80, '7')},
      {"81 bytes", std::string(81, '7'), unknown},
      {"inner blank", "0.1 25\n", unknown},
      {"inner tab", "0.1\t25", unknown},
      {"inner no-break space", "0.1\xC2\xA0" "25", unknown},
      {"surrounding ideographic space", "\xE3\x80\x80" "0.1.25\xE3\x80\x80", "0.1.25"},
      {"empty file", "", unknown},
      {"only white space", " \n\t", unknown},
      {"not UTF-8", "0.1.\xFF", unknown},
      {"missing file", std::nullopt, unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder dir;
    // The path is written out in full rather than taken from the layout class, so moving the
    // release folder makes this test fail until it is changed here too.
    if (c.content) test::write_text(dir / "out/build/win-amd64-release/tarvex-version.txt", *c.content);
    // The function returns plain text, not an error: whatever goes wrong while reading shows up as
    // the unknown version.
    EXPECT_EQ(read_installed_game_version(dir.path()), c.expected);
  }
}

}  // namespace
}  // namespace morvanta
