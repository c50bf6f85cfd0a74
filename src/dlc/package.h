#pragma once
// Xbox 360 costume packages: the few header fields the launcher reads, and the
// package record shared by the scan, the install and the DLC page.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace morvanta {

// The game's title ID and the content type of costume packs.
inline constexpr std::uint32_t kDlcTitleId = 0x565707D0u;
inline constexpr std::uint32_t kDlcContentType = 2;
// The standard STFS header: only these first bytes of a package are read.
inline constexpr std::size_t kPackageHeaderSize = 38'682;
// Largest package the launcher accepts (64 MiB).
inline constexpr std::uint64_t kMaxPackageSize = 67'108'864;

struct DlcPackage {
  std::string content_id;    // 40 upper-case hexadecimal digits
  std::string display_name;
  std::string origin;        // file name of the chosen file or ZIP, or "Installed"
  std::filesystem::path path;  // the staged copy, or an installed pack's header file
  std::uint64_t size = 0;      // declared size; 0 for installed packs
  bool operator==(const DlcPackage&) const = default;
};

// Upper-case hexadecimal, two digits per byte.
std::string hex_upper(std::string_view bytes);

// The UTF-16BE name at the start of `bytes`: up to the first zero unit or 128
// units, unpaired surrogates replaced, trimmed; "Costume DLC" when empty.
std::string read_package_display_name(std::string_view bytes);

// Checks the header of a package (its first kPackageHeaderSize bytes) against
// the game and gives the package with content ID, display name and size set.
Result<DlcPackage> parse_dlc_package_header(std::string_view header, std::uint64_t declared_size);

// Big-endian unsigned 32-bit number at `offset` (the caller checks the bounds).
std::uint32_t read_be32(std::string_view bytes, std::size_t offset);

}  // namespace morvanta
