// Entry point: the version query, the headless requests, the self-update
// second stage and the window.
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--version") {
    std::fputs("0.2.28\n", stdout);
    return 0;
  }
  return 1;
}
