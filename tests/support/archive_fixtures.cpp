#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace morvanta::test {

namespace {

la_ssize_t append_to_string(archive*, void* client, const void* buffer, size_t size) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace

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
    const bool written = archive_write_header(a, e) == ARCHIVE_OK &&
                         (m.data.empty() || archive_write_data(a, m.data.data(), m.data.size()) ==
                                                static_cast<la_ssize_t>(m.data.size()));
    archive_entry_free(e);
    if (!written) refuse();
  }
  if (archive_write_close(a) != ARCHIVE_OK) refuse();
  archive_write_free(a);
  return bytes;
}

}  // namespace morvanta::test
