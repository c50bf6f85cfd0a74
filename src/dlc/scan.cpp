#include "dlc/scan.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "packages/archive.h"
#include "platform/platform.h"

namespace morvanta {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBufferSize = 64 * 1024;

std::string read_context(const fs::path& path) { return fill("Read {}", {path_text(path)}); }

// Reads until `size` bytes or the end of the stream.
Result<std::size_t> read_up_to(ByteSource& stream, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    TRY_ASSIGN(const std::size_t n, stream.read(buffer + got, size - got));
    if (n == 0) break;
    got += n;
  }
  return got;
}

class FileSource final : public ByteSource {
public:
  FileSource(platform::File& file, fs::path path) : file_(file), path_(std::move(path)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    auto n = file_.read(buffer, size);
    if (!n) return fail(std::move(n).error().context(read_context(path_)));
    return *n;
  }

private:
  platform::File& file_;
  fs::path path_;
};

// ---------------------------------------------------------------- ZIP

Error archive_failure(struct archive* a, const fs::path& zip) {
  const char* text = archive_error_string(a);
  Error error = (text && *text) ? Error(text)
                : archive_errno(a) > 0 ? platform::os_error(archive_errno(a))
                                       : Error("The ZIP archive could not be read.");
  return std::move(error).context(read_context(zip));
}

class ZipReader {
public:
  ~ZipReader() {
    if (archive_) archive_read_free(archive_);
  }
  ZipReader() = default;
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  Status open(const fs::path& zip) {
    zip_ = zip;
    // Opened here, not by the archive library: its open would wait on a FIFO
    // put in the ZIP's place after the scan looked at it.
    auto opened = platform::open_file(zip, platform::OpenMode::read_regular);
    if (!opened) return fail(std::move(opened).error().context(read_context(zip)));
    file_ = std::move(*opened);
    archive_ = archive_read_new();
    if (!archive_) return fail(Error("Out of memory.").context(read_context(zip)));
    // The seekable reader follows the central directory, so every entry's
    // uncompressed size is known before its data is read.
    archive_read_support_format_zip_seekable(archive_);
    archive_read_set_callback_data(archive_, this);
    archive_read_set_read_callback(archive_, &ZipReader::read_block);
    archive_read_set_seek_callback(archive_, &ZipReader::seek_to);
    archive_read_set_skip_callback(archive_, &ZipReader::skip_ahead);
    if (archive_read_open1(archive_) != ARCHIVE_OK) return fail(archive_failure(archive_, zip));
    return {};
  }

  // The next entry, or none at the end of the archive.
  Result<archive_entry*> next() {
    archive_entry* entry = nullptr;
    const int rc = archive_read_next_header(archive_, &entry);
    if (rc == ARCHIVE_EOF) return nullptr;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return fail(archive_failure(archive_, zip_));
    return entry;
  }

  struct archive* handle() const { return archive_; }

private:
  // Entry names are decoded through the C library: as UTF-8 on this thread,
  // from the open to the last entry.
  static la_ssize_t read_block(struct archive* a, void* data, const void** block) {
    auto* self = static_cast<ZipReader*>(data);
    auto n = self->file_.read(self->block_.data(), self->block_.size());
    if (!n) {
      archive_set_error(a, n.error().os_code() > 0 ? n.error().os_code() : EIO, "%s", n.error().message().c_str());
      return -1;
    }
    *block = self->block_.data();
    return static_cast<la_ssize_t>(*n);
  }
  static la_int64_t seek_to(struct archive*, void* data, la_int64_t offset, int whence) {
    auto* self = static_cast<ZipReader*>(data);
    const auto from = whence == SEEK_SET   ? platform::File::SeekFrom::begin
                      : whence == SEEK_CUR ? platform::File::SeekFrom::current
                                           : platform::File::SeekFrom::end;
    auto at = self->file_.seek(offset, from);
    return at ? static_cast<la_int64_t>(*at) : ARCHIVE_FATAL;
  }
  static la_int64_t skip_ahead(struct archive* a, void* data, la_int64_t request) {
    // Nothing skipped on a failed seek: the library then reads instead.
    return seek_to(a, data, request, SEEK_CUR) < 0 ? 0 : request;
  }

  platform::Utf8TextScope utf8_names_;
  platform::File file_;
  std::array<char, 64 * 1024> block_{};
  struct archive* archive_ = nullptr;
  fs::path zip_;
};

class ZipEntrySource final : public ByteSource {
public:
  ZipEntrySource(struct archive* a, fs::path zip) : archive_(a), zip_(std::move(zip)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    const la_ssize_t n = archive_read_data(archive_, buffer, size);
    if (n < 0) return fail(archive_failure(archive_, zip_));
    return static_cast<std::size_t>(n);
  }

private:
  struct archive* archive_;
  fs::path zip_;
};

std::uint64_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool is_folder_entry_name(const char* name) {
  if (!name || !*name) return false;
  const std::string_view text(name);
  return text.back() == '/' || text.back() == '\\';
}

// ---------------------------------------------------------------- the scan

class Scan {
public:
  explicit Scan(DlcScanState& state) : state_(state) {}

  Status chosen_path(const fs::path& path) {
    TRY_STATUS(refuse_linked_destination(path));
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      return fail(platform::os_error(ec.value()).context(read_context(path)));
    }
    if (fs::is_directory(status)) return walk(path);
    // A missing file goes on to its open, which reports it.
    return collected_file(path, status.type());
  }

private:
  // Depth first, pre-order, in the order the system lists each folder. The
  // entries are handed on as they are met, so memory stays bounded by the depth.
  Status walk(const fs::path& root) {
    struct Level {
      fs::directory_iterator it;
      fs::path folder;
      int depth;  // of the entries listed by `it`; 1 for the root's own
    };
    std::vector<Level> stack;
    std::error_code ec;
    fs::directory_iterator first(root, ec);
    if (ec) return fail(platform::os_error(ec.value()).context(read_context(root)));
    stack.push_back({std::move(first), root, 1});
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.it == fs::directory_iterator()) {
        stack.pop_back();
        continue;
      }
      const fs::directory_entry entry = *level.it;
      const int depth = level.depth;
      const fs::path folder = level.folder;
      level.it.increment(ec);
      if (ec) return fail(platform::os_error(ec.value()).context(read_context(folder)));

      const fs::file_status status = entry.symlink_status(ec);
      if (ec) return fail(platform::os_error(ec.value()).context(read_context(entry.path())));
      if (fs::is_symlink(status)) continue;
      if (fs::is_directory(status)) {
        // Windows junctions and mount points are links too; they are not followed.
        TRY_ASSIGN(const platform::LinkKind kind, platform::examine_link(entry.path()));
        if (kind != platform::LinkKind::none) continue;
        if (depth >= kDlcFolderDepth) continue;
        fs::directory_iterator inner(entry.path(), ec);
        if (ec) return fail(platform::os_error(ec.value()).context(read_context(entry.path())));
        stack.push_back({std::move(inner), entry.path(), depth + 1});
        continue;
      }
      TRY_STATUS(collected_file(entry.path(), status.type()));
    }
    return {};
  }

  Status collected_file(const fs::path& path, fs::file_type type) {
    // Opening a FIFO, socket or device would block or read without end; none
    // of them can be a package.
    if (type != fs::file_type::regular && type != fs::file_type::not_found) return {};
    if (equals_ascii_ci(path_text(path.extension()), ".zip")) return zip_file(path);
    return plain_file(path);
  }

  Status plain_file(const fs::path& path) {
    auto opened = platform::open_file(path, platform::OpenMode::read_regular);
    if (!opened) return fail(std::move(opened).error().context(read_context(path)));
    auto size = opened->size();
    if (!size) return fail(std::move(size).error().context(read_context(path)));
    FileSource source(*opened, path);
    return scan_dlc_candidate(state_, source, *size, path);
  }

  Status zip_file(const fs::path& zip) {
    const std::optional<std::uint64_t> declared = zip_declared_entry_count(zip);
    if (declared && *declared > kMaxDlcZipEntries) return fail("The ZIP contains too many files.");
    // Count the entries the reader actually yields before taking any of them,
    // so a directory record that understates its count changes nothing.
    {
      ZipReader counting;
      TRY_STATUS(counting.open(zip));
      std::uint64_t entries = 0;
      for (;;) {
        TRY_ASSIGN(archive_entry* const entry, counting.next());
        if (!entry) break;
        if (++entries > kMaxDlcZipEntries) return fail("The ZIP contains too many files.");
      }
    }
    ZipReader reader;
    TRY_STATUS(reader.open(zip));
    for (;;) {
      TRY_ASSIGN(archive_entry* const entry, reader.next());
      if (!entry) break;
      // The name decides only whether the entry is a folder; it never becomes a
      // path, and packs are named by their headers. Windows tools store names in
      // the OEM code page without the UTF-8 flag: one the reader cannot decode
      // is judged by its entry type alone, so an oddly named readme does not
      // hide the packs beside it.
      const char* name = archive_entry_pathname(entry);
      if (!name) name = archive_entry_pathname_utf8(entry);
      if (name ? is_folder_entry_name(name) : archive_entry_filetype(entry) == AE_IFDIR) continue;
      const std::uint64_t size =
          archive_entry_size_is_set(entry) ? static_cast<std::uint64_t>(archive_entry_size(entry)) : 0;
      ZipEntrySource source(reader.handle(), zip);
      TRY_STATUS(scan_dlc_candidate(state_, source, size, zip));
    }
    return {};
  }

  DlcScanState& state_;
};

}  // namespace

DlcSelection::DlcSelection(std::vector<DlcPackage> packages_in, TempFolder staging, platform::File staging_lock)
    : packages(std::move(packages_in)),
      staging_folder(staging.path()),
      staging_(std::move(staging)),
      staging_lock_(std::move(staging_lock)) {}

std::optional<std::uint64_t> zip_declared_entry_count(const fs::path& zip) {
  constexpr std::size_t kEocdSize = 22;
  auto opened = platform::open_file(zip, platform::OpenMode::read_regular);
  if (!opened) return std::nullopt;
  platform::File& in = *opened;
  // Reads `bytes.size()` bytes at `offset`; false when they are not all there.
  const auto read_at = [&](std::uint64_t offset, std::string& bytes) {
    if (!in.seek(static_cast<std::int64_t>(offset), platform::File::SeekFrom::begin)) return false;
    std::size_t got = 0;
    while (got < bytes.size()) {
      auto n = in.read(bytes.data() + got, bytes.size() - got);
      if (!n || *n == 0) return false;
      got += *n;
    }
    return true;
  };
  const auto size = in.size();
  if (!size || *size < kEocdSize) return std::nullopt;
  const std::uint64_t file_size = *size;
  const std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_size, kEocdSize + 0xFFFF));
  std::string tail(tail_size, '\0');
  if (!read_at(file_size - tail_size, tail)) return std::nullopt;

  for (std::size_t i = tail_size - kEocdSize + 1; i-- > 0;) {
    if (tail.compare(i, 4, "PK\x05\x06") != 0) continue;
    if (i + kEocdSize + le(tail, i + 20, 2) > tail_size) continue;
    const std::uint64_t count = le(tail, i + 10, 2);
    if (count != 0xFFFF) return count;
    // Zip64: the locator stands just before the record and points at the
    // Zip64 record, which holds the full count.
    if (i < 20 || tail.compare(i - 20, 4, "PK\x06\x07") != 0) return count;
    const std::uint64_t zip64_offset = le(tail, i - 20 + 8, 8);
    std::string record(56, '\0');
    if (zip64_offset > file_size - 56) return count;
    if (!read_at(zip64_offset, record) || record.compare(0, 4, "PK\x06\x06") != 0) return count;
    return le(record, 32, 8);
  }
  return std::nullopt;
}

Status scan_dlc_candidate(DlcScanState& state, ByteSource& stream, std::uint64_t declared_size,
                          const fs::path& source) {
  state.candidate_count += 1;
  if (declared_size > UINT64_MAX - state.total_size) return fail("The DLC selection is too large.");
  state.total_size += declared_size;
  if (state.total_size > kMaxDlcSelectionSize || declared_size > kMaxPackageSize ||
      state.candidate_count > kMaxDlcCandidates) {
    return fail("This selection is too large. Choose only your costume DLC packages.");
  }

  std::array<char, 4> magic{};
  TRY_ASSIGN(const std::size_t magic_size, read_up_to(stream, magic.data(), magic.size()));
  if (magic_size < magic.size()) return {};
  const std::string_view magic_text(magic.data(), magic.size());
  if (magic_text != "CON " && magic_text != "LIVE" && magic_text != "PIRS") return {};

  const fs::path copy = state.staging_folder / random_uuid_v4();
  const std::string copy_context = fill("Copy {}", {path_text(source)});
  {
    auto opened = platform::open_file(copy, platform::OpenMode::write_new);
    if (!opened) return fail(std::move(opened).error().context(copy_context));
    platform::File out = std::move(*opened);
    auto wrote = out.write_all(magic.data(), magic.size());
    if (!wrote) return fail(std::move(wrote).error().context(copy_context));
    std::uint64_t written = magic.size();
    // A stream may lie about its size: read at most one byte past the largest
    // package, which is enough to tell that it does.
    std::uint64_t budget = kMaxPackageSize + 1;
    std::vector<char> buffer(kCopyBufferSize);
    while (budget > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(budget, buffer.size()));
      TRY_ASSIGN(const std::size_t n, stream.read(buffer.data(), want));
      if (n == 0) break;
      wrote = out.write_all(buffer.data(), n);
      if (!wrote) return fail(std::move(wrote).error().context(copy_context));
      written += n;
      budget -= n;
    }
    if (written != declared_size) return fail("The DLC package is truncated or exceeds its declared size.");
  }

  std::string header(kPackageHeaderSize, '\0');
  {
    auto opened = platform::open_file(copy, platform::OpenMode::read);
    if (!opened) return fail(std::move(opened).error().context(read_context(copy)));
    FileSource staged(*opened, copy);
    TRY_ASSIGN(const std::size_t got, read_up_to(staged, header.data(), header.size()));
    if (got < header.size()) return fail("The DLC package is truncated.");
  }
  TRY_ASSIGN(DlcPackage package, parse_dlc_package_header(header, declared_size));
  package.origin = path_text(source.filename());
  package.path = copy;

  const auto found = state.packages.find(package.content_id);
  if (found == state.packages.end()) {
    std::string id = package.content_id;
    state.packages.emplace(std::move(id), std::move(package));
    return {};
  }
  TRY_ASSIGN(const std::string first_digest, sha256_hex_of_file(found->second.path));
  TRY_ASSIGN(const std::string new_digest, sha256_hex_of_file(copy));
  if (first_digest != new_digest) return fail("Two different packages have the same content ID.");
  std::error_code ec;
  fs::remove(copy, ec);  // the first copy is kept; this one is only a leftover
  return {};
}

namespace {

// Removes the staging folders that no live selection holds (a crashed or
// killed launcher's): ".tmp" folders directly in the staging parent whose lock
// is free. A folder without a lock file is left alone, and nothing else is touched.
void remove_stale_staging(const fs::path& staging_parent) {
  std::error_code ec;
  for (fs::directory_iterator it(staging_parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    if (!path_text(folder.filename()).starts_with(".tmp")) continue;
    std::error_code status_ec;
    if (it->symlink_status(status_ec).type() != fs::file_type::directory) continue;
    if (platform::examine_link(folder).value_or(platform::LinkKind::folder_link) != platform::LinkKind::none) continue;
    auto lock = platform::open_file(folder / kDlcStagingLock, platform::OpenMode::read);
    if (!lock || !platform::try_lock_exclusive(*lock)) continue;
    std::error_code remove_ec;
    fs::remove_all(folder, remove_ec);
    lock->close();
    if (remove_ec) fs::remove_all(folder, remove_ec);  // Windows keeps an open file until it is closed
  }
}

// The lock of a new staging folder. It is taken under another name and then
// renamed into place, so another scan never finds it unlocked.
Result<platform::File> lock_staging(const fs::path& folder) {
  const fs::path fresh = folder / (std::string(kDlcStagingLock) + ".new");
  TRY_ASSIGN(platform::File lock, platform::open_file(fresh, platform::OpenMode::write_new));
  TRY_STATUS(platform::try_lock_exclusive(lock));
  TRY_STATUS(platform::replace_file(fresh, folder / kDlcStagingLock));
  return lock;
}

}  // namespace

Result<SharedDlcSelection> scan_dlc_selection(const std::vector<fs::path>& chosen, const fs::path& staging_parent) {
  TRY_STATUS(refuse_linked_destination(staging_parent));
  std::error_code ec;
  fs::create_directories(staging_parent, ec);
  if (ec) return fail(platform::os_error(ec.value()).context(fill("Create {}", {path_text(staging_parent)})));
  remove_stale_staging(staging_parent);
  TRY_ASSIGN(TempFolder staging, TempFolder::create_in(staging_parent));
  TRY_ASSIGN(platform::File staging_lock, lock_staging(staging.path()));

  // On any failure `staging` goes out of scope and takes every copy with it.
  DlcScanState state;
  state.staging_folder = staging.path();
  Scan scan(state);
  for (const fs::path& path : chosen) TRY_STATUS(scan.chosen_path(path));

  if (state.packages.empty()) {
    return fail(
        "No Xbox 360 costume DLC packages found. Choose a DLC ZIP or a folder containing the original packages.");
  }
  std::vector<DlcPackage> packages;
  packages.reserve(state.packages.size());
  for (auto& [id, package] : state.packages) packages.push_back(std::move(package));
  return std::make_shared<const DlcSelection>(std::move(packages), std::move(staging), std::move(staging_lock));
}

}  // namespace morvanta
