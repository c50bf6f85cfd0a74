#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"

// Linux 6.3 lets a memory file be created executable on purpose; where
// vm.memfd_noexec is 1 that is the only way to run code from one. Older headers
// do not know the flag; older kernels refuse it with EINVAL.
#if defined(__linux__) && !defined(MFD_EXEC)
#define MFD_EXEC 0x0010U
#endif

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

// The loader's reason without the path it names first ("<path>: reason").
std::string load_failure(const std::string& path) {
  const char* why = ::dlerror();
  std::string text = why ? why : "unknown reason";
  if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
  return text;
}

Result<void*> open_library(const std::string& path) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(load_failure(path));
  return handle;
}

#ifdef __linux__
// A memory file leaves nothing on disk, even after a crash.
Result<void*> open_from_memory_file(std::string_view bytes, const std::string& name) {
  int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = ::memfd_create(name.c_str(), MFD_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  Status written = write_all_to(fd, bytes);
  Result<void*> handle = written ? open_library("/proc/self/fd/" + std::to_string(fd))
                                 : Result<void*>(fail(std::move(written).error()));
  // A loaded module keeps its descriptor: the loader knows it by this path, and
  // a later load through the same descriptor number would get it back.
  if (!handle) ::close(fd);
  return handle;
}
#endif

// A file of its own in `folder`, removed as soon as it is mapped.
Result<void*> open_from_file_in(std::string_view bytes, const std::string& name, const fs::path& folder) {
  std::string path = (folder / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  Status written = write_all_to(fd, bytes);
  ::close(fd);
  Result<void*> handle = written ? open_library(path) : Result<void*>(fail(std::move(written).error()));
  ::unlink(path.c_str());
  return handle;
}

}  // namespace

Result<void*> load_module_entry(std::string_view bytes, const std::string& name, const char* entry,
                                const ModulePlaces& places) {
  std::vector<std::string> refusals;
  Result<void*> handle = fail("no place to load it from");
#ifdef __linux__
  if (places.memory_file) {
    handle = open_from_memory_file(bytes, name);
    if (!handle) refusals.push_back("a memory file (" + handle.error().full_text() + ")");
  }
#endif
  for (const fs::path& folder : places.folders) {
    if (handle) break;
    handle = open_from_file_in(bytes, name, folder);
    if (!handle) refusals.push_back(folder.string() + " (" + handle.error().full_text() + ")");
  }
  if (!handle) {
    std::string text = "this system refused to load its code from ";
    for (std::size_t i = 0; i < refusals.size(); ++i) {
      if (i > 0) text += i + 1 == refusals.size() ? " or from " : ", from ";
      text += refusals[i];
    }
    return fail(refusals.empty() ? "no place to load its code from was allowed" : text);
  }
  void* address = ::dlsym(*handle, entry);
  if (!address) return fail(Error(std::string("its code has no function ") + entry));
  return address;
}

}  // namespace morvanta::platform
