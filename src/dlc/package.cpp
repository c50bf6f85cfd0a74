/*
 * Checks the header of an Xbox 360 package and turns it into a DlcPackage, with helpers for
 * big-endian numbers, hex text and UTF-16 names. parse_dlc_package_header tests size and magic
 * first, then the numeric fields, and decodes the ID and name last. The number and name readers
 * also serve the listing of installed headers, which keep those fields at other offsets.
 */
#include "dlc/package.h"

#include <algorithm>

#include "base/text.h"

namespace morvanta {

namespace {

constexpr std::string_view kWrongPackage = "Choose Xbox 360 costume DLC for Morvanta Brisquel (565707D0).";

constexpr std::size_t kContentIdOffset = 0x32C;
constexpr std::size_t kContentIdSize = 20;
constexpr std::size_t kHeaderSizeOffset = 0x340;
constexpr std::size_t kContentTypeOffset = 0x344;
constexpr std::size_t kTitleIdOffset = 0x360;
constexpr std::size_t kDescriptorTypeOffset = 0x3A9;
constexpr std::size_t kDisplayNameOffset = 0x411;
constexpr std::size_t kDisplayNameUnits = 128;

bool has_package_magic(std::string_view header) {
  const std::string_view magic = header.substr(0, 4);
  return magic == "CON " || magic == "LIVE" || magic == "PIRS";
}

// Writes one code point as one to four bytes: U+00E9 becomes C3 A9. Surrogates must be resolved by
// the caller, as they are not rejected here.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// The caller must ensure that offset + 4 lies within the bytes. Going through unsigned char keeps
// bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t read_be32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

std::string hex_upper(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char b : bytes) {
    const auto v = static_cast<unsigned char>(b);
    text += kDigits[v >> 4];
    text += kDigits[v & 0x0F];
  }
  return text;
}

std::string read_package_display_name(std::string_view bytes) {
  std::u16string units;
  // Stops at 128 units, at the first zero unit or at the end of the bytes; an odd last byte is
  // ignored.
  for (std::size_t i = 0; i < kDisplayNameUnits && 2 * i + 1 < bytes.size(); ++i) {
    const auto unit = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * i]) << 8) |
                                            static_cast<unsigned char>(bytes[2 * i + 1]));
    if (unit == 0) break;
    units += unit;
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append_utf8(text, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Half of a pair on its own becomes the replacement character, so the text stays valid
      // UTF-8.
      append_utf8(text, 0xFFFD);
    } else {
      append_utf8(text, u);
    }
  }
  const std::string_view trimmed = trim_white(text);
  if (trimmed.empty()) return "Costume DLC";
  return std::string(trimmed);
}

Result<DlcPackage> parse_dlc_package_header(std::string_view header, std::uint64_t declared_size) {
  // The size test comes first because the field reads below do not check bounds.
  if (header.size() < kPackageHeaderSize || !has_package_magic(header)) return fail(std::string(kWrongPackage));
  const std::uint32_t header_size = read_be32(header, kHeaderSizeOffset);
  const bool descriptor_zero = read_be32(header, kDescriptorTypeOffset) == 0;
  // The header size stated in the package must lie between the fixed minimum and the declared size
  // of the whole package.
  if (read_be32(header, kContentTypeOffset) != kDlcContentType || read_be32(header, kTitleIdOffset) != kDlcTitleId ||
      !descriptor_zero || header_size < kPackageHeaderSize || header_size > declared_size ||
      declared_size > kMaxPackageSize) {
    return fail(std::string(kWrongPackage));
  }
  const std::string_view id = header.substr(kContentIdOffset, kContentIdSize);
  // Twenty zero bytes would otherwise turn into 40 "0" digits, which pass as a valid content ID.
  if (std::all_of(id.begin(), id.end(), [](char c) { return c == 0; })) {
    return fail("The DLC package has no content ID.");
  }
  // Origin and path are not set here, since the header bytes do not tell them.
  DlcPackage package;
  package.content_id = hex_upper(id);
  package.display_name = read_package_display_name(header.substr(kDisplayNameOffset, 2 * kDisplayNameUnits));
  package.size = declared_size;
  return package;
}

}  // namespace morvanta
