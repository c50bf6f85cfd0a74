#pragma once
// The launcher's only door to the operating system. Two implementations live
// beside this header: posix/ (Linux) and windows/ (Win32). Functions speak the
// launcher's language; errors carry the system's own message and code.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace morvanta::platform {

namespace fs = std::filesystem;

// Programs carry the platform's executable suffix; every other file keeps its literal name.
#ifdef _WIN32
inline constexpr std::string_view kExeSuffix = ".exe";
#else
inline constexpr std::string_view kExeSuffix = "";
#endif
// "morvanta" -> "morvanta.exe" on Windows, "morvanta" elsewhere.
#ifdef _WIN32
inline constexpr bool kCaseInsensitivePaths = true;
#else
inline constexpr bool kCaseInsensitivePaths = false;
#endif
inline std::string program_name(std::string_view base) {
  std::string name(base);
  name += kExeSuffix;
  return name;
}

// The system's message for an error code (errno / GetLastError).
std::string os_error_message(int os_code);
// An Error carrying the system's message and code for the last failed call.
Error last_os_error();
Error os_error(int os_code);

// ---------------------------------------------------------------- files

enum class OpenMode {
  read,              // existing file, read only (others may read, write and delete)
  write_truncate,    // create or truncate, write only
  write_new,         // create; fails when the file exists
  append_existing,   // existing file, append only, never created or truncated
  read_write_create, // create when missing, never truncate (the lock file)
  // An existing regular file, read only, as `read`. A folder fails as with
  // `read`; anything else that stands there (a FIFO, a device, a socket) is
  // refused with not_a_regular_file's sentence, and the open itself never
  // waits: a FIFO with no writer would block `read` for ever.
  read_regular,
};

// What stands at a path instead of a regular file.
enum class NotRegular { fifo, device, socket, other };
// The sentence for that, e.g. "This file is a named pipe (FIFO), not a regular file."
Error not_a_regular_file(NotRegular kind);

// An open file. Always opened close-on-exec / non-inheritable, so no child
// process ever holds the installation lock or a log open.
class File {
public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const;
  // Reads up to `size` bytes; 0 means end of file (or of a pipe).
  Result<std::size_t> read(void* buffer, std::size_t size);
  Status write_all(const void* data, std::size_t size);
  Status write_all(std::string_view data) { return write_all(data.data(), data.size()); }
  // Flushes content and metadata to the disk (fsync / FlushFileBuffers).
  Status sync();
  // Asks the system to start writing the content out without waiting, so a
  // later sync() waits less (Linux); nothing elsewhere. Never fails.
  void start_writeback();
  Result<std::uint64_t> size() const;
  // Moves the read/write position; returns the new position from the start.
  enum class SeekFrom { begin, current, end };
  Result<std::uint64_t> seek(std::int64_t offset, SeekFrom from);
  void close();

  // Implementation detail: the descriptor (POSIX) or HANDLE (Windows) as an integer.
  std::intptr_t native() const { return native_; }
  explicit File(std::intptr_t native) : native_(native) {}

private:
  std::intptr_t native_ = -1;
};

Result<File> open_file(const fs::path& path, OpenMode mode);

// Takes an exclusive lock on the whole file without waiting. Two handles in
// one process conflict as well as two processes. Closing the file releases it.
Status try_lock_exclusive(File& file);

// Moves `from` over `to` in one step, replacing an existing file, and makes the
// new name durable (the folder entry is synced on POSIX; write-through on Windows).
Status replace_file(const fs::path& from, const fs::path& to);
// The same move, its folder's sync left to the caller (sync_folder once for many
// moves into one folder); Windows moves write through either way.
Status replace_file_unsynced(const fs::path& from, const fs::path& to);
// Makes a folder's entries durable after files were created or renamed in it.
Status sync_folder(const fs::path& folder);
// True for the transient failures a rename is retried on: access denied,
// sharing and lock violations (Windows 5/32/33; POSIX EACCES/EBUSY/ETXTBSY).
bool is_sharing_violation(const Error& error);

// What tells one version of a file from another without reading it: which file
// it is (device and inode; volume serial and file index on Windows), its size
// and its modification and change times in nanoseconds (the change time moves
// with any change of the file or its metadata and cannot be set back).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
// Links are followed. The error is the system's own.
Result<FileIdentity> file_identity(const fs::path& path);

enum class LinkKind {
  missing,        // nothing at this path
  none,           // an ordinary file or folder
  folder_link,    // a name surrogate: symbolic link, junction, mount point (Windows)
  other_reparse,  // another kind of reparse point (Windows only)
};
// Examines one path without following it.
Result<LinkKind> examine_link(const fs::path& path);

// What stands at a path, the path itself not followed, in one query of the
// system: its link kind and, for anything else, its kind, size and run bit.
struct EntryFacts {
  LinkKind link = LinkKind::missing;
  bool folder = false;
  bool regular = false;     // a plain file: no folder, device, pipe or socket
  std::uint64_t size = 0;   // of a regular file
  bool executable = false;  // an execute bit is set (POSIX); always false on Windows
};
Result<EntryFacts> examine_entry(const fs::path& path);

// The system's fully resolved absolute form of an existing path (on Windows
// in extended-length form, "\\?\" or "\\?\UNC\").
Result<fs::path> canonical_path(const fs::path& path);

// True for an absolute path as a data folder must be given: on Windows a drive
// or UNC prefix followed by a root, on POSIX a leading "/".
bool is_absolute_data_folder(std::string_view text);

Result<fs::path> current_executable_path();

// The arguments this process was started with, the program path excluded, read
// again from the system (not from main's argv).
std::vector<std::string> process_arguments();

// Puts standard output and error into binary mode where the C runtime would
// otherwise turn "\n" into "\r\n" (Windows); on POSIX opens the null device
// on any of descriptors 0, 1 and 2 that is closed, so no file opened later
// takes its place. The entry calls it first, before anything is opened or written.
void prepare_standard_streams();

// Hands a web link or folder to the system's default handler.
// Returns once the handler was started; it is not waited for.
Status open_with_default_handler(const std::string& target);

// Marks a file executable by its owner, group and others (POSIX); no-op on Windows.
Status make_executable(const fs::path& path);

// An environment variable's value; unset gives none (an empty value is returned as "").
std::optional<std::string> get_environment(std::string_view name);
// Case rule of environment names: insensitive on Windows, sensitive on POSIX.
bool environment_names_equal(std::string_view a, std::string_view b);

// ---------------------------------------------------------------- processes

struct ProcessSpec {
  fs::path program;
  std::vector<std::string> arguments;
  fs::path working_folder;  // empty: the launcher's own
  // Added to (and replacing entries of) the launcher's own environment.
  std::vector<std::pair<std::string, std::string>> environment;
  // Standard output and error into two pipes; standard input is inherited.
  bool capture_output = true;
  // Standard input from the null device instead of the launcher's own.
  bool null_input = false;
  // The child and everything it starts end when the launcher ends, however it
  // ends; while the launcher lives nothing is ended. For tool runs only: the
  // updater and a relaunched launcher must outlive it. POSIX: the child leads a
  // process group of its own, and a guard process sends the group SIGTERM and,
  // after a short grace, SIGKILL once the launcher is gone. Windows: the child
  // runs in the launcher's job object, which ends its processes when the
  // launcher's handle to it closes.
  bool end_with_launcher = false;
};

class Process {
public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Read ends of the child's standard output and error (open only when captured).
  File& output() { return output_; }
  File& errors() { return errors_; }
  File take_output() { return std::move(output_); }
  File take_errors() { return std::move(errors_); }

  // The exit code once the child has ended, without waiting; none while it runs.
  // A child ended by signal N gives 128+N (POSIX); Windows gives the exit status.
  Result<std::optional<int>> try_wait();
  // The same, waiting up to `limit` for the child to end and returning as soon
  // as it does (a pidfd in poll on Linux, the process handle on Windows).
  Result<std::optional<int>> wait_for(std::chrono::milliseconds limit);
  std::uint64_t id() const { return id_; }

  // Implementation detail: pid (POSIX) or process HANDLE (Windows).
  std::intptr_t native() const { return native_; }
  Process(std::intptr_t native, std::uint64_t id, File output, File errors)
      : native_(native), id_(id), output_(std::move(output)), errors_(std::move(errors)) {}
  // Implementation detail (POSIX): the guard of an `end_with_launcher` child,
  // told to stand down when this handle is released.
  void set_guard(std::intptr_t guard, std::intptr_t channel) {
    guard_ = guard;
    guard_channel_ = channel;
  }

private:
  void release();
  std::intptr_t native_ = -1;
  std::uint64_t id_ = 0;
  std::intptr_t guard_ = -1;
  std::intptr_t guard_channel_ = -1;
  std::optional<int> exit_code_;
  File output_;
  File errors_;
};

// Starts a child without a console window. The error is the system's own.
Result<Process> start_process(const ProcessSpec& launch);

// ---------------------------------------------------------------- in-use test (installation)
// True while some process has the file open, mapped or running: on Windows an
// open without any sharing fails. On Linux a write lease is refused (the kernel
// refuses it while any other open file, mapping or running image of the file
// exists, whoever owns the process; taken and given back at once). A file that
// cannot be leased for another reason (not its owner without CAP_LEASE, a file
// system without leases) is looked for in /proc instead: /proc/*/exe,
// /proc/*/fd or /proc/*/maps names its device and inode (unreadable entries,
// other users' processes among them, are skipped). The calling process counts
// like any other. The error is the system's own.
enum class InUseProbe {
  lease_then_walk,
  walk_only,  // Linux: /proc alone (tests and benchmarks); Windows has one way
};
Result<bool> is_file_in_use(const fs::path& path, InUseProbe probe = InUseProbe::lease_then_walk);
// True when any of `paths` is in use; the search ends at the first file (or, in
// /proc, process) found using one. A file that cannot be examined is an error.
Result<bool> any_file_in_use(const std::vector<fs::path>& paths, InUseProbe probe = InUseProbe::lease_then_walk);

// ---------------------------------------------------------------- text conversion (archive names)
// While a scope lives, the C library converts multibyte text on the calling
// thread as UTF-8 (C.UTF-8 on POSIX, ".UTF-8" on Windows), whatever the
// process-wide locale, which is never changed (the window's toolkit sets its
// own). The ZIP reader decodes entry names through it. Scopes nest; each
// restores what the thread had before.
class Utf8TextScope {
public:
  Utf8TextScope();
  ~Utf8TextScope();
  Utf8TextScope(const Utf8TextScope&) = delete;
  Utf8TextScope& operator=(const Utf8TextScope&) = delete;
  // False when the system offers no UTF-8 locale; the thread's conversions stay as they were.
  bool active() const { return active_; }

private:
  bool active_ = false;
#ifdef _WIN32
  int previous_mode_ = 0;      // the thread's locale mode before
  std::string previous_name_;  // the thread's LC_CTYPE before
#else
  std::intptr_t previous_ = 0;  // the thread's locale before
#endif
};

// ---------------------------------------------------------------- registry (build-tool discovery)
// The Windows SDK's installation root: the value "KitsRoot10" of the local
// machine's key "SOFTWARE\Microsoft\Windows Kits\Installed Roots", as UTF-8.
// None when the key or value is missing or unreadable, and always on POSIX.
std::optional<std::string> read_windows_kits_root();

// ---------------------------------------------------------------- self-update: waiting on a process
// The id of the calling process.
std::uint32_t current_process_id();

enum class ProcessWait {
  ended,          // the process ended within the limit
  already_gone,   // no process has this id (it ended before we looked)
  still_running,  // the limit passed first
  wait_failed,    // the process was opened but the wait itself failed
};
// Waits up to `limit` for the process with this id to end, without being its
// parent (pidfd + poll on Linux, a SYNCHRONIZE handle on Windows). An error means
// the process could not be opened for waiting for another reason than its absence.
Result<ProcessWait> wait_for_process_exit(std::uint32_t id, std::chrono::milliseconds limit);

#ifndef _WIN32
// ---------------------------------------------------------------- code modules (the window)
// Where load_module_entry may put a module's bytes to load them, in this order.
struct ModulePlaces {
  bool memory_file = true;                     // an anonymous memory file (Linux only)
  std::vector<std::filesystem::path> folders;  // else a file of its own in the first folder that takes it
};
// Loads a shared library from bytes the program carries, so that the launcher
// stays one file, and returns the address of its function `entry`. A file is
// removed as soon as it is loaded; the module stays loaded until the process
// ends. The error names every place that refused and why, as the end of a
// sentence ("this system refused to load its code from a memory file (...) or
// from /tmp (...)"). Windows builds link the window into the program instead.
Result<void*> load_module_entry(std::string_view bytes, const std::string& name, const char* entry,
                                const ModulePlaces& places);
#endif

}  // namespace morvanta::platform
