/*
 * Gives end-to-end tests a ready installation and checks what the launcher prints and leaves on
 * disk. The costly preparation is cached in the build folder under the launcher's digest and
 * guarded by an installation lock, so later calls get the same folder back. Progress output is
 * split into lines and parsed one by one, while installed trees are compared through file digests
 * and sorted names. Helpers throw on failure; the two expect functions report through GoogleTest.
 */
#include "support/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/files.h"
#include "install/layout.h"
#include "packages/embedded.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace morvanta::test {

fs::path japan_game_folder() { return fs::path(MORVANTA_SOURCE_DIR) / "tests" / "fixtures" / "demo-game-japan"; }

// A final line feed adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three with
// an empty middle one.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits at the first blank after the number, so "progress 0.5 Step 2/5" gives 0.5 and "Step 2/5".
// Forms such as "0.50", "1.0" and ".5" are rejected.
std::optional<ProgressLine> parse_progress_line(std::string_view line) {
  constexpr std::string_view kPrefix = "progress ";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  line.remove_prefix(kPrefix.size());
  const auto blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view number = line.substr(0, blank);
  // Shortest form: "0", "1", or "0." with digits and no trailing zero.
  const bool shortest =
      number == "0" || number == "1" ||
      (number.size() > 2 && number.starts_with("0.") && number.back() != '0' &&
       std::all_of(number.begin() + 2, number.end(), [](char c) { return c >= '0' && c <= '9'; }));
  if (!shortest) return std::nullopt;
  ProgressLine parsed;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed.fraction);
  // The number must be consumed to its last character.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  parsed.text = std::string(line.substr(blank + 1));
  // Also rejects the carriage return that a CRLF line ending would leave behind.
  if (parsed.text.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return parsed;
}

void copy_tree(const fs::path& from, const fs::path& to) {
  // Links are copied as links; following them would put their targets' contents into the copy.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Prepared once per process by the static initialiser, which runs again on the next call if it
// threw. The folder is shared with later runs, so a test that changes files needs its own copy.
const fs::path& prepared_template() {
  static const fs::path prepared = [] {
    const fs::path cache = fs::path(MORVANTA_BINARY_DIR) / "e2e-cache";
    fs::create_directories(cache);
    // A new launcher build gets a new template: the key is the launcher's digest.
    const std::string key = file_digest(launcher_program()).substr(0, 16);
    const fs::path target = cache / ("prepared-" + key);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    // Another test process may be preparing the same template. The lock is held until the lambda
    // returns, covering the check, the cleanup, the build and the rename.
    auto lock = lock_installation(cache);
    while (!lock) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the prepared template stays locked: " + lock.error().full_text());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      lock = lock_installation(cache);
    }
    // Checked under the lock, so a process that had to wait finds the finished template and skips
    // the build.
    if (!fs::exists(target / "out" / "launcher" / "tarvexlauncher-build.txt")) {
      for (const auto& entry : fs::directory_iterator(cache)) {
        const std::string name = entry.path().filename().string();
        // Drops templates of other launcher builds and the remains of preparations that failed.
        if (name.starts_with("prepared-") || name.starts_with("building-")) fs::remove_all(entry.path());
      }
      // Built under another name and renamed only after success, so a half-made installation never
      // carries the "prepared-" name. Both lie in the same folder, which keeps the rename a plain
      // move.
      const fs::path building = cache / ("building-" + key);
      const ProcessOutcome outcome = run_launcher(prepare_arguments(building, demo_game_folder()));
      if (outcome.exit_code != 0)
        throw std::runtime_error("preparing the template failed (" + std::to_string(outcome.exit_code) +
                                 "): " + outcome.err);
      fs::rename(building, target);
    }
    return target;
  }();
  return prepared;
}

// Maps each relative path to a description that two snapshots can compare: a link's target, a
// folder's mere presence, or a file's digest and permissions. A file with mode 0644 ends in "
// 420", as the bits are printed in decimal. Times are left out.
Snapshot snapshot(const fs::path& folder) {
  Snapshot entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    // Looks at the link itself, so a dangling link is recorded instead of being taken for a
    // missing file.
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(status)) {
      entries[name] = "dir";
    } else {
      entries[name] = "file " + file_digest(it->path()) + " " +
                      std::to_string(static_cast<unsigned>(status.permissions()));
    }
  }
  return entries;
}

std::string expected_build_identity() {
  // The kit's hex digest is joined with the commit and the target, and that text is hashed again.
  // expect_installed looks for the result in the build record.
  return sha256_hex(sha256_hex(embedded_source_kit()) + ":" + std::string(MORVANTA_SDK_COMMIT) + ":windows");
}

std::string file_digest(const fs::path& file) {
  auto digest = sha256_hex_of_file(file);
  if (!digest) throw std::runtime_error(digest.error().full_text());
  return *digest;
}

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvanta::test

namespace morvanta::test {

void expect_full_build_lines(const std::string& out, bool compiled) {
  const std::vector<std::string> lines = lines_of(out);
  // Guards the indexed accesses below and leaves at least one line between the fixed opening and
  // closing ones.
  ASSERT_GE(lines.size(), 4u) << out;
  EXPECT_EQ(lines.front(), "progress 0 Checking game files and installed version");
  EXPECT_EQ(lines[1], "progress 0 Step 1/5 · Unpacking game source");
  EXPECT_EQ(lines.back(), "progress 1 Installation complete");
  EXPECT_TRUE(out.ends_with("\n"));

  std::set<int> steps;
  int last_step = 0;
  double last_fraction = 0;
  bool counter_seen = false;
  // The first two lines and the last were compared exactly above. They are left out here, so the
  // last may reach 1 despite the 0.99 limit, and step 1 must appear again to be counted.
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const auto parsed = parse_progress_line(lines[i]);
    ASSERT_TRUE(parsed) << "not a progress line: " << lines[i];
    EXPECT_GE(parsed->fraction, last_fraction) << "the fraction fell: " << lines[i];
    EXPECT_LE(parsed->fraction, 0.99) << lines[i];
    last_fraction = parsed->fraction;
    // "Step <s>/5 · <stage>"
    const std::string& text = parsed->text;
    // Offsets are in bytes: the step digit is at 5, and "/5 · " takes six because the dot is two
    // bytes in UTF-8. The stage therefore starts at 12.
    ASSERT_TRUE(text.starts_with("Step ") && text.size() > 12 && text.substr(6, 6) == "/5 · ") << text;
    const int step = text[5] - '0';
    EXPECT_TRUE(step >= 1 && step <= 5) << text;
    EXPECT_GE(step, last_step) << text;
    last_step = step;
    steps.insert(step);
    const std::string stage = text.substr(12);
    EXPECT_FALSE(stage.empty()) << text;
    for (std::string_view verb : {"Compiling · ", "Linking · "}) {
      // Counters are checked in step 4 only: "Compiling · 12/340" leaves "12/340", which needs
      // something on both sides of the slash.
      if (step != 4 || !stage.starts_with(verb)) continue;
      const std::string counter = stage.substr(verb.size());
      const auto slash = counter.find('/');
      const bool digits = slash != std::string::npos && slash > 0 && slash + 1 < counter.size() &&
                          std::all_of(counter.begin(), counter.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == '/'; });
      EXPECT_TRUE(digits) << text;
      counter_seen = true;
    }
  }
  // Every step must have been seen, while the loop has already ensured that they never go back.
  EXPECT_EQ(steps, (std::set<int>{1, 2, 3, 4, 5})) << out;
  if (compiled) EXPECT_TRUE(counter_seen) << "no Compiling or Linking counter:\n" << out;
}

void expect_installed(const fs::path& data, const std::string& copy_digest, bool from_disc_image) {
  EXPECT_TRUE(is_setup_complete(data));
  const fs::path release = data / "out/build/win-amd64-release";
  EXPECT_TRUE(has_game_and_tools(release));
  for (const char* program : {"morvanta", "morvanta_shader_tool", "morvanta_dlc_tool"}) {
    const fs::path path = release / platform::program_name(program);
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none) << path;
  }
  EXPECT_TRUE(fs::is_regular_file(release / "shader-precompile-v1.ready"));
  EXPECT_EQ(read_text(release / "tarvex-version.txt"), "0.1.25");
  EXPECT_FALSE(fs::exists(data / "out/build/game-staging"));
  EXPECT_FALSE(fs::exists(data / "cache/disc-import"));
  // Nothing pending and no backup of an earlier build left behind.
  std::vector<std::string> records = {"install.id", "latest.log", "launcher.lock", "tarvexlauncher-build.txt",
                                      "tarvexlauncher-copy.txt"};
  // A disc image's digest is remembered with the image's identity.
  if (from_disc_image) {
    // Appending keeps the list sorted, as "image" comes after "copy"; the comparison with
    // entry_names depends on that order.
    records.push_back("tarvexlauncher-image.txt");
    EXPECT_TRUE(read_text(data / "out/launcher/tarvexlauncher-image.txt").ends_with(" " + copy_digest));
  }
  // An exact match, so an unexpected extra file fails as well as a missing one.
  EXPECT_EQ(entry_names(data / "out/launcher"), records);
  // The build record is the identity, a line feed and the copy digest, with no line feed at the
  // end.
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-build.txt"),
            expected_build_identity() + "\n" + copy_digest);
  EXPECT_EQ(read_text(data / "out/launcher/tarvexlauncher-copy.txt"), copy_digest);
  EXPECT_EQ(file_digest(data / "game/default.xex"), file_digest(demo_game_folder() / "default.xex"));
}

}  // namespace morvanta::test
