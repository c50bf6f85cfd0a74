// The Windows Kits root read from the registry.
#include <gtest/gtest.h>

#include "base/text.h"
#include "support.h"

namespace morvanta::platform_test {
namespace {

constexpr const char* kKey = "HKLM\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots";

Finished reg(std::vector<std::string> arguments) {
  const std::string root = platform::get_environment("SystemRoot").value_or("C:\\Windows");
  return run(platform::ProcessSpec{path_from_utf8(root + "\\System32\\reg.exe"), std::move(arguments), {}, {}, true});
}

TEST(PlatformRegistry, ReadsTheKitsRootWithItsTrailingBackslash) {
  if (const auto existing = platform::read_windows_kits_root()) {
    // A machine with the SDK: never touch its value.
    EXPECT_TRUE(platform::is_absolute_data_folder(*existing)) << *existing;
    GTEST_SKIP() << "the SDK's own value is present; only read it";
  }
  // Non-ASCII, blanks and the trailing backslash the SDK writes; reg.exe parses
  // its command line by the usual rules, so this also checks the quoting.
  const std::string root = "C:\\Program Files (x86)\\Windows Kits \xC3\xBC\\10\\";
  const Finished added = reg({"add", kKey, "/v", "KitsRoot10", "/t", "REG_SZ", "/d", root, "/f"});
  if (added.code != 0) GTEST_SKIP() << "cannot write the machine's registry here: " << added.output << added.errors;
  const auto read = platform::read_windows_kits_root();
  const Finished removed = reg({"delete", kKey, "/v", "KitsRoot10", "/f"});
  EXPECT_EQ(read, std::optional<std::string>(root));
  EXPECT_EQ(removed.code, 0) << removed.output << removed.errors;
  EXPECT_EQ(platform::read_windows_kits_root(), std::nullopt);
}

}  // namespace
}  // namespace morvanta::platform_test
