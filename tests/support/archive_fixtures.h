#pragma once
// Archives written in memory with libarchive, as test inputs of the extractors.
#include <cstdint>
#include <string>
#include <vector>

namespace morvanta::test {

struct ArchiveMember {
  std::string name;
  std::string data;
  unsigned mode = 0100644;  // full Unix mode, file type included
  std::string symlink;      // link target of a symbolic-link member
};

enum class ArchiveFormat { zip, tar_gz };

// One entry of a ZIP written field by field, as another tool might have
// written it: the stored name, host and mode exactly as given, data stored.
struct RawZipEntry {
  std::string name;  // the stored bytes
  std::string data;
  unsigned host = 3;             // "version made by": 3 Unix, 0 MS-DOS
  std::uint32_t mode = 0100644;  // Unix mode: the upper half of the external attributes
  bool utf8_flag = true;         // general purpose bit 11
};
// The entries in the order given, the central directory in the same order.
std::string make_raw_zip(const std::vector<RawZipEntry>& entries);

// The archive's bytes, unpadded. A ZIP records every member as made on a Unix
// host. A member the writer refuses throws.
std::string make_archive(const std::vector<ArchiveMember>& members, ArchiveFormat format = ArchiveFormat::zip);

}  // namespace morvanta::test
