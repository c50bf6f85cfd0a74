#pragma once
// Shared helpers for the unit tests: real temporary folders and small file utilities.
#include <filesystem>
#include <string>
#include <string_view>

namespace morvanta::test {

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

// Path of a test helper program built from tests/helpers/<name>.cpp.
fs::path helper_program(std::string_view name);

}  // namespace morvanta::test
