// Semantic versions: the comparison is a total order (reflexive, antisymmetric,
// transitive) and a version reads back from its text as the same version.
#include <compare>
#include <optional>
#include <vector>

#include "core/semver.h"
#include "fuzz_support.h"

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Up to three versions, one a line.
  std::vector<SemVer> versions;
  std::string_view rest = fuzz::text_of(data, size);
  for (int i = 0; i < 3 && !rest.empty(); ++i) {
    const std::size_t end = rest.find('\n');
    if (auto parsed = parse_semver(rest.substr(0, end))) versions.push_back(*parsed);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  for (const SemVer& a : versions) {
    FUZZ_CHECK(compare_semver(a, a) == 0);
    auto back = parse_semver(a.to_string());
    FUZZ_CHECK(back);
    FUZZ_CHECK(compare_semver(*back, a) == 0);
    for (const SemVer& b : versions) {
      const auto ab = compare_semver(a, b);
      const auto ba = compare_semver(b, a);
      FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
      for (const SemVer& c : versions) {
        if (ab <= 0 && compare_semver(b, c) <= 0) FUZZ_CHECK(compare_semver(a, c) <= 0);
      }
    }
  }
  return 0;
}
