#include "support/dlc_fixtures.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <stdexcept>

namespace morvanta::test {

namespace {

void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}

}  // namespace

std::string package_content_id(std::uint8_t id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 20; ++i) {
    const auto b = static_cast<std::uint8_t>(id == 0 ? 0 : id * 7 + i);
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

std::string make_package(const PackageSpec& package) {
  std::string bytes(package.size, '\0');
  const auto put = [&](std::size_t at, const std::string& part) {
    for (std::size_t i = 0; i < part.size() && at + i < bytes.size(); ++i) bytes[at + i] = part[i];
  };
  std::string fields(0x411 + 256, '\0');
  fields.replace(0, 4, package.magic.substr(0, 4));
  for (int i = 0; i < 20; ++i) fields[0x32C + i] = static_cast<char>(package.id == 0 ? 0 : package.id * 7 + i);
  put_be32(fields, 0x340, package.header_size);
  put_be32(fields, 0x344, package.content_type);
  put_be32(fields, 0x360, package.title_id);
  put_be32(fields, 0x3A9, package.descriptor);
  for (std::size_t i = 0; i < package.name.size() && i < 128; ++i) {
    fields[0x411 + 2 * i] = static_cast<char>(package.name[i] >> 8);
    fields[0x411 + 2 * i + 1] = static_cast<char>(package.name[i] & 0xFF);
  }
  put(0, fields);
  // Units past 128 are written too, so the reader's cut at 128 is what is seen.
  for (std::size_t i = 128; i < package.name.size(); ++i) {
    put(0x411 + 2 * i, std::string{static_cast<char>(package.name[i] >> 8), static_cast<char>(package.name[i] & 0xFF)});
  }
  for (std::size_t i = 38'682; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 31 + package.id + package.payload * 101) & 0xFF);
  }
  return bytes;
}

void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const ZipEntry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, e.folder ? 0755 : 0644);
    archive_entry_set_size(entry, e.folder ? 0 : static_cast<la_int64_t>(e.data.size()));
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    if (!e.folder && !e.data.empty() &&
        archive_write_data(a, e.data.data(), e.data.size()) != static_cast<la_ssize_t>(e.data.size())) {
      throw std::runtime_error(archive_error_string(a));
    }
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace morvanta::test
