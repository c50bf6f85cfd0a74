#pragma once
// Shared pieces of the end-to-end tests: running the built launcher (launcher_run.h),
// a prepared installation to copy from, snapshots of a data folder and the progress lines.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/launcher_run.h"

namespace morvanta::test {

fs::path japan_game_folder();         // tests/fixtures/demo-game-japan

std::vector<std::string> lines_of(std::string_view text);

struct ProgressLine {
  double fraction = 0;
  std::string text;
};
// "progress <fraction> <text>" with the fraction in its shortest decimal form
// between 0 and 1; none for any other line.
std::optional<ProgressLine> parse_progress_line(std::string_view line);

// A data folder prepared from the demo game copy, made once per launcher build
// and shared by every test process; copy it before changing anything.
const fs::path& prepared_template();
// Copies a folder tree with links and permissions.
void copy_tree(const fs::path& from, const fs::path& to);

// Every entry below a folder: "dir", "file <sha256> <mode>" or "link <target>".
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder);

// What the markers must hold, computed from the kit and the copy on disk.
std::string expected_build_identity();
std::string file_digest(const fs::path& file);

// Entry names directly in a folder, sorted.
std::vector<std::string> entry_names(const fs::path& folder);

// The standard output of a full --prepare: the two opening lines, condensed
// stage lines of all five steps whose fractions never fall and stay at most
// 0.99 (with `compiled`, the build's counters among them), "progress 1
// Installation complete" last, and nothing else.
void expect_full_build_lines(const std::string& out, bool compiled = true);
// A complete installation in `data` built by this launcher from the copy whose
// digest is `copy_digest`: markers, release folder, no pending records (and,
// from a disc image, the image's remembered digest).
void expect_installed(const fs::path& data, const std::string& copy_digest, bool from_disc_image = false);

}  // namespace morvanta::test
