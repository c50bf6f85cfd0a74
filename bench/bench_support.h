#pragma once
// Small pieces the benchmarks share: reproducible random bytes, files of them
// and shell quoting.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// xorshift64: the same inputs on every run, and cheap beside what is timed.
struct Xorshift {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// `size` bytes of the generator's words, its folders created; false when the
// file could not be written.
inline bool write_random_file(const fs::path& path, std::uint64_t size, Xorshift& random) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint64_t> block(64 * 1024 / 8);
  while (size > 0 && out) {
    for (auto& word : block) word = random.next();
    const std::uint64_t n = std::min<std::uint64_t>(size, block.size() * 8);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    size -= n;
  }
  out.close();
  return !out.fail();
}

// Single-quoted for the shell, with any quote inside kept.
inline std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.string()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace bench
