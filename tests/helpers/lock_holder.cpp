// Test helper: takes the installation lock of a folder and holds it until a
// trigger file appears, then ends in the way the test asks for.
//   lock_holder <folder> <trigger> exit|abort|spawn-and-exit
//   lock_holder --wait <trigger>     (the grandchild of spawn-and-exit)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/files.h"

namespace fs = std::filesystem;

static void wait_for(const fs::path& trigger) {
  while (!fs::exists(trigger)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--wait") {
    wait_for(argv[2]);
    return 0;
  }
  if (argc != 4) return 2;
  const fs::path folder = argv[1], trigger = argv[2];
  const std::string mode = argv[3];
  auto lock = morvanta::lock_installation(folder);
  if (!lock) {
    std::printf("refused %s\n", lock.error().full_text().c_str());
    return 3;
  }
  if (mode == "spawn-and-exit") {
    // The grandchild outlives us; it must not inherit the lock.
    morvanta::platform::ProcessSpec launch;
    launch.program = morvanta::platform::current_executable_path().value();
    launch.arguments = {"--wait", trigger.string()};
    launch.capture_output = false;
    auto child = morvanta::platform::start_process(launch);
    if (!child) return 4;
    std::printf("locked %llu\n", static_cast<unsigned long long>(child->id()));
    std::fflush(stdout);
    return 0;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  wait_for(trigger);
  if (mode == "abort") std::abort();
  return 0;
}
