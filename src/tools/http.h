#pragma once
// A blocking HTTP GET over libcurl that hands the final answer's status and
// headers to the caller before the first byte of the body.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morvanta {

struct HttpAnswer {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in arrival order
  // The last value of a header (name in lower case), none when absent.
  std::optional<std::string> header(std::string_view lower_name) const;
  std::optional<std::uint64_t> content_length() const;
};

struct HttpRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{25000};
  // No byte for this long (waiting for the answer or within the body) ends the transfer.
  std::chrono::milliseconds stall_timeout{30000};
  // Bounds the whole request when above zero (small answers only).
  std::chrono::milliseconds total_timeout{0};
};

// How a request ended when it did not deliver an answer.
// partial_body: the connection closed before the announced length arrived.
enum class HttpFailure { none, connect, timeout, transport, partial_body };

struct HttpError {
  HttpFailure kind = HttpFailure::none;
  Error error;
};

// Called once with the final answer, before any body; an error aborts the transfer.
using HttpAnswerHandler = std::function<Status(const HttpAnswer&)>;
// Called for each chunk of the body (at most 64 KiB); an error aborts the transfer.
using HttpBodyHandler = std::function<Status(std::string_view)>;

// Performs the GET. Errors of the handlers are returned as they are (kind none);
// transport failures carry the client's description.
std::expected<void, HttpError> http_get(const HttpRequest& request, const HttpAnswerHandler& on_answer,
                                        const HttpBodyHandler& on_body);

// The client's error for an answer with an error status (4xx, 5xx).
Error http_status_error(long status, std::string_view url);

}  // namespace morvanta
