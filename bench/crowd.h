#pragma once
// Extra processes on the machine, for the benchmarks whose cost could follow
// their number: idle ones (sleep, a few dozen mappings each) and, one in four,
// ones holding about 520 mappings (a browser's). Killed and reaped when
// dropped, also when the benchmark fails. A program that uses it calls
// run_crowd_member first in main: a member is that program started again.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "platform/platform.h"

namespace bench {

inline constexpr std::string_view kCrowdMember = "--crowd-member";

// In a member: maps 520 separate pages (alternating protections keep them
// from merging into one mapping) and waits to be killed.
inline void run_crowd_member(int argc, char** argv) {
  if (argc < 2 || argv[1] != kCrowdMember) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  for (int i = 0; i < 520; ++i)
    (void)::mmap(nullptr, static_cast<std::size_t>(page), i % 2 ? PROT_READ : PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  for (;;) ::pause();
}

inline std::size_t process_count() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
  }
  return count;
}

class Crowd {
public:
  ~Crowd() {
    for (auto& process : processes_) ::kill(static_cast<pid_t>(process.id()), SIGKILL);
    for (auto& process : processes_) (void)process.wait_for(std::chrono::seconds(10));
  }
  // `count` more members, one in four with many mappings.
  void add(std::size_t count) {
    const auto self = morvanta::platform::current_executable_path();
    if (!self) cannot_measure("cannot find this program: " + self.error().full_text());
    for (std::size_t i = 0; i < count; ++i) {
      const bool mapped = (processes_.size() % 4) == 3;
      morvanta::platform::ProcessSpec launch;
      launch.program = mapped ? *self : fs::path("/bin/sleep");
      launch.arguments = {mapped ? std::string(kCrowdMember) : std::string("3600")};
      launch.capture_output = false;
      launch.null_input = true;
      start(launch);
    }
  }
  // One member running `program` (the game, for the in-use test).
  void add_program(const fs::path& program) {
    morvanta::platform::ProcessSpec launch;
    launch.program = program;
    launch.arguments = {"3600"};
    launch.capture_output = false;
    launch.null_input = true;
    start(launch);
  }
  std::size_t size() const { return processes_.size(); }

private:
  void start(const morvanta::platform::ProcessSpec& launch) {
    auto started = morvanta::platform::start_process(launch);
    if (!started) cannot_measure("cannot start " + launch.program.string() + ": " + started.error().full_text());
    processes_.push_back(std::move(*started));
  }
  std::vector<morvanta::platform::Process> processes_;
};

}  // namespace bench
