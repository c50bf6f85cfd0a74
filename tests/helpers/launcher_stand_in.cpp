// A stand-in for a newer launcher release (version 0.2.29 in the launcher's own
// version note). When started it records, in the file named by
// MORVANTA_TEST_LAUNCH_RECORD, its current folder and its argument count, one
// per line; the file appears whole (written aside, then renamed).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#define MORVANTA_VERSION_MAJOR 0
#define MORVANTA_VERSION_MINOR 2
#define MORVANTA_VERSION_PATCH 29
#include "core/version_note.c"

int main(int argc, char**) {
  namespace fs = std::filesystem;
  const char* record = std::getenv("MORVANTA_TEST_LAUNCH_RECORD");
  if (!record || !*record) return 3;
  const fs::path final_path(record);
  const fs::path aside = final_path.string() + ".part";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << fs::current_path().string() << "\n" << (argc - 1) << "\n";
    if (!out) return 4;
  }
  std::error_code ec;
  fs::rename(aside, final_path, ec);
  return ec ? 5 : 0;
}
