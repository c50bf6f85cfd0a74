#pragma once
// File and path helpers that carry the launcher's safety rules: atomic
// replacement, refusal of linked destinations, the installation lock, digests.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "platform/platform.h"

namespace morvanta {

namespace fs = std::filesystem;

inline constexpr std::string_view kInstallationInUse =
    "This installation is already in use. Close the game and its other launcher first.";

// Writes through ".tmp" + six random characters in the destination's folder,
// synced to the disk, then moved over the destination in one rename.
Status write_file_atomically(const fs::path& path, std::string_view bytes);
// The same, keeping the result executable (programs written by the launcher).
Status write_program_atomically(const fs::path& path, std::string_view bytes);
// The same for a program that replaces itself: the temporary is named after
// the program ("<name>.tmp" + six letters or digits), so that what an
// interrupted swap leaves beside it cannot be mistaken for another file there.
Status swap_program_file(const fs::path& path, std::string_view bytes);
// Removes what interrupted swaps of `program` left in its folder: regular
// files, not links nor folders, named as swap_program_file names its
// temporaries. One listing of that folder; nothing else is touched.
void remove_interrupted_swaps(const fs::path& program);

std::optional<fs::path> read_remembered_game_folder(const fs::path& location_file);
Status remember_game_folder(const fs::path& location_file, const fs::path& folder);

// Retries only transient sharing failures: six attempts, pauses of 100..1600 ms.
Status rename_with_retry(const fs::path& from, const fs::path& to);

// The open out/launcher/launcher.lock; holding it holds the installation.
using InstallationLock = platform::File;
Result<InstallationLock> lock_installation(const fs::path& installation_folder);

// A buffer for large file reads and copies, allocated once and never cleared.
// It starts a little past a page boundary: the system's copy between
// page-aligned cache pages and a page-aligned buffer runs about half again as
// slow (the loads and stores alias in their low address bits).
class FileBuffer {
public:
  explicit FileBuffer(std::size_t size);
  std::span<char> span() const { return {data_, size_}; }

private:
  std::unique_ptr<char[]> storage_;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

std::string sha256_hex(std::string_view bytes);
// A stop request ends the reading at its next block with an error.
Result<std::string> sha256_hex_of_file(const fs::path& path, std::stop_token stop = {});

// The SHA-256 of a whole file (as sha256_hex_of_file) computed on a thread of
// its own, so that other work goes on meanwhile: a fresh import extracts the
// disc image while it is hashed. The thread never outlives the object: wait()
// joins it, and destroying the object stops the hashing at its next block and
// joins. When no thread can be started, wait() hashes on the caller's thread.
class BackgroundFileDigest {
public:
  explicit BackgroundFileDigest(fs::path file);
  BackgroundFileDigest(const BackgroundFileDigest&) = delete;
  BackgroundFileDigest& operator=(const BackgroundFileDigest&) = delete;

  // Waits for the digest; repeated calls give the same result.
  const Result<std::string>& wait();
  // The digest when the hashing has ended with one; never waits.
  std::optional<std::string> digest_if_done() const;

private:
  fs::path file_;
  std::optional<Result<std::string>> result_;  // written by the thread before it ends
  std::atomic<bool> done_{false};
  std::jthread thread_;  // last member: joined before the others go
};

Status refuse_linked_destination(const fs::path& path);
// The same test for the components of `path` below `base` only, for callers
// that have already checked `base` itself (every entry of an archive).
Status refuse_linked_below(const fs::path& base, const fs::path& path);

Result<fs::path> canonicalize_plain(const fs::path& path);
bool is_same_path(const fs::path& a, const fs::path& b);

// Opens an http or https link, normalised, with `open`: the system's default
// handler unless another opener is given. Anything else is refused, since it
// could run or open local content.
Status open_web_link(std::string_view link,
                     const std::function<Status(const std::string&)>& open = platform::open_with_default_handler);

// An error in the context that names the path worked on ("Create {}",
// "Write {}", "Remove {}"); from a std::filesystem error code, the system's error.
Error path_error(Error error, std::string_view what, const fs::path& path);
Error path_error(const std::error_code& code, std::string_view what, const fs::path& path);

// Quiet tests of what stands at a path: a failed query counts as "no".
bool is_file(const fs::path& path);    // a regular file (a final link followed)
bool is_folder(const fs::path& path);  // a folder (a final link followed)
bool entry_exists(const fs::path& path);  // anything at all, a link itself included

// No limit: for the launcher's own programs and archives, which may be large.
inline constexpr std::uint64_t kNoReadLimit = ~std::uint64_t{0};
// The limit for the small files a player or another program can replace:
// markers, records, version and identity files. Each holds a line or two; 1 MiB
// is far above any real one and keeps a link to a huge file from filling memory.
inline constexpr std::uint64_t kSmallFileLimit = std::uint64_t{1} << 20;

// Whole content of a regular file; the error is wrapped in "Read {}". A FIFO,
// device, socket or folder is refused without waiting on it, and so is a file
// of more than `limit` bytes.
Result<std::string> read_file_bytes(const fs::path& path, std::uint64_t limit = kNoReadLimit);
// The same read as UTF-8 text: bytes that are not UTF-8 are a read failure
// ("Read {}" with the cause "The file is not valid UTF-8 text.").
Result<std::string> read_text_file(const fs::path& path, std::uint64_t limit = kNoReadLimit);

// Random names: letters and digits, and version-4 UUIDs in their 36-character form.
std::string random_alnum(std::size_t count);
std::string random_uuid_v4();

// Whether a file name is one the launcher gives its temporary files and
// folders: ".tmp" followed by six letters or digits.
bool is_temporary_name(std::string_view name);
// Whether it is the name of a temporary of swap_program_file for the program
// named `program_name`: that name, then as above.
bool is_swap_temporary_name(std::string_view name, std::string_view program_name);

// A new folder ".tmp" + six random characters inside `parent`, removed with its
// content when dropped unless persist() was called.
class TempFolder {
public:
  static Result<TempFolder> create_in(const fs::path& parent);
  TempFolder() = default;
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  // Keeps the folder on disk; returns its path.
  fs::path persist();

private:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

}  // namespace morvanta
