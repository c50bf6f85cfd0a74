#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace morvanta::platform_test {

TempFolder::TempFolder() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("morvanta-platform-" + std::to_string(gen()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary test folder");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_text(const fs::path& path, std::string_view text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write a test file");
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read a test file");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

fs::path child_program() {
  auto self = platform::current_executable_path();
  if (!self) throw std::runtime_error(self.error().full_text());
  return self->parent_path() / platform::program_name("platform_child");
}

platform::ProcessSpec child(std::vector<std::string> arguments) {
  platform::ProcessSpec launch;
  launch.program = child_program();
  launch.arguments = std::move(arguments);
  return launch;
}

std::string read_all(platform::File& file) {
  std::string text;
  char buffer[4096];
  for (;;) {
    auto got = file.read(buffer, sizeof buffer);
    if (!got) {
      ADD_FAILURE() << got.error().full_text();
      return text;
    }
    if (*got == 0) return text;
    text.append(buffer, *got);
  }
}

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
    if (*state) return **state;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Finished run(const platform::ProcessSpec& launch) {
  auto process = platform::start_process(launch);
  if (!process) {
    ADD_FAILURE() << process.error().full_text();
    return {};
  }
  Finished finished;
  finished.output = read_all(process->output());
  finished.errors = read_all(process->errors());
  finished.code = wait_for(*process);
  return finished;
}

bool wait_until_exists(const fs::path& path) {
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace morvanta::platform_test
