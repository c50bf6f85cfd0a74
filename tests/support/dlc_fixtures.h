#pragma once
// Builders of costume DLC test inputs: packages with the STFS header fields the
// launcher reads, and ZIP files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvanta::test {

namespace fs = std::filesystem;

struct PackageSpec {
  std::string magic = "CON ";
  std::uint8_t id = 1;          // the content ID is 20 bytes derived from this (0: all zero)
  std::u16string name = u"Costume";
  std::uint32_t content_type = 2;
  std::uint32_t title_id = 0x565707D0u;
  std::uint32_t header_size = 38'682;
  std::uint32_t descriptor = 0;
  std::size_t size = 40'000;    // whole package
  std::uint8_t payload = 0;     // varies the bytes after the header
};

std::string make_package(const PackageSpec& package);
// The content ID make_package gives for `id`, as the scan writes it.
std::string package_content_id(std::uint8_t id);

struct ZipEntry {
  std::string name;
  std::string data;
  bool folder = false;
};
void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries);

void write_bytes(const fs::path& path, const std::string& bytes);

// The encodings of the DLC headers: numbers as big-endian 32 bits, names as UTF-16BE.
std::string be32(std::uint32_t value);
std::string utf16be(std::u16string_view units);

}  // namespace morvanta::test
