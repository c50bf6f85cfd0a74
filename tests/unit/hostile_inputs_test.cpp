// Readers of files that a player or another program can replace meet a FIFO,
// a link to /dev/zero, a socket, a folder or a huge file: each returns at once
// (no wait on the FIFO, no endless read) with a sentence that says what it met.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "core/files.h"
#include "install/checks.h"
#include "install/layout.h"
#include "install/publish.h"
#include "settings/settings_file.h"
#include "support/hostile_files.h"
#include "support/test_support.h"
#include "update/release.h"

namespace morvanta {
namespace {

using test::Hostile;

// The sentence each kind gives ("Is a directory" is the system's own).
std::string sentence_for(Hostile kind, std::uint64_t limit) {
  switch (kind) {
    case Hostile::fifo: return "This file is a named pipe (FIFO), not a regular file.";
    case Hostile::device_link: return "This file is a device, not a regular file.";
    case Hostile::socket: return "This file is a socket, not a regular file.";
    case Hostile::folder: return platform::os_error_message(EISDIR);
    case Hostile::oversized:
      return "The file is larger than " + std::to_string(limit) + " bytes, more than this file ever holds.";
  }
  return {};
}

class HostileInput : public testing::TestWithParam<test::HostileCase> {
protected:
  Hostile kind() const { return GetParam().kind; }
  test::TempFolder temp;
  const fs::path root = temp / "game";
  const InstallLayout layout{root};
};

TEST_P(HostileInput, ReadFileBytesRefusesItInTheReadContext) {
  const fs::path file = temp / "marker.txt";
  test::put_hostile(file, kind(), kSmallFileLimit + 1);
  auto read = read_file_bytes(file, kSmallFileLimit);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().full_text(), "Read " + path_text(file) + ": " + sentence_for(kind(), kSmallFileLimit));
  // The text reader is the same read.
  auto text = read_text_file(file, kSmallFileLimit);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().full_text(), read.error().full_text());
}

TEST_P(HostileInput, TheSettingsLoadGivesTheReasonAlone) {
  constexpr std::uint64_t kLimit = std::uint64_t{4} << 20;
  test::put_hostile(settings_file_path(root), kind(), kLimit + 1);
  auto loaded = load_game_settings(root);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().full_text(), sentence_for(kind(), kLimit));
}

TEST_P(HostileInput, TheRememberedGameFolderIsNone) {
  fs::create_directories(root);
  const fs::path location = temp / "game-location.txt";
  test::put_hostile(location, kind(), 131073);
  EXPECT_FALSE(read_remembered_game_folder(location));
}

TEST_P(HostileInput, MarkersAndVersionFilesAreUnreadable) {
  test::put_hostile(layout.identity_file(), kind(), kSmallFileLimit + 1);
  EXPECT_FALSE(is_launcher_installation(root));

  test::put_hostile(layout.release() / "tarvex-version.txt", kind(), kSmallFileLimit + 1);
  EXPECT_EQ(read_installed_game_version(root), kUnknownGameVersion);
  test::write_text(temp / "VERSION", "0.1.0");
  Status checked = check_installed_game_version(root, temp / "VERSION");
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().full_text().ends_with(sentence_for(kind(), kSmallFileLimit)))
      << checked.error().full_text();

  test::put_hostile(layout.publish_record(), kind(), kSmallFileLimit + 1);
  Status recovered = recover_interrupted_publish(root);
  ASSERT_FALSE(recovered);
  EXPECT_TRUE(recovered.error().full_text().ends_with(sentence_for(kind(), kSmallFileLimit)))
      << recovered.error().full_text();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileInput, testing::ValuesIn(test::hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvanta
