#pragma once
// Runs a program as a child process to its end and collects its exit code and
// both output streams, for tests that drive whole programs.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvanta::test {

namespace fs = std::filesystem;

// Entries added to (or replacing those of) the test's own environment; an empty
// value counts as unset for every variable the launcher reads.
using EnvOverlay = std::vector<std::pair<std::string, std::string>>;

struct ProcessOutcome {
  int exit_code = -1;  // 128+N for a child ended by signal N
  std::string out;
  std::string err;
  bool timed_out = false;  // the child was killed at the deadline
};

struct RunOptions {
  EnvOverlay environment;
  fs::path working_folder;
  // The child and everything it started are killed when this passes.
  std::chrono::seconds timeout{240};
  // The child leads a session and process group of its own (started through
  // setsid(1), which becomes it), as under a managing launcher that ends it
  // with its group: kill -- -PGID, the group id being the child's id.
  bool own_group = false;
  // Every complete line of standard output as it arrives, with the child's id.
  std::function<void(std::string_view line, std::uint64_t pid)> on_line;
};

ProcessOutcome run_process(const fs::path& program, const std::vector<std::string>& arguments,
                           const RunOptions& options = {});

// Every process below `pid`: its children, theirs and so on (`pid` itself not).
std::set<std::uint64_t> descendants_of(std::uint64_t pid);
// Those of `pids` that still run; one that ended but was not reaped yet does not.
std::set<std::uint64_t> still_running(const std::set<std::uint64_t>& pids);
// The process's command name as the system shows it (up to 15 bytes); empty when it is gone.
std::string command_name(std::uint64_t pid);

// Kills a process and all its descendants at once: the tree is stopped first so
// no member can start new children or be re-parented while it is collected.
void kill_process_tree(std::uint64_t pid);
// SIGKILL to every member of the process group `group`, as kill -- -PGID does.
void kill_process_group(std::uint64_t group);

// Later entries replace earlier ones of the same name.
EnvOverlay merge_environment(const EnvOverlay& base, const EnvOverlay& overrides);

}  // namespace morvanta::test
