/*
 * Builds test archives wholly in memory, by two routes. The first lays out ZIP records by hand, so
 * that names, host and flags reach the bytes unaltered: local headers with their data, then the
 * central directory, then the end record. The second lets libarchive write a ZIP or a gzipped
 * ustar through a callback that appends to a string.
 */
#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

#include <zlib.h>

namespace morvanta::test {

namespace {

// `client` is the string given to archive_write_open. Returning the full size reports the whole
// block as consumed.
la_ssize_t append_to_string(archive*, void* client, const void* buffer, size_t size) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}

// ZIP numbers are little-endian: 0x0800 is written as 00 08.
void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::string make_raw_zip(const std::vector<RawZipEntry>& entries) {
  std::string zip;
  std::string directory;
  for (const RawZipEntry& e : entries) {
    // The checksum covers the data and is needed in the header ahead of it, so it is computed
    // first.
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const auto size = static_cast<std::uint32_t>(e.data.size());
    const std::uint32_t flags = e.utf8_flag ? 0x0800 : 0;
    // Taken before the local header is appended, because the central record must point at that
    // header's first byte. The first entry gets 0, the next 30 plus the first one's name and data
    // lengths.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    zip += std::string("PK\x03\x04", 4);
    put16(zip, 20), put16(zip, flags), put16(zip, 0), put16(zip, 0), put16(zip, 0x21);
    // Stored data is not compressed, so both size fields hold the same number.
    put32(zip, crc), put32(zip, size), put32(zip, size);
    put16(zip, static_cast<std::uint32_t>(e.name.size())), put16(zip, 0);
    zip += e.name;
    zip += e.data;

    directory += std::string("PK\x01\x02", 4);
    // The host fills the upper byte: 3 gives 0x0314.
    put16(directory, (e.host << 8) | 20), put16(directory, 20), put16(directory, flags);
    put16(directory, 0), put16(directory, 0), put16(directory, 0x21);
    put32(directory, crc), put32(directory, size), put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(e.name.size())), put16(directory, 0), put16(directory, 0);
    put16(directory, 0), put16(directory, 0), put32(directory, e.mode << 16), put32(directory, offset);
    directory += e.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  zip += std::string("PK\x05\x06", 4);
  put16(zip, 0), put16(zip, 0);
  put16(zip, static_cast<std::uint32_t>(entries.size())), put16(zip, static_cast<std::uint32_t>(entries.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size())), put32(zip, directory_offset), put16(zip, 0);
  return zip;
}

std::string make_archive(const std::vector<ArchiveMember>& members, ArchiveFormat format) {
  std::string bytes;
  archive* a = archive_write_new();
  if (format == ArchiveFormat::tar_gz) {
    archive_write_set_format_ustar(a);
    archive_write_add_filter_gzip(a);
  } else {
    archive_write_set_format_zip(a);
  }
  // No padding of the last block: the archive ends where its format ends.
  archive_write_set_bytes_in_last_block(a, 1);
  const auto refuse = [&] {
    // The message is copied before the free, since its text belongs to the archive.
    const std::string message = archive_error_string(a) ? archive_error_string(a) : "libarchive failed";
    archive_write_free(a);
    throw std::runtime_error(message);
  };
  if (archive_write_open(a, &bytes, nullptr, append_to_string, nullptr) != ARCHIVE_OK) refuse();
  for (const ArchiveMember& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_mode(e, m.mode);
    if (!m.symlink.empty()) archive_entry_set_symlink(e, m.symlink.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
    // Only ARCHIVE_OK passes, so a mere warning about a header also refuses the member. Empty
    // members need no data call.
    const bool written = archive_write_header(a, e) == ARCHIVE_OK &&
                         (m.data.empty() || archive_write_data(a, m.data.data(), m.data.size()) ==
                                                static_cast<la_ssize_t>(m.data.size()));
    // Freed before a refusal can throw, so the entry does not leak.
    archive_entry_free(e);
    if (!written) refuse();
  }
  // Closing writes the format's trailer and flushes the filter; `bytes` is incomplete until then.
  if (archive_write_close(a) != ARCHIVE_OK) refuse();
  archive_write_free(a);
  return bytes;
}

}  // namespace morvanta::test
