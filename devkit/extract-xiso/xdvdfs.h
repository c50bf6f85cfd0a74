#pragma once
// Layout of the Xbox disc file system, shared by the extractor and the image writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xdvdfs {

inline constexpr std::uint64_t kSectorSize = 2048;
inline constexpr std::uint64_t kDescriptorSector = 32;
inline constexpr std::string_view kMagic = "MICROSOFT*XBOX*MEDIA";
inline constexpr std::size_t kTailMagicOffset = 0x7EC;
inline constexpr std::size_t kEntryHeaderSize = 14;
inline constexpr std::uint8_t kAttributeDirectory = 0x10;
inline constexpr std::size_t kMaxNameLength = 255;
// Subtree links are 16-bit counts of 4-byte units, so no entry can start past this offset.
inline constexpr std::uint64_t kMaxTableBytes = 0x10000ull * 4;
inline constexpr std::string_view kSystemUpdateFolder = "$SystemUpdate";

inline std::uint16_t get_u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_u16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline std::size_t entry_size(std::size_t name_length) {
  return (kEntryHeaderSize + name_length + 3) & ~static_cast<std::size_t>(3);
}

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The console looks names up by a case-blind binary search, so tables are ordered this way.
inline int compare_names(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(ascii_upper(a[i]));
    const auto cb = static_cast<unsigned char>(ascii_upper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

inline std::string upper_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

}  // namespace xdvdfs
