#pragma once
// A small streaming reader of gzip-compressed tar archives (ustar, GNU and PAX).
// It exists because the compiler archive rules judge each header's raw type
// byte, which general archive libraries fold into their own entry kinds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/platform.h"

namespace morvanta {

struct TarEntry {
  std::string path;       // UTF-8; undecodable bytes became U+FFFD
  std::string link_name;  // empty when the header carries none
  char type = '0';        // the header's raw type byte
  std::uint32_t mode = 0;
  std::uint64_t size = 0;  // bytes of data that follow the header
  bool pax_sparse = false;  // a GNU sparse file described by PAX records
};

// Longest member name or link name accepted, from any header kind.
inline constexpr std::size_t kTarMaxNameLength = 64 * 1024;
// Largest local extended (PAX) header accepted.
inline constexpr std::size_t kTarMaxExtendedHeader = 1024 * 1024;

class GzipTarReader {
public:
  explicit GzipTarReader(platform::File file);
  ~GzipTarReader();
  GzipTarReader(const GzipTarReader&) = delete;
  GzipTarReader& operator=(const GzipTarReader&) = delete;

  // The next member; GNU long-name/long-link headers and local PAX headers are
  // consumed and applied to the member they precede. A global PAX header is
  // returned as a member of type 'g'. None at the end of the archive. Any data
  // of the previous member not read yet is skipped.
  Result<std::optional<TarEntry>> next();

  // Reads up to `size` bytes of the current member's data; 0 at its end.
  Result<std::size_t> read_data(void* buffer, std::size_t size);

private:
  class Inflater;
  Status skip_member_rest();
  Result<std::string> read_extension_data(std::uint64_t size, std::size_t limit);

  std::unique_ptr<Inflater> stream_;
  std::uint64_t data_left_ = 0;
  std::uint64_t padding_left_ = 0;
  bool finished_ = false;
};

}  // namespace morvanta
