// POSIX implementation of the file, lock, link and environment services.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace morvanta::platform {

std::string os_error_message(int os_code) {
  char buffer[256];
  // GNU strerror_r returns the message pointer (possibly not into buffer).
  const char* text = strerror_r(os_code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(os_code) + ")";
}

Error last_os_error() { return os_error(errno); }

// ---------------------------------------------------------------- File

bool File::is_open() const { return native_ >= 0; }

void File::close() {
  if (native_ >= 0) {
    ::close(static_cast<int>(native_));
    native_ = -1;
  }
}

Result<std::size_t> File::read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(native_), buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(last_os_error());
  }
}

Status File::write_all(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(native_), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Status File::sync() {
  if (::fsync(static_cast<int>(native_)) != 0) return fail(last_os_error());
  return {};
}

void File::start_writeback() {
#ifdef __linux__
  (void)::sync_file_range(static_cast<int>(native_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(static_cast<int>(native_), &st) != 0) return fail(last_os_error());
  return static_cast<std::uint64_t>(st.st_size);
}

Result<std::uint64_t> File::seek(std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::begin ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(static_cast<int>(native_), static_cast<off_t>(offset), whence);
  if (at < 0) return fail(last_os_error());
  return static_cast<std::uint64_t>(at);
}

namespace {

// None for a regular file and a folder (which the read then refuses with EISDIR).
std::optional<NotRegular> not_regular(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode)) return std::nullopt;
  if (S_ISFIFO(mode)) return NotRegular::fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return NotRegular::device;
  if (S_ISSOCK(mode)) return NotRegular::socket;
  return NotRegular::other;
}

// Looked at before the open, so that no device is ever opened (a tape would
// rewind, a terminal could become ours), and again after it on the open file,
// since the path may be replaced in between. O_NONBLOCK keeps a FIFO put there
// meanwhile from blocking the open.
Result<File> open_regular(const fs::path& path) {
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0) {
    if (auto kind = not_regular(before.st_mode)) return fail(not_a_regular_file(*kind));
  }
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0) {
      const Error error = last_os_error();
      ::close(fd);
      return fail(error);
    }
    if (S_ISDIR(after.st_mode)) {
      ::close(fd);
      return fail(os_error(EISDIR));
    }
    if (auto kind = not_regular(after.st_mode)) {
      ::close(fd);
      return fail(not_a_regular_file(*kind));
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return File(fd);
  }
}

}  // namespace

Result<File> open_file(const fs::path& path, OpenMode mode) {
  if (mode == OpenMode::read_regular) return open_regular(path);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::read: flags |= O_RDONLY; break;
    case OpenMode::write_truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::write_new: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case OpenMode::append_existing: flags |= O_WRONLY | O_APPEND; break;
    case OpenMode::read_write_create: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::read_regular: break;
  }
  for (;;) {
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd >= 0) {
      if (mode == OpenMode::read) {
        // Opening a folder for reading succeeds on POSIX; refuse it like Windows does.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
          ::close(fd);
          return fail(os_error(EISDIR));
        }
      }
      return File(fd);
    }
    if (errno != EINTR) return fail(last_os_error());
  }
}

Status try_lock_exclusive(File& file) {
  // flock locks belong to the open file description: a second open of the same
  // file in this process conflicts too, and the lock dies with the descriptor.
  for (;;) {
    if (::flock(static_cast<int>(file.native()), LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EINTR) return fail(last_os_error());
  }
}

Status sync_folder(const fs::path& folder) {
  const fs::path target = folder.empty() ? fs::path(".") : folder;
  const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  const int rc = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (rc != 0) return fail(os_error(saved));
  return {};
}

Status replace_file_unsynced(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error());
  return {};
}

Status replace_file(const fs::path& from, const fs::path& to) {
  TRY_STATUS(replace_file_unsynced(from, to));
  // The rename has happened; making the folder entry durable is best effort,
  // since reporting a failure here would claim the move did not take place.
  (void)sync_folder(to.parent_path());
  return {};
}

bool is_sharing_violation(const Error& error) {
  const int code = error.os_code();
  return code == EACCES || code == EBUSY || code == ETXTBSY;
}

Result<FileIdentity> file_identity(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(t.tv_nsec);
  };
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modified_ns = ns(st.st_mtim);
  identity.changed_ns = ns(st.st_ctim);
  return identity;
}

Result<EntryFacts> examine_entry(const fs::path& path) {
  EntryFacts facts;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return facts;
    return fail(last_os_error());
  }
  if (S_ISLNK(st.st_mode)) {
    facts.link = LinkKind::folder_link;
    return facts;
  }
  facts.link = LinkKind::none;
  facts.folder = S_ISDIR(st.st_mode);
  facts.regular = S_ISREG(st.st_mode);
  if (facts.regular) facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.executable = (st.st_mode & 0111) != 0;
  return facts;
}

Result<LinkKind> examine_link(const fs::path& path) {
  TRY_ASSIGN(const EntryFacts facts, examine_entry(path));
  return facts.link;
}

Result<fs::path> canonical_path(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail(last_os_error());
  fs::path result(resolved);
  ::free(resolved);
  return result;
}

bool is_absolute_data_folder(std::string_view text) { return !text.empty() && text.front() == '/'; }

Result<fs::path> current_executable_path() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return fail(last_os_error());
  buffer.resize(static_cast<std::size_t>(n));
  return fs::path(buffer);
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

Status open_with_default_handler(const std::string& target) {
  pid_t pid = 0;
  char program[] = "xdg-open";
  std::string arg = target;
  char* argv[] = {program, arg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const int rc = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error(rc).context("Could not start xdg-open"));
  // Reap the handler in the background so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

Status make_executable(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
  const mode_t mode = (st.st_mode & 0777 & ~static_cast<mode_t>(07000)) | 0111;
  if (::chmod(path.c_str(), mode) != 0) return fail(last_os_error());
  return {};
}

std::optional<std::string> get_environment(std::string_view name) {
  const char* value = ::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool environment_names_equal(std::string_view a, std::string_view b) { return a == b; }

void prepare_standard_streams() {
  // A closed standard descriptor would be handed to the next file opened (the
  // installation lock, a log) and the progress lines written into it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: the lower ones are open by now.
    const int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != fd) {
      ::dup2(null_device, fd);
      ::close(null_device);
    }
  }
}

}  // namespace morvanta::platform
