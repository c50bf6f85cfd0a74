// sync_source_tree against the shell tools it stands in for, on trees of
// 200 MB spread over 1,000, 10,000 and 50,000 files in nested folders:
//   fresh:     our sync into an empty folder against cp -r followed by a sync
//              of every copied file (goal: at most 1.3 times its time);
//   unchanged: our sync onto a current mirror against openssl dgst -sha256 of
//              both trees (goal: at most its time).
// Each figure is the median of interleaved pairs (ours, theirs, ours, ...);
// the page cache is warm for both sides.
//
//   sync_bench [--files N,N,...] [--tree-mb M] [--pairs P] [--dir PATH]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/files.h"
#include "packages/kits.h"

namespace {

using namespace bench;

// Spreads files over nested folders, a few dozen per folder at 1,000 files, as a source tree would.
fs::path nested_name(const fs::path& root, std::size_t index) {
  return root / ("d" + std::to_string(index % 17)) / ("e" + std::to_string(index % 5)) /
         ("file" + std::to_string(index) + ".bin");
}

void sync_or_fail(const fs::path& source, const fs::path& destination) {
  const morvanta::Status synced = morvanta::sync_source_tree(source, destination);
  if (!synced) cannot_measure("sync_source_tree: " + synced.error().full_text());
}

// Every file of the tree through openssl, as few processes as the command line allows.
std::string openssl_of_tree(const fs::path& root) {
  return "cd " + quoted(root) + " && find . -type f -print0 | xargs -0 openssl dgst -sha256 > /dev/null";
}

void bench_tree(const fs::path& work, std::size_t files, std::uint64_t tree_mb, int pairs) {
  const fs::path source = work / "source";
  const fs::path mirror = work / "mirror";
  const fs::path ours = work / "ours";
  const fs::path theirs = work / "theirs";
  Xorshift random{0x9E3779B97F4A7C15ull + files};
  const std::uint64_t per_file = tree_mb * 1024 * 1024 / files;
  for (std::size_t i = 0; i < files; ++i) write_random_file(nested_name(source, i), per_file, random);
  const std::string label = std::to_string(files) + " files of " + std::to_string(per_file / 1024) + " KiB";
  std::printf("tree of %s (%llu MB)\n", label.c_str(), static_cast<unsigned long long>(tree_mb));

  // Fresh: each run starts from an absent destination. (No global sync
  // between runs: on a shared machine it would wait for everyone's writes.)
  const auto fresh_start = [&](const fs::path& destination) { fs::remove_all(destination); };
  const Pairs fresh = run_pairs(
      pairs,
      [&](int) {
        fresh_start(ours);
        return seconds_of([&] { sync_or_fail(source, ours); });
      },
      [&](int) {
        fresh_start(theirs);
        return seconds_of([&] {
          run_shell("cp -r " + quoted(source) + " " + quoted(theirs));
          run_shell("find " + quoted(theirs) + " -type f -exec sync {} +");
        });
      });
  fs::remove_all(theirs);
  print_pair_times("sync_source_tree into an empty folder", "cp -r, then sync of each file", fresh);
  print_ratio_figure("fresh sync of " + label + ", ours / (cp -r + sync of each file)", fresh, at_most(1.3));

  // Unchanged: the mirror is current, so every file is compared and none written.
  fs::rename(ours, mirror);
  sync_or_fail(source, mirror);
  run_shell(openssl_of_tree(source));
  run_shell(openssl_of_tree(mirror));
  const Pairs unchanged = run_pairs(
      pairs, [&](int) { return seconds_of([&] { sync_or_fail(source, mirror); }); },
      [&](int) {
        return seconds_of([&] {
          run_shell(openssl_of_tree(source));
          run_shell(openssl_of_tree(mirror));
        });
      });
  print_pair_times("sync_source_tree onto a current mirror", "openssl dgst -sha256 of both trees", unchanged);
  print_ratio_figure("unchanged sync of " + label + ", ours / openssl dgst of both trees", unchanged, at_most(1.0));

  fs::remove_all(source);
  fs::remove_all(mirror);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> counts = {1000, 10000, 50000};
  std::uint64_t tree_mb = 200;
  int pairs = kMinimumPairs;
  fs::path base = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--files") {
      counts.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string item; std::getline(list, item, ',');)
        if (const auto n = std::strtoull(item.c_str(), nullptr, 10)) counts.push_back(n);
    } else if (flag == "--tree-mb") {
      tree_mb = std::max<std::uint64_t>(1, std::strtoull(argv[i + 1], nullptr, 10));
    } else if (flag == "--pairs") {
      pairs = std::max(kMinimumPairs, std::atoi(argv[i + 1]));
    } else if (flag == "--dir") {
      base = argv[i + 1];
    }
  }
  return run_benchmark([&] {
    if (counts.empty()) cannot_measure("no file counts given");
    auto work = morvanta::TempFolder::create_in(base);
    if (!work) cannot_measure(work.error().full_text());
    for (const std::size_t files : counts) bench_tree(work->path(), files, tree_mb, pairs);
  });
}
