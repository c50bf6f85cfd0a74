#pragma once
// Helpers of the platform tests. They use only the platform header and the
// standard library, so the same tests build against both implementations.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace morvanta::platform_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

private:
  fs::path path_;
};

void write_text(const fs::path& path, std::string_view text);
std::string read_text(const fs::path& path);
// A path from UTF-8 text, on both systems.
fs::path utf8_path(std::string_view text);

// The scripted child program (child.cpp), beside the test program.
fs::path child_program();
platform::ProcessSpec child(std::vector<std::string> arguments);

// Everything the pipe gives until its end.
std::string read_all(platform::File& file);
// One line without its line feed; empty at the end of the pipe.
std::string read_line(platform::File& file);
// Polls until the child has ended; -1000 when polling failed.
int wait_for(platform::Process& process);

struct Finished {
  std::string output;
  std::string errors;
  int code = -1000;
};
// Runs a child to its end. Small outputs only: the pipes are read one after the other.
Finished run(const platform::ProcessSpec& launch);

// Waits until a file exists (at most about ten seconds).
bool wait_until_exists(const fs::path& path);

}  // namespace morvanta::platform_test
