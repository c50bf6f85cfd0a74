#pragma once
// What every fuzz target shares: the input as text, and a property check that
// ends the run as a crash the fuzzer records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace morvanta::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace morvanta::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::morvanta::fuzz::property_failed(#condition, __FILE__, __LINE__))
