#pragma once
// Archives written in memory with libarchive, as test inputs of the extractors.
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

// The archive's bytes, unpadded. A ZIP records every member as made on a Unix
// host. A member the writer refuses throws.
std::string make_archive(const std::vector<ArchiveMember>& members, ArchiveFormat format = ArchiveFormat::zip);

}  // namespace morvanta::test
