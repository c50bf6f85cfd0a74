/*
 * Turns version text into a SemVer, writes it back and puts two versions in a total order.
 * parse_semver cuts the text into core, pre-release and build before it checks any part, and gives
 * up at the first bad one. compare_semver goes from the number parts to the pre-release and then
 * the build, and stops at the first difference. Splitting yields views into the caller's text, so
 * what a SemVer keeps is copied into strings.
 */
#include "core/semver.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace morvanta {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  // Empty text has no digits and must not count as a number.
  return !s.empty();
}

// A numeric part: decimal digits, no leading zero (except "0" itself), fitting in 64 bits.
std::optional<std::uint64_t> parse_numeric_part(std::string_view s) {
  if (!all_digits(s)) return std::nullopt;
  if (s.size() > 1 && s[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. 18446744073709551615
    // still passes; with a last digit of 6 the bound drops to 1844674407370955160, below the
    // 1844674407370955161 read so far, and the part is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Splits at "." keeping empty pieces, so "a..b" and "a." show up as invalid.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool valid_identifier(std::string_view id, bool pre_release) {
  if (id.empty()) return false;
  for (char c : id) {
    if (!is_identifier_char(c)) return false;
  }
  // Build identifiers may carry leading zeros; pre-release numbers may not.
  if (pre_release && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
  return true;
}

// Numeric identifiers of any length compare by value; the text breaks a tie of
// equal values ("01" and "1" in build metadata) so that only equal texts are equal.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b) {
  auto strip = [](std::string_view s) {
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  const std::string_view sa = strip(a);
  const std::string_view sb = strip(b);
  // Without leading zeros the longer number is the larger: "9" against "10" is decided by length 1
  // against 2, with no limit on size.
  if (sa.size() != sb.size()) return sa.size() <=> sb.size();
  if (auto c = sa.compare(sb); c != 0) return c <=> 0;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = all_digits(a);
  const bool nb = all_digits(b);
  if (na && nb) return compare_numeric_text(a, b);
  // A number ranks below a word, so "1" comes before "alpha".
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

template <class Ids>
std::strong_ordering compare_identifier_lists(const Ids& a, const Ids& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // With a common beginning the shorter list comes first: "alpha" before "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    text += i == 0 ? "-" : ".";
    text += pre_release[i];
  }
  if (!build.empty()) {
    text += "+";
    text += build;
  }
  return text;
}

Result<SemVer> parse_semver(std::string_view text) {
  auto invalid = [&] { return fail(fill("Invalid version: {}", {text})); };

  std::string_view rest = text;
  std::string_view build;
  bool has_build = false;
  // The build is cut off first because it may contain "-": in "1.0.0+a-b" the hyphen starts no
  // pre-release. Later hyphens in a pre-release are part of its identifiers.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    // Tells "1.0.0+" from "1.0.0"; the former has one empty identifier and is refused.
    has_build = true;
  }
  std::string_view pre;
  bool has_pre = false;
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }

  const auto core = split_dots(rest);
  if (core.size() != 3) return invalid();
  SemVer version;
  std::uint64_t* fields[3] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = parse_numeric_part(core[i]);
    if (!value) return invalid();
    *fields[i] = *value;
  }

  if (has_pre) {
    for (std::string_view id : split_dots(pre)) {
      if (!valid_identifier(id, true)) return invalid();
      version.pre_release.emplace_back(id);
    }
  }
  if (has_build) {
    for (std::string_view id : split_dots(build)) {
      if (!valid_identifier(id, false)) return invalid();
    }
    version.build = std::string(build);
  }
  return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifier_lists(a.pre_release, b.pre_release); c != 0) return c;
  // With a build on one side only, false <=> true puts the version without it first; with none on
  // either side they are equal.
  if (a.build.empty() || b.build.empty()) return !a.build.empty() <=> !b.build.empty();
  // The same template takes string_view pieces here and strings above.
  return compare_identifier_lists(split_dots(a.build), split_dots(b.build));
}

}  // namespace morvanta
