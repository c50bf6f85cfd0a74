#pragma once
// Errors are values: a user-facing sentence plus the chain of causes beneath it.
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace morvanta {

class Error {
public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, Error cause)
      : message_(std::move(message)),
        cause_(std::make_shared<const Error>(std::move(cause))),
        os_code_(0) {}

  // An error reported by the operating system: errno on POSIX, GetLastError() on Windows.
  static Error from_os(int os_code, std::string message) {
    Error e(std::move(message));
    e.os_code_ = os_code;
    return e;
  }

  const std::string& message() const { return message_; }
  const Error* cause() const { return cause_.get(); }
  // The operating system's code of this error itself (0 when it carries none).
  int os_code() const { return os_code_; }

  // The message followed by every cause's message, outermost first, joined by ": ".
  std::string full_text() const {
    std::string text = message_;
    for (const Error* c = cause(); c; c = c->cause()) {
      text += ": ";
      text += c->message_;
    }
    return text;
  }

  // This error as the cause of a new one whose message names the object worked on.
  Error context(std::string message) const& { return Error(std::move(message), *this); }
  Error context(std::string message) && { return Error(std::move(message), std::move(*this)); }

private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
  int os_code_ = 0;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace morvanta

// Propagate an error from an expression yielding Result<T>/Status.
#define MORVANTA_CONCAT_INNER(a, b) a##b
#define MORVANTA_CONCAT(a, b) MORVANTA_CONCAT_INNER(a, b)
#define TRY_STATUS(expr)                                                       \
  do {                                                                         \
    auto&& morvanta_try_result_ = (expr);                                      \
    if (!morvanta_try_result_) return ::morvanta::fail(std::move(morvanta_try_result_).error()); \
  } while (0)
// TRY_ASSIGN(auto value, expr) declares `value` from a Result<T>.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(MORVANTA_CONCAT(morvanta_try_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr)                                       \
  auto tmp = (expr);                                                           \
  if (!tmp) return ::morvanta::fail(std::move(tmp).error());                   \
  decl = std::move(*tmp)
