/*
 * Replaces files by filling a temporary beside them and moving it into place, and supplies the
 * path checks, limited reads, digests, random names and temporary folders that go with this.
 * write_atomically is the core: it refuses links on the way to the destination, then writes, syncs
 * and closes the temporary before the move. random_alnum supplies the varying part of its name,
 * and is_swap_temporary_name recognises the same pattern when leftovers are cleared. Failures
 * travel back as Status or Result, often with the path added by path_error, while cleanup and the
 * yes/no queries swallow theirs.
 */
#include "core/files.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/text.h"
#include "core/test_hooks.h"

namespace morvanta {

namespace {

constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

void random_bytes(unsigned char* out, std::size_t count) {
  if (RAND_bytes(out, static_cast<int>(count)) != 1) {
    // The system's generator failing is exceptional; fall back to a seeded engine so
    // temporary names stay unlikely to collide.
    static thread_local std::uint64_t state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&state);
    // One xorshift step per byte, keeping the low eight bits. The state is per thread and carries
    // over between calls, so successive names differ without a lock.
    for (std::size_t i = 0; i < count; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      out[i] = static_cast<unsigned char>(state);
    }
  }
}

// Two digits per byte, high half first: 0x3F becomes "3f".
std::string to_hex(const unsigned char* data, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = digits[data[i] >> 4];
    out[2 * i + 1] = digits[data[i] & 0xF];
  }
  return out;
}

// A path with no parent folder to write into: a bare root ("/", "C:\").
bool lacks_parent(const fs::path& path) {
  // A path ending in a separator has no filename either, so "folder/" is refused along with "/".
  return !path.has_filename() || path.parent_path() == path || (!path.has_parent_path() && path.has_root_path());
}

constexpr std::string_view kTemporaryMark = ".tmp";

// The temporary's name is `stem`, ".tmp" and six random letters or digits.
Status write_atomically(const fs::path& path, std::string_view bytes, bool executable, std::string_view stem = {}) {
  // The link check comes before create_directories, so that no folder is made through a link.
  TRY_STATUS(refuse_linked_destination(path));
  if (lacks_parent(path)) return fail("Missing output directory");
  // A bare name such as "a.txt" has an empty parent and is written to the current folder.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(path_error(ec, "Create {}", parent));

  fs::path temp;
  platform::File file;
  for (int attempt = 0;; ++attempt) {
    // The temporary stands in the destination's own folder, which keeps the final move within one
    // directory. With the stem "app.exe" a name looks like "app.exe.tmpA1b2C3"; without one,
    // ".tmpA1b2C3".
    temp = parent / path_from_utf8(std::string(stem) + std::string(kTemporaryMark) + random_alnum(6));
    auto opened = platform::open_file(temp, platform::OpenMode::write_new);
    if (opened) {
      file = std::move(*opened);
      break;
    }
    // An entry at the chosen name means a collision, so another name is drawn, up to 17 tries in
    // all. If nothing stands there, the open failed for another reason, such as a missing
    // permission, and new names would not help.
    if (attempt >= 16 || fs::symlink_status(temp, ec).type() == fs::file_type::not_found)
      return fail(path_error(std::move(opened).error(), "Write {}", path));
  }

  // Each step runs only if the ones before it succeeded. The content is synced before the move, so
  // the destination's name is not given to data that may not have reached the disk, and the file
  // is closed before later steps work on it by path.
  Status result = file.write_all(bytes);
  if (result) result = file.sync();
  file.close();
  if (result && executable) result = platform::make_executable(temp);
  if (result) test_hooks::fault_point("atomic-write-synced");
  if (result && test_hooks::refused_at("atomic-write-rename")) result = fail(platform::os_error(EACCES));
  if (result) result = platform::replace_file(temp, path);
  if (!result) {
    // The removal reports into ec, which is ignored: the caller gets the error that stopped the
    // write, not one from the cleanup.
    fs::remove(temp, ec);
    return fail(path_error(std::move(result).error(), "Write {}", path));
  }
  return {};
}

}  // namespace

Status write_file_atomically(const fs::path& path, std::string_view bytes) {
  return write_atomically(path, bytes, false);
}

Status write_program_atomically(const fs::path& path, std::string_view bytes) {
  return write_atomically(path, bytes, true);
}

// Passing the program's own name as the stem is what lets remove_interrupted_swaps find the
// temporary later; both must take the name through path_text.
Status swap_program_file(const fs::path& path, std::string_view bytes) {
  return write_atomically(path, bytes, true, path_text(path.filename()));
}

void remove_interrupted_swaps(const fs::path& program) {
  const std::string name = path_text(program.filename());
  // An empty name would match the plain ".tmp" temporaries of other writes, so it ends here.
  if (name.empty() || !program.has_parent_path()) return;
  std::error_code ec;
  std::vector<fs::path> leftovers;
  // Matches are collected first and removed after the listing, because whether a running directory
  // iterator notices removals is unspecified. A listing error ends the loop, and what was found so
  // far is still removed.
  for (fs::directory_iterator it(program.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    // The entry's own type: a link is never followed, nor taken away.
    std::error_code type_ec;
    if (is_swap_temporary_name(path_text(it->path().filename()), name) &&
        it->symlink_status(type_ec).type() == fs::file_type::regular)
      leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) fs::remove(leftover, ec);
}

// Gives a folder only if the whole file is one absolute path to a folder that exists now; any
// other content counts as nothing remembered. Even a line break at the end disqualifies the file,
// matching remember_game_folder, which writes none.
std::optional<fs::path> read_remembered_game_folder(const fs::path& location_file) {
  std::error_code ec;
  auto bytes = read_file_bytes(location_file, 131072);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  // The explicit length 3 is needed: the set begins with a NUL, and a plain literal would end
  // there and be empty.
  if (bytes->find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return std::nullopt;
  const fs::path folder = path_from_utf8(*bytes);
  if (!folder.is_absolute() || !fs::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

Status remember_game_folder(const fs::path& location_file, const fs::path& folder) {
  std::error_code ec;
  if (!folder.is_absolute() || !fs::is_directory(folder, ec)) return fail("Choose an existing game folder.");
#ifdef _WIN32
  const std::string text = path_text(folder);
  // These bytes are U+FFFD in UTF-8. Finding them in the text but not in the native path means the
  // conversion replaced something it could not express, so the stored text would name another
  // folder. A folder whose real name holds U+FFFD still passes.
  if (text.find("\xEF\xBF\xBD") != std::string::npos && folder.native().find(L'\xFFFD') == std::wstring::npos)
    return fail("The game path is not valid Unicode.");
#else
  if (!is_valid_utf8(folder.native())) return fail("The game path is not valid Unicode.");
  const std::string text = folder.native();
#endif
  if (text.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) return fail("Invalid game folder.");
  return write_file_atomically(location_file, text);
}

// The pauses double, 100, 200, 400, 800 and 1600 ms, so a lasting sharing failure blocks the
// calling thread for about 3.1 seconds before its error is returned. Other errors return at once.
Status rename_with_retry(const fs::path& from, const fs::path& to) {
  for (int attempt = 0;; ++attempt) {
    Status result = platform::replace_file(from, to);
    if (result) return result;
    if (attempt >= 5 || !platform::is_sharing_violation(result.error())) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(100 << attempt));
  }
}

// Creates the launcher folder and lock file if needed, then tries the lock once without retrying.
// The lock belongs to the returned file, so the caller must keep that object for as long as it
// uses the installation.
Result<InstallationLock> lock_installation(const fs::path& installation_folder) {
  const fs::path lock_folder = installation_folder / "out" / "launcher";
  TRY_STATUS(refuse_linked_destination(lock_folder));
  std::error_code ec;
  fs::create_directories(lock_folder, ec);
  if (ec) return fail(path_error(ec, "Create {}", lock_folder));
  auto opened = platform::open_file(lock_folder / "launcher.lock", platform::OpenMode::read_write_create);
  if (!opened) return fail(path_error(std::move(opened).error(), "Open {}", lock_folder / "launcher.lock"));
  platform::File file = std::move(*opened);
  if (auto locked = platform::try_lock_exclusive(file); !locked)
    return fail(std::move(locked).error().context(std::string(kInstallationInUse)));
  return file;
}

// Rounds the start up to a page and adds 256. A block at 0x1010 gives 0x2000 and then 0x2100,
// which is 4336 bytes in. The offset is at most 4095 + 256, so the 4352 extra bytes always leave
// room for the full size.
FileBuffer::FileBuffer(std::size_t size) : size_(size) {
  constexpr std::uintptr_t kPage = 4096;
  constexpr std::uintptr_t kPastPage = 256;
  storage_ = std::make_unique_for_overwrite<char[]>(size + kPage + kPastPage);
  const auto start = reinterpret_cast<std::uintptr_t>(storage_.get());
  data_ = storage_.get() + (((start + kPage - 1) & ~(kPage - 1)) - start) + kPastPage;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return to_hex(digest, length);
}

// Feeds the file to the digest block by block, so memory use does not grow with its size. The stop
// token is checked before opening and before each read; a read already under way is not
// interrupted. An empty file gives the digest of zero bytes.
Result<std::string> sha256_hex_of_file(const fs::path& path, std::stop_token stop) {
  constexpr std::string_view kStopped = "Hashing stopped";
  if (stop.stop_requested()) return fail(std::string(kStopped));
  auto opened = platform::open_file(path, platform::OpenMode::read);
  if (!opened) return fail(std::move(opened).error().context(fill("Read {}", {path_text(path)})));
  test_hooks::note_hashed(path_text(path));
  const bool read_fails = test_hooks::hash_read_fails(path_text(path));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  // Large reads keep the system-call cost well below the hashing cost. One
  // buffer per thread: a fresh one per file costs more than hashing a small file.
  static thread_local const FileBuffer buffer(256 * 1024);
  for (bool first = true;; first = false) {
    if (stop.stop_requested()) {
      EVP_MD_CTX_free(ctx);
      return fail(std::string(kStopped));
    }
    auto n = opened->read(buffer.span().data(), buffer.span().size());
    // The test hook spares the first read, so the simulated failure arrives with hashing already
    // begun.
    if (n && read_fails && !first) n = std::unexpected(platform::os_error(static_cast<int>(std::errc::io_error)));
    if (!n) {
      EVP_MD_CTX_free(ctx);
      return fail(std::move(n).error());
    }
    if (*n == 0) break;
    EVP_DigestUpdate(ctx, buffer.span().data(), *n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, digest, &length);
  EVP_MD_CTX_free(ctx);
  return to_hex(digest, length);
}

// Starts the hashing in the constructor body, when the members the thread uses already exist. The
// thread holds a pointer to this object, which is why copying is deleted.
BackgroundFileDigest::BackgroundFileDigest(fs::path file) : file_(std::move(file)) {
  try {
    thread_ = std::jthread([this](std::stop_token stop) {
      test_hooks::note_background_hash("hash start");
      test_hooks::hold_background_hash(stop);
      result_ = sha256_hex_of_file(file_, stop);
      test_hooks::note_background_hash("hash end");
      // The release store follows the write to result_; a reader that sees true through the
      // acquire load also sees the finished result.
      done_.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread to be had: wait() hashes on the caller's thread.
  }
}

// Joining makes the thread's result visible here. result_ is still empty only if no thread
// started, and the digest is then computed once and kept for later calls. The join and that
// fallback take no lock, so one thread at a time may call this.
const Result<std::string>& BackgroundFileDigest::wait() {
  if (thread_.joinable()) thread_.join();
  if (!result_) {
    result_ = sha256_hex_of_file(file_);
    done_.store(true, std::memory_order_release);
  }
  return *result_;
}

std::optional<std::string> BackgroundFileDigest::digest_if_done() const {
  // done_ must be tested first, as result_ may still be being written before that. A failed
  // hashing also gives nullopt; its error comes from wait().
  if (!done_.load(std::memory_order_acquire) || !*result_) return std::nullopt;
  return **result_;
}

// Examines the path and then each parent up to the root: for /a/b it looks at /a/b, /a and /. A
// relative path is made absolute first, so that the folders above the current one are covered too.
Status refuse_linked_destination(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
  if (ec) return fail(platform::os_error(ec.value()));
  for (fs::path current = absolute;; current = current.parent_path()) {
    TRY_ASSIGN(const platform::LinkKind kind, platform::examine_link(current));
    if (kind == platform::LinkKind::folder_link) return fail("The destination contains a folder link.");
    if (kind == platform::LinkKind::other_reparse) return fail("The destination contains a reparse point.");
    if (!current.has_relative_path() || current.parent_path() == current) break;
  }
  return {};
}

Status refuse_linked_below(const fs::path& base, const fs::path& path) {
  // The comparison with base goes by spelling, so path should be built from base. For base /g and
  // path /g/a/b it examines /g/a/b and /g/a; if base is never met, the walk goes on towards the
  // root.
  for (fs::path current = path; current != base && current.has_relative_path(); current = current.parent_path()) {
    if (current.parent_path() == current) break;
    TRY_ASSIGN(const platform::LinkKind kind, platform::examine_link(current));
    if (kind == platform::LinkKind::folder_link) return fail("The destination contains a folder link.");
    if (kind == platform::LinkKind::other_reparse) return fail("The destination contains a reparse point.");
  }
  return {};
}

Result<fs::path> canonicalize_plain(const fs::path& path) {
  TRY_ASSIGN(const fs::path canonical, platform::canonical_path(path));
  const std::string text = path_text(canonical);
  // The longer prefix must be tested first, since the shorter one matches it too and would leave
  // "UNC\server\share". Here "\\?\UNC\server\share" becomes "\\server\share", and below
  // "\\?\C:\Games" becomes "C:\Games".
  if (text.starts_with("\\\\?\\UNC\\")) return path_from_utf8("\\\\" + text.substr(8));
  if (text.starts_with("\\\\?\\")) return path_from_utf8(text.substr(4));
  return canonical;
}

// A path that cannot be made canonical is compared as it is spelled, so two spellings of it may
// count as different.
bool is_same_path(const fs::path& a, const fs::path& b) {
  auto canonical_text = [](const fs::path& p) {
    auto c = platform::canonical_path(p);
    return path_text(c ? *c : p);
  };
  const std::string ta = canonical_text(a), tb = canonical_text(b);
  if constexpr (platform::kCaseInsensitivePaths) return equals_ascii_ci(ta, tb);
  return ta == tb;
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // entry.
  const auto type = fs::symlink_status(path, ec).type();
  return !ec && type != fs::file_type::not_found && type != fs::file_type::none;
}

Error path_error(Error error, std::string_view what, const fs::path& path) {
  return std::move(error).context(fill(what, {path_text(path)}));
}

Error path_error(const std::error_code& code, std::string_view what, const fs::path& path) {
  return path_error(platform::os_error(code.value()), what, path);
}

Result<std::string> read_file_bytes(const fs::path& path, std::uint64_t limit) {
  const auto in_context = [&](Error error) { return fail(std::move(error).context(fill("Read {}", {path_text(path)}))); };
  const auto too_large = [&] {
    return in_context(Error(fill("The file is larger than {} bytes, more than this file ever holds.",
                                 {std::to_string(limit)})));
  };
  auto opened = platform::open_file(path, platform::OpenMode::read_regular);
  if (!opened) return in_context(std::move(opened).error());
  std::string content;
  // The size only serves an early refusal and the reservation. If it cannot be had, or is 4 GiB or
  // more, the content simply grows as it is read.
  if (auto size = opened->size()) {
    if (*size > limit) return too_large();
    if (*size < (std::uint64_t{1} << 32)) content.reserve(*size);
  }
  char buffer[64 * 1024];
  // Content never exceeds the limit, so the subtraction below cannot wrap, whereas adding the
  // sizes could overflow near kNoReadLimit. With a limit of 100000, after one block of 65536 bytes
  // at most 34464 more are accepted.
  for (;;) {
    auto n = opened->read(buffer, sizeof buffer);
    if (!n) return in_context(std::move(n).error());
    if (*n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (*n > limit - content.size()) return too_large();
    content.append(buffer, *n);
  }
  return content;
}

Result<std::string> read_text_file(const fs::path& path, std::uint64_t limit) {
  TRY_ASSIGN(std::string text, read_file_bytes(path, limit));
  if (!is_valid_utf8(text))
    return fail(Error("The file is not valid UTF-8 text.").context(fill("Read {}", {path_text(path)})));
  return text;
}

// Draws 32 bytes at a time until enough have been accepted. Byte 65 gives 65 % 62 = 3, the letter
// D; bytes 248 to 255 would favour A to H and are dropped.
std::string random_alnum(std::size_t count) {
  std::string out;
  out.reserve(count);
  while (out.size() < count) {
    unsigned char bytes[32];
    random_bytes(bytes, sizeof bytes);
    for (unsigned char b : bytes) {
      // 248 = 4 * 62: reject the tail so every character is equally likely.
      if (b < 248 && out.size() < count) out += kAlnum[b % kAlnum.size()];
    }
  }
  return out;
}

std::string random_uuid_v4() {
  unsigned char b[16];
  random_bytes(b, sizeof b);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 become the
  // variant, binary 10: 0xA7 turns into 0x47 and 0xFF into 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  const std::string hex = to_hex(b, sizeof b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

bool is_temporary_name(std::string_view name) { return is_swap_temporary_name(name, {}); }

bool is_swap_temporary_name(std::string_view name, std::string_view program_name) {
  if (!name.starts_with(program_name)) return false;
  name.remove_prefix(program_name.size());
  // Exactly ten characters must remain after the program name, so a longer name that merely begins
  // like a temporary is not matched.
  if (name.size() != kTemporaryMark.size() + 6 || !name.starts_with(kTemporaryMark)) return false;
  return std::all_of(name.begin() + kTemporaryMark.size(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

Result<TempFolder> TempFolder::create_in(const fs::path& parent) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(path_error(ec, "Create {}", parent));
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = parent / (".tmp" + random_alnum(6));
    // False without an error means that the folder already exists. It belongs to someone else, so
    // another name is tried instead of adopting it.
    if (fs::create_directory(candidate, ec)) return TempFolder(std::move(candidate));
    if (ec) return fail(path_error(ec, "Create {}", candidate));
  }
  return fail("Could not create a temporary folder.");
}

TempFolder::~TempFolder() {
  // An empty path means that nothing is owned: default-made, moved from or persisted.
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
}

// A moved-from path has an unspecified value, so it is cleared; otherwise two objects could remove
// the same folder.
TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  // The folder held so far is removed before the new one is taken over; without this test,
  // self-assignment would delete the object's own folder.
  if (this != &other) {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

fs::path TempFolder::persist() {
  fs::path kept = std::move(path_);
  path_.clear();
  return kept;
}

}  // namespace morvanta
