// POSIX in-use test. Linux has no exclusive open, so a file counts as in use
// while any process runs it, maps it or holds it open, as /proc reports them.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace morvanta::platform {
namespace {

struct Target {
  dev_t device = 0;
  ino_t inode = 0;
  std::string canonical;  // for maps lines of file systems that report another device (overlayfs)
  bool in_use = false;
};

bool is_pid(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Marks the targets whose device and inode `st` names; true when one matched.
bool mark_stat(std::vector<Target>& targets, const struct stat& st) {
  bool any = false;
  for (Target& t : targets) {
    if (t.device == st.st_dev && t.inode == st.st_ino) {
      t.in_use = true;
      any = true;
    }
  }
  return any;
}

bool read_small_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// One maps line: "start-end perms offset MAJ:MIN inode   path".
void mark_maps_line(std::vector<Target>& targets, std::string_view line) {
  std::size_t pos = 0;
  auto next_field = [&]() -> std::string_view {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    return line.substr(start, pos - start);
  };
  next_field();  // address range
  next_field();  // permissions
  next_field();  // offset
  const std::string device(next_field());
  const std::string inode_text(next_field());
  while (pos < line.size() && line[pos] == ' ') ++pos;
  const std::string_view path = line.substr(pos);

  const std::size_t colon = device.find(':');
  if (colon == std::string::npos || inode_text.empty()) return;
  char* end = nullptr;
  const unsigned long major_number = std::strtoul(device.c_str(), &end, 16);
  const unsigned long minor_number = std::strtoul(device.c_str() + colon + 1, &end, 16);
  const unsigned long long inode = std::strtoull(inode_text.c_str(), &end, 10);
  if (inode == 0) return;  // anonymous memory
  for (Target& t : targets) {
    if (t.in_use) continue;
    if ((major(t.device) == major_number && minor(t.device) == minor_number && t.inode == inode) ||
        (!path.empty() && path == t.canonical))
      t.in_use = true;
  }
}

void scan_process(std::vector<Target>& targets, const std::string& base) {
  struct stat st {};
  if (::stat((base + "/exe").c_str(), &st) == 0) mark_stat(targets, st);

  const std::string fd_folder = base + "/fd";
  if (DIR* fds = ::opendir(fd_folder.c_str())) {
    while (const dirent* entry = ::readdir(fds)) {
      if (!is_pid(entry->d_name)) continue;
      if (::stat((fd_folder + "/" + entry->d_name).c_str(), &st) == 0) mark_stat(targets, st);
    }
    ::closedir(fds);
  }

  std::string maps;
  if (read_small_file(base + "/maps", maps)) {
    std::size_t start = 0;
    while (start < maps.size()) {
      std::size_t end = maps.find('\n', start);
      if (end == std::string::npos) end = maps.size();
      mark_maps_line(targets, std::string_view(maps).substr(start, end - start));
      start = end + 1;
    }
  }
}

}  // namespace

Result<std::optional<std::size_t>> first_file_in_use(const std::vector<fs::path>& paths) {
  std::vector<Target> targets;
  targets.reserve(paths.size());
  for (const fs::path& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(last_os_error());
    Target t;
    t.device = st.st_dev;
    t.inode = st.st_ino;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      t.canonical = resolved;
      ::free(resolved);
    }
    targets.push_back(std::move(t));
  }
  if (targets.empty()) return std::optional<std::size_t>();

  DIR* proc = ::opendir("/proc");
  if (!proc) return fail(last_os_error());
  while (const dirent* entry = ::readdir(proc)) {
    if (!is_pid(entry->d_name)) continue;
    scan_process(targets, std::string("/proc/") + entry->d_name);
  }
  ::closedir(proc);

  for (std::size_t i = 0; i < targets.size(); ++i)
    if (targets[i].in_use) return std::optional<std::size_t>(i);
  return std::optional<std::size_t>();
}

Result<bool> is_file_in_use(const fs::path& path) {
  TRY_ASSIGN(const auto first, first_file_in_use({path}));
  return first.has_value();
}

}  // namespace morvanta::platform
