#include "packages/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "packages/tar_reader.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;

Error filesystem_error(const std::error_code& ec) { return Error::from_os(ec.value(), ec.message()); }

// ---------------------------------------------------------------- entry names

// A path split the way Windows splits it, after backslashes became slashes.
struct SplitPath {
  bool has_prefix = false;  // "C:" or "//server/share", "//?/", "//./"
  bool has_root = false;    // a leading "/" after any prefix
  std::vector<std::string_view> components;  // ".", ".." and names; empty parts dropped
};

SplitPath split_windows_path(std::string_view path) {
  SplitPath split;
  std::size_t pos = 0;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    split.has_prefix = true;
    pos = 2;
  } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    // UNC and device paths: the server (or "?" / ".") and the share belong to the prefix.
    split.has_prefix = true;
    pos = 2;
    for (int part = 0; part < 2 && pos < path.size(); ++part) {
      const std::size_t slash = path.find('/', pos);
      pos = slash == std::string_view::npos ? path.size() : slash + (part == 0 ? 1 : 0);
    }
  }
  if (pos < path.size() && path[pos] == '/') split.has_root = true;
  while (pos < path.size()) {
    const std::size_t slash = path.find('/', pos);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > pos) split.components.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return split;
}

bool is_reserved_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  // Windows drops trailing blanks of the base before it maps device names, so
  // "nul .txt" opens the null device just as "nul.txt" does.
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  const std::string upper = ascii_upper(base);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  const std::string_view stem = std::string_view(upper).substr(0, 3);
  if (upper.size() < 4 || (stem != "COM" && stem != "LPT")) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '1' && digit[0] <= '9';
  // Windows also maps the superscript digits one to three (U+00B9, U+00B2, U+00B3).
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

bool is_unsafe_component(std::string_view component) {
  const char last = component.back();
  if (last == ' ' || last == '.') return true;
  for (std::size_t i = 0; i < component.size(); ++i) {
    const auto b = static_cast<unsigned char>(component[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080..U+009F are encoded as C2 80..C2 9F.
    if (b == 0xC2 && i + 1 < component.size()) {
      const auto next = static_cast<unsigned char>(component[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return is_reserved_device_name(component);
}

// ---------------------------------------------------------------- writing files

// 0644, plus the owner/group/other execute bits of the archived mode; set-uid,
// set-gid and sticky bits are never carried over.
fs::perms file_permissions(std::uint32_t archived_mode) {
  return static_cast<fs::perms>(0644u | (archived_mode & 0111u));
}

Status apply_permissions(const fs::path& target, std::uint32_t archived_mode) {
  std::error_code ec;
  fs::permissions(target, file_permissions(archived_mode), fs::perm_options::replace, ec);
  if (ec) return fail(filesystem_error(ec));
  return {};
}

Status create_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(filesystem_error(ec));
  return {};
}

// ---------------------------------------------------------------- ZIP

// A reader error is passed on as the reader words it.
Error reader_error(archive* a) {
  const char* text = archive_error_string(a);
  return Error(text && *text ? text : "The ZIP archive could not be read.");
}

struct ArchiveReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadDeleter>;

Result<ArchiveReader> new_zip_reader() {
  ArchiveReader reader(archive_read_new());
  if (!reader) return fail("The ZIP reader could not be started.");
  // The seekable reader walks the central directory, which alone holds the
  // host system and the Unix mode that the link rule judges.
  if (archive_read_support_format_zip_seekable(reader.get()) != ARCHIVE_OK) {
    return fail(Error(archive_error_string(reader.get()) ? archive_error_string(reader.get())
                                                         : "The ZIP reader could not be started."));
  }
  return reader;
}

Status write_zip_entry_data(archive* a, const fs::path& target) {
  TRY_ASSIGN(platform::File out, platform::open_file(target, platform::OpenMode::write_truncate));
  std::int64_t written = 0;
  std::vector<char> zeros;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc < ARCHIVE_WARN) return fail(reader_error(a));
    // A gap (sparse data) is written as zeros, in bounded pieces.
    while (offset > written) {
      if (zeros.empty()) zeros.assign(kCopyChunk, '\0');
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(offset - written, kCopyChunk));
      TRY_STATUS(out.write_all(zeros.data(), n));
      written += static_cast<std::int64_t>(n);
    }
    if (size > 0) {
      TRY_STATUS(out.write_all(block, size));
      written += static_cast<std::int64_t>(size);
    }
  }
  out.close();
  return {};
}

std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Reads `size` bytes at `offset` of the archive; none when they are not all there.
using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t size)>;

constexpr std::string_view kZipDamaged = "The ZIP archive is damaged.";

// One entry as the central directory stores it. The ZIP reader rewrites
// names and kinds (a Unix folder mode gains a "/", a link mode on "d/" reads as
// a folder), so the rules judge these fields.
struct CentralRecord {
  std::uint64_t local_offset = 0;
  std::uint64_t uncompressed_size = 0;
  unsigned host = 0;  // high byte of "version made by": 3 is Unix
  std::uint32_t external_attributes = 0;
  std::string name;                         // the stored bytes
  std::optional<std::string> unicode_name;  // an Info-ZIP Unicode Path field, which the reader prefers
};

struct CentralDirectoryEnd {
  std::uint64_t count = 0, size = 0, offset = 0;
};

// The end record (or its Zip64 form when the classic one overflows).
std::optional<CentralDirectoryEnd> find_directory_end(std::uint64_t total, const ReadAt& read_at) {
  constexpr std::size_t kRecord = 22;
  if (total < kRecord) return std::nullopt;
  const std::uint64_t tail_start = total > kRecord + 0xFFFF ? total - kRecord - 0xFFFF : 0;
  const auto tail = read_at(tail_start, static_cast<std::size_t>(total - tail_start));
  if (!tail) return std::nullopt;
  const std::string_view bytes = *tail;
  for (std::size_t at = bytes.size() - kRecord + 1; at-- > 0;) {
    if (bytes.compare(at, 4, "PK\x05\x06") != 0) continue;
    if (at + kRecord + little_endian(bytes, at + 20, 2) != bytes.size()) continue;
    CentralDirectoryEnd end{little_endian(bytes, at + 10, 2), little_endian(bytes, at + 12, 4),
                            little_endian(bytes, at + 16, 4)};
    if (end.count != 0xFFFF && end.size != 0xFFFFFFFF && end.offset != 0xFFFFFFFF) return end;
    if (at < 20 || bytes.compare(at - 20, 4, "PK\x06\x07") != 0) return std::nullopt;
    const std::uint64_t zip64 = little_endian(bytes, at - 20 + 8, 8);
    if (total < 56 || zip64 > total - 56) return std::nullopt;
    const auto record = read_at(zip64, 56);
    if (!record || record->compare(0, 4, "PK\x06\x06") != 0) return std::nullopt;
    return CentralDirectoryEnd{little_endian(*record, 32, 8), little_endian(*record, 40, 8),
                               little_endian(*record, 48, 8)};
  }
  return std::nullopt;
}

// The records in the order of their local headers, the order in which the
// seekable reader yields its entries; none when the directory cannot be read
// or two records share one local header (the reader would yield one of them).
std::optional<std::vector<CentralRecord>> read_central_directory(std::uint64_t total, const ReadAt& read_at) {
  const auto end = find_directory_end(total, read_at);
  if (!end || end->offset > total || end->size > total - end->offset) return std::nullopt;
  // A record takes at least 46 bytes: a count beyond that is a lie.
  if (end->count > end->size / 46) return std::nullopt;
  const auto directory = read_at(end->offset, static_cast<std::size_t>(end->size));
  if (!directory) return std::nullopt;
  const std::string_view bytes = *directory;
  std::vector<CentralRecord> records;
  records.reserve(static_cast<std::size_t>(end->count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < end->count; ++i) {
    if (bytes.size() - at < 46 || bytes.compare(at, 4, "PK\x01\x02") != 0) return std::nullopt;
    const std::size_t name_length = little_endian(bytes, at + 28, 2);
    const std::size_t extra_length = little_endian(bytes, at + 30, 2);
    const std::size_t comment_length = little_endian(bytes, at + 32, 2);
    if (bytes.size() - at - 46 < name_length + extra_length + comment_length) return std::nullopt;
    CentralRecord record;
    record.host = static_cast<unsigned>(little_endian(bytes, at + 5, 1));
    record.uncompressed_size = little_endian(bytes, at + 24, 4);
    const std::uint64_t compressed_size = little_endian(bytes, at + 20, 4);
    record.external_attributes = static_cast<std::uint32_t>(little_endian(bytes, at + 38, 4));
    record.local_offset = little_endian(bytes, at + 42, 4);
    record.name = std::string(bytes.substr(at + 46, name_length));
    // Extra fields: the Zip64 sizes and offset, and the Unicode path.
    std::string_view extra = bytes.substr(at + 46 + name_length, extra_length);
    while (extra.size() >= 4) {
      const std::uint64_t id = little_endian(extra, 0, 2);
      const std::size_t length = little_endian(extra, 2, 2);
      if (extra.size() - 4 < length) break;
      const std::string_view field = extra.substr(4, length);
      if (id == 0x0001) {
        std::size_t next = 0;
        const auto take = [&](std::uint64_t& value) {
          if (value != 0xFFFFFFFF) return;
          if (field.size() - next >= 8) value = little_endian(field, next, 8);
          next += 8;
        };
        std::uint64_t compressed = compressed_size;
        take(record.uncompressed_size);
        take(compressed);
        take(record.local_offset);
      } else if (id == 0x7075 && field.size() >= 5 && field[0] == 1) {
        record.unicode_name = std::string(field.substr(5));
      }
      extra.remove_prefix(4 + length);
    }
    records.push_back(std::move(record));
    at += 46 + name_length + extra_length + comment_length;
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const CentralRecord& a, const CentralRecord& b) { return a.local_offset < b.local_offset; });
  for (std::size_t i = 1; i < records.size(); ++i)
    if (records[i].local_offset == records[i - 1].local_offset) return std::nullopt;
  return records;
}

bool ends_as_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

// The reader's entry belongs to the record: its name is the stored one (or
// the Unicode path) with backslashes read as "/", at most with the "/" the
// reader adds to a folder mode.
bool names_agree(std::string_view read_name, const CentralRecord& record) {
  std::string read(read_name);
  std::replace(read.begin(), read.end(), '\\', '/');
  const auto same = [&](std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return read == stored || read == stored + "/";
  };
  return same(record.name) || (record.unicode_name && same(*record.unicode_name));
}

// The entry name as UTF-8 text, or none when the reader could not decode it
// (it then gives no name at all; an empty stored name stays empty).
std::optional<std::string> entry_name_text(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return std::string(utf8);
  // Stored bytes that are not UTF-8 (no flag, an old code page) are read lossily.
  if (const char* raw = archive_entry_pathname(entry)) return utf8_lossy(raw);
  return std::nullopt;
}

Status extract_zip_entries(archive* a, const fs::path& destination, const std::vector<CentralRecord>& records) {
  std::size_t seen = 0;
  fs::path created;  // the folder made last; entries of one folder come in a row
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) {
      // The reader can end early on a damaged central directory without an
      // error; an archive missing entries must not pass for a complete one.
      if (seen != records.size()) return fail(std::string(kZipDamaged));
      return {};
    }
    if (rc < ARCHIVE_WARN) return fail(reader_error(a));
    if (seen == records.size()) return fail(std::string(kZipDamaged));
    const CentralRecord& record = records[seen++];

    const std::optional<std::string> name = entry_name_text(entry);
    if (!name) return fail(std::string(kArchivePathUnreadable));
    const char* read_name = archive_entry_pathname(entry);
    if (!read_name || !names_agree(read_name, record)) return fail(std::string(kZipDamaged));
    const bool folder = ends_as_folder(record.name);
    std::string_view text = *name;
    if (!folder && text.ends_with('/')) text.remove_suffix(1);  // the reader's own "/"

    TRY_ASSIGN(const std::string relative, check_archive_entry_path(text));
    const fs::path target = destination / path_from_utf8(relative);
    // Only an entry made on a Unix host carries a Unix mode; a link mode is a
    // link whatever the name ends in.
    const std::uint32_t unix_mode =
        record.host == 3 && record.external_attributes != 0 ? record.external_attributes >> 16 : 0;
    if ((unix_mode & 0xF000) == 0xA000) return fail(std::string(kArchiveLinksNotAllowed));
    // The destination itself was checked before the first entry.
    TRY_STATUS(refuse_linked_below(destination, target));

    if (folder) {
      TRY_STATUS(create_folders(target));
      continue;
    }
    // A file the reader takes for a folder gives no data through it; one that
    // has data cannot be extracted as stored.
    if (archive_entry_filetype(entry) != AE_IFREG && record.uncompressed_size != 0)
      return fail(std::string(kZipDamaged));
    if (target.parent_path() != created) {
      TRY_STATUS(create_folders(target.parent_path()));
      created = target.parent_path();
    }
    TRY_STATUS(write_zip_entry_data(a, target));
    TRY_STATUS(apply_permissions(target, unix_mode & 07777));
  }
}

}  // namespace

// ---------------------------------------------------------------- public

Result<std::string> check_archive_entry_path(std::string_view name) {
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');

  if (path.empty() || path.front() == '/' || path.find(':') != std::string::npos ||
      path.find('\0') != std::string::npos) {
    return fail(std::string(kArchivePathEscapes));
  }
  const SplitPath split = split_windows_path(path);
  if (split.has_prefix || split.has_root) return fail(std::string(kArchivePathEscapes));
  // Every component is judged for escape before any is judged as a name, so
  // "../CON" reports the escape.
  for (const std::string_view component : split.components) {
    if (component == "..") return fail(std::string(kArchivePathEscapes));
  }
  for (const std::string_view component : split.components) {
    if (component == ".") continue;
    if (is_unsafe_component(component)) return fail(std::string(kArchiveUnsafeWindowsName));
  }
  return path;
}

namespace {

Status extract_zip_bytes(std::string_view archive_bytes, const fs::path& destination) {
  // Entry names are decoded through the C library: as UTF-8 on this thread.
  const platform::Utf8TextScope utf8_names;
  TRY_ASSIGN(ArchiveReader reader, new_zip_reader());
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
    return fail(reader_error(reader.get()));
  }
  const auto records = read_central_directory(
      archive_bytes.size(), [&](std::uint64_t offset, std::size_t size) -> std::optional<std::string> {
        if (offset > archive_bytes.size() || size > archive_bytes.size() - offset) return std::nullopt;
        return std::string(archive_bytes.substr(static_cast<std::size_t>(offset), size));
      });
  if (!records) return fail(std::string(kZipDamaged));
  return extract_zip_entries(reader.get(), destination, *records);
}

}  // namespace

Status extract_embedded_zip(std::string_view archive_bytes, const fs::path& destination) {
  TRY_STATUS(refuse_linked_destination(destination));
  return extract_zip_bytes(archive_bytes, destination);
}

namespace {

// Streams a ZIP package from disk: the reader seeks to the central directory
// and then reads each entry, so the package is never held in memory.
struct ZipFileSource {
  platform::File file;
  std::vector<char> buffer = std::vector<char>(kCopyChunk);
  std::optional<Error> error;
};

la_ssize_t zip_file_read(archive*, void* user, const void** data) {
  auto* source = static_cast<ZipFileSource*>(user);
  auto got = source->file.read(source->buffer.data(), source->buffer.size());
  if (!got) {
    source->error = std::move(got).error();
    return -1;
  }
  *data = source->buffer.data();
  return static_cast<la_ssize_t>(*got);
}

la_int64_t zip_file_seek(archive*, void* user, la_int64_t offset, int whence) {
  auto* source = static_cast<ZipFileSource*>(user);
  const auto from = whence == SEEK_SET   ? platform::File::SeekFrom::begin
                    : whence == SEEK_CUR ? platform::File::SeekFrom::current
                                         : platform::File::SeekFrom::end;
  auto at = source->file.seek(offset, from);
  if (!at) {
    source->error = std::move(at).error();
    return ARCHIVE_FATAL;
  }
  return static_cast<la_int64_t>(*at);
}

la_int64_t zip_file_skip(archive* a, void* user, la_int64_t request) {
  auto* source = static_cast<ZipFileSource*>(user);
  auto here = source->file.seek(0, platform::File::SeekFrom::current);
  if (!here) return 0;
  const auto end = source->file.seek(0, platform::File::SeekFrom::end);
  if (!end) return 0;
  const la_int64_t room = static_cast<la_int64_t>(*end - *here);
  const la_int64_t step = request < room ? request : room;
  if (zip_file_seek(a, user, static_cast<la_int64_t>(*here) + step, SEEK_SET) < 0) return 0;
  return step;
}

}  // namespace

Status extract_zip_package(platform::File archive_file, const fs::path& destination) {
  TRY_STATUS(refuse_linked_destination(destination));
  // Entry names are decoded through the C library: as UTF-8 on this thread.
  const platform::Utf8TextScope utf8_names;
  ZipFileSource source;
  source.file = std::move(archive_file);
  TRY_ASSIGN(const std::uint64_t total, source.file.size());
  const auto records =
      read_central_directory(total, [&](std::uint64_t offset, std::size_t size) -> std::optional<std::string> {
        if (!source.file.seek(static_cast<std::int64_t>(offset), platform::File::SeekFrom::begin)) return std::nullopt;
        std::string bytes(size, '\0');
        std::size_t filled = 0;
        while (filled < size) {
          auto got = source.file.read(bytes.data() + filled, size - filled);
          if (!got || *got == 0) return std::nullopt;
          filled += *got;
        }
        return bytes;
      });
  TRY_STATUS(source.file.seek(0, platform::File::SeekFrom::begin));

  TRY_ASSIGN(ArchiveReader reader, new_zip_reader());
  archive_read_set_read_callback(reader.get(), zip_file_read);
  archive_read_set_seek_callback(reader.get(), zip_file_seek);
  archive_read_set_skip_callback(reader.get(), zip_file_skip);
  archive_read_set_callback_data(reader.get(), &source);
  if (archive_read_open1(reader.get()) != ARCHIVE_OK) {
    if (source.error) return fail(*source.error);
    return fail(reader_error(reader.get()));
  }
  if (!records) return fail(std::string(kZipDamaged));
  Status result = extract_zip_entries(reader.get(), destination, *records);
  if (!result && source.error) return fail(*source.error);
  return result;
}

// ---------------------------------------------------------------- tar

namespace {

bool is_inside(const fs::path& folder, const fs::path& path) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

// The destination as the file system resolves it, and the last folder found
// inside it (members of one folder come in a row).
struct UnpackFolder {
  fs::path path;
  fs::path resolved;
  fs::path last_checked_parent;
  // One buffer for every file: a fresh one per file costs more than writing a small file.
  FileBuffer buffer{kCopyChunk};
};

// Unpacks a regular file or a folder at `relative` inside `folder`, refusing
// any target that would land outside it (also through links on disk).
Status unpack_in_folder(GzipTarReader& reader, const TarEntry& entry, UnpackFolder& folder,
                        std::string_view relative) {
  const SplitPath split = split_windows_path(relative);
  if (split.has_prefix || split.has_root) return fail(std::string(kArchivePathEscapes));
  fs::path target = folder.path;
  for (const std::string_view component : split.components) {
    if (component == "..") return fail(std::string(kArchivePathEscapes));
    if (component != ".") target /= path_from_utf8(component);
  }
  const bool is_folder = entry.type == '5' || relative.ends_with('/');
  if (target == folder.path) {
    if (is_folder) return {};
    return fail(std::string(kArchivePathEscapes));
  }

  std::error_code ec;
  const fs::path parent = target.parent_path();
  if (parent != folder.last_checked_parent) {
    TRY_STATUS(create_folders(parent));
    if (folder.resolved.empty()) {
      folder.resolved = fs::canonical(folder.path, ec);
      if (ec) return fail(filesystem_error(ec));
    }
    const fs::path resolved_parent = fs::canonical(parent, ec);
    if (ec) return fail(filesystem_error(ec));
    if (!is_inside(folder.resolved, resolved_parent)) return fail(std::string(kArchivePathEscapes));
    folder.last_checked_parent = parent;
  }

  if (is_folder) return create_folders(target);

  // An earlier member at this path is replaced, not written through: it may
  // be a hard link whose other name must keep its content.
  const fs::file_status existing = fs::symlink_status(target, ec);
  if (existing.type() != fs::file_type::not_found && existing.type() != fs::file_type::directory) {
    fs::remove(target, ec);
    if (ec) return fail(filesystem_error(ec));
  }
  TRY_ASSIGN(platform::File out, platform::open_file(target, platform::OpenMode::write_new));
  const std::span<char> buffer = folder.buffer.span();
  for (;;) {
    TRY_ASSIGN(const std::size_t got, reader.read_data(buffer.data(), buffer.size()));
    if (got == 0) break;
    TRY_STATUS(out.write_all(buffer.data(), got));
  }
  out.close();
  return apply_permissions(target, entry.mode);
}

Status materialise_hard_link(const TarEntry& entry, const fs::path& destination, const fs::path& target) {
  TRY_ASSIGN(const std::string source_relative, check_archive_entry_path(entry.link_name));
  const fs::path source = destination / path_from_utf8(source_relative);
  TRY_STATUS(refuse_linked_destination(source));

  std::error_code ec;
  if (fs::symlink_status(source, ec).type() != fs::file_type::regular) {
    return fail(std::string(kCompilerHardLinkNoTarget));
  }
  const fs::file_status existing = fs::symlink_status(target, ec);
  if (existing.type() != fs::file_type::not_found) {
    if (ec) return fail(filesystem_error(ec));
    return fail(std::string(kDuplicateCompilerEntry));
  }
  TRY_STATUS(create_folders(target.parent_path()));
  fs::create_hard_link(source, target, ec);
  if (ec) {
    // File systems without hard links get a copy.
    std::error_code copy_ec;
    fs::copy_file(source, target, copy_ec);
    if (copy_ec) return fail(filesystem_error(copy_ec));
  }
  return {};
}

}  // namespace

Status extract_compiler_tarball(const fs::path& archive_path, const fs::path& destination) {
  TRY_ASSIGN(platform::File file, platform::open_file(archive_path, platform::OpenMode::read));
  GzipTarReader reader(std::move(file));
  UnpackFolder folder{destination, {}, {}};
  for (;;) {
    TRY_ASSIGN(std::optional<TarEntry> entry, reader.next());
    if (!entry) return {};

    TRY_ASSIGN(const std::string relative, check_archive_entry_path(entry->path));
    const fs::path target = destination / path_from_utf8(relative);
    TRY_STATUS(refuse_linked_destination(target));

    const char type = entry->type;
    const bool accepted = (type == '0' || type == '\0' || type == '1' || type == '5') && !entry->pax_sparse;
    if (!accepted) return fail(std::string(kUnsupportedCompilerEntry));

    if (type == '1' || !entry->link_name.empty()) {
      TRY_STATUS(materialise_hard_link(*entry, destination, target));
    } else {
      TRY_STATUS(unpack_in_folder(reader, *entry, folder, relative));
    }
  }
}

}  // namespace morvanta
