// Waiting on a process that is not our child (the self-update's first stage).
#include "platform/windows/win32.h"

namespace morvanta::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::GetCurrentProcessId()); }

Result<ProcessWait> wait_for_process_exit(std::uint32_t id, std::chrono::milliseconds limit) {
  // SYNCHRONIZE only, not inherited: the right to wait and nothing more.
  windows::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id)));
  if (!process.valid()) {
    const DWORD code = ::GetLastError();
    // An id that names no process (any more).
    if (code == ERROR_INVALID_PARAMETER) return ProcessWait::already_gone;
    return fail(os_error(static_cast<int>(code)));
  }
  const auto ms = limit.count() <= 0 ? 0 : limit.count();
  // INFINITE itself would never time out.
  const DWORD timeout = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  const DWORD rc = ::WaitForSingleObject(process.get(), timeout);
  if (rc == WAIT_OBJECT_0) return ProcessWait::ended;
  if (rc == WAIT_TIMEOUT) return ProcessWait::still_running;
  return ProcessWait::wait_failed;
}

}  // namespace morvanta::platform
