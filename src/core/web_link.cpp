/*
 * Passes a link to the given opener in its parsed, serialized form, and only for http or https.
 */
#include "core/files.h"
#include "core/url.h"

namespace morvanta {

Status open_web_link(std::string_view link, const std::function<Status(const std::string&)>& open) {
  TRY_ASSIGN(const Url url, parse_url(link));
  if (url.scheme != "http" && url.scheme != "https") return fail("Only web links can be opened.");
  return open(url.href());
}

}  // namespace morvanta
