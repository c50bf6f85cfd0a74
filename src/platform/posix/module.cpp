#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace morvanta::platform {

namespace {

Status write_all_to(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(last_os_error());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string load_failure() {
  const char* why = ::dlerror();
  return why ? why : "unknown reason";
}

// The module from a file of its own in the temporary folder, removed as soon
// as it is mapped.
Result<void*> open_from_temporary_file(std::string_view bytes, const std::string& name) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder && *folder == '/' ? folder : "/tmp") + "/" + name + ".XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  Status written = write_all_to(fd, bytes);
  ::close(fd);
  void* handle = written ? ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  ::unlink(path.c_str());
  if (!written) return fail(std::move(written).error());
  if (!handle) return fail(load_failure());
  return handle;
}

}  // namespace

Result<void*> load_module_entry(std::string_view bytes, const std::string& name, const char* entry) {
  void* handle = nullptr;
#ifdef __linux__
  // A memory file leaves nothing on disk even after a crash; a system that
  // forbids running code from one gets the temporary file.
  if (const int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC); fd >= 0) {
    if (write_all_to(fd, bytes)) handle = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd);
  }
#endif
  if (!handle) {
    auto opened = open_from_temporary_file(bytes, name);
    if (!opened) return fail(std::move(opened).error().context("Load " + name));
    handle = *opened;
  }
  void* address = ::dlsym(handle, entry);
  if (!address) return fail(Error("Load " + name + ": " + load_failure()));
  return address;
}

}  // namespace morvanta::platform
