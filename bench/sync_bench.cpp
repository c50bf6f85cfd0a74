// sync_source_tree against the shell tools it stands in for:
//   1. an unchanged tree (default 1,000 files, 200 MB): our digest comparison
//      against one sha256sum process per tree;
//   2. a fresh tree of mixed sizes (default 1 GB): our copy (each file synced)
//      against cp -r followed by sync of every copied file.
// Usage: sync_bench [--files N] [--tree-mb M] [--copy-mb M] [--dir PATH]
// The page cache stays warm throughout; figures compare like with like.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/files.h"
#include "packages/kits.h"

namespace fs = std::filesystem;

namespace {

using bench::quoted;
using bench::write_random_file;

// Spreads files over nested folders, a few dozen per folder, as a source tree would.
fs::path nested_name(const fs::path& root, std::size_t index) {
  return root / ("d" + std::to_string(index % 17)) / ("e" + std::to_string(index % 5)) /
         ("file" + std::to_string(index) + ".bin");
}

template <class F>
double seconds(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", command.c_str());
}

std::vector<fs::path> relative_files(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root));
  return files;
}

// One sha256sum process over every file of the tree.
void hash_tree_with_sha256sum(const fs::path& root, const std::vector<fs::path>& files) {
  std::string command = "cd " + quoted(root) + " && sha256sum --";
  for (const fs::path& file : files) command += " " + quoted(file);
  run_shell(command + " > /dev/null");
}

void check(const morvanta::Status& status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s failed: %s\n", what, status.error().full_text().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t file_count = 1000;
  std::uint64_t tree_mb = 200;
  std::uint64_t copy_mb = 1024;
  fs::path base = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--files") file_count = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--tree-mb") tree_mb = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--copy-mb") copy_mb = std::strtoull(argv[i + 1], nullptr, 10);
    else if (flag == "--dir") base = argv[i + 1];
  }
  if (file_count == 0) file_count = 1;
  const fs::path work = base / ("sync-bench-" + morvanta::random_alnum(6));
  fs::create_directories(work);
  bench::Xorshift rng{0x9E3779B97F4A7C15ull};

  // ---- 1. unchanged tree
  const fs::path source = work / "source";
  const fs::path mirror = work / "mirror";
  const std::uint64_t per_file = tree_mb * 1024 * 1024 / file_count;
  for (std::size_t i = 0; i < file_count; ++i) write_random_file(nested_name(source, i), per_file, rng);
  check(morvanta::sync_source_tree(source, mirror), "first sync");
  const auto files = relative_files(source);

  // Warm both trees once so the first measurement does not pay for cold reads alone.
  hash_tree_with_sha256sum(source, files);
  hash_tree_with_sha256sum(mirror, files);
  const double ours_unchanged = seconds([&] { check(morvanta::sync_source_tree(source, mirror), "sync"); });
  const double tool_unchanged = seconds([&] {
    hash_tree_with_sha256sum(source, files);
    hash_tree_with_sha256sum(mirror, files);
  });
  const double mb = static_cast<double>(per_file * file_count) / (1024.0 * 1024.0);
  std::printf("unchanged tree: %zu files, %.0f MB\n", file_count, mb);
  std::printf("  sync_source_tree          %8.3f s  (%7.1f MB/s of each tree)\n", ours_unchanged,
              mb / ours_unchanged);
  std::printf("  sha256sum, both trees     %8.3f s  (%7.1f MB/s of each tree)\n", tool_unchanged,
              mb / tool_unchanged);
  std::printf("  ratio ours / sha256sum    %8.2f\n", ours_unchanged / tool_unchanged);
  fs::remove_all(source);
  fs::remove_all(mirror);

  // ---- 2. fresh copy of mixed sizes
  const fs::path mixed = work / "mixed";
  std::uint64_t total = 0;
  std::size_t mixed_count = 0;
  const std::uint64_t target = copy_mb * 1024 * 1024;
  while (total < target) {
    const std::uint64_t roll = rng.next() % 100;
    std::uint64_t size;
    if (roll < 70) size = 1024 + rng.next() % (64 * 1024);                  // small sources
    else if (roll < 95) size = 256 * 1024 + rng.next() % (4 * 1024 * 1024);  // medium assets
    else size = 16 * 1024 * 1024 + rng.next() % (48 * 1024 * 1024);        // large archives
    size = std::min(size, target - total);
    write_random_file(nested_name(mixed, mixed_count++), size, rng);
    total += size;
  }
  const fs::path ours_copy = work / "ours-copy";
  const fs::path tool_copy = work / "cp-copy";
  run_shell("sync");
  const double ours_fresh = seconds([&] { check(morvanta::sync_source_tree(mixed, ours_copy), "fresh copy"); });
  run_shell("sync");
  const double tool_fresh = seconds([&] {
    run_shell("cp -r " + quoted(mixed) + " " + quoted(tool_copy));
    run_shell("find " + quoted(tool_copy) + " -type f -exec sync {} +");
  });
  const double copied_mb = static_cast<double>(total) / (1024.0 * 1024.0);
  std::printf("fresh tree: %zu files, %.0f MB of mixed sizes\n", mixed_count, copied_mb);
  std::printf("  sync_source_tree          %8.3f s  (%7.1f MB/s)\n", ours_fresh, copied_mb / ours_fresh);
  std::printf("  cp -r, then sync of each  %8.3f s  (%7.1f MB/s)\n", tool_fresh, copied_mb / tool_fresh);
  std::printf("  ratio ours / cp+sync      %8.2f\n", ours_fresh / tool_fresh);

  fs::remove_all(work);
  return 0;
}
