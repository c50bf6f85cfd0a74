// Waiting on a process that is not our child (the self-update's first stage):
// a pidfd becomes readable when the process ends, whoever its parent is.
#include <cerrno>
#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/platform.h"

namespace morvanta::platform {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// True while /proc says the process exists and has not ended (a zombie has ended).
bool is_alive_without_pidfd(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return ::kill(pid, 0) == 0 || errno != ESRCH;
  // "pid (name) S ...": the state follows the last ')', since names may hold ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

// Kernels (or sandboxes) without pidfd_open: look again every 50 ms.
ProcessWait wait_by_polling(pid_t pid, Clock::time_point deadline) {
  if (!is_alive_without_pidfd(pid)) return ProcessWait::already_gone;
  for (;;) {
    if (!is_alive_without_pidfd(pid)) return ProcessWait::ended;
    const int left = remaining_ms(deadline);
    if (left == 0) return ProcessWait::still_running;
    std::this_thread::sleep_for(std::chrono::milliseconds(left < 50 ? left : 50));
  }
}

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<ProcessWait> wait_for_process_exit(std::uint32_t id, std::chrono::milliseconds limit) {
  // Ids beyond pid_t's range, and 0 (our own process group), name no process.
  if (id == 0 || id > static_cast<std::uint32_t>(INT_MAX)) return ProcessWait::already_gone;
  const auto pid = static_cast<pid_t>(id);
  const Clock::time_point deadline = Clock::now() + (limit.count() > 0 ? limit : std::chrono::milliseconds(0));

  // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u));
  if (fd < 0) {
    if (errno == ESRCH) return ProcessWait::already_gone;
    if (errno == ENOSYS) return wait_by_polling(pid, deadline);
    return fail(last_os_error());
  }

  ProcessWait outcome = ProcessWait::wait_failed;
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int rc = ::poll(&entry, 1, remaining_ms(deadline));
    if (rc > 0) {
      outcome = (entry.revents & (POLLIN | POLLHUP)) ? ProcessWait::ended : ProcessWait::wait_failed;
      break;
    }
    if (rc == 0) {
      outcome = ProcessWait::still_running;
      break;
    }
    if (errno != EINTR) break;
  }
  ::close(fd);
  return outcome;
}

}  // namespace morvanta::platform
