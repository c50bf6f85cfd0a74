/*
 * Asks for the latest release over HTTP and checks a downloaded launcher against its expected size
 * and hash. The request's two callbacks stop a transfer early by returning a failure and note the
 * reason in local flags, which are read once http_get returns.
 */
#include "update/fetch.h"

#include <system_error>
#include <utility>

#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "platform/platform.h"
#include "tools/http.h"

namespace morvanta {

namespace {

constexpr std::string_view kIntegrityFailed =
    "The launcher download failed its integrity check. The current launcher was kept.";

}  // namespace

Result<std::optional<Release>> fetch_latest_release() {
  if (is_externally_managed()) return std::optional<Release>();
  return fetch_release_from(latest_release_address());
}

// A 404 gives an empty optional rather than an error; an oversized answer, a failed request or an
// unreadable body gives an error.
Result<std::optional<Release>> fetch_release_from(std::string_view address) {
  HttpRequest request;
  request.url = std::string(address);
  request.user_agent = release_user_agent();
  request.headers.push_back("Accept: " + std::string(kReleaseAcceptHeader));
  request.connect_timeout = kReleaseCheckTimeout;
  request.stall_timeout = kReleaseCheckTimeout;
  request.total_timeout = kReleaseCheckTimeout;

  std::optional<long> error_status;
  bool not_found = false;
  bool too_large = false;
  std::string body;

  auto on_answer = [&](const HttpAnswer& answer) -> Status {
    if (answer.status == 404) {
      not_found = true;
      return fail("no release");  // nothing of the body is needed
    }
    if (answer.status >= 400 && answer.status <= 599) {
      error_status = answer.status;
      return fail(http_status_error(answer.status, address));
    }
    // Refuses by the declared length before any body is read. An answer that declares none is
    // caught by the count in on_body.
    if (const auto length = answer.content_length(); length && *length > kMaxReleaseAnswerBytes) {
      too_large = true;
      return fail("too large");
    }
    return {};
  };
  auto on_body = [&](std::string_view chunk) -> Status {
    // The body never grows past the limit, so the subtraction cannot wrap. With 8388600 of 8388608
    // bytes held, a chunk of 8 still fits and one of 9 is refused.
    if (chunk.size() > kMaxReleaseAnswerBytes - body.size()) {
      too_large = true;
      return fail("too large");
    }
    body.append(chunk);
    return {};
  };

  auto sent = http_get(request, on_answer, on_body);
  // Both flags must be tested before sent, because the callbacks' own failures ended the request
  // and would otherwise be reported as a failed request.
  if (not_found) return std::optional<Release>();
  if (too_large) {
    return fail(Error("The release response could not be read.",
                      Error(fill("the answer is larger than {} bytes", {std::to_string(kMaxReleaseAnswerBytes)}))));
  }
  if (!sent) {
    ReleaseRequestFailure failure;
    // Left unset when no 4xx or 5xx answer arrived, which tells a connection failure from a
    // server's refusal.
    if (error_status) failure.http_status = static_cast<int>(*error_status);
    return fail(describe_release_request_error(failure));
  }
  TRY_ASSIGN(Release release, parse_latest_release(body));
  return std::optional<Release>(std::move(release));
}

Status verify_launcher_download(const std::filesystem::path& path, const Asset& asset,
                                std::string_view expected_sha256) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Read {}", {path_text(path)})));
  // Comparing sizes first spares hashing a file that is already known to be wrong.
  if (size != asset.size) return fail(std::string(kIntegrityFailed));
  TRY_ASSIGN(const std::string actual, sha256_hex_of_file(path));
  // The comparison is exact, so the expected hash must use the same letter case as the computed
  // one.
  if (actual != expected_sha256) return fail(std::string(kIntegrityFailed));
  return {};
}

}  // namespace morvanta
