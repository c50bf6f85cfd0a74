#pragma once
// The version resource of a program: read from a PE file, or from the ELF note
// the Linux launcher carries. A file format, not an OS call.
#include <cstdint>
#include <filesystem>

#include "base/error.h"

namespace morvanta {

// Major, minor, build, revision of a version resource.
struct ExecutableVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;
  std::uint16_t revision = 0;
  bool operator==(const ExecutableVersion&) const = default;
};

// The product (true) or file (false) version of a PE executable, or of an ELF
// program carrying the launcher's version note. Reads at most 64 MiB of the file.
Result<ExecutableVersion> read_executable_version(const std::filesystem::path& path, bool product);

}  // namespace morvanta
