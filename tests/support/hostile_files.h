#pragma once
// What a player or another program may leave where the launcher expects a
// small regular file: a FIFO (no writer: an open for reading would wait for
// ever), a link to an endless device, a socket, a folder, or a file far larger
// than any real one.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morvanta::test {

enum class Hostile { fifo, device_link, socket, folder, oversized };

struct HostileCase {
  Hostile kind;
  const char* name;  // a test-name part, e.g. "Fifo"
};
const std::vector<HostileCase>& hostile_cases();

// Replaces whatever is at `at` with that thing; an oversized file has `size` bytes.
void put_hostile(const std::filesystem::path& at, Hostile kind, std::uint64_t size);

}  // namespace morvanta::test
