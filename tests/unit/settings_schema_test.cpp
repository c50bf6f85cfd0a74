// The settings line format, the schema and the parse of whole settings texts.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"
#include "core/files.h"
#include "settings/schema.h"
#include "settings/settings_file.h"
#include "support/settings_fixtures.h"

namespace morvanta {
namespace {

// Expected for a line that breaks the line format, whichever rule it breaks. A line of sound form
// whose key or value is refused gets the text from unsupported() instead, so a case that moves
// between the two messages means the boundary between parsing and validation has moved.
const std::string kMalformed =
    "The game settings profile is malformed. The original file was kept.";

// Builds the expected refusal. The value shown is the one left after quotes and escapes are
// removed: a quoted run of 1048576 backslashes is reported as 524288 of them.
std::string unsupported(std::string_view key, std::string_view value) {
  return fill("Unsupported game setting: {} = {}. The original file was kept.", {key, value});
}

// The page values of a file that sets nothing.
const SettingValues kDefaults = [] {
  // The fixture leaves the window size out, so it is added here. It is the one page row that a
  // settings file doesn't hold under its own key: a file gives window_width and window_height, and
  // the page joins them.
  SettingValues values(test::kDefaultsBesideWindowSize.begin(), test::kDefaultsBesideWindowSize.end());
  values["window_size"] = "2560x1440";
  return values;
}();

// Assigns by key over a copy, so a change replaces the default. A misspelled key would add an
// extra entry and make the whole-map comparison fail instead of passing unnoticed.
SettingValues defaults_with(std::initializer_list<std::pair<const std::string, std::string>> changes) {
  SettingValues values = kDefaults;
  for (const auto& [key, value] : changes) values[key] = value;
  return values;
}

// The digest alone pins every byte; the checks before it give a readable hint about what changed.
// Any deliberate edit of the schema text needs a new digest, and usually a new size and line count
// as well.
TEST(SettingsSchema, TextIsTheFixedSchema) {
  const std::string_view schema = settings_schema();
  EXPECT_EQ(schema.size(), 816u);
  EXPECT_EQ(std::count(schema.begin(), schema.end(), '\n'), 28);
  // Together with the count above, this proves 28 lines that each end in a line feed, with no
  // unterminated rest.
  EXPECT_EQ(schema.back(), '\n');
  EXPECT_EQ(schema.find("  "), std::string_view::npos);
  EXPECT_EQ(sha256_hex(schema), "33eb022a6874865ae3ba2f78254125488989687c3fa9fdd37795a0e541e64a94");
}

// Arguments stay text, so the bounds compare as "-1" and "0.99" and not as numbers, and a bool has
// none. The lookup needs the exact whole key: the prefix "morvanta" and the upper-case "VSYNC"
// find nothing. The graphics back end has no entry either, although validate_game_setting accepts
// three values for it.
TEST(SettingsSchema, EntriesCarryKindAndArguments) {
  struct Case {
    std::string key;
    std::optional<SettingSchemaEntry> entry;
  };
  const std::vector<Case> cases = {
      {"morvanta_voice_language", SettingSchemaEntry{"morvanta_voice_language", "choice", {"auto", "INT", "JPN"}}},
      {"anisotropic_override", SettingSchemaEntry{"anisotropic_override", "int", {"-1", "5"}}},
      {"right_stick_deadzone_percentage",
       SettingSchemaEntry{"right_stick_deadzone_percentage", "float", {"0", "0.99"}}},
      {"morvanta_manual_aim", SettingSchemaEntry{"morvanta_manual_aim", "bool", {}}},
      {"morvanta_gpu_backend", std::nullopt},
      {"window_size", std::nullopt},
      {"morvanta", std::nullopt},
      {"VSYNC", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_setting_schema_entry(c.key), c.entry) << c.key;
}

// Pins the order of the rows as well as their content, because the tabs and the checks by index at
// the end of this test rely on it.
TEST(SettingsSchema, DefinitionsAgreeWithTheSchema) {
  const auto definitions = setting_definitions();
  // Must stop the test on a mismatch: the loop below indexes keys with the same counter, and a
  // longer definition list would read past its end.
  ASSERT_EQ(definitions.size(), 15u);
  const std::vector<std::string> keys = {
      "morvanta_language", "morvanta_voice_language", "window_size", "fullscreen", "vsync",
      "present_letterbox", "resolution_scale", "swap_post_effect", "anisotropic_override",
      "morvanta_shadow_resolution", "morvanta_fps", "present_dither", "morvanta_film_grain",
      "morvanta_depth_of_field", "morvanta_vignette"};
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const SettingDefinition& d = definitions[i];
    EXPECT_EQ(d.key, keys[i]);
    EXPECT_FALSE(d.label.empty());
    EXPECT_FALSE(d.description.empty());
    // Ties each row's default to the value the page shows for a file that sets nothing, so the two
    // can't drift apart. A key absent from kDefaults makes at() throw, which also fails the test.
    EXPECT_EQ(kDefaults.at(d.key), d.default_value) << d.key;
    bool default_offered = false;
    std::set<std::string> seen;
    for (const SettingOption& option : d.options) {
      // The second member of the insert result is false when the value is already in the set,
      // which is how a repeated option shows up.
      EXPECT_TRUE(seen.insert(option.value).second) << d.key << " repeats " << option.value;
      default_offered = default_offered || option.value == d.default_value;
      // window_size is no key of the file, so validating it directly would always fail. Each
      // option is split as the file would hold it: "1280x720" becomes width "1280" and height
      // "720".
      if (d.key == "window_size") {
        const std::size_t x = option.value.find('x');
        // Without this stop, a missing separator would let npos + 1 wrap to 0, and both halves
        // would be the whole string.
        ASSERT_NE(x, std::string::npos);
        EXPECT_TRUE(validate_game_setting("window_width", option.value.substr(0, x)));
        EXPECT_TRUE(validate_game_setting("window_height", option.value.substr(x + 1)));
      } else {
        EXPECT_TRUE(validate_game_setting(d.key, option.value)) << d.key << " " << option.value;
      }
    }
    // A default outside the options would leave the row with a value that none of its choices
    // matches.
    EXPECT_TRUE(default_offered) << d.key;
  }
  // The bytes C3 97 are the UTF-8 multiplication sign. Labels use it, while the option values are
  // split at a plain letter x.
  EXPECT_EQ(definitions[2].options[0].label, "1280 \xC3\x97 720");
  EXPECT_EQ(definitions[6].options[2].label, "3840 \xC3\x97 2160 / 3x");
  EXPECT_EQ(definitions[0].options[2].label, "Spanish (Latin America)");
  EXPECT_EQ(definitions[9].description, "Sharper character shadows. Applies live; increases GPU usage.");
}

// With 15 rows, the starts 0, 6 and 11 give tabs of six, five and four rows.
TEST(SettingsSchema, TabsSplitTheRowsAtTheirFirstRows) {
  const auto first_rows = settings_tab_first_rows();
  EXPECT_EQ((std::vector<std::size_t>(first_rows.begin(), first_rows.end())),
            (std::vector<std::size_t>{0, 6, 11}));
  // Checks the starts by key too: a row inserted in an earlier tab shifts these keys, and the
  // first rows must then be moved with them.
  EXPECT_EQ(setting_definitions()[first_rows[1]].key, "resolution_scale");
  EXPECT_EQ(setting_definitions()[first_rows[2]].key, "present_dither");

  struct Case {
    int row;
    int tab;
    bool shown;
  };
  // Each boundary is tried from both sides, such as rows 5 and 6 for the first two tabs. The last
  // tab has no upper bound, so rows 15 and 40 count as shown in it although the last real row is
  // 14. A negative row or a tab outside 0 to 2 is never shown.
  const std::vector<Case> cases = {
      {0, 0, true},   {5, 0, true},   {6, 0, false},  {5, 1, false}, {6, 1, true},
      {10, 1, true},  {11, 1, false}, {10, 2, false}, {11, 2, true}, {14, 2, true},
      {15, 2, true},  {40, 2, true},  {0, 3, false},  {14, 3, false}, {0, -1, false},
      {-1, 0, false}, {-1, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_setting_row_in_tab(c.row, c.tab), c.shown) << "row " << c.row << " tab " << c.tab;
}

// Bounds are inclusive and compared as numbers: "0800" passes as 800 and "-0" as 0. A plus sign in
// front, surrounding white space and non-ASCII digits are refused for numbers.
TEST(SettingsSchema, ValidationByKind) {
  struct Case {
    std::string key, value;
    bool accepted;
  };
  // Floats may use an exponent or lack digits on one side of the point, but nan, inf and
  // hexadecimal forms are refused. The extremes differ: "1e400" is too large for a double and
  // fails, while "1e-400" is too small for one and still passes as lying within the dead zone's
  // range. Choices and bools match case-sensitively and in full, so "fxaa " with a trailing space
  // fails.
  const std::vector<Case> cases = {
      {"window_width", "640", true},        {"window_width", "8192", true},
      {"window_width", "639", false},       {"window_width", "8193", false},
      {"window_width", "+800", false},      {"window_width", "800.0", false},
      {"window_width", "0800", true},       {"window_width", "", false},
      {"window_width", "-", false},         {"window_width", "99999999999", false},
      {"window_width", " 800", false},      {"window_width", "800 ", false},
      {"window_width", "８００", false},    {"anisotropic_override", "-1", true},
      {"anisotropic_override", "-0", true}, {"anisotropic_override", "-2", false},
      {"anisotropic_override", "--1", false}, {"resolution_scale", "8", true},
      {"mnk_sensitivity", "1e1", true},     {"mnk_sensitivity", "1E+1", true},
      {"mnk_sensitivity", ".5", true},      {"mnk_sensitivity", "5.", true},
      {"mnk_sensitivity", "0.01", true},    {"mnk_sensitivity", "50", true},
      {"mnk_sensitivity", "0.009", false},  {"mnk_sensitivity", "50.0001", false},
      {"mnk_sensitivity", "nan", false},    {"mnk_sensitivity", "inf", false},
      {"mnk_sensitivity", "+5", false},     {"mnk_sensitivity", "1e", false},
      {"mnk_sensitivity", ".", false},      {"mnk_sensitivity", "0x10", false},
      {"mnk_sensitivity", "1e400", false},  {"mnk_sensitivity", "", false},
      {"left_stick_deadzone_percentage", "1e-400", true},
      {"left_stick_deadzone_percentage", "-0", true},
      {"left_stick_deadzone_percentage", "0.99", true},
      {"left_stick_deadzone_percentage", "1", false},
      {"fullscreen", "true", true},         {"fullscreen", "false", true},
      {"fullscreen", "True", false},        {"fullscreen", "1", false},
      {"morvanta_fps", "30", true},         {"morvanta_fps", "45", false},
      {"morvanta_language", "JPN", true},   {"morvanta_language", "jpn", false},
      {"swap_post_effect", "fxaa_extreme", true}, {"swap_post_effect", "fxaa ", false},
      {"morvanta_gpu_backend", "vulkan", true}, {"morvanta_gpu_backend", "any", true},
      {"morvanta_gpu_backend", "d3d12", true}, {"morvanta_gpu_backend", "opengl", false},
      {"morvanta_gpu_backend", "Vulkan", false}, {"window_size", "1280x720", false},
      {"Vsync", "true", false},             {"unknown_key", "1", false},
  };
  for (const Case& c : cases) {
    const Status result = validate_game_setting(c.key, c.value);
    EXPECT_EQ(result.has_value(), c.accepted) << c.key << " = " << c.value;
    // The message must repeat the key and value exactly as passed in, including odd white space.
    // The guard is needed because a successful result holds no error to read.
    if (!result) EXPECT_EQ(result.error().full_text(), unsupported(c.key, c.value));
  }
}

// White space is required before the equals sign but optional after it, so "vsync =true" parses
// and "vsync= true" doesn't. Keys aren't checked against the schema at this stage. Frame rates are
// already migrated here: the legacy key becomes morvanta_fps with 60 for true and 30 for false,
// and 90 and 120 become 60. A rate of 45 passes through unchanged and is refused only by the later
// validation.
TEST(SettingsLine, ParsesBlankCommentAndSettingLines) {
  struct Case {
    std::string line;
    std::optional<SettingPair> pair;  // none: blank or comment
    std::string error;                // empty: no error
  };
  // Inside quotes a backslash is dropped and the next character is kept as it is, so \n gives the
  // letter n, and a multi-byte character after a backslash survives whole. In a bare value a
  // backslash is ordinary text and a double quote is an error. An escaped final quote leaves the
  // value unclosed. A key starts with an ASCII letter or underscore; later characters may be
  // Unicode word characters.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {" \t ", {}, ""},
      {"\xC2\xA0\xE3\x80\x80", {}, ""},  // no-break space, ideographic space
      {"#", {}, ""},
      {"   # a comment = \"x", {}, ""},
      {"\xE2\x80\x83# after an em space", {}, ""},
      {"vsync = true", SettingPair{"vsync", "true"}, ""},
      {"vsync =true", SettingPair{"vsync", "true"}, ""},
      {"\t vsync \t=\t true \t", SettingPair{"vsync", "true"}, ""},
      {"vsync\xC2\xA0=\xE3\x80\x80true\xE2\x80\x83", SettingPair{"vsync", "true"}, ""},
      {"vsync = true\r", SettingPair{"vsync", "true"}, ""},
      {"vsync= true", {}, kMalformed},
      {"vsync=true", {}, kMalformed},
      {"vsync = ", {}, kMalformed},
      {"vsync", {}, kMalformed},
      {"= true", {}, kMalformed},
      {"vsync = true # comment", {}, kMalformed},
      {"vsync = true true", {}, kMalformed},
      {"[video]", {}, kMalformed},
      {"vsync == true", {}, kMalformed},
      {"swap_post_effect = \"fxaa\"", SettingPair{"swap_post_effect", "fxaa"}, ""},
      {"swap_post_effect = fxaa", SettingPair{"swap_post_effect", "fxaa"}, ""},
      {"k = \"\"", SettingPair{"k", ""}, ""},
      {"k = \"a b\"  ", SettingPair{"k", "a b"}, ""},
      {"k = \"a\\nb\"", SettingPair{"k", "anb"}, ""},
      {"k = \"a\\\"b\"", SettingPair{"k", "a\"b"}, ""},
      {"k = \"a\\\\b\"", SettingPair{"k", "a\\b"}, ""},
      {"k = \"\\\xC3\xA9\"", SettingPair{"k", "\xC3\xA9"}, ""},
      {"k = a\\b", SettingPair{"k", "a\\b"}, ""},
      {"k = a=b", SettingPair{"k", "a=b"}, ""},
      {"k = \xC3\xA9t\xC3\xA9", SettingPair{"k", "\xC3\xA9t\xC3\xA9"}, ""},
      {"k = fx\"aa", {}, kMalformed},
      {"k = \"abc", {}, kMalformed},
      {"k = \"abc\\\"", {}, kMalformed},
      {"k = \"abc\\", {}, kMalformed},
      {"k = \"a\"b", {}, kMalformed},
      {"k = \"a\" \"b\"", {}, kMalformed},
      {"_k9 = 1", SettingPair{"_k9", "1"}, ""},
      {"9k = 1", {}, kMalformed},
      {"k-ey = 1", {}, kMalformed},
      {"cl\xC3\xA9 = 1", SettingPair{"cl\xC3\xA9", "1"}, ""},     // a Unicode word character
      {"k\xC3\x97 = 1", {}, kMalformed},                           // the multiplication sign is not one
      {"\xC3\xA9t\xC3\xA9 = 1", {}, kMalformed},                   // the first character must be ASCII
      {"\xEF\xBB\xBFvsync = true", {}, kMalformed},                // a byte-order mark is not white space
      {"\xEF\xBB\xBF# comment", {}, kMalformed},
      {"morvanta_60fps = true", SettingPair{"morvanta_fps", "60"}, ""},
      {"morvanta_60fps = \"false\"", SettingPair{"morvanta_fps", "30"}, ""},
      {"morvanta_60fps = 1", {}, "The legacy frame rate setting is invalid."},
      {"morvanta_60fps = True", {}, "The legacy frame rate setting is invalid."},
      {"morvanta_fps = 120", SettingPair{"morvanta_fps", "60"}, ""},
      {"morvanta_fps = 90", SettingPair{"morvanta_fps", "60"}, ""},
      {"morvanta_fps = 45", SettingPair{"morvanta_fps", "45"}, ""},
  };
  for (const Case& c : cases) {
    const auto result = parse_settings_line(c.line);
    if (!c.error.empty()) {
      ASSERT_FALSE(result) << c.line;
      EXPECT_EQ(result.error().full_text(), c.error) << c.line;
    } else {
      // A blank line or comment is a success that holds an empty optional, which is distinct from
      // a failure. The next check therefore covers both the empty and the filled case.
      ASSERT_TRUE(result) << c.line << ": " << result.error().full_text();
      EXPECT_EQ(*result, c.pair) << c.line;
    }
  }
}

TEST(SettingsProfileParse, TextsGiveValuesOrTheFirstError) {
  // Inputs of this size must give the same outcome as short ones. A matcher that recurses once per
  // character can exhaust the stack on them.
  const std::string mb(1 << 20, 'a');
  struct Case {
    std::string name;
    std::string text;
    // These are page values, not the raw pairs of the file. Keys that are validated but have no
    // row on the page, such as mnk_mouse, leave the defaults unchanged.
    SettingValues values;  // checked when no error is expected
    std::string error;
  };
  // Lines are handled in order and the first failure wins. Duplicates are detected after
  // migration, so the legacy frame rate key collides with morvanta_fps. Dead zones are clamped
  // before validation, so 1 is accepted, while 1.01 is refused with its original text. In the case
  // of non-ASCII white space, the literal is split before "false" because f is a hexadecimal digit
  // and would extend the escape. The run of backslashes has an even length, so its closing quote
  // stays unescaped.
  const std::vector<Case> cases = {
      {"empty text", "", kDefaults, ""},
      {"line feeds", "vsync = false\nfullscreen = false\n# c\n\nwindow_width = 1920\n",
       defaults_with({{"vsync", "false"}, {"fullscreen", "false"}, {"window_size", "1920x1440"}}), ""},
      {"CR LF line ends", "vsync = false\r\nfullscreen = false\r\n# c\r\n\r\nwindow_width = 1920\r\n",
       defaults_with({{"vsync", "false"}, {"fullscreen", "false"}, {"window_size", "1920x1440"}}), ""},
      {"last line without line end", "vsync = false", defaults_with({{"vsync", "false"}}), ""},
      {"carriage return at the very end", "vsync = false\r", defaults_with({{"vsync", "false"}}), ""},
      {"a lone carriage return is no line end", "vsync = false\rfullscreen = false\n", {}, kMalformed},
      {"blank, tab and indented comment lines", "  \t\n   # vsync = false\n\t\t\nvsync = false\n",
       defaults_with({{"vsync", "false"}}), ""},
      {"non-ASCII white space", "\xE3\x80\x80vsync\xC2\xA0=\xE2\x80\x82" "false\xE2\x80\xA9\n\xC2\x85\n",
       defaults_with({{"vsync", "false"}}), ""},
      {"byte-order mark", "\xEF\xBB\xBFvsync = false\n", {}, kMalformed},
      {"byte-order mark before a comment", "\xEF\xBB\xBF# settings\nvsync = false\n", {}, kMalformed},
      {"section header", "[video]\nvsync = false\n", {}, kMalformed},
      {"comment after a value", "vsync = false # off\n", {}, kMalformed},
      {"quoted and bare forms agree", "swap_post_effect = \"fxaa\"\nmorvanta_fps = 30\n",
       defaults_with({{"swap_post_effect", "fxaa"}, {"morvanta_fps", "30"}}), ""},
      {"both window sides", "window_width = 1366\nwindow_height = 768\n",
       defaults_with({{"window_size", "1366x768"}}), ""},
      {"height only", "window_height = 720\n", defaults_with({{"window_size", "2560x720"}}), ""},
      {"legacy frame rate", "morvanta_60fps = false\n", defaults_with({{"morvanta_fps", "30"}}), ""},
      {"legacy and new frame rate collide", "morvanta_60fps = true\nmorvanta_fps = 60\n", {},
       "The game settings profile contains a duplicate setting: morvanta_fps"},
      {"same key twice, same value", "vsync = true\nvsync = true\n", {},
       "The game settings profile contains a duplicate setting: vsync"},
      {"old frame rates", "morvanta_fps = \"120\"\n", defaults_with({{"morvanta_fps", "60"}}), ""},
      {"refused frame rate", "morvanta_fps = 45\n", {}, unsupported("morvanta_fps", "45")},
      {"dead zone 1 and 0.995", "left_stick_deadzone_percentage = 1\nright_stick_deadzone_percentage = 0.995\n",
       kDefaults, ""},
      {"dead zone 1.01", "left_stick_deadzone_percentage = 1.01\n", {},
       unsupported("left_stick_deadzone_percentage", "1.01")},
      {"dead zone +1", "right_stick_deadzone_percentage = +1\n", {},
       unsupported("right_stick_deadzone_percentage", "+1")},
      {"other schema keys are checked, not kept", "mnk_mouse = true\nmnk_sensitivity = 1e1\nvibration = false\n",
       kDefaults, ""},
      {"back end accepted, not kept", "morvanta_gpu_backend = vulkan\n", kDefaults, ""},
      {"unknown back end", "morvanta_gpu_backend = opengl\n", {}, unsupported("morvanta_gpu_backend", "opengl")},
      {"unknown key", "vsync = false\nwindow_size = 1280x720\n", {}, unsupported("window_size", "1280x720")},
      {"case-sensitive values", "fullscreen = True\n", {}, unsupported("fullscreen", "True")},
      {"first bad line decides", "vsync = True\nbogus line\n", {}, unsupported("vsync", "True")},
      {"malformed before a duplicate", "vsync = true\nbogus line\nvsync = true\n", {}, kMalformed},
      {"1 MB comment", "# " + mb + "\nvsync = false\n", defaults_with({{"vsync", "false"}}), ""},
      {"1 MB of white space", std::string(1 << 20, ' ') + "\nvsync = false\n", defaults_with({{"vsync", "false"}}), ""},
      {"1 MB bare value", "vsync = " + mb + "\n", {}, unsupported("vsync", mb)},
      {"1 MB number", "mnk_sensitivity = " + std::string(1 << 20, '9') + "\n", {},
       unsupported("mnk_sensitivity", std::string(1 << 20, '9'))},
      {"1 MB quoted value of escapes", "morvanta_language = \"" + std::string(1 << 20, '\\') + "\"\n", {},
       unsupported("morvanta_language", std::string(1 << 19, '\\'))},
      {"1 MB key", mb + " = 1\n", {}, unsupported(mb, "1")},
      {"1 MB of quotes", "vsync = " + std::string(1 << 20, '"') + "\n", {}, kMalformed},
      {"1 MB unclosed quote", "vsync = \"" + mb + "\n", {}, kMalformed},
  };
  for (const Case& c : cases) {
    const Result<SettingsProfile> result = parse_settings_profile(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(result) << c.name;
      // Compares inside EXPECT_TRUE and prints only 200 characters, since EXPECT_EQ would dump
      // both megabyte-long messages on a failure.
      EXPECT_TRUE(result.error().full_text() == c.error) << c.name << ": " << result.error().full_text().substr(0, 200);
      // A refusal by the parser is itself the root error, so it wraps no other one.
      EXPECT_EQ(result.error().cause(), nullptr) << c.name;
    } else {
      ASSERT_TRUE(result) << c.name << ": " << result.error().full_text().substr(0, 200);
      EXPECT_EQ(result->values, c.values) << c.name;
      // The profile keeps the source text byte for byte, including comments, CR LF line ends and
      // values that were migrated.
      EXPECT_EQ(result->text, c.text) << c.name;
    }
  }
}

// Takes the file's keys and returns the page's rows. A missing side comes from the default window
// size, so a width of 1366 alone gives "1366x1440", and mnk_mouse is dropped because it has no
// row.
TEST(SettingsProfileParse, PageValuesFillEverySideAndRow) {
  EXPECT_EQ(page_setting_values({}), kDefaults);
  EXPECT_EQ(page_setting_values({{"window_width", "1366"}, {"mnk_mouse", "true"}, {"vsync", "false"}}),
            defaults_with({{"window_size", "1366x1440"}, {"vsync", "false"}}));
}

// Only values above 0.99 and up to 1 are clamped, compared as numbers, so "1e0" counts as 1. An
// empty result means the text is left alone: either it needs no change, as with 0.99, or
// validation has to judge it, as with 1.0000001, "+1" and "one". The key matters too, since a
// mouse sensitivity of 1 is a normal value.
TEST(SettingsMigrations, StickDeadZoneClampsOnlyJustAboveTheBound) {
  struct Case {
    std::string key, value;
    std::optional<std::string> clamped;
  };
  const std::vector<Case> cases = {
      {"left_stick_deadzone_percentage", "1", "0.99"},
      {"right_stick_deadzone_percentage", "1.0", "0.99"},
      {"left_stick_deadzone_percentage", "0.991", "0.99"},
      {"left_stick_deadzone_percentage", "1e0", "0.99"},
      {"left_stick_deadzone_percentage", "0.99", std::nullopt},
      {"left_stick_deadzone_percentage", "1.0000001", std::nullopt},
      {"left_stick_deadzone_percentage", "+1", std::nullopt},
      {"left_stick_deadzone_percentage", "one", std::nullopt},
      {"mnk_sensitivity", "1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(migrated_stick_dead_zone(c.key, c.value), c.clamped) << c.key << " " << c.value;
}

}  // namespace
}  // namespace morvanta
