#pragma once
// Environment and child-process helpers shared by the self-update and shortcut tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace morvanta::test {

// Sets (or, with nullptr, removes) a variable for the scope; the old value returns after.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string name_;
  std::optional<std::string> old_;
};

struct Ran {
  int code = -1000;
  std::string out;
  std::string err;
};

inline std::string read_pipe(platform::File& pipe) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto n = pipe.read(buffer, sizeof buffer);
    if (!n || *n == 0) return text;
    text.append(buffer, *n);
  }
}

// Runs a program to its end with both streams captured (read at once, so
// neither pipe can fill up). Reading ends when every holder of the pipes has
// closed them, children the program left running included.
inline Ran run_captured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        std::vector<std::pair<std::string, std::string>> environment = {}) {
  platform::ProcessSpec launch;
  launch.program = program;
  launch.arguments = arguments;
  launch.environment = std::move(environment);
  auto process = platform::start_process(launch);
  if (!process) {
    ADD_FAILURE() << process.error().full_text();
    return {};
  }
  Ran ran;
  platform::File err = process->take_errors();
  std::thread reader([&] { ran.err = read_pipe(err); });
  ran.out = read_pipe(process->output());
  reader.join();
  for (;;) {
    auto state = process->try_wait();
    if (!state) {
      ADD_FAILURE() << state.error().full_text();
      return ran;
    }
    if (*state) {
      ran.code = **state;
      return ran;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits up to `limit` for a file to appear.
inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  while (!std::filesystem::exists(path, ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace morvanta::test
