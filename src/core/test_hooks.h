#pragma once
// Development-build hooks that let tests reach a loopback server and provoke
// faults. In a release build (MORVANTA_TEST_HOOKS off) they compile to nothing.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

namespace morvanta::test_hooks {

#ifdef MORVANTA_TEST_HOOKS
// MORVANTA_TEST_BASE_URL replaces the scheme and host of every download and
// release-API address (e.g. http://127.0.0.1:8123).
std::string rewrite_address(std::string_view url);
// Plain http is accepted only when the hooks are compiled in.
inline constexpr bool kAllowPlainHttp = true;
// MORVANTA_TEST_TIMEOUT_MS shortens every network time-out.
std::chrono::milliseconds timeout(std::chrono::milliseconds normal);
// Ends the process abruptly when MORVANTA_TEST_FAULT names this point ("name"
// at its first pass, "name#N" at its N-th).
void fault_point(std::string_view name);
// True when MORVANTA_TEST_REFUSE names this point (as MORVANTA_TEST_FAULT
// does): the operation there then fails as the system refusing access would.
bool refused_at(std::string_view name);
// MORVANTA_TEST_HASH_LOG names a file to which every file hashed whole is
// appended, one path a line, so a test can count what was read.
void note_hashed(std::string_view path);
// The same log gets the marks "hash start" and "hash end" around a file hashed
// in the background. With MORVANTA_TEST_HASH_HOLD set, that hashing waits
// after its start until the log holds a line equal to the variable's value
// (a minute at most, or until stopped), so a test can order it against the
// marks of another process, such as the disc extractor's.
void note_background_hash(std::string_view mark);
void hold_background_hash(std::stop_token stop);
// Reading the file that MORVANTA_TEST_HASH_FAIL names for its digest fails
// after its first block, as a disc that turns unreadable midway would.
bool hash_read_fails(std::string_view path);
#else
inline std::string rewrite_address(std::string_view url) { return std::string(url); }
inline constexpr bool kAllowPlainHttp = false;
inline std::chrono::milliseconds timeout(std::chrono::milliseconds normal) { return normal; }
inline void fault_point(std::string_view) {}
inline bool refused_at(std::string_view) { return false; }
inline void note_hashed(std::string_view) {}
inline void note_background_hash(std::string_view) {}
inline void hold_background_hash(std::stop_token) {}
inline bool hash_read_fails(std::string_view) { return false; }
#endif

}  // namespace morvanta::test_hooks
