/*
 * Runs child processes for tests and reports platform errors as GoogleTest failures instead of
 * exceptions. A captured run drains the error pipe on a second thread and the output pipe on the
 * calling one, and only then polls for the exit code, since a child blocked on a full pipe would
 * not end.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <thread>

namespace morvanta::test {

std::string read_all(platform::File& file) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = file.read(buffer, sizeof buffer);
    if (!got) {
      ADD_FAILURE() << got.error().full_text();
      // Text received before the failure is still returned.
      return text;
    }
    if (*got == 0) return text;
    text.append(buffer, *got);
  }
}

// Reads single bytes so that nothing past the line feed is consumed and a later read continues
// exactly there. A failed read ends the line just as the pipe's end does, and a carriage return is
// kept.
std::string read_line(platform::File& file) {
  std::string line;
  char c;
  for (;;) {
    auto got = file.read(&c, 1);
    if (!got || *got == 0 || c == '\n') return line;
    line += c;
  }
}

int wait_for(platform::Process& process) {
  for (;;) {
    auto state = process.try_wait();
    if (!state) {
      ADD_FAILURE() << state.error().full_text();
      return -1000;
    }
    // The outer layer tells whether polling worked, the inner one holds the exit code once there
    // is one.
    if (*state) return **state;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A failed poll counts as not ended.
bool has_ended(platform::Process& process) {
  auto state = process.try_wait();
  return state && state->has_value();
}

platform::Process start_child(const std::filesystem::path& program, std::vector<std::string> arguments) {
  platform::ProcessSpec launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.capture_output = false;
  auto started = platform::start_process(launch);
  if (!started) {
    ADD_FAILURE() << started.error().full_text();
    return {};
  }
  return std::move(*started);
}

Finished run(const platform::ProcessSpec& launch) {
  auto process = platform::start_process(launch);
  if (!process) {
    ADD_FAILURE() << process.error().full_text();
    return {};
  }
  Finished finished;
  platform::File errors = process->take_errors();
  std::thread reader([&] { finished.errors = read_all(errors); });
  finished.output = read_all(process->output());
  // The thread writes into `finished` and reads from `errors`, both locals, so it must be joined
  // before they go away.
  reader.join();
  finished.code = wait_for(*process);
  return finished;
}

Finished run(const std::filesystem::path& program, std::vector<std::string> arguments,
             std::vector<std::pair<std::string, std::string>> environment) {
  platform::ProcessSpec launch;
  launch.program = program;
  launch.arguments = std::move(arguments);
  launch.environment = std::move(environment);
  return run(launch);
}

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code ec;
  // Existence is tested before the deadline, so even a zero limit looks once. A lookup error
  // counts as absent.
  while (!std::filesystem::exists(path, ec)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace morvanta::test
