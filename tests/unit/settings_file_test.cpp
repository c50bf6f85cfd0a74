// Loading, editing, rendering and saving user/pc-settings.toml.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "platform/platform.h"
#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "settings/settings_file.h"
#include "support/install_fixtures.h"
#include "support/settings_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::read_text;
using test::write_text;

const std::string kChangedOutside =
    "The game settings changed outside this page. Reload them before saving.";

// The 16 file keys of the page with their defaults, in key order.
const std::vector<std::pair<std::string, std::string>> kDefaultFileKeys = [] {
  // The page has one window_size row, but the file stores it as two keys, which turns 15 rows into
  // 16 file keys. Both names sort after the others, so appending them keeps the key order that
  // default_lines depends on.
  auto keys = test::kDefaultsBesideWindowSize;
  keys.insert(keys.end(), {{"window_height", "1440"}, {"window_width", "2560"}});
  return keys;
}();

// The lines the save writes for the default keys, each ended by `eol`, less `skip`.
std::string default_lines(std::string_view eol, std::initializer_list<std::string_view> skip = {}) {
  std::string out;
  for (const auto& [key, value] : kDefaultFileKeys) {
    // Callers skip the keys that the render has already rewritten in place, because those are not
    // appended again.
    if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
    out += key + " = \"" + value + "\"" + std::string(eol);
  }
  return out;
}

using SettingChanges = std::vector<std::pair<std::string, std::string>>;

// Builds a profile as if it had been loaded and then edited. A missing text parses like an empty
// one but stays nullopt in the profile, since a save must tell a missing file from an empty file.
// The changes are made to the values alone, so the text still shows the state before the edit.
SettingsProfile profile_of(std::optional<std::string> text, const SettingChanges& changes = {}) {
  Result<SettingsProfile> parsed = parse_settings_profile(text ? *text : "");
  EXPECT_TRUE(parsed) << parsed.error().full_text();
  SettingsProfile profile = *parsed;
  // Moved after the parse, which still needs the text.
  profile.text = std::move(text);
  for (const auto& [key, value] : changes) profile.values[key] = value;
  return profile;
}

// A line whose key belongs to the page keeps its place and is written again as key = "value".
// Other settings, comments and blank lines are copied byte for byte, and page keys that the text
// lacks follow at the end in key order.
TEST(SettingsRender, RewritesPageKeysInPlaceAndKeepsOtherLines) {
  struct Case {
    std::string name;
    std::optional<std::string> old_text;
    SettingChanges changes;  // a vector: an initializer_list member would dangle
    std::string expected;
  };
  // All 16 keys, unquoted and in an order other than the sorted one, so a render that sorted or
  // appended them would be noticed.
  const std::string all_keys_bare =
      "window_width = 2560\nwindow_height = 1440\nvsync = true\nfullscreen = true\n"
      "present_letterbox = true\nresolution_scale = 2\nswap_post_effect = none\n"
      "anisotropic_override = 5\nmorvanta_shadow_resolution = 0\nmorvanta_fps = 60\n"
      "present_dither = false\nmorvanta_film_grain = true\nmorvanta_depth_of_field = true\n"
      "morvanta_vignette = true\nmorvanta_language = INT\nmorvanta_voice_language = auto";
  // A single CR LF anywhere in the old text makes the written lines end in CR LF, while copied
  // lines keep their own ends. If lines are appended after a last line without an end, that line
  // gets one first. Some lines are converted: morvanta_60fps becomes morvanta_fps in the same
  // place, a morvanta_gpu_backend line disappears, and a stick dead zone of 1 becomes 0.99. For
  // 1366x768 the existing window_height line changes to 768 and window_width is appended.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, {}, default_lines("\n")},
      {"empty file", std::string(), {}, default_lines("\n")},
      {"every key present, last without a line end, order kept", all_keys_bare,
       {{"vsync", "false"}},
       "window_width = \"2560\"\nwindow_height = \"1440\"\nvsync = \"false\"\nfullscreen = \"true\"\n"
       "present_letterbox = \"true\"\nresolution_scale = \"2\"\nswap_post_effect = \"none\"\n"
       "anisotropic_override = \"5\"\nmorvanta_shadow_resolution = \"0\"\nmorvanta_fps = \"60\"\n"
       "present_dither = \"false\"\nmorvanta_film_grain = \"true\"\nmorvanta_depth_of_field = \"true\"\n"
       "morvanta_vignette = \"true\"\nmorvanta_language = \"INT\"\nmorvanta_voice_language = \"auto\""},
      {"line feeds: comments, blanks and other keys kept",
       "# Game settings\n\n  mnk_mouse = true\nvsync = true\n\t\nvibration   =   \"false\"   \n# end",
       {{"vsync", "false"}},
       "# Game settings\n\n  mnk_mouse = true\nvsync = \"false\"\n\t\nvibration   =   \"false\"   \n# end\n" +
           default_lines("\n", {"vsync"})},
      {"CR LF file", "# c\r\nfullscreen = false\r\n\r\nmnk_mouse = true\r\n", {},
       "# c\r\nfullscreen = \"false\"\r\n\r\nmnk_mouse = true\r\n" + default_lines("\r\n", {"fullscreen"})},
      {"mixed line ends: CR LF for written lines, own ends for the others",
       "# one\nvsync = true\nmnk_mouse = true\r\nfullscreen = true\n", {},
       "# one\nvsync = \"true\"\r\nmnk_mouse = true\r\nfullscreen = \"true\"\r\n" +
           default_lines("\r\n", {"vsync", "fullscreen"})},
      {"replaced last line stays without a line end, appended keys get one first",
       "vsync = false", {}, "vsync = \"false\"\n" + default_lines("\n", {"vsync"})},
      {"CR LF file whose last line has no line end", "# c\r\nmnk_mouse = true", {},
       "# c\r\nmnk_mouse = true\r\n" + default_lines("\r\n")},
      {"legacy frame rate rewritten in place", "# fps\nmorvanta_60fps = true\n# after\n",
       {{"morvanta_fps", "30"}},
       "# fps\nmorvanta_fps = \"30\"\n# after\n" + default_lines("\n", {"morvanta_fps"})},
      {"back end line dropped first", "morvanta_gpu_backend = vulkan\nmnk_mouse = true", {},
       "mnk_mouse = true\n" + default_lines("\n")},
      {"back end line dropped last", "mnk_mouse = true\nmorvanta_gpu_backend = \"any\"", {},
       "mnk_mouse = true\n" + default_lines("\n")},
      {"stick dead zone 1 written back as 0.99, others kept",
       "left_stick_deadzone_percentage = 1\r\nright_stick_deadzone_percentage = 0.5\r\n", {},
       "left_stick_deadzone_percentage = \"0.99\"\r\nright_stick_deadzone_percentage = 0.5\r\n" +
           default_lines("\r\n")},
      {"custom window size split into its two keys", "window_height = 1440\n", {{"window_size", "1366x768"}},
       "window_height = \"768\"\n" + default_lines("\n", {"window_height", "window_width"}) +
           "window_width = \"1366\"\n"},
      {"non-ASCII white space around a page key", "\xE3\x80\x80vsync\xC2\xA0=\xC2\xA0true\xE2\x80\x83\n", {},
       "vsync = \"true\"\n" + default_lines("\n", {"vsync"})},
  };
  for (const Case& c : cases) {
    const SettingsProfile profile = profile_of(c.old_text, c.changes);
    const Result<std::string> rendered = render_settings_file(profile);
    ASSERT_TRUE(rendered) << c.name << ": " << rendered.error().full_text();
    EXPECT_EQ(*rendered, c.expected) << c.name;
    // What was written reads back as the page's values.
    const Result<SettingsProfile> reread = parse_settings_profile(*rendered);
    ASSERT_TRUE(reread) << c.name << ": " << reread.error().full_text();
    // Compares the values and not the text, because the new text differs on purpose. The two file
    // keys of the window size must join into one value again.
    EXPECT_EQ(reread->values, profile.values) << c.name;
  }
}

TEST(SettingsRender, RefusesIncompleteOrInvalidValues) {
  struct Case {
    std::string name;
    // Damages a valid set of defaults, so each case has just the fault it names.
    std::function<void(SettingValues&)> change;
    std::string error;
  };
  // The checks run in a fixed order. The set of keys comes first, and swapping one key for another
  // is refused although the count stays the same. Next the window size must contain an x; it is
  // cut at the first one, so "1280x720x2" gives the height "720x2", which fails as a value. The
  // values are checked last, in key order, and the first bad one is reported: anisotropic_override
  // comes before vsync.
  const std::vector<Case> cases = {
      {"a row missing", [](SettingValues& v) { v.erase("vsync"); }, "Choose valid graphics and display settings."},
      {"a key too many", [](SettingValues& v) { v["mnk_mouse"] = "true"; }, "Choose valid graphics and display settings."},
      {"a key replaced", [](SettingValues& v) { v.erase("vsync"); v["mnk_mouse"] = "true"; },
       "Choose valid graphics and display settings."},
      {"no x in the window size", [](SettingValues& v) { v["window_size"] = "1366"; }, "Choose a valid window resolution."},
      {"no height", [](SettingValues& v) { v["window_size"] = "1366x"; },
       "Unsupported game setting: window_height = . The original file was kept."},
      {"split at the first x", [](SettingValues& v) { v["window_size"] = "1280x720x2"; },
       "Unsupported game setting: window_height = 720x2. The original file was kept."},
      {"value outside its choices", [](SettingValues& v) { v["morvanta_fps"] = "45"; },
       "Unsupported game setting: morvanta_fps = 45. The original file was kept."},
      {"a quote cannot be written", [](SettingValues& v) { v["morvanta_language"] = "IN\"T"; },
       "Unsupported game setting: morvanta_language = IN\"T. The original file was kept."},
      {"first refusal in key order", [](SettingValues& v) { v["vsync"] = "1"; v["anisotropic_override"] = "9"; },
       "Unsupported game setting: anisotropic_override = 9. The original file was kept."},
  };
  for (const Case& c : cases) {
    // A fresh profile for each case keeps one change from leaking into the next.
    SettingsProfile profile = profile_of(std::nullopt);
    c.change(profile.values);
    const Result<std::string> rendered = render_settings_file(profile);
    ASSERT_FALSE(rendered) << c.name;
    EXPECT_EQ(rendered.error().full_text(), c.error) << c.name;
  }
}

// Gives each test its own installation root and stands in for the two outside checks a save makes:
// whether a game is installed and whether it is in use. The members at the end steer those answers
// and count the calls.
class SettingsFileTest : public ::testing::Test {
protected:
  fs::path root() const { return folder_.path(); }
  fs::path file() const { return root() / "user" / "pc-settings.toml"; }

  SettingsProfile load() {
    Result<SettingsProfile> profile = load_game_settings(root());
    EXPECT_TRUE(profile) << profile.error().full_text();
    // A failed load is reported above, and the empty profile lets the test run on without reading
    // a missing result.
    return profile ? *profile : SettingsProfile{};
  }

  // The lambdas read the members when they are called, so a test may change installed_ or
  // in_use_result_ after this returns. They hold this and must not outlive the fixture.
  SettingsSaveChecks checks() {
    return {[this] { return installed_; },
            [this]() -> Status {
              ++in_use_checks_;
              return in_use_result_;
            }};
  }

  test::TempFolder folder_;
  bool installed_ = true;
  // A default Status is a success, so the game counts as not in use unless a test says otherwise.
  Status in_use_result_;
  int in_use_checks_ = 0;
};

TEST_F(SettingsFileTest, MissingFileLoadsAsDefaultsAndFirstSaveWritesSixteenLines) {
  SettingsProfile profile = load();
  // The values come from the defaults, while the missing text records that there was no file. The
  // save compares that with the disk later.
  EXPECT_EQ(profile.text, std::nullopt);
  EXPECT_EQ(profile.values, profile_of(std::string()).values);
  EXPECT_FALSE(settings_have_unsaved_changes(profile));

  ASSERT_TRUE(save_game_settings(profile, root(), checks()));
  // The save asks once whether the game is in use.
  EXPECT_EQ(in_use_checks_, 1);
  EXPECT_EQ(read_text(file()), default_lines("\n"));
  EXPECT_EQ(load().text, default_lines("\n"));
}

TEST_F(SettingsFileTest, LoadKeepsTheTextAndReportsErrors) {
  const std::string text = "# mine\r\nvsync = false\r\nmorvanta_gpu_backend = d3d12\r\n";
  write_text(file(), text);
  const SettingsProfile profile = load();
  // The text is kept unchanged, with its CR LF ends and the back end line. That line has no entry
  // in the values, because it is no setting of the page.
  EXPECT_EQ(profile.text, text);
  EXPECT_EQ(profile.values.at("vsync"), "false");
  EXPECT_FALSE(profile.values.contains("morvanta_gpu_backend"));

  // A lone byte E9 followed by a line feed is not valid UTF-8, so decoding fails before any
  // setting is looked at.
  write_text(file(), "vsync = fals\xE9\n");
  Result<SettingsProfile> bad_utf8 = load_game_settings(root());
  // The reason alone, without "Read <path>": the page shows the outermost sentence.
  ASSERT_FALSE(bad_utf8);
  EXPECT_EQ(bad_utf8.error().full_text(), "The file is not valid UTF-8 text.");

  write_text(file(), "vsync = maybe\n");
  Result<SettingsProfile> refused = load_game_settings(root());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "Unsupported game setting: vsync = maybe. The original file was kept.");

  fs::remove(file());
  // A folder in place of the file makes the read fail for a reason other than a missing file,
  // which must be an error and not fall back to the defaults. The expected text comes from the
  // reported code, so it does not depend on which code the platform gives.
  fs::create_directory(file());
  Result<SettingsProfile> folder = load_game_settings(root());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().full_text(), platform::os_error_message(folder.error().os_code()));
  EXPECT_NE(folder.error().os_code(), 0);
}

TEST_F(SettingsFileTest, SaveRewritesTheLoadedFile) {
  write_text(file(), "# keep me\nvsync = true\nmnk_sensitivity = 2.5\nmorvanta_gpu_backend = vulkan\n");
  SettingsProfile profile = load();
  EXPECT_FALSE(settings_have_unsaved_changes(profile));
  profile.values["vsync"] = "false";
  EXPECT_TRUE(settings_have_unsaved_changes(profile));
  // Kept to show that saving leaves the profile as it was, so its text is still the old one. The
  // test loads again to get a profile that matches the new file.
  const SettingsProfile before = profile;

  ASSERT_TRUE(save_game_settings(profile, root(), checks()));
  EXPECT_EQ(profile, before);
  EXPECT_EQ(read_text(file()),
            "# keep me\nvsync = \"false\"\nmnk_sensitivity = 2.5\n" + default_lines("\n", {"vsync"}));
  const SettingsProfile reloaded = load();
  EXPECT_EQ(reloaded.values, profile.values);
  EXPECT_FALSE(settings_have_unsaved_changes(reloaded));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root() / "user")) ++entries;
  // The settings file itself is the one entry allowed.
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFileTest, SaveRefusesAFileChangedOnDisk) {
  struct Case {
    std::string name;
    std::optional<std::string> loaded;   // none: missing when loaded
    std::optional<std::string> on_disk;  // none: missing at save time
  };
  // The comparison is made on the text and not on the settings: changed line ends are refused
  // though every value is the same. A missing file and an empty one also count as different, in
  // both directions.
  const std::vector<Case> cases = {
      {"edited", "vsync = true\n", "vsync = true\n# added by hand\n"},
      {"line ends changed", "vsync = true\n", "vsync = true\r\n"},
      {"created", std::nullopt, "vsync = true\n"},
      {"created empty", std::nullopt, ""},
      {"deleted", "vsync = true\n", std::nullopt},
      {"emptied", "vsync = true\n", ""},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove(file(), ec);
    if (c.loaded) write_text(file(), *c.loaded);
    SettingsProfile profile = load();
    profile.values["vsync"] = "false";
    // Removed first so that a case without on_disk really has no file at save time.
    fs::remove(file(), ec);
    if (c.on_disk) write_text(file(), *c.on_disk);

    const Status saved = save_game_settings(profile, root(), checks());
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error().full_text(), kChangedOutside) << c.name;
    // A refused save must leave the disk as the other writer left it, which includes not creating
    // a file that was deleted.
    if (c.on_disk) {
      EXPECT_EQ(read_text(file()), *c.on_disk) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(file())) << c.name;
    }
  }
}

TEST_F(SettingsFileTest, SaveRefusedWhileAnotherHolderHasTheLock) {
  write_text(file(), "vsync = true\n");
  SettingsProfile profile = load();
  profile.values["vsync"] = "false";
  {
    // Held until the end of this block. The save inside it therefore fails to get the lock,
    // although both are in the same process.
    Result<InstallationLock> lock = lock_installation(root());
    ASSERT_TRUE(lock) << lock.error().full_text();
    const Status saved = save_game_settings(profile, root(), checks());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), kInstallationInUse);
    // The lock is taken before the in-use check, so a save that cannot get it does not reach the
    // check.
    EXPECT_EQ(in_use_checks_, 0);
    EXPECT_EQ(read_text(file()), "vsync = true\n");
  }
  // Once the other holder lets go the save goes through, and releases the lock again.
  ASSERT_TRUE(save_game_settings(profile, root(), checks()));
  EXPECT_EQ(read_text(file()), "vsync = \"false\"\n" + default_lines("\n", {"vsync"}));
  // The lock can be taken again, so the save let go of it. The temporary result releases it at the
  // end of the statement.
  EXPECT_TRUE(lock_installation(root()));
}

TEST_F(SettingsFileTest, SaveRunsTheInUseCheckUnderTheLock) {
  write_text(file(), "vsync = true\n");
  SettingsProfile profile = load();
  profile.values["vsync"] = "false";
  bool lock_held_during_check = false;
  SettingsSaveChecks guarded = checks();
  // Replaces the check with one that tries to take the lock itself. Failing to get it means the
  // save is holding it at that moment. If the check ran before locking, a game could start between
  // the two steps unnoticed.
  guarded.ensure_not_in_use = [&]() -> Status {
    lock_held_during_check = !lock_installation(root());
    return fail("Close the game and its other launcher window before updating.");
  };
  const Status saved = save_game_settings(profile, root(), guarded);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().full_text(), "Close the game and its other launcher window before updating.");
  EXPECT_TRUE(lock_held_during_check);
  // The check's own error comes back unchanged, and the file still has its old contents.
  EXPECT_EQ(read_text(file()), "vsync = true\n");
}

TEST_F(SettingsFileTest, SaveNeedsAnInstallation) {
  installed_ = false;
  const Status saved = save_game_settings(load(), root(), checks());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().full_text(), "Locate an installed game before saving settings.");
  // The installation check comes before the in-use check, and a refusal there creates nothing
  // under the root, neither the settings file nor the out folder.
  EXPECT_EQ(in_use_checks_, 0);
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(root() / "out"));
}

TEST_F(SettingsFileTest, FailedRenderLeavesTheFileAlone) {
  write_text(file(), "vsync = true\n");
  SettingsProfile profile = load();
  // Without an x this cannot be split into width and height. The render fails before anything is
  // written, so the old file survives whole.
  profile.values["window_size"] = "big";
  const Status saved = save_game_settings(profile, root(), checks());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().full_text(), "Choose a valid window resolution.");
  EXPECT_EQ(read_text(file()), "vsync = true\n");
}

TEST(SettingsEdit, LanguagesAreOfferedOnlyWhenTheGameHasTheirFiles) {
  test::TempFolder folder;
  const fs::path cooked = folder / "game" / "Velmoor" / "CookedXbox360";
  // Text languages are found by Coalesced_ files and voice languages by voiceresource_LOC_ files.
  // INT and FRA exist for text and JPN for voice, so each row must look at its own kind.
  write_text(cooked / "Coalesced_INT.bin", "x");
  write_text(cooked / "Coalesced_FRA.bin", "x");
  write_text(cooked / "voiceresource_LOC_JPN.xxx", "x");
  fs::create_directories(cooked / "Coalesced_DEU.bin");  // a folder, not a file
  // With the value "sub/x" pasted into the name pattern, this file would be found. The case below
  // expects a refusal, so a value may not reach into a subfolder.
  write_text(cooked / "Coalesced_sub" / "x.bin", "x");
  const std::optional<fs::path> root = folder.path();

  struct Case {
    std::optional<fs::path> installation;
    std::string key, value;
    bool available;
  };
  // "auto" needs no file and is offered even without an installation. Without an installation a
  // named text language is unavailable, while keys that are not languages accept any value here.
  const std::vector<Case> cases = {
      {root, "morvanta_language", "INT", true},
      {root, "morvanta_language", "FRA", true},
      {root, "morvanta_language", "DEU", false},
      {root, "morvanta_language", "JPN", false},
      {root, "morvanta_voice_language", "JPN", true},
      {root, "morvanta_voice_language", "INT", false},
      {root, "morvanta_voice_language", "auto", true},
      {std::nullopt, "morvanta_voice_language", "auto", true},
      {std::nullopt, "morvanta_language", "INT", false},
      {std::nullopt, "vsync", "anything", true},
      {root, "morvanta_language", "sub/x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_setting_value_available(c.installation, c.key, c.value), c.available) << c.key << " " << c.value;

  // Neither value is among the offered choices: there is no DEU file, and 1366x768 is not a listed
  // size. They must still be shown, or opening the page would hide what the file holds.
  SettingsProfile profile = profile_of(std::nullopt, {{"morvanta_language", "DEU"}, {"window_size", "1366x768"}});
  const SettingRowsModel model = build_setting_rows(setting_definitions(), root, profile);
  // One row for each page setting, with the window size as a single row.
  ASSERT_EQ(model.rows.size(), 15u);
  ASSERT_EQ(model.row_values.size(), 15u);
  // The unavailable language is added after the two offered ones with " / Custom", which puts the
  // selection at index 2.
  EXPECT_EQ(model.rows[0],
            (SettingRow{"Menus and subtitles included on your disc.", "Text language",
                        {"English", "French", "DEU / Custom"}, 2}));
  // row_values holds what goes into the file, at the same index as the label shown for it.
  EXPECT_EQ(model.row_values[0], (std::vector<std::string>{"INT", "FRA", "DEU"}));
  EXPECT_EQ(model.rows[1].options, (std::vector<std::string>{"Game default", "Japanese"}));
  EXPECT_EQ(model.rows[1].current_index, 0);
  EXPECT_EQ(model.rows[2].options.back(), "1366x768 / Custom");
  EXPECT_EQ(model.rows[2].current_index, 5);
  EXPECT_EQ(model.row_values[2].back(), "1366x768");
  EXPECT_EQ(model.rows[8].label, "Texture filtering");
  EXPECT_EQ(model.rows[8].current_index, 5);
  // The values skip 1, so a row index cannot be used as the value: index 2 stands for "2" but
  // index 1 for "0".
  EXPECT_EQ(model.row_values[8], (std::vector<std::string>{"-1", "0", "2", "3", "4", "5"}));
  // Labels and values are matched by index, so a difference in length would make a choice write
  // the wrong value.
  for (std::size_t i = 0; i < model.rows.size(); ++i)
    EXPECT_EQ(model.rows[i].options.size(), model.row_values[i].size()) << i;
}

TEST(SettingsEdit, WithoutAnInstallationOnlyCustomLanguagesShow) {
  // Without a profile the rows show the defaults. No installation offers INT, so even the default
  // text language appears as a custom entry, while "Game default" needs no files.
  const SettingRowsModel none = build_setting_rows(setting_definitions(), std::nullopt, std::nullopt);
  EXPECT_EQ(none.rows[0].options, (std::vector<std::string>{"INT / Custom"}));
  EXPECT_EQ(none.rows[0].current_index, 0);
  EXPECT_EQ(none.rows[1].options, (std::vector<std::string>{"Game default"}));
  EXPECT_EQ(none.rows[3].options, (std::vector<std::string>{"Windowed", "Borderless fullscreen"}));
  // Fullscreen is on by default, and its second label stands for that.
  EXPECT_EQ(none.rows[3].current_index, 1);

  // The custom voice language follows "Game default" and is the selected one, at index 1.
  const SettingsProfile jpn = profile_of(std::nullopt, {{"morvanta_voice_language", "JPN"}});
  const SettingRowsModel rows = build_setting_rows(setting_definitions(), std::nullopt, jpn);
  EXPECT_EQ(rows.rows[1].options, (std::vector<std::string>{"Game default", "JPN / Custom"}));
  EXPECT_EQ(rows.rows[1].current_index, 1);
}

// The answer is computed by comparing the values with those the text would give. It is not a flag
// that an edit sets, so undoing the edit clears it.
TEST(SettingsEdit, UnsavedChangesFollowTheFileText) {
  SettingsProfile profile = profile_of(std::string("vsync = true\nswap_post_effect = fxaa\n"));
  EXPECT_FALSE(settings_have_unsaved_changes(profile));
  profile.values["vsync"] = "false";
  EXPECT_TRUE(settings_have_unsaved_changes(profile));
  profile.values["vsync"] = "true";  // back to what the file holds
  EXPECT_FALSE(settings_have_unsaved_changes(profile));
  // With no text the comparison is made against the defaults, where swap_post_effect is none. The
  // profile still has fxaa, so it now counts as changed.
  profile.text = std::nullopt;  // the defaults have no anti-aliasing
  EXPECT_TRUE(settings_have_unsaved_changes(profile));
}

TEST(SettingsEdit, RecommendedValuesKeepLanguagesAndTurnOnFxaa) {
  // Every value here differs from its default, so the test can tell the kept ones from those that
  // are reset.
  SettingsProfile profile = profile_of(
      std::nullopt, {{"morvanta_language", "FRA"}, {"morvanta_voice_language", "JPN"}, {"vsync", "false"},
                     {"window_size", "1366x768"}, {"morvanta_fps", "30"}});
  apply_recommended_settings(profile);
  // Vsync, window size and frame rate return to their defaults, both languages stay, and
  // swap_post_effect becomes fxaa, which is not its default.
  SettingsProfile expected = profile_of(
      std::nullopt, {{"morvanta_language", "FRA"}, {"morvanta_voice_language", "JPN"}, {"swap_post_effect", "fxaa"}});
  EXPECT_EQ(profile.values, expected.values);
}

TEST(SettingsEdit, SaveFailureStatusCarriesTheWholeChain) {
  // An error with a cause, to show that the status line includes both sentences and not just the
  // outer one.
  const Error error("Read /x/user/pc-settings.toml", Error("Permission denied"));
  EXPECT_EQ(settings_save_failed_status(error),
            "Could not save settings. Read /x/user/pc-settings.toml: Permission denied");
}

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

// The installation's own checks: a save waits until the game is closed.
TEST(SettingsSaveInstallation, RefusedWhileTheGameRuns) {
  // Builds an installation whose game program is replaced by the helper child, so a real process
  // runs from the game's path for as long as the test needs it.
  test::TempFolder folder;
  const fs::path root = folder.path();
  test::make_launcher_installation(root);
  const fs::path release = root / "out" / "build" / "win-amd64-release";
  test::make_build(release, "b");
  const fs::path game = release / platform::program_name("morvanta");
  fs::remove(game);
  fs::copy_file(test::helper_program("tool_child"), game);
  const fs::path running_launcher = root / "elsewhere" / "launcher";
  test::write_text(running_launcher, "");

  Result<SettingsProfile> profile = load_game_settings(root);
  ASSERT_TRUE(profile);
  profile->values["vsync"] = "false";
  {
    platform::ProcessSpec launch;
    launch.program = game;
    // Touching the marker first lets the loop below wait until the child is really running. The
    // long sleep then keeps it alive during the refused save.
    launch.arguments = {"touch", (root / "started").string(), "sleep", "60000"};
    // Nothing in the test reads the child's output, so no pipes are opened for it.
    launch.capture_output = false;
    auto running = platform::start_process(launch);
    ASSERT_TRUE(running);
    while (!fs::exists(root / "started")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // This form takes the path of the running launcher in place of the two check functions, so the
    // real checks run.
    const Status saved = save_game_settings(*profile, root, running_launcher);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().full_text(), "Close the game and its other launcher window before updating.");
    EXPECT_FALSE(fs::exists(root / "user" / "pc-settings.toml"));
    // The loop after this waits until the child's end has been collected. Without it the second
    // save could still find the process and be refused. A failed try_wait counts as not finished
    // and is tried again.
    std::system(("kill " + std::to_string(running->id())).c_str());
    while (!running->try_wait().value_or(std::nullopt)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The same profile is still good: it was loaded without a file, and the refused save created
  // none, so the comparison with the disk holds.
  ASSERT_TRUE(save_game_settings(*profile, root, running_launcher));
  EXPECT_NE(test::read_text(root / "user" / "pc-settings.toml").find("vsync = \"false\"\n"), std::string::npos);
}

}  // namespace
}  // namespace morvanta
