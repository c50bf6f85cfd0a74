#pragma once
// Checks the game image against the tables the code generator wrote: the
// build only runs with the game copy its code was generated from.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morvanta_generated.h"

namespace morvanta::devkit {

inline std::uint64_t fnv1a(const unsigned char* data, std::size_t size, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Empty when `image` matches the generated tables, else the reason.
inline std::string check_game_image(const std::filesystem::path& image) {
  std::ifstream in(image, std::ios::binary);
  if (!in) return "cannot read " + image.string();
  std::vector<unsigned char> block(generated::kBlockSize);
  std::uint64_t whole = 0xcbf29ce484222325ull;
  std::uint64_t size = 0;
  std::size_t index = 0;
  while (true) {
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    if (index >= generated::kBlockCount || fnv1a(block.data(), got) != generated::kBlockHashes[index])
      return "block " + std::to_string(index) + " of " + image.string() + " differs from the generated code";
    whole = fnv1a(block.data(), got, whole);
    size += got;
    ++index;
    if (got < block.size()) break;
  }
  if (in.bad()) return "cannot read " + image.string();
  if (size != generated::kImageSize || whole != generated::kImageHash)
    return image.string() + " differs from the image the code was generated from";
  return {};
}

}  // namespace morvanta::devkit
