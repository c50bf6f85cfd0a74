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

std::string entry_name_text(archive_entry* entry) {
  if (const char* utf8 = archive_entry_pathname_utf8(entry)) return utf8;
  const char* raw = archive_entry_pathname(entry);
  return utf8_lossy(raw ? raw : "");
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

// The number of entries the end-of-central-directory record announces (the
// Zip64 record when the classic one overflows); none when no record is found.
// Reads `size` bytes at `offset` of the archive; none when they are not all there.
using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t size)>;

// The entry count that the end record (or its Zip64 form) announces.
std::optional<std::uint64_t> announced_zip_entries(std::uint64_t total, const ReadAt& read_at) {
  constexpr std::size_t kRecord = 22;
  if (total < kRecord) return std::nullopt;
  const std::uint64_t tail_start = total > kRecord + 0xFFFF ? total - kRecord - 0xFFFF : 0;
  const auto tail = read_at(tail_start, static_cast<std::size_t>(total - tail_start));
  if (!tail) return std::nullopt;
  const std::string_view bytes = *tail;
  for (std::size_t at = bytes.size() - kRecord + 1; at-- > 0;) {
    if (bytes.compare(at, 4, "PK\x05\x06") != 0) continue;
    if (at + kRecord + little_endian(bytes, at + 20, 2) != bytes.size()) continue;
    const std::uint64_t count = little_endian(bytes, at + 10, 2);
    if (count != 0xFFFF) return count;
    if (at < 20 || bytes.compare(at - 20, 4, "PK\x06\x07") != 0) return std::nullopt;
    const std::uint64_t zip64 = little_endian(bytes, at - 20 + 8, 8);
    if (total < 56 || zip64 > total - 56) return std::nullopt;
    const auto record = read_at(zip64, 56);
    if (!record || record->compare(0, 4, "PK\x06\x06") != 0) return std::nullopt;
    return little_endian(*record, 32, 8);
  }
  return std::nullopt;
}

Status extract_zip_entries(archive* a, const fs::path& destination, std::optional<std::uint64_t> announced) {
  std::uint64_t seen = 0;
  fs::path created;  // the folder made last; entries of one folder come in a row
  for (;;) {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) {
      // The reader can end early on a damaged central directory without an
      // error; an archive missing entries must not pass for a complete one.
      if (announced && *announced != seen) return fail("The ZIP archive is damaged.");
      return {};
    }
    if (rc < ARCHIVE_WARN) return fail(reader_error(a));
    ++seen;

    TRY_ASSIGN(const std::string relative, check_archive_entry_path(entry_name_text(entry)));
    const fs::path target = destination / path_from_utf8(relative);
    // The reader takes the Unix mode only from entries made on a Unix host, so
    // an entry from any other host never reads as a link.
    if (archive_entry_filetype(entry) == AE_IFLNK) return fail(std::string(kArchiveLinksNotAllowed));
    // The destination itself was checked before the first entry.
    TRY_STATUS(refuse_linked_below(destination, target));

    if (relative.ends_with('/')) {
      TRY_STATUS(create_folders(target));
      continue;
    }
    if (target.parent_path() != created) {
      TRY_STATUS(create_folders(target.parent_path()));
      created = target.parent_path();
    }
    TRY_STATUS(write_zip_entry_data(a, target));
    TRY_STATUS(apply_permissions(target, static_cast<std::uint32_t>(archive_entry_perm(entry))));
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
  TRY_ASSIGN(ArchiveReader reader, new_zip_reader());
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
    return fail(reader_error(reader.get()));
  }
  const auto announced = announced_zip_entries(
      archive_bytes.size(), [&](std::uint64_t offset, std::size_t size) -> std::optional<std::string> {
        if (offset > archive_bytes.size() || size > archive_bytes.size() - offset) return std::nullopt;
        return std::string(archive_bytes.substr(static_cast<std::size_t>(offset), size));
      });
  return extract_zip_entries(reader.get(), destination, announced);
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
  ZipFileSource source;
  source.file = std::move(archive_file);
  TRY_ASSIGN(const std::uint64_t total, source.file.size());
  const auto announced =
      announced_zip_entries(total, [&](std::uint64_t offset, std::size_t size) -> std::optional<std::string> {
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
  Status result = extract_zip_entries(reader.get(), destination, announced);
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
  std::vector<char> buffer(kCopyChunk);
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
