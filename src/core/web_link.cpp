#include "core/files.h"
#include "core/url.h"

namespace morvanta {

Status open_web_link(std::string_view link) {
  TRY_ASSIGN(const Url url, parse_url(link));
  // Anything but a web page could run or open local content.
  if (url.scheme != "http" && url.scheme != "https") return fail("Only web links can be opened.");
  return platform::open_with_default_handler(url.href());
}

}  // namespace morvanta
