// Test helper: keeps a file open (or simply runs) until a trigger file appears.
//   file_holder <ready> <trigger> [<file to hold open>]
// It writes <ready> once the file is open, so the test knows when to look.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  std::ifstream held;
  if (argc == 4) {
    held.open(argv[3], std::ios::binary);
    if (!held) return 3;
  }
  std::ofstream(argv[1]) << "ready";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(argv[2]) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return 0;
}
