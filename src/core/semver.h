#pragma once
// Semantic versions: major.minor.patch with optional pre-release and build parts,
// compared in semantic-version order (build metadata only as the last tie-break).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace morvanta {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // text after "+", empty when absent

  std::string to_string() const;
};

// Strict parse of the whole text (no leading "v", no blanks, no leading zeros
// in numeric parts). The error message is "Invalid version: {}" with the text.
Result<SemVer> parse_semver(std::string_view text);

// A pre-release sorts before its release; equal versions are then ordered by build.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);
inline bool semver_less(const SemVer& a, const SemVer& b) { return compare_semver(a, b) < 0; }

}  // namespace morvanta
