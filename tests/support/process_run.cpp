/*
 * Runs a child process while three threads share the work: the caller reads standard output, one
 * helper drains standard error and a watchdog enforces the deadline. The process-tree functions
 * rest on snapshots of /proc, which can be out of date as soon as they are taken, so vanished
 * processes are tolerated and killing works in repeated rounds. The `done` flag, guarded by the
 * mutex, is what releases the watchdog early.
 */
#include "support/process_run.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"

namespace morvanta::test {

namespace {

// The text of a /proc file; empty when its process is gone. A read of a
// process that ended after the open fails (ESRCH), and the stream throws then.
std::string proc_file_text(const fs::path& path) {
  try {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

std::string proc_text(std::uint64_t pid, const char* name) {
  return proc_file_text(fs::path("/proc") / std::to_string(pid) / name);
}

// Parent of every live process, read from /proc/<pid>/stat ("pid (comm) state ppid ...").
std::map<std::uint64_t, std::uint64_t> parents() {
  std::map<std::uint64_t, std::uint64_t> result;
  std::error_code ec;
  // Processes come and go during the walk: step with an error code, never a throw.
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const std::string stat = proc_file_text(entry.path() / "stat");
    // The command name may itself contain spaces or parentheses, as in "12 (a) b) S 7", so the
    // fields are counted from the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    std::uint64_t ppid = 0;
    if (rest >> state >> ppid) result[std::stoull(name)] = ppid;
  }
  return result;
}

std::set<std::uint64_t> tree_of(std::uint64_t root) {
  const auto parent_of = parents();
  std::set<std::uint64_t> tree{root};
  // Repeats until a pass adds nothing, because the map is ordered by id and not by ancestry. With
  // root 500, its child 40 and that one's child 30, the first pass meets 30 too early and adds
  // only 40; the second adds 30.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent_of)
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
  }
  return tree;
}

// Errors are silenced and the status ignored, since a listed process may have ended by now.
void signal_all(const std::set<std::uint64_t>& pids, const char* signal) {
  if (pids.empty()) return;
  std::string command = std::string("kill -s ") + signal;
  for (std::uint64_t pid : pids) command += " " + std::to_string(pid);
  command += " 2>/dev/null";
  (void)std::system(command.c_str());
}

// Returns what arrived before the end of the stream or a failed read.
std::string read_all(platform::File& file) {
  std::string text;
  char buffer[8192];
  for (;;) {
    auto n = file.read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    text.append(buffer, *n);
  }
  return text;
}

}  // namespace

std::set<std::uint64_t> descendants_of(std::uint64_t pid) {
  std::set<std::uint64_t> tree = tree_of(pid);
  tree.erase(pid);
  return tree;
}

std::set<std::uint64_t> still_running(const std::set<std::uint64_t>& pids) {
  std::set<std::uint64_t> running;
  for (std::uint64_t pid : pids) {
    const std::string stat = proc_text(pid, "stat");
    const auto close = stat.rfind(')');
    // In "12 (sh) S 1" the state letter is two places after the ')'. Z is a zombie and X a dead
    // process; a missing stat file also counts as ended.
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state != 'Z' && state != 'X') running.insert(pid);
  }
  return running;
}

std::string command_name(std::uint64_t pid) {
  std::string name = proc_text(pid, "comm");
  if (name.ends_with('\n')) name.pop_back();
  return name;
}

// A member may start a child between the listing and its STOP, so each round lists the tree again
// and stops only newcomers. A round without any means the collected tree is frozen; 50 rounds is
// the upper limit. KILL also ends stopped processes, so no CONT is needed.
void kill_process_tree(std::uint64_t pid) {
  std::set<std::uint64_t> stopped;
  for (int round = 0; round < 50; ++round) {
    std::set<std::uint64_t> fresh;
    for (std::uint64_t member : tree_of(pid))
      if (!stopped.contains(member)) fresh.insert(member);
    if (fresh.empty()) break;
    signal_all(fresh, "STOP");
    stopped.insert(fresh.begin(), fresh.end());
  }
  signal_all(stopped, "KILL");
}

// The "--" keeps the negative group number from being read as an option.
void kill_process_group(std::uint64_t group) {
  (void)std::system(("kill -s KILL -- -" + std::to_string(group) + " 2>/dev/null").c_str());
}

// A replaced entry keeps its place and new names go to the end: {A=1, B=2} with {B=3, C=4} gives
// {A=1, B=3, C=4}.
EnvOverlay merge_environment(const EnvOverlay& base, const EnvOverlay& overrides) {
  EnvOverlay merged = base;
  for (const auto& [name, value] : overrides) {
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& entry) { return entry.first == name; });
    if (it != merged.end()) it->second = value;
    else merged.emplace_back(name, value);
  }
  return merged;
}

ProcessOutcome run_process(const fs::path& program, const std::vector<std::string>& arguments,
                           const RunOptions& options) {
  platform::ProcessSpec versions;
  versions.program = program;
  versions.arguments = arguments;
  if (options.own_group) {
    // Not a group leader when it starts, so setsid(1) makes no fork: the id stays the child's.
    versions.program = "/usr/bin/setsid";
    // The real program becomes setsid's first argument, ahead of its own arguments.
    versions.arguments.insert(versions.arguments.begin(), program.string());
  }
  versions.working_folder = options.working_folder;
  versions.environment = options.environment;
  versions.capture_output = true;
  auto started = platform::start_process(versions);
  if (!started) throw std::runtime_error("cannot start " + program.string() + ": " + started.error().full_text());
  platform::Process process = std::move(*started);
  const std::uint64_t pid = process.id();

  ProcessOutcome outcome;
  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  bool timed_out = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns false only if the time ran out with `done` still unset. The lock is
    // released before the kill, which can take a while.
    if (!woken.wait_for(lock, options.timeout, [&] { return done; })) {
      timed_out = true;
      lock.unlock();
      kill_process_tree(pid);
    }
  });

  platform::File errors = process.take_errors();
  // Standard error needs its own reader: a child blocked on a full error pipe would stop writing
  // output, and the loop below would wait on it.
  std::thread error_reader([&] { outcome.err = read_all(errors); });

  // Whatever goes wrong below, both helper threads are joined before the
  // error leaves: a joinable thread destroyed while unwinding aborts the test run.
  struct Joiner {
    std::function<void()> finish;
    ~Joiner() { if (finish) finish(); }
  } joiner{[&] {
    // The kill comes first so that the child's pipe ends close and the error reader can finish;
    // joining before that could block.
    kill_process_tree(pid);
    if (error_reader.joinable()) error_reader.join();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    woken.notify_all();
    if (watchdog.joinable()) watchdog.join();
  }};

  std::string pending;
  char buffer[8192];
  for (;;) {
    // Output ends when every holder of the pipe has closed it, which can be later than the child's
    // own exit.
    auto n = process.output().read(buffer, sizeof buffer);
    if (!n || *n == 0) break;
    outcome.out.append(buffer, *n);
    if (!options.on_line) continue;
    pending.append(buffer, *n);
    // A chunk "ab\ncd" reports "ab" and keeps "cd" for the next read. A last line without a
    // newline reaches outcome.out but not on_line.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      options.on_line(line, pid);
    }
  }
  error_reader.join();

  for (;;) {
    // An empty value means the child still runs. The watchdog stays active here, so a child that
    // closed its output early is still held to the deadline.
    auto code = process.try_wait();
    if (!code) throw std::runtime_error("cannot wait for " + program.string() + ": " + code.error().full_text());
    if (*code) {
      outcome.exit_code = **code;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    // Setting the flag under the mutex prevents a lost wakeup, where the watchdog has just seen it
    // false and would then sleep until the timeout.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  woken.notify_all();
  watchdog.join();
  // Disarms the cleanup: the child has been reaped, so its id could by now belong to another
  // process. With the watchdog joined, timed_out can be read without the lock.
  joiner.finish = nullptr;
  outcome.timed_out = timed_out;
  return outcome;
}

}  // namespace morvanta::test
