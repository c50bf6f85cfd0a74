// Child processes on POSIX: posix_spawn with two pipes, an environment overlay
// and a working folder; tool runs in a process group that a guard ends with the
// launcher.
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/common.h"
#include "platform/platform.h"

extern char** environ;

namespace morvanta::platform {

namespace {

// Exit status as one number: the exit code, or 128+N for a child ended by signal N
// (the shell's convention), so a crash is never mistaken for success.
std::optional<int> exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Moves a descriptor above the standard three. If the launcher runs with a closed
// stdout, pipe2 may hand out 1 or 2, and the dup2 actions would then clobber one
// pipe end with the other.
int lift_above_standard(int fd) {
  if (fd > 2) return fd;
  const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return lifted;
}

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

Status open_pipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error());
  pipe.read = lift_above_standard(fds[0]);
  if (pipe.read < 0) {
    const Error error = last_os_error();
    ::close(fds[1]);
    return fail(error);
  }
  pipe.write = lift_above_standard(fds[1]);
  if (pipe.write < 0) return fail(last_os_error());
  return {};
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The launcher's own environment with the overlay's names replaced, then the
// overlay, whose last entry of a name wins (as on Windows). None when a name is
// empty or holds "=" or NUL, or a value holds NUL: the entry would silently
// become another variable or be cut short.
std::optional<std::vector<std::string>> merged_environment(
    const std::vector<std::pair<std::string, std::string>>& overlay) {
  std::vector<std::pair<std::string, std::string>> added;
  for (const auto& [name, value] : overlay) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value)) return std::nullopt;
    std::erase_if(added, [&](const auto& old) { return environment_names_equal(old.first, name); });
    added.emplace_back(name, value);
  }
  std::vector<std::string> inherited;
  for (char** entry = environ; entry && *entry; ++entry) inherited.emplace_back(*entry);
  return overlay_environment(
      std::move(inherited), added,
      [](const std::string& entry) { return std::string_view(entry).substr(0, entry.find('=')); },
      environment_names_equal);
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class FileActions {
public:
  FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~FileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
};

// ---------------------------------------------------------------- the guard

// How long the group has after SIGTERM (Ninja deletes its half-written outputs
// then) before SIGKILL.
constexpr long kGuardGraceMs = 2000;
constexpr long kGuardStepMs = 50;

// The guard is a fork of a launcher that may run other threads, so it makes
// raw system calls only: no allocation, no lock, no sanitizer interceptor.
long raw(long number, long a = 0, long b = 0, long c = 0, long d = 0) { return ::syscall(number, a, b, c, d); }

// Reads and drops whatever the tool still writes into its output pipes (the
// guard's descriptors 1 and 2), for up to `ms`.
void drain_outputs(bool open[2], long ms) {
  struct pollfd watched[2];
  int count = 0;
  for (int i = 0; i < 2; ++i)
    if (open[i]) watched[count++] = {i + 1, POLLIN, 0};
  struct timespec step{ms / 1000, (ms % 1000) * 1'000'000};
  if (count == 0) {
    raw(SYS_clock_nanosleep, CLOCK_MONOTONIC, 0, reinterpret_cast<long>(&step), 0);
    return;
  }
  if (raw(SYS_ppoll, reinterpret_cast<long>(watched), count, reinterpret_cast<long>(&step), 0) <= 0) return;
  char buffer[4096];
  for (int i = 0; i < count; ++i) {
    if (watched[i].revents == 0) continue;
    const long n = raw(SYS_read, watched[i].fd, reinterpret_cast<long>(buffer), sizeof buffer);
    if (n <= 0 && !(n < 0 && errno == EINTR)) {
      raw(SYS_close, watched[i].fd);
      open[watched[i].fd - 1] = false;
    }
  }
}

// Descriptor 0 is the channel; 1 and 2, when open, are the read ends of the
// tool's output pipes. Reads the group to watch, then waits on the channel: one
// byte means the run ended and the guard stands down; the end of the channel
// means the launcher is gone, whichever way it went, and the group is ended.
[[noreturn]] void run_guard(bool open[2]) {
  pid_t group = 0;
  long got = 0;
  while (got < static_cast<long>(sizeof group)) {
    const long n = raw(SYS_read, 0, reinterpret_cast<long>(reinterpret_cast<char*>(&group) + got),
                       static_cast<long>(sizeof group) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) raw(SYS_exit_group, 0);  // no child was started
    got += n;
  }
  char byte = 0;
  long n;
  do n = raw(SYS_read, 0, reinterpret_cast<long>(&byte), 1);
  while (n < 0 && errno == EINTR);
  if (n == 1 || group <= 0) raw(SYS_exit_group, 0);

  // The output pipes stay open and drained meanwhile: a tool writing into a
  // pipe nobody reads would die of SIGPIPE before handling SIGTERM, and Ninja
  // would then leave its compilers (in groups of their own) running and its
  // half-written outputs in place.
  raw(SYS_kill, -group, SIGTERM);
  for (long waited = 0; waited < kGuardGraceMs; waited += kGuardStepMs) {
    if (raw(SYS_kill, -group, 0) != 0) raw(SYS_exit_group, 0);
    drain_outputs(open, kGuardStepMs);
  }
  raw(SYS_kill, -group, SIGKILL);
  raw(SYS_exit_group, 0);
  __builtin_unreachable();
}

// Runs in the fork: keeps the channel and the tool's output read ends (all
// above 2) as descriptors 0, 1 and 2 and closes everything else of the
// launcher: the installation lock, its standard streams, other children's pipes.
[[noreturn]] void become_guard(int channel, int output, int errors) {
  // Termination signals meant for the launcher's own group must not end the
  // guard before it has done its work; SIGKILL still does.
  sigset_t all;
  sigfillset(&all);
  raw(SYS_rt_sigprocmask, SIG_BLOCK, reinterpret_cast<long>(&all), 0, _NSIG / 8);
  bool open[2] = {output >= 0, errors >= 0};
  raw(SYS_dup3, channel, 0, 0);
  if (open[0]) raw(SYS_dup3, output, 1, 0);
  else raw(SYS_close, 1);
  if (open[1]) raw(SYS_dup3, errors, 2, 0);
  else raw(SYS_close, 2);
  raw(SYS_close_range, 3, ~0u, 0);
  // A session of its own: a managing launcher ends the launcher with everything
  // in its process group (kill -- -PGID), and a guard in that group would die
  // with it and leave the tool, in a group of its own, running. Only then is
  // the launcher told to go on and start the tool (SIGPIPE is blocked here).
  raw(SYS_setsid);
  const char ready = 0;
  long sent;
  do sent = raw(SYS_write, 0, reinterpret_cast<long>(&ready), 1);
  while (sent < 0 && errno == EINTR);
  run_guard(open);
}

struct Guard {
  pid_t pid = -1;
  int channel = -1;  // the launcher's end
};

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The channel is a socket pair, not a pipe: a write to a guard that is gone
// must fail (MSG_NOSIGNAL), not raise SIGPIPE in the launcher. `output` and
// `errors` are the read ends of the tool's pipes (-1 when not captured).
Result<Guard> start_guard(int output, int errors) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return fail(last_os_error());
  Guard guard;
  guard.channel = lift_above_standard(ends[0]);
  const int theirs = lift_above_standard(ends[1]);
  if (guard.channel < 0 || theirs < 0) {
    const Error error = last_os_error();
    if (guard.channel >= 0) ::close(guard.channel);
    if (theirs >= 0) ::close(theirs);
    return fail(error);
  }
  // _Fork runs no fork handlers: the copy only makes raw system calls.
  guard.pid = ::_Fork();
  if (guard.pid == 0) become_guard(theirs, output, errors);
  if (guard.pid < 0) {
    const Error error = last_os_error();
    ::close(guard.channel);
    ::close(theirs);
    return fail(error);
  }
  ::close(theirs);
  // Waits until the guard has left the launcher's group.
  char ready = 1;
  ssize_t got;
  do got = ::recv(guard.channel, &ready, 1, 0);
  while (got < 0 && errno == EINTR);
  if (got != 1) {
    const Error error = got < 0 ? last_os_error() : os_error(ECHILD);
    ::close(guard.channel);
    reap(guard.pid);
    return fail(error);
  }
  return guard;
}

// Tells the guard the run is over (or never began) and waits for it to leave.
void stand_down(pid_t guard, int channel, bool started) {
  if (started) {
    const char byte = 0;
    ssize_t sent;
    do sent = ::send(channel, &byte, 1, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
  }
  ::close(channel);
  reap(guard);
}

}  // namespace

// Reaps a child that has already ended; one still running is left alone (never
// waited for, never killed), since dropping a handle must not stall the caller.
void Process::release() {
  output_.close();
  errors_.close();
  if (guard_ > 0) stand_down(static_cast<pid_t>(guard_), static_cast<int>(guard_channel_), true);
  guard_ = -1;
  guard_channel_ = -1;
  if (native_ > 0 && !exit_code_) {
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(static_cast<pid_t>(native_), &status, WNOHANG);
    } while (rc < 0 && errno == EINTR);
  }
  native_ = -1;
  id_ = 0;
  exit_code_.reset();
}

Result<std::optional<int>> Process::try_wait() {
  if (exit_code_) return exit_code_;
  if (native_ <= 0) return fail(os_error(ECHILD));
  for (;;) {
    int status = 0;
    const pid_t rc = ::waitpid(static_cast<pid_t>(native_), &status, WNOHANG);
    if (rc == 0) return std::optional<int>();
    if (rc < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    const std::optional<int> code = exit_code_of(status);
    // A stop or continue report is not an end; the next poll asks again.
    if (!code) return std::optional<int>();
    exit_code_ = code;
    return exit_code_;
  }
}

Result<std::optional<int>> Process::wait_for(std::chrono::milliseconds limit) {
  if (exit_code_ || native_ <= 0 || limit.count() <= 0) return try_wait();
  // Our own child stays a zombie until we reap it, so its pid cannot name
  // another process meanwhile. Through syscall(): glibc 2.36's <sys/pidfd.h>
  // lacks C linkage for C++.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(native_), 0u));
  if (fd < 0) {
    // Kernels (or sandboxes) without pidfds: look again once the time is up.
    std::this_thread::sleep_for(limit);
    return try_wait();
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLIN, 0};
    // Rounded up so a wait never ends a fraction of a millisecond early.
    const int rc = ::poll(&entry, 1, left <= 0 ? 0 : left >= INT_MAX ? INT_MAX : static_cast<int>(left) + 1);
    if (rc >= 0) break;
    if (errno != EINTR) {
      // Never hand back early without an end: the caller would spin.
      std::this_thread::sleep_until(deadline);
      break;
    }
  }
  ::close(fd);
  return try_wait();
}

Result<Process> start_process(const ProcessSpec& launch) {
  // A relative program is resolved against the launcher's folder, not the child's:
  // with a working folder set, exec would otherwise look for it there.
  std::error_code ec;
  fs::path program = launch.program;
  if (program.is_relative()) {
    program = fs::absolute(program, ec);
    if (ec) return fail(os_error(ec.value()));
  }

  Pipe out;
  Pipe err;
  if (launch.capture_output) {
    TRY_STATUS(open_pipe(out));
    TRY_STATUS(open_pipe(err));
  }

  FileActions actions;
  if (!actions.ok()) return fail(os_error(ENOMEM));
  SpawnAttributes attributes;
  if (!attributes.ok()) return fail(os_error(ENOMEM));

  int rc = 0;
  if (launch.capture_output) {
    if ((rc = ::posix_spawn_file_actions_adddup2(actions.get(), out.write, 1)) != 0 ||
        (rc = ::posix_spawn_file_actions_adddup2(actions.get(), err.write, 2)) != 0)
      return fail(os_error(rc));
  }
  if (launch.null_input) {
    if ((rc = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0)) != 0)
      return fail(os_error(rc));
  }
  if (!launch.working_folder.empty()) {
    if ((rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), launch.working_folder.c_str())) != 0)
      return fail(os_error(rc));
  }
  // Every launcher file is close-on-exec already; this also covers descriptors a
  // library opened without the flag, so no child keeps the lock or a log open.
  if ((rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)) != 0) return fail(os_error(rc));

  // The child starts with no blocked signals and SIGPIPE at its default, whatever
  // the launcher's threads have set up for themselves.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A group of its own, so the guard can end the child with everything it started.
  if (launch.end_with_launcher) flags |= POSIX_SPAWN_SETPGROUP;
  if ((rc = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals)) != 0 ||
      (rc = ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals)) != 0 ||
      (rc = ::posix_spawnattr_setpgroup(attributes.get(), 0)) != 0 ||
      (rc = ::posix_spawnattr_setflags(attributes.get(), flags)) != 0)
    return fail(os_error(rc));

  std::vector<std::string> argument_texts;
  argument_texts.reserve(launch.arguments.size() + 1);
  argument_texts.push_back(launch.program.native());
  for (const auto& argument : launch.arguments) {
    // An argument holding NUL would reach the child cut short.
    if (has_nul(argument)) return fail(os_error(EINVAL));
    argument_texts.push_back(argument);
  }
  std::vector<char*> argv = pointers_to(argument_texts);

  auto environment_texts = merged_environment(launch.environment);
  if (!environment_texts) return fail(os_error(EINVAL));
  std::vector<char*> envp = pointers_to(*environment_texts);

  // The guard exists before the child, so no moment passes in which the child
  // runs unwatched.
  Guard guard;
  if (launch.end_with_launcher) {
    TRY_ASSIGN(guard, start_guard(out.read, err.read));
  }

  // glibc reports a failed chdir or exec in the child through the return value.
  pid_t pid = -1;
  rc = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) {
    if (guard.pid > 0) stand_down(guard.pid, guard.channel, false);
    return fail(os_error(rc));
  }
  if (guard.pid > 0) {
    ssize_t sent;
    do sent = ::send(guard.channel, &pid, sizeof pid, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
  }

  // The parent's copies of the write ends must go, or the readers never see the end.
  close_fd(out.write);
  close_fd(err.write);
  File output;
  File errors;
  if (launch.capture_output) {
    output = File(static_cast<std::intptr_t>(out.read));
    out.read = -1;
    errors = File(static_cast<std::intptr_t>(err.read));
    err.read = -1;
  }
  Process process(static_cast<std::intptr_t>(pid), static_cast<std::uint64_t>(pid), std::move(output),
                  std::move(errors));
  if (guard.pid > 0) process.set_guard(guard.pid, guard.channel);
  return process;
}

}  // namespace morvanta::platform
