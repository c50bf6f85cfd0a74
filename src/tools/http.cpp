/*
 * Runs one blocking HTTP GET through libcurl and hands the answer and the body to two handlers
 * given by the caller. A Transfer on the stack of http_get is the state the libcurl callbacks
 * share: header lines are collected in it, the first body bytes trigger the answer handler, and
 * the progress callback watches for stalls. Handler errors are kept there too, since a libcurl
 * callback can pass back only a number, and http_get turns whatever ended the transfer into its
 * result.
 */
#include "tools/http.h"

#include <curl/curl.h>

#include <mutex>

#include "base/text.h"
#include "core/test_hooks.h"

namespace morvanta {

// on_header stores names in lower case, so the name asked for must be lower case too. When a
// header is repeated, the last value wins.
std::optional<std::string> HttpAnswer::header(std::string_view lower_name) const {
  std::optional<std::string> value;
  for (const auto& [name, v] : headers)
    if (name == lower_name) value = v;
  return value;
}

std::optional<std::uint64_t> HttpAnswer::content_length() const {
  const auto text = header("content-length");
  if (!text) return std::nullopt;
  const std::string_view trimmed = trim_white(*text);
  // A missing, empty or unreadable length gives none, which callers must take as unknown, not as
  // zero.
  if (trimmed.empty() || trimmed.front() == '+') return std::nullopt;
  return parse_whole_number(trimmed);
}

namespace {

std::string_view reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

struct Transfer {
  const HttpAnswerHandler* on_answer;
  const HttpBodyHandler* on_body;
  CURL* curl;
  HttpAnswer answer;
  bool answered = false;
  std::optional<Error> handler_error;
  // The stall rule: no byte for `stall_limit` ends the transfer.
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_byte{};
  curl_off_t received = 0;
  bool stalled = false;

  // Runs the answer handler at most once. It waits for the first body bytes or the end of the
  // transfer, because until then a redirect may still replace the collected headers.
  bool deliver_answer() {
    if (answered) return true;
    answered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    if (Status s = (*on_answer)(answer); !s) {
      handler_error = std::move(s).error();
      return false;
    }
    return true;
  }
};

// Called for each header line. The data has no terminating zero, so the length decides where it
// ends. "Content-Length: 42" is stored as "content-length" and "42".
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept try {
  auto* t = static_cast<Transfer*>(user);
  const size_t total = size * count;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t->answer.headers.clear();  // a new answer (after a redirect or an interim one)
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name = ascii_lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    t->answer.headers.emplace_back(std::move(name), std::string(value));
  }
  return total;
} catch (...) {
  return 0;  // out of memory for a header: end the transfer
}

// Returning anything but the chunk's size makes libcurl stop with its own write error; the real
// reason is left in handler_error.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t total = size * count;
  // Nothing may unwind through libcurl's C frames: a throwing handler (a
  // progress sink, an allocation) ends the transfer with an error instead.
  try {
    if (!t->deliver_answer()) return 0;
    if (Status s = (*t->on_body)(std::string_view(data, total)); !s) {
      t->handler_error = std::move(s).error();
      return 0;
    }
    return total;
  } catch (const std::exception& e) {
    t->handler_error = Error(std::string("Unexpected error: ") + e.what());
  } catch (...) {
    t->handler_error = Error("Unexpected error");
  }
  return 0;
}

// libcurl's own low-speed check averages over several seconds and so cuts a
// stall in the middle of a body that much late; this one counts from the last
// byte. libcurl calls it at least about once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  // Any change in the count restarts the clock. With a limit of 30 seconds and the last byte at
  // second 12, the first call at or after second 42 ends the transfer.
  if (downloaded != t->received) {
    t->received = downloaded;
    t->last_byte = now;
    return 0;
  }
  if (now - t->last_byte < t->stall_limit) return 0;
  // libcurl reports the 1 returned below merely as an abort by callback; this flag lets http_get
  // call it a timeout.
  t->stalled = true;
  return 1;
}

void global_init() {
  // curl_global_init has to finish before a handle is created, and call_once makes threads
  // arriving together wait for it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Error http_status_error(long status, std::string_view url) {
  const std::string code = std::to_string(status);
  const std::string_view reason = reason_phrase(status);
  // The wording fits statuses from 400 up: 404 gives "client error (404 Not Found)", while 418,
  // which has no phrase in the table, gives "client error (418)".
  const std::string kind = status >= 500 ? "server error" : "client error";
  std::string text = "HTTP status " + kind + " (" + code;
  if (!reason.empty()) text += " " + std::string(reason);
  text += ") for url (" + std::string(url) + ")";
  return Error(text);
}

// A status such as 404 is no failure at this level: it goes to on_answer, which accepts or refuses
// it.
std::expected<void, HttpError> http_get(const HttpRequest& request, const HttpAnswerHandler& on_answer,
                                        const HttpBodyHandler& on_body) {
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected(HttpError{HttpFailure::transport, Error("Could not create the HTTP client.")});

  const std::string url = test_hooks::rewrite_address(request.url);
  const char* protocols = test_hooks::kAllowPlainHttp ? "http,https" : "https";
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());

  // Filled by position, so these values must follow the field order of Transfer.
  Transfer transfer{&on_answer, &on_body, curl, {}, false, std::nullopt, {}, {}, 0, false};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects are held to the same protocols, so unless plain HTTP is allowed, an https address
  // cannot lead to an http one.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(test_hooks::timeout(request.connect_timeout).count()));
  // The wait for the answer counts as a stall too: the clock starts now.
  transfer.stall_limit = test_hooks::timeout(request.stall_timeout);
  transfer.last_byte = std::chrono::steady_clock::now();
  // libcurl calls the progress function only with this option at 0; without it the stall rule
  // would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Zero or less sets no overall limit, which leaves the connect and stall limits.
  if (request.total_timeout.count() > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(test_hooks::timeout(request.total_timeout).count()));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(curl);
  std::expected<void, HttpError> result;
  // A refusing handler also makes libcurl return an error code, so the handler's own error is
  // looked at first. The kind none tells the caller that the transfer itself did not fail.
  if (transfer.handler_error) {
    result = std::unexpected(HttpError{HttpFailure::none, std::move(*transfer.handler_error)});
  } else if (code != CURLE_OK) {
    HttpFailure kind = HttpFailure::transport;
    if (code == CURLE_OPERATION_TIMEDOUT || transfer.stalled) kind = HttpFailure::timeout;
    else if (code == CURLE_PARTIAL_FILE) kind = HttpFailure::partial_body;
    else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             code == CURLE_COULDNT_RESOLVE_PROXY)
      kind = HttpFailure::connect;
    std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2.
    if (transfer.stalled)
      detail = "Operation timed out: nothing received for " +
               std::to_string((transfer.stall_limit.count() + 999) / 1000) + " seconds";
    result = std::unexpected(HttpError{kind, Error("error sending request for url (" + request.url + "): " + detail)});
  } else if (!transfer.deliver_answer()) {
    // An answer without a body (304, 416, an empty file) still reaches the handler.
    result = std::unexpected(HttpError{HttpFailure::none, std::move(*transfer.handler_error)});
  }
  // libcurl does not copy the header list, so it must live until the transfer is over.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace morvanta
