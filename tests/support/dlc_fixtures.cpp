/*
 * Makes DLC packages and ZIP files for tests. A package starts as a zero-filled buffer, gets its
 * header fields at fixed offsets and then a computed pattern as its body. The content ID is
 * derived twice by the same formula, once as raw bytes in the package and once as hex text, and
 * the two must stay in step.
 */
#include "support/dlc_fixtures.h"

#include <fstream>
#include <stdexcept>

#include "support/archive_fixtures.h"

namespace morvanta::test {

std::string be32(std::uint32_t value) {
  std::string bytes(4, '\0');
  // The highest byte goes first: 0x565707D0 becomes 56 57 07 D0.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * (3 - i)));
  return bytes;
}

std::string utf16be(std::u16string_view units) {
  std::string bytes;
  for (char16_t u : units) {
    bytes += static_cast<char>(u >> 8);
    bytes += static_cast<char>(u & 0xFF);
  }
  return bytes;
}

std::string package_content_id(std::uint8_t id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 20; ++i) {
    // Id 1 gives the bytes 07, 08 and so on up to 1A, so the text starts with "0708".
    const auto b = static_cast<std::uint8_t>(id == 0 ? 0 : id * 7 + i);
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

std::string make_package(const PackageSpec& package) {
  std::string bytes(package.size, '\0');
  // Clips at the package's end, so a small `size` gives a truncated header instead of a write out
  // of bounds.
  const auto put = [&](std::size_t at, const std::string& part) {
    for (std::size_t i = 0; i < part.size() && at + i < bytes.size(); ++i) bytes[at + i] = part[i];
  };
  put(0, package.magic.substr(0, 4));
  std::string content_id(20, '\0');
  for (int i = 0; i < 20; ++i) content_id[i] = static_cast<char>(package.id == 0 ? 0 : package.id * 7 + i);
  put(0x32C, content_id);
  put(0x340, be32(package.header_size));
  put(0x344, be32(package.content_type));
  put(0x360, be32(package.title_id));
  put(0x3A9, be32(package.descriptor));
  // Units past the reader's 128 are written too, so its cut is what is seen.
  put(0x411, utf16be(package.name));
  // Skipped when the package ends at or before this offset. As 101 is odd, two different payload
  // values change every byte of the pattern.
  for (std::size_t i = 38'682; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 31 + package.id + package.payload * 101) & 0xFF);
  }
  return bytes;
}

void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  std::vector<ArchiveMember> members;
  for (const ZipEntry& e : entries) {
    // The directory type in the mode makes this a folder; any data is dropped.
    if (e.folder) members.push_back({e.name, "", 040755});
    else members.push_back({e.name, e.data, 0100644});
  }
  write_bytes(path, make_archive(members));
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  // A bare file name has no parent to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace morvanta::test
