#pragma once
// The development-kit switches of the stand-in programs, read from the
// environment so tests and demos can steer a run without new options.
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace morvanta::devkit {

// Unset gives the fallback; a value that is not a whole number in range gives nullopt.
inline std::optional<long> env_whole(const char* name, long fallback, long low, long high) {
  const char* raw = std::getenv(name);
  if (raw == nullptr || *raw == '\0') return fallback;
  const std::string_view text(raw);
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// Seconds as a decimal number (0, 2, 0.5); unset gives an empty optional in `value`.
inline bool env_seconds(const char* name, std::optional<double>& value) {
  value.reset();
  const char* raw = std::getenv(name);
  if (raw == nullptr || *raw == '\0') return true;
  const std::string_view text(raw);
  double seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > 86400.0 * 365)
    return false;
  value = seconds;
  return true;
}

inline bool env_is(const char* name, std::string_view expected) {
  const char* raw = std::getenv(name);
  return raw != nullptr && std::string_view(raw) == expected;
}

}  // namespace morvanta::devkit
