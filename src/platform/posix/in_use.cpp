// POSIX in-use test. Linux has no exclusive open; the nearest thing is a write
// lease, which the kernel grants only while no other open file, mapping or
// running image of the file exists, whoever's process holds it. Its cost does
// not depend on how many processes run. Where no lease can be had for another
// reason (not the file's owner without CAP_LEASE, a file system without
// leases), the file is looked for in /proc instead: a file counts as in use
// while any process runs it, maps it or holds it open. Only a yes or no is
// wanted: that evidence is read cheapest first across all processes
// (executables, then open files, then mappings) and the first match ends the
// search. The walk cannot see other users' processes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace morvanta::platform {
namespace {

struct Target {
  dev_t device = 0;
  ino_t inode = 0;
  std::string canonical;  // for maps lines of file systems that report another device (overlayfs)
};

bool is_number(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

bool names_a_target(const std::vector<Target>& targets, const struct stat& st) {
  for (const Target& t : targets)
    if (t.device == st.st_dev && t.inode == st.st_ino) return true;
  return false;
}

// A descriptor closed when dropped.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor on (to fdopendir, which then owns it).
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// The numeric entries of a folder opened below `parent` (the folder itself
// open as `folder` while `each` runs); false when it cannot be listed.
template <class Each>
bool for_each_numbered_entry(int parent, const char* name, Each&& each) {
  Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  const int fd = folder.get();
  DIR* listing = ::fdopendir(folder.release());
  if (!listing) {
    ::close(fd);
    return false;
  }
  bool stopped = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_number(entry->d_name) && each(fd, entry->d_name)) {
      stopped = true;
      break;
    }
  }
  ::closedir(listing);
  return stopped;
}

// Reads a whole /proc file into `out` (its capacity reused between calls).
bool read_proc_file(int parent, const std::string& name, std::string& out) {
  Descriptor fd(::openat(parent, name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  out.clear();
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t used = out.size();
    out.resize(used + kChunk);
    const ssize_t n = ::read(fd.get(), out.data() + used, kChunk);
    if (n < 0) {
      if (errno == EINTR) {
        out.resize(used);
        continue;
      }
      return false;
    }
    out.resize(used + static_cast<std::size_t>(n));
    if (n == 0) return true;
  }
}

// Skips blanks, then returns the field up to the next blank.
std::string_view next_field(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  return line.substr(start, pos - start);
}

// Digits of `base` at the start of `text` (the rest is ignored); none at all gives false.
bool parse_number(std::string_view text, int base, unsigned long long& value) {
  value = 0;
  std::size_t digits = 0;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    value = value * static_cast<unsigned>(base) + d;
    ++digits;
  }
  return digits > 0;
}

// One maps line: "start-end perms offset MAJ:MIN inode   path".
bool maps_line_names_a_target(const std::vector<Target>& targets, std::string_view line) {
  std::size_t pos = 0;
  next_field(line, pos);  // address range
  next_field(line, pos);  // permissions
  next_field(line, pos);  // offset
  const std::string_view device = next_field(line, pos);
  const std::string_view inode_text = next_field(line, pos);
  while (pos < line.size() && line[pos] == ' ') ++pos;
  const std::string_view path = line.substr(pos);

  const std::size_t colon = device.find(':');
  unsigned long long major_number = 0, minor_number = 0, inode = 0;
  if (colon == std::string_view::npos || !parse_number(device.substr(0, colon), 16, major_number) ||
      !parse_number(device.substr(colon + 1), 16, minor_number) || !parse_number(inode_text, 10, inode))
    return false;
  if (inode == 0) return false;  // anonymous memory
  for (const Target& t : targets) {
    if ((major(t.device) == major_number && minor(t.device) == minor_number && t.inode == inode) ||
        (!path.empty() && path == t.canonical))
      return true;
  }
  return false;
}

bool maps_name_a_target(const std::vector<Target>& targets, std::string_view maps) {
  std::size_t start = 0;
  while (start < maps.size()) {
    std::size_t end = maps.find('\n', start);
    if (end == std::string_view::npos) end = maps.size();
    if (maps_line_names_a_target(targets, maps.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

enum class LeaseAnswer { free, in_use, not_available };

// Asks for a write lease on a descriptor of our own and gives it back at once.
// While it is held another process's open waits for its release, and the kernel
// signals us: the signal is one ignored by default (SIGURG), since the default
// one (SIGIO) would end the launcher.
LeaseAnswer ask_for_lease(const fs::path& path) {
  // Non-blocking: a lease someone else holds makes the open fail, not wait.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return errno == EWOULDBLOCK ? LeaseAnswer::in_use : LeaseAnswer::not_available;
  if (::fcntl(fd.get(), F_SETSIG, SIGURG) != 0) return LeaseAnswer::not_available;
  if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) != 0)
    return errno == EAGAIN || errno == EWOULDBLOCK ? LeaseAnswer::in_use : LeaseAnswer::not_available;
  (void)::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  return LeaseAnswer::free;
}

// The /proc walk for the files no lease could settle.
Result<bool> walk_finds_any(const std::vector<Target>& targets) {
  if (targets.empty()) return false;

  Descriptor proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (proc.get() < 0) return fail(last_os_error());

  // 1. Executables. A process whose executable link cannot be read has nothing
  // else to read either: it is another user's (or undumpable), or it has no
  // memory of its own (a kernel thread, a zombie), so it is dropped here.
  const int proc_fd = proc.get();
  DIR* listing = ::opendir("/proc");
  if (!listing) return fail(last_os_error());
  std::vector<std::string> readable;
  std::string name;
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!is_number(entry->d_name)) continue;
    name.assign(entry->d_name);
    name += "/exe";
    struct stat st {};
    if (::fstatat(proc_fd, name.c_str(), &st, 0) != 0) continue;
    if (names_a_target(targets, st)) {
      found = true;
      break;
    }
    readable.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  if (found) return true;

  // 2. Open files.
  for (const std::string& pid : readable) {
    name.assign(pid);
    name += "/fd";
    if (for_each_numbered_entry(proc_fd, name.c_str(), [&](int folder, const char* fd) {
          struct stat st {};
          return ::fstatat(folder, fd, &st, 0) == 0 && names_a_target(targets, st);
        }))
      return true;
  }

  // 3. Mappings (loaded libraries), the most expensive for the kernel to write out.
  std::string maps;
  for (const std::string& pid : readable) {
    name.assign(pid);
    name += "/maps";
    if (read_proc_file(proc_fd, name, maps) && maps_name_a_target(targets, maps)) return true;
  }
  return false;
}

}  // namespace

Result<bool> any_file_in_use(const std::vector<fs::path>& paths, InUseProbe probe) {
  std::vector<Target> targets;
  targets.reserve(paths.size());
  // The files lie in one or two folders: each folder is resolved once, and only
  // a file that is itself a link is resolved on its own.
  std::vector<std::pair<fs::path, std::string>> resolved_folders;
  const auto resolve = [&](const fs::path& path) -> std::string {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string text(resolved);
    ::free(resolved);
    return text;
  };
  for (const fs::path& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return fail(last_os_error());
    Target t;
    if (S_ISLNK(st.st_mode) || !path.has_filename()) {
      if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
      t.canonical = resolve(path);
    } else {
      const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
      auto known = std::find_if(resolved_folders.begin(), resolved_folders.end(),
                                [&](const auto& entry) { return entry.first == folder; });
      if (known == resolved_folders.end()) known = resolved_folders.insert(known, {folder, resolve(folder)});
      if (!known->second.empty())
        t.canonical = known->second + (known->second.ends_with('/') ? "" : "/") + path.filename().native();
    }
    t.device = st.st_dev;
    t.inode = st.st_ino;
    targets.push_back(std::move(t));
  }
  if (probe == InUseProbe::walk_only) return walk_finds_any(targets);
  // Every file was examined above, so a missing one is an error whatever the leases say.
  std::vector<Target> unsettled;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    switch (ask_for_lease(paths[i])) {
      case LeaseAnswer::in_use: return true;
      case LeaseAnswer::free: break;
      case LeaseAnswer::not_available: unsettled.push_back(std::move(targets[i])); break;
    }
  }
  return walk_finds_any(unsettled);
}

Result<bool> is_file_in_use(const fs::path& path, InUseProbe probe) { return any_file_in_use({path}, probe); }

}  // namespace morvanta::platform
