// Windows in-use test: an open for reading and writing that allows no sharing
// fails while any process runs the file, maps it or holds it open.
#include "platform/windows/win32.h"

namespace morvanta::platform {

Result<bool> is_file_in_use(const fs::path& path, InUseProbe) {
  windows::Handle handle(::CreateFileW(windows::system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
    return fail(os_error(static_cast<int>(code)));
  }
  return false;
}

Result<bool> any_file_in_use(const std::vector<fs::path>& paths, InUseProbe probe) {
  for (const fs::path& path : paths) {
    TRY_ASSIGN(const bool in_use, is_file_in_use(path, probe));
    if (in_use) return true;
  }
  return false;
}

}  // namespace morvanta::platform
