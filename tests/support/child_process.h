#pragma once
// Children started through the platform layer and run to their end. Only the
// platform header, GoogleTest and the standard library: the Windows cross
// build of the platform tests uses these too.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace morvanta::test {

// Everything the pipe gives until its end; a failed read fails the test.
std::string read_all(platform::File& file);
// One line without its line feed; empty at the end of the pipe.
std::string read_line(platform::File& file);
// Polls until the child has ended; -1000 when polling failed (the test fails too).
int wait_for(platform::Process& process);
// True once the child has ended; asks without waiting.
bool has_ended(platform::Process& process);

// Starts a child on the test's own standard streams; when it cannot start, the
// test fails and the handle is empty.
platform::Process start_child(const std::filesystem::path& program, std::vector<std::string> arguments);

struct Finished {
  std::string output;
  std::string errors;
  int code = -1000;
};
// Runs a child to its end with both streams captured, read at once so neither
// pipe can fill up. Reading ends when every holder of the pipes has closed
// them, children the program left running included.
Finished run(const platform::ProcessSpec& launch);
Finished run(const std::filesystem::path& program, std::vector<std::string> arguments,
             std::vector<std::pair<std::string, std::string>> environment = {});

// Waits up to `limit` for a file to appear.
bool wait_for_file(const std::filesystem::path& path,
                   std::chrono::milliseconds limit = std::chrono::milliseconds(30000));

}  // namespace morvanta::test
