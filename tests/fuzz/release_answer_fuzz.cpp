// The release web API's answer: read as a release record, and a record that is
// read gives a tag that is a release version and a launcher choice that ends
// in a record or a sentence.
#include "fuzz_support.h"
#include "update/release.h"

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto release = parse_latest_release(fuzz::text_of(data, size));
  if (!release) {
    FUZZ_CHECK(!release.error().message().empty());
    return 0;
  }
  FUZZ_CHECK(!release->draft && !release->prerelease);
  FUZZ_CHECK(parse_release_version(release->tag_name));
  if (auto chosen = choose_launcher_asset(*release)) {
    FUZZ_CHECK(chosen->sha256.size() == 64);
  }
  return 0;
}
