#pragma once
// A tiny writer of PE32+ files carrying a Windows version resource. The
// development kit uses it for the stand-in runtime libraries, and tests use it
// for version-reader fixtures, including deliberately damaged ones.
#include <array>
#include <cstdint>
#include <string>

namespace morvanta::devkit {

// major, minor, build, revision: the four 16-bit numbers of a version resource.
using PeVersion = std::array<std::uint16_t, 4>;

enum class PeDamage {
  none,
  no_resource,      // a valid PE file without any resource section
  no_version,       // a resource section without an RT_VERSION entry
  bad_signature,    // VS_FIXEDFILEINFO signature is not 0xFEEF04BD
  short_block,      // the root block's value is shorter than a VS_FIXEDFILEINFO
  data_out_of_file, // the resource data entry points past the end of the file
};

struct PeOptions {
  PeVersion file_version{0, 0, 0, 0};
  PeVersion product_version{0, 0, 0, 0};
  bool dll = false;
  PeDamage damage = PeDamage::none;
  // Zero bytes appended after the section, to make files of a given size.
  std::uint32_t padding = 0;
};

// The whole file as bytes.
std::string make_pe_file(const PeOptions& options);

// "a.b.c.d" with each part 0..65535; false for anything else.
bool parse_pe_version(const std::string& text, PeVersion& out);

}  // namespace morvanta::devkit
