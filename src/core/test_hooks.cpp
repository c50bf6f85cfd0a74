/*
 * Reads MORVANTA_TEST_ environment variables at each call and, as they direct, redirects
 * addresses, changes time-outs, ends the process, reports refusals or failed reads, and logs or
 * delays hashing. With a variable unset or empty, its hook leaves normal behaviour alone. The
 * fault and refusal points share one matching routine but keep separate pass counters; the hold
 * works by polling the file that note_hashed appends to.
 */
#include "core/test_hooks.h"

#ifdef MORVANTA_TEST_HOOKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/platform.h"

namespace morvanta::test_hooks {

std::string rewrite_address(std::string_view url) {
  const auto base = platform::get_environment("MORVANTA_TEST_BASE_URL");
  if (!base || base->empty()) return std::string(url);
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  // The search begins after "://", whose own slashes would otherwise be taken for the path.
  const auto path_start = url.find('/', scheme_end + 3);
  std::string rewritten = *base;
  while (!rewritten.empty() && rewritten.back() == '/') rewritten.pop_back();
  rewritten += path_start == std::string_view::npos ? std::string_view("/") : url.substr(path_start);
  return rewritten;
}

std::chrono::milliseconds timeout(std::chrono::milliseconds normal) {
  const auto value = platform::get_environment("MORVANTA_TEST_TIMEOUT_MS");
  if (!value || value->empty()) return normal;
  char* end = nullptr;
  const long long ms = std::strtoll(value->c_str(), &end, 10);
  // The whole text must be a positive number: "250" gives 250 ms, while "50ms", "0" and "-5" keep
  // the normal time-out.
  if (end == value->c_str() || *end != '\0' || ms <= 0) return normal;
  return std::chrono::milliseconds(ms);
}

namespace {

// Whether the variable names this point at this pass: "name" at its first
// pass, "name#N" at its N-th. `passes` counts the passes of the named point.
bool point_reached(const char* variable, std::string_view name, std::atomic<unsigned long long>& passes) {
  const auto value = platform::get_environment(variable);
  if (!value) return false;
  std::string_view wanted = *value;
  unsigned long long at = 1;
  if (const auto hash = wanted.find('#'); hash != std::string_view::npos) {
    char* end = nullptr;
    const std::string count(wanted.substr(hash + 1));
    at = std::strtoull(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0' || at == 0) return false;
    wanted = wanted.substr(0, hash);
  }
  // A different name stops here before the count goes up. For "copy#3" the result is false at
  // passes 1 and 2, true at 3 and false again at 4.
  return wanted == name && ++passes == at;
}

}  // namespace

void fault_point(std::string_view name) {
  static std::atomic<unsigned long long> passes{0};
  if (point_reached("MORVANTA_TEST_FAULT", name, passes)) {
    // _Exit runs no destructors or exit handlers and need not flush, so buffered output is written
    // first.
    std::fflush(nullptr);
    std::_Exit(86);
  }
}

bool refused_at(std::string_view name) {
  static std::atomic<unsigned long long> passes{0};
  return point_reached("MORVANTA_TEST_REFUSE", name, passes);
}

void note_hashed(std::string_view path) {
  const auto log = platform::get_environment("MORVANTA_TEST_HASH_LOG");
  if (!log || log->empty()) return;
  if (std::FILE* out = std::fopen(log->c_str(), "ae")) {
    // A string_view need not end in a null byte, so its length is passed.
    std::fprintf(out, "%.*s\n", static_cast<int>(path.size()), path.data());
    std::fclose(out);
  }
}

void note_background_hash(std::string_view mark) { note_hashed(mark); }

void hold_background_hash(std::stop_token stop) {
  const auto log = platform::get_environment("MORVANTA_TEST_HASH_LOG");
  const auto awaited = platform::get_environment("MORVANTA_TEST_HASH_HOLD");
  if (!log || log->empty() || !awaited || awaited->empty()) return;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < give_up) {
    // Opened afresh at every poll, so lines that other processes have added are seen.
    std::ifstream in(*log);
    for (std::string line; std::getline(in, line);)
      if (line == *awaited) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool hash_read_fails(std::string_view path) {
  const auto failing = platform::get_environment("MORVANTA_TEST_HASH_FAIL");
  return failing && !failing->empty() && *failing == path;
}

}  // namespace morvanta::test_hooks
#endif
