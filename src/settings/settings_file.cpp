/*
 * Reads the key and value lines of the settings file into a SettingsProfile and writes edited
 * values back into the same text. Parsing splits the text into lines, migrates old settings,
 * validates each pair and fills the gaps with defaults. Rendering walks the old text again with
 * the same line parser, so both directions agree on which line holds which key. The profile
 * carries the text it was loaded from, and saving depends on it: the file is read again under the
 * installation lock and must still equal that text before it is replaced.
 */
#include "settings/settings_file.h"

#include "install/layout.h"

#include <set>
#include <system_error>

#include "base/text.h"
#include "core/files.h"
#include "install/layout.h"
#include "settings/schema.h"
#include "settings/unicode_class.h"

namespace morvanta {

namespace {

using settings_text::is_word_character;

// Moves by whole code points, so white space outside ASCII is skipped too. Returns text.size()
// when nothing else follows, and callers must test for that before they index the text.
std::size_t skip_white(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto cp = decode_code_point(text, pos);
    if (!is_white_space(cp.value)) break;
    pos += cp.length;
  }
  return pos;
}

bool is_key_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool is_stick_dead_zone_key(std::string_view key) {
  return key == "left_stick_deadzone_percentage" || key == "right_stick_deadzone_percentage";
}

// The file's lines: each ends at a line feed, a carriage return just before it
// is not part of the line, and a last line without a line feed counts.
template <class Visit>
Status for_each_line(std::string_view text, Visit&& visit) {
  // Empty text visits no line, and a final line feed does not produce an extra empty one:
  // "a\r\nb\n" visits "a" and "b". The first failing visit ends the walk and its error is
  // returned.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text.substr(start);
      start = text.size();
    } else {
      line = text.substr(start, lf - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = lf + 1;
    }
    TRY_STATUS(visit(line));
  }
  return {};
}

std::string setting_line(std::string_view key, std::string_view value) {
  std::string line;
  // The 5 is the four characters of the separator with its opening quote, plus the closing quote.
  line.reserve(key.size() + value.size() + 5);
  line += key;
  line += " = \"";
  line += value;
  line += '"';
  return line;
}

}  // namespace

fs::path settings_file_path(const fs::path& installation) {
  return installation / "user" / "pc-settings.toml";
}

// The old key accepts exactly "true" and "false"; other text is an error and not a default.
// Because the key itself changes here, a file that holds both morvanta_60fps and morvanta_fps is
// reported as a duplicate by parse_settings_profile.
Result<SettingPair> migrate_frame_rate_setting(SettingPair pair) {
  if (pair.first == "morvanta_60fps") {
    if (pair.second == "true") return SettingPair{"morvanta_fps", "60"};
    if (pair.second == "false") return SettingPair{"morvanta_fps", "30"};
    return fail("The legacy frame rate setting is invalid.");
  }
  if (pair.first == "morvanta_fps" && (pair.second == "120" || pair.second == "90")) pair.second = "60";
  return pair;
}

std::optional<std::string> migrated_stick_dead_zone(std::string_view key, std::string_view value) {
  if (!is_stick_dead_zone_key(key)) return std::nullopt;
  if (!value.empty() && value.front() == '+') return std::nullopt;
  const std::optional<double> number = read_setting_float(value);
  // The lower bound is exclusive and the upper one inclusive: "0.995" and "1.0" become "0.99",
  // while "0.99" keeps its own text. "1.2" is not clamped either and goes to validation as it
  // stands.
  if (number && *number > 0.99 && *number <= 1.0) return std::string("0.99");
  return std::nullopt;
}

// A setting line is: white space, a key (an ASCII letter or underscore, then
// word characters), at least one white space, "=", white space, a quoted or a
// bare value, white space, the end. Matched by hand in one pass: every part is
// decided by its first character, so no backtracking is needed.
Result<std::optional<SettingPair>> parse_settings_line(std::string_view line) {
  std::size_t pos = skip_white(line, 0);
  // An empty optional means success with nothing to read, which callers must keep apart from a
  // malformed line.
  if (pos == line.size() || line[pos] == '#') return std::optional<SettingPair>();
  const auto malformed = [] { return fail(std::string(kSettingsMalformed)); };

  const std::size_t key_start = pos;
  if (!is_key_start(line[pos])) return malformed();
  ++pos;
  while (pos < line.size()) {
    const auto cp = decode_code_point(line, pos);
    if (!is_word_character(cp.value)) break;
    pos += cp.length;
  }
  std::string key(line.substr(key_start, pos - key_start));

  const std::size_t after_key = pos;
  pos = skip_white(line, pos);
  // White space is required before the equals sign but not after it: `key ="1"` is read, `key="1"`
  // is malformed.
  if (pos == after_key || pos == line.size() || line[pos] != '=') return malformed();
  pos = skip_white(line, pos + 1);
  if (pos == line.size()) return malformed();

  std::string value;
  if (line[pos] == '"') {
    ++pos;
    bool closed = false;
    while (pos < line.size()) {
      const char c = line[pos];
      if (c == '"') {
        ++pos;
        closed = true;
        break;
      }
      if (c == '\\') {
        // A backslash keeps the character after it, whatever it is, but a
        // line feed is no character of a line.
        if (pos + 1 == line.size() || line[pos + 1] == '\n') return malformed();
        // The escaped character is taken by its whole decoded length, so a multi-byte one is not
        // cut. `\"` adds a plain quote to the value and does not close it.
        const std::size_t length = decode_code_point(line, pos + 1).length;
        value.append(line.substr(pos + 1, length));
        pos += 1 + length;
        continue;
      }
      value += c;
      ++pos;
    }
    if (!closed) return malformed();
  } else {
    const std::size_t start = pos;
    while (pos < line.size()) {
      const auto cp = decode_code_point(line, pos);
      // A bare value ends at a quote as well as at white space. The quote in `ab"c` is then left
      // over, and the check for trailing text rejects the line.
      if (cp.value == '"' || is_white_space(cp.value)) break;
      pos += cp.length;
    }
    value.assign(line.substr(start, pos - start));
  }
  // Only white space may follow a value, so a comment behind it, as in `key = 5 # note`, makes the
  // line malformed.
  if (skip_white(line, pos) != line.size()) return malformed();

  TRY_ASSIGN(SettingPair pair, migrate_frame_rate_setting({std::move(key), std::move(value)}));
  return std::optional<SettingPair>(std::move(pair));
}

// Gives every definition a value, so the result is complete even for an empty map. Parsed keys
// without a definition are left out here and survive only in the profile's text. The window size
// is joined from two file keys with separate fallbacks: a file with only a window_width of 1920
// yields "1920x1440".
SettingValues page_setting_values(const std::map<std::string, std::string>& parsed) {
  const auto value_or = [&](const std::string& key, std::string_view fallback) {
    const auto it = parsed.find(key);
    return it != parsed.end() ? it->second : std::string(fallback);
  };
  SettingValues values;
  for (const SettingDefinition& definition : setting_definitions()) {
    if (definition.key == "window_size") {
      values[definition.key] = value_or("window_width", "2560") + "x" + value_or("window_height", "1440");
    } else {
      values[definition.key] = value_or(definition.key, definition.default_value);
    }
  }
  return values;
}

Result<SettingsProfile> parse_settings_profile(std::string_view text) {
  std::map<std::string, std::string> parsed;
  TRY_STATUS(for_each_line(text, [&](std::string_view line) -> Status {
    TRY_ASSIGN(std::optional<SettingPair> pair, parse_settings_line(line));
    if (!pair) return {};
    // Clamping comes before validation, so the value that is checked is the one that is kept.
    if (std::optional<std::string> clamped = migrated_stick_dead_zone(pair->first, pair->second))
      pair->second = std::move(*clamped);
    TRY_STATUS(validate_game_setting(pair->first, pair->second));
    const auto [it, inserted] = parsed.emplace(pair->first, std::move(pair->second));
    // On a duplicate, emplace leaves the first entry in place and `it` points to it, which
    // supplies the key for the message.
    if (!inserted)
      return fail(fill("The game settings profile contains a duplicate setting: {}", {it->first}));
    return {};
  }));
  SettingsProfile profile;
  profile.values = page_setting_values(parsed);
  profile.text = std::string(text);
  return profile;
}

namespace {

// The file's text, or none when it does not exist. A read error is the
// reason alone, without the reader's "Read <path>": the Settings page shows
// the outermost sentence, which would then name only the path.
// The real file is a few KiB; a player's own comments never make it megabytes.
// The bound keeps a link to a huge file from filling memory.
constexpr std::uint64_t kSettingsFileLimit = std::uint64_t{4} << 20;

Result<std::optional<std::string>> read_settings_text(const fs::path& path) {
  Result<std::string> text = read_text_file(path, kSettingsFileLimit);
  if (!text) {
    std::error_code ec;
    // Asks about the entry itself without following a link. A link whose target is gone therefore
    // stays a read error and is not taken for a missing file, which would load as defaults.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found)
      return std::optional<std::string>();
    const Error& error = text.error();
    return fail(error.cause() ? *error.cause() : error);
  }
  return std::optional<std::string>(std::move(*text));
}

}  // namespace

Result<SettingsProfile> load_game_settings(const fs::path& installation) {
  TRY_ASSIGN(std::optional<std::string> text, read_settings_text(settings_file_path(installation)));
  if (!text) {
    TRY_ASSIGN(SettingsProfile profile, parse_settings_profile(""));
    // Parsing the empty string fills in the defaults but also sets an empty text. Clearing it
    // records that no file existed, which save_game_settings tells apart from an empty file.
    profile.text.reset();
    return profile;
  }
  return parse_settings_profile(*text);
}

Result<std::string> render_settings_file(const SettingsProfile& profile) {
  const SettingValues& values = profile.values;
  // The equal count together with the presence of each defined key rules out both missing and
  // extra keys. The extract of window_size below relies on this, because mapped() must not be
  // called on an empty node.
  bool complete = values.size() == kSettingDefinitionCount;
  for (const SettingDefinition& definition : setting_definitions())
    complete = complete && values.contains(definition.key);
  if (!complete) return fail("Choose valid graphics and display settings.");

  std::map<std::string, std::string> working = values;
  // window_size exists only on the page, so it is taken out and never written as a line.
  // "2560x1440" is split at the first "x" into window_width "2560" and window_height "1440".
  const std::string window_size = working.extract("window_size").mapped();
  const std::size_t x = window_size.find('x');
  if (x == std::string::npos) return fail("Choose a valid window resolution.");
  working["window_width"] = window_size.substr(0, x);
  working["window_height"] = window_size.substr(x + 1);
  for (const auto& [key, value] : working) TRY_STATUS(validate_game_setting(key, value));

  const std::string_view old_text = profile.text ? std::string_view(*profile.text) : std::string_view();
  // A single CRLF anywhere in the old text selects CRLF for the rewritten and appended lines.
  // Lines that are copied keep their own ending.
  const std::string_view line_end = old_text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

  std::string out;
  out.reserve(old_text.size() + 512);
  std::set<std::string> written;
  std::size_t start = 0;
  while (start < old_text.size()) {
    const std::size_t lf = old_text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? old_text.size() : lf + 1;
    // `piece` keeps the line ending so that an unowned line can be copied byte for byte; `line` is
    // the same text without it, for the parser.
    const std::string_view piece = old_text.substr(start, end - start);
    start = end;
    const bool ends_with_lf = !piece.empty() && piece.back() == '\n';

    std::string_view line = piece;
    if (ends_with_lf) {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    TRY_ASSIGN(std::optional<SettingPair> pair, parse_settings_line(line));
    if (!pair) {
      out += piece;
      continue;
    }
    const std::string& key = pair->first;
    // The page does not show the back-end choice; the game picks its own.
    if (key == "morvanta_gpu_backend") continue;
    // Storing the clamped text in `working` makes the lookup below find this key, so the line is
    // rewritten instead of copied with its old value.
    if (std::optional<std::string> clamped = migrated_stick_dead_zone(key, pair->second))
      working[key] = std::move(*clamped);
    // The key is the migrated one, so a morvanta_60fps line is looked up as morvanta_fps. A key
    // absent from `working` is not the page's, and its line is kept unchanged.
    const auto it = working.find(key);
    if (it == working.end()) {
      out += piece;
      continue;
    }
    out += setting_line(key, it->second);
    if (ends_with_lf) out += line_end;
    written.insert(key);
  }
  for (const auto& [key, value] : working) {
    if (written.contains(key)) continue;
    // The old text may end without a line feed. Without this the first appended setting would join
    // the last line and make it malformed.
    if (!out.empty() && out.back() != '\n') out += line_end;
    out += setting_line(key, value);
    out += line_end;
  }
  return out;
}

Status save_game_settings(const SettingsProfile& profile, const fs::path& installation,
                          const SettingsSaveChecks& checks) {
  if (!checks.is_installation || !checks.is_installation())
    return fail(std::string(kLocateInstalledGameToSave));
  // The lock is held until the function returns, so the in-use check, the comparison with the file
  // and the write form one step for others that take the same lock.
  TRY_ASSIGN(InstallationLock lock, lock_installation(installation));
  if (!checks.ensure_not_in_use)
    return fail("The in-use check of the game files is missing.");
  TRY_STATUS(checks.ensure_not_in_use());

  const fs::path path = settings_file_path(installation);
  TRY_ASSIGN(std::optional<std::string> current, read_settings_text(path));
  // Compares optionals: a file still missing matches a profile without text, while one created or
  // deleted since loading counts as an outside change.
  if (current != profile.text) return fail(std::string(kSettingsChangedOutside));
  TRY_ASSIGN(std::string text, render_settings_file(profile));
  return write_file_atomically(path, text);
}

Status save_game_settings(const SettingsProfile& profile, const fs::path& installation,
                          const fs::path& running_launcher) {
  SettingsSaveChecks checks;
  // Both lambdas capture the parameters by reference, which is sound because they are called only
  // within this call.
  checks.is_installation = [&] { return is_setup_complete(installation) || is_launcher_installation(installation); };
  checks.ensure_not_in_use = [&] { return ensure_game_files_not_in_use(installation, running_launcher); };
  return save_game_settings(profile, installation, checks);
}

}  // namespace morvanta
