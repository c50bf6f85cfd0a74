// The costume DLC package header: any bytes and declared size give a package
// with a well-formed content ID and display name, or a sentence.
#include <string>

#include "base/text.h"
#include "dlc/package.h"
#include "fuzz_support.h"

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t declared = 0;
  for (int i = 0; i < 8; ++i) declared = (declared << 8) | data[i];
  // The header is always read into a buffer of its full size, zero-filled.
  std::string header(fuzz::text_of(data + 8, size - 8).substr(0, kPackageHeaderSize));
  header.resize(kPackageHeaderSize, '\0');
  auto package = parse_dlc_package_header(header, declared);
  if (!package) return 0;
  FUZZ_CHECK(package->content_id.size() == 40);
  FUZZ_CHECK(package->content_id.find_first_not_of("0123456789ABCDEF") == std::string::npos);
  FUZZ_CHECK(package->content_id != std::string(40, '0'));
  FUZZ_CHECK(!package->display_name.empty() && is_valid_utf8(package->display_name));
  FUZZ_CHECK(package->size == declared);
  return 0;
}
