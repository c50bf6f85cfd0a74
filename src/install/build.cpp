/*
 * Turns a source kit and a game copy into built programs in the staging folder. build_game runs
 * the whole sequence and stops at the first failing step: mirror the kit, pick the manifest by the
 * game's digest, point its paths at this installation, generate code, configure, check object
 * paths, build, and record the version. The order matters because later steps read what earlier
 * ones left on disk: the manifest comes from the mirrored source, and Ninja can list its targets
 * only after the configure run. The helpers only work on text or inspect the previous build
 * folder; they start no tools and keep no state between calls.
 */
#include "install/build.h"

#include "base/text.h"
#include "core/files.h"
#include "install/checks.h"
#include "install/layout.h"
#include "packages/kits.h"
#include "platform/platform.h"
#include "tools/runner.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

// Splits at line feeds; a carriage return before a line feed belongs to the line end.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive the returned list.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // What follows the last line feed is a line too, even when blank: "a\n" gives "a" and "", and
    // an empty text gives one blank line. A carriage return at the very end of the text stays.
    if (end == std::string_view::npos) {
      lines.push_back(line);
      return lines;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
}

// Tells whether an earlier configure run recorded a blank compiler ID, which CMake writes when it
// could not identify the compiler. A CMakeFiles folder that is absent or cannot be opened counts
// as no failure, so a first build configures normally.
bool compiler_detection_failed(const fs::path& build_folder) {
  std::error_code ec;
  const fs::path cmake_files = build_folder / "CMakeFiles";
  auto it = fs::recursive_directory_iterator(cmake_files, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // CMakeFiles/<version>/<file>: entries at most two levels below the folder.
    if (it.depth() >= 1) it.disable_recursion_pending();
    if (it->path().filename() != "CMakeCXXCompiler.cmake") continue;
    auto text = read_file_bytes(it->path());
    // An unreadable file is passed over, as the folder of another CMake version may hold a further
    // one.
    if (!text) continue;
    for (std::string_view line : split_lines(*text))
      if (line == "set(CMAKE_CXX_COMPILER_ID \"\")") return true;
  }
  return false;
}

// Counts UTF-16 code units without converting the text, because the path limit is measured in them
// and not in bytes. Expects valid UTF-8.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // Lead bytes from 0xF0 begin four-byte sequences, whose characters lie above U+FFFF and take a
    // surrogate pair. A one-byte "a" and a two-byte "é" count 1 each, a four-byte emoji counts 2.
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Replaces every line "^key\s*=.*$" (no indentation) by `key = "value"`.
std::string replace_key_lines(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(text.size() + value.size());
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    bool matched = false;
    if (text.substr(pos).starts_with(key)) {
      std::size_t j = pos + key.size();
      // \s may run across line ends, as it does in the pattern.
      while (std::size_t len = white_space_length(text, j)) j += len;
      // For the key game_root, `game_root = "x"` gets here with j on the equals sign.
      // `game_root_old = "x"` stops at the underscore instead and is copied unchanged.
      if (j < text.size() && text[j] == '=') {
        std::size_t line_end = text.find('\n', j);
        if (line_end == std::string_view::npos) line_end = text.size();
        out.append(key);
        out += " = \"";
        out.append(value);
        out += '"';
        // The old value goes, with any trailing comment and carriage return; the line feed is
        // added back below.
        pos = line_end;
        matched = true;
      }
    }
    if (!matched) {
      out.append(text.substr(pos, end - pos));
      pos = end;
    }
    // Ends without adding a line feed after the last line. A text that ends in one takes one more
    // round with an empty line, so its final line feed is kept and not doubled.
    if (pos >= text.size()) break;
    out += '\n';
    ++pos;
  }
  return out;
}

// A quoted TOML value. Control characters are escaped too: a line break in a
// folder name must not end the line and let the rest read as further keys.
std::string manifest_value(std::string_view path) {
  std::string value;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // A backslash would start an escape in a quoted TOML string, so C:\games becomes C:/games.
    if (c == '\\') value += '/';
    else if (c == '"') value += "\\\"";
    else if (c == '\n') value += "\\n";
    else if (c == '\r') value += "\\r";
    else if (c == '\t') value += "\\t";
    else if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      value += "\\u00";
      value += kHex[byte >> 4];
      value += kHex[byte & 0xF];
    } else value += c;
  }
  return value;
}

// A kit file as UTF-8 text. The system's own error is passed on without the
// reader's "Read <path>" context.
Result<std::string> read_kit_text(const fs::path& path) {
  auto read = read_text_file(path);
  if (!read) return fail(read.error().cause() ? *read.error().cause() : read.error());
  return read;
}

}  // namespace

// Works from what the last configure run left in the build folder, so it must be called before the
// next one. Without a cache file or a failed detection the result is the one fixed argument.
std::vector<std::string> reset_stale_cmake_cache(const fs::path& source_folder, const fs::path& build_folder,
                                                 const fs::path& compiler) {
  std::vector<std::string> arguments{"-DCMAKE_SUPPRESS_REGENERATION=ON"};
  const bool stale = compiler_detection_failed(build_folder);
  if (auto cache = read_file_bytes(build_folder / "CMakeCache.txt")) {
    constexpr std::string_view kHome = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    constexpr std::string_view kCompiler = "CMAKE_CXX_COMPILER:";
    for (std::string_view line : split_lines(*cache)) {
      std::optional<fs::path> other;
      if (line.size() >= 30 && line.starts_with(kHome)) {
        const fs::path value = path_from_utf8(trim_white(line.substr(kHome.size())));
        if (!is_same_path(value, source_folder)) other = value;
      } else if (line.size() >= 19 && line.starts_with(kCompiler)) {
        // The entry's type stands between the colon and the equals sign, so the value's start has
        // to be searched for. The colon in the prefix keeps out longer names such as
        // CMAKE_CXX_COMPILER_AR.
        const auto eq = line.find('=', kCompiler.size());
        if (eq == std::string_view::npos) continue;
        const fs::path value = path_from_utf8(trim_white(line.substr(eq + 1)));
        if (!is_same_path(value, compiler)) other = value;
      }
      if (other) {
        arguments.emplace_back("--fresh");
        // One mismatch is enough; stopping here keeps --fresh from being added twice.
        break;
      }
    }
  }
  // A size of 1 means the cache check added nothing, so a failed detection adds --fresh only when
  // it is not there yet.
  if (stale && arguments.size() == 1) arguments.emplace_back("--fresh");
  return arguments;
}

Status check_ninja_path_length(const fs::path& build_folder, std::string_view target_listing) {
  for (std::string_view line : split_lines(target_listing)) {
    // Each listing line reads "<target>: <rule>". Searching for the last colon followed by a blank
    // leaves a drive colon, as in C:/x, inside the target.
    const auto colon = line.rfind(": ");
    if (colon == std::string_view::npos) continue;
    const std::string_view target = line.substr(0, colon);
    if (!target.ends_with(".obj")) continue;
    // Joining resolves relative targets against the build folder, while an absolute target
    // replaces it. A path of 255 units passes, one of 256 is refused.
    if (utf16_length(path_text(build_folder / path_from_utf8(target))) >= 256)
      return fail("The installation path is too long for Ninja. Choose a shorter folder closer to the drive root.");
  }
  return {};
}

Result<std::string> rewrite_manifest_paths(std::string_view manifest, const fs::path& game_folder,
                                           const fs::path& generated_folder) {
  // The keys must match the kit manifest's spelling at the start of a line; a key that is not
  // found there leaves the text as it was, without an error.
  const std::pair<std::string_view, fs::path> pairs[] = {
      {"game_root", game_folder},
      {"file_path", game_folder / "default.xex"},
      {"out_directory_path", generated_folder},
  };
  std::string text(manifest);
  for (const auto& [key, path] : pairs) {
    const std::string shown = path_text(path);
#ifdef _WIN32
    // A replacement character in the UTF-8 form that the native path does not hold means the
    // conversion lost something, and the manifest would name another folder. A folder whose name
    // really contains U+FFFD passes.
    if (shown.find("\xEF\xBF\xBD") != std::string::npos && path.native().find(L'\xFFFD') == std::wstring::npos)
      return fail("The installation path is not valid Unicode.");
#else
    if (!is_valid_utf8(path.native())) return fail("The installation path is not valid Unicode.");
#endif
    text = replace_key_lines(text, key, manifest_value(shown));
  }
  return text;
}

Status build_game(JobContext& context, const fs::path& source_kit, const fs::path& installation, const fs::path& sdk,
                  const ToolSet& tools) {
  const InstallLayout layout(installation);
  const fs::path source = layout.source();
  const fs::path build = installation / "out" / "build" / "win";
  const fs::path manifest = build / "codegen.toml";
  const fs::path generated = layout.generated();
  const fs::path staging = layout.staging();

  // Comes first because the manifest, the CMake sources and the VERSION file are all read from
  // this mirrored copy, not from the kit.
  TRY_STATUS(sync_source_tree(source_kit, source));
  std::error_code ec;
  fs::create_directories(build, ec);
  if (ec) return fail(path_error(ec, "Create {}", build));

  // Identifies the edition by hashing default.xex, so an unsupported or incomplete game copy is
  // refused before any tool is started.
  TRY_ASSIGN(const std::string manifest_name, verify_game_executable(layout.game()));
  TRY_ASSIGN(const std::string kit_manifest, read_kit_text(source / manifest_name));
  TRY_ASSIGN(const std::string new_manifest, rewrite_manifest_paths(kit_manifest, layout.game(), generated));
  // Rewriting an unchanged manifest would make the generator and Ninja redo their work.
  if (auto existing = read_file_bytes(manifest); !existing || *existing != new_manifest)
    TRY_STATUS(write_file_atomically(manifest, new_manifest));

  // Must run before the configure step, which is given the generated folder and this same
  // manifest.
  TRY_STATUS(run_tool(context, sdk / "bin" / platform::program_name("rexglue"), installation,
                      {"codegen", path_text(manifest)}, "Translating game code"));

  // These arguments go first, since --fresh has to be decided from the old cache before CMake
  // rewrites it.
  std::vector<std::string> configure = reset_stale_cmake_cache(source, build, tools.compiler);
  const std::string sdk_text = path_text(sdk);
  // Iterates by value because the elements of a braced list are const; each copy can then be moved
  // into the list. -USDL3_DIR drops a cached SDL3 location so that it is looked up again.
  for (std::string argument : {
           std::string("-S"), path_text(source), std::string("-B"), path_text(build), std::string("-G"),
           std::string("Ninja"), "-DCMAKE_MAKE_PROGRAM=" + path_text(tools.ninja),
           "-DCMAKE_CXX_COMPILER=" + path_text(tools.compiler), "-DCMAKE_PREFIX_PATH=" + sdk_text,
           "-Drexglue_DIR=" + path_text(sdk / "lib" / "cmake" / "rexglue"), std::string("-USDL3_DIR"),
           "-DMORVANTA_GAME_DIR=" + path_text(layout.game()), "-DMORVANTA_GENERATED_DIR=" + path_text(generated),
           "-DMORVANTA_MANIFEST=" + path_text(manifest), std::string("-DBUILD_TESTING=OFF"),
           "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + path_text(staging), std::string("-DCMAKE_BUILD_TYPE=Release")})
    configure.push_back(std::move(argument));
  configure.insert(configure.end(), tools.cmake_arguments.begin(), tools.cmake_arguments.end());
  TRY_STATUS(run_tool(context, tools.cmake, installation, configure, "Configuring the game"));

  // Needs the build files just configured, and runs before compiling so that an overlong path is
  // reported with a clear message instead of failing midway.
  TRY_ASSIGN(const std::string targets,
             run_tool_quiet(context, tools.ninja, build, {"-t", "targets", "all"}, "Checking build paths"));
  TRY_STATUS(check_ninja_path_length(build, targets));

  // Every build starts from an empty staging folder. A build killed while a
  // program was written in place leaves it cut short with a fresh time stamp,
  // which Ninja would take as up to date; the runtime files and markers are
  // outputs of the game's build and come back with it.
  TRY_STATUS(refuse_linked_destination(staging));
  // A staging folder that does not exist is no error here, so a first build passes.
  fs::remove_all(staging, ec);
  if (ec) return fail(path_error(ec, "Remove {}", staging));

  TRY_STATUS(run_tool(context, tools.cmake, installation,
                      {"--build", path_text(build), "--target", "morvanta", "morvanta_shader_tool",
                       "morvanta_dlc_tool", "--parallel", "6"},
                      "Building the game"));

  TRY_ASSIGN(const std::string version, read_kit_text(source / "VERSION"));
  // Written last, into a folder emptied before the build: its presence in staging means that all
  // three targets were built. check_installed_game_version reads a file of this name from the
  // release folder.
  return write_file_atomically(staging / "tarvex-version.txt", trim_white(version));
}

}  // namespace morvanta
