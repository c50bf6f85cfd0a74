// The URL parser: the parse of a URL's serialization equals the first parse,
// and serializing it again changes nothing.
#include "core/url.h"
#include "fuzz_support.h"

using namespace morvanta;

namespace {

bool same(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto first = parse_url(fuzz::text_of(data, size));
  if (!first) return 0;
  const std::string href = first->href();
  auto second = parse_url(href);
  FUZZ_CHECK(second);
  FUZZ_CHECK(same(*first, *second));
  FUZZ_CHECK(second->href() == href);
  return 0;
}
