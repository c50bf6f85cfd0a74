// Test helper: mirrors one folder into another with sync_source_tree, so a
// test can end the process abruptly in the middle (MORVANTA_TEST_FAULT).
//   tree_sync <source> <destination>
#include <cstdio>
#include <filesystem>

#include "packages/kits.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const auto synced = morvanta::sync_source_tree(argv[1], argv[2]);
  if (!synced) {
    std::fprintf(stderr, "%s\n", synced.error().full_text().c_str());
    return 1;
  }
  return 0;
}
