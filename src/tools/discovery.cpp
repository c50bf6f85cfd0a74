/*
 * Finds or unpacks the compiler, CMake, Ninja and, for Windows, the C++ and SDK headers and
 * libraries, then describes them as a ToolSet and as variables in the job's tool_environment. Each
 * flavour first sets a PATH meant for searching, which find_installed_tool reads back from the
 * context, then settles every tool, and last writes the PATH with the chosen tools in front. Where
 * installed tools are allowed they are tried before the listed packages; the compiler itself
 * always comes from the archive passed in. Host facts arrive through ToolHost, so the flavours do
 * not read the process environment themselves.
 */
#include "tools/discovery.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "core/exe_version.h"
#include "core/files.h"
#include "core/semver.h"
#include "platform/platform.h"
#include "tools/downloads.h"
#include "tools/runner.h"

namespace morvanta {

namespace {

constexpr std::string_view kToolsReadyTitle = "Build tools ready";
constexpr std::string_view kToolsReadyDetail = "Using existing tools and private packages; no system installation";

// These two arguments stop find_package from consulting the user and system package registries, so
// packages registered there by other projects do not enter the build.
constexpr std::string_view kRegistryArgument = "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF";
constexpr std::string_view kSystemRegistryArgument = "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF";

// The compiler-detection module of the pinned CMake and the lines of its patch.
constexpr std::string_view kCmakeModule = "share/cmake-3.31/Modules/CMakeCompilerIdDetection.cmake";
constexpr std::string_view kModuleFunction = "function(compiler_id_detection outvar lang)";
// Puts each square bracket of CMAKE_ROOT into a bracket expression of its own, so a file glob
// takes it literally: "C:/a[1]" becomes "C:/a[[]1[]]".
constexpr std::string_view kModuleGlobLine =
    R"line(string(REGEX REPLACE "([][])" "[\\1]" _morvanta_root_glob "${CMAKE_ROOT}"))line";
static_assert(kModuleGlobLine.size() == 74);
constexpr std::string_view kModuleOriginalGlob = "${CMAKE_ROOT}/Modules/Compiler/";
constexpr std::string_view kModulePatchedGlob = "${_morvanta_root_glob}/Modules/Compiler/";

constexpr std::string_view kVcToolsFolder = "14.44.";
// The compiler and linker read extra options from CL, _CL_, LINK and _LINK_, and CMake seeds its
// first flags from CFLAGS, CXXFLAGS and LDFLAGS. They are given empty values so that the job's
// flags come from the arguments built below.
constexpr std::array<std::string_view, 9> kEmptiedVariables = {
    "VCINSTALLDIR", "CL", "_CL_", "LINK", "_LINK_", "CFLAGS", "CXXFLAGS", "LDFLAGS", "RCFLAGS"};

Error file_system_error(const std::error_code& code, std::string_view what, const fs::path& path) {
  return Error::from_os(code.value(), code.message()).context(fill(what, {path_text(path)}));
}

// Counts matches that do not overlap. The part must not be empty, because the search moves on by
// its length and would otherwise stay in place for ever.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// One pass over the source text, in which inserted text is not searched again. The module patch
// relies on this, since its replacement for the function line contains that same line.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// The length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The first word of the text, words separated by Unicode white space.
std::string_view first_word(std::string_view text) {
  text = trim_white(text);
  std::size_t i = 0;
  while (i < text.size()) {
    // A white space character of several bytes is recognised only when its bytes are tested
    // together. The minimum keeps a sequence cut short at the end of the text within bounds.
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    if (trim_white(text.substr(i, length)).empty()) break;
    i += length;
  }
  return text.substr(0, i);
}

// PATH of the process, when it is valid Unicode.
std::vector<fs::path> process_path_entries(const ToolHost& host) {
  if (!host.path || !is_valid_utf8(*host.path)) return {};
  return split_path_list(*host.path, host.style);
}

Status create_package_root(const fs::path& root) {
  std::error_code code;
  fs::create_directories(root, code);
  if (code) return fail(file_system_error(code, "Create {}", root));
  return {};
}

Status set_path_variable(JobContext& context, const std::string& name, const std::vector<fs::path>& folders,
                         PathListStyle style) {
  // A failed join returns before the assignment, so the variable keeps the value it had.
  TRY_ASSIGN(std::string joined, join_path_list(folders, style));
  context.tool_environment[name] = std::move(joined);
  return {};
}

// What both flavours start from: the host with PATH joined and split in the
// flavour's style throughout, the package root created, and the PATH entries
// read at the start (none when installed tools are ignored).
struct FlavourStart {
  ToolHost host;
  std::vector<fs::path> path_entries;
};

// Works on a copy of the host whose style is overwritten, so the flavour decides how PATH is
// split, whatever style the given host carried.
Result<FlavourStart> start_flavour(const BuildToolInputs& inputs, const ToolHost& given_host, PathListStyle style) {
  FlavourStart start{given_host, {}};
  start.host.style = style;
  TRY_STATUS(create_package_root(inputs.package_root));
  if (inputs.allow_installed) start.path_entries = process_path_entries(start.host);
  return start;
}

// PATH: `folders`, then the entries read at the start.
Status set_search_path(JobContext& context, std::vector<fs::path> folders, const std::vector<fs::path>& path_entries,
                       PathListStyle style) {
  // Earlier folders win a PATH lookup, so the given folders take precedence over those of the
  // process.
  folders.insert(folders.end(), path_entries.begin(), path_entries.end());
  return set_path_variable(context, "PATH", folders, style);
}

Result<fs::path> ensure_toolchain(JobContext& context, const BuildToolInputs& inputs) {
  // The digest is computed from the archive bytes passed in, not read from a table, so another
  // archive yields another digest without any constant here being changed.
  const std::string digest = sha256_hex(inputs.toolchain_archive);
  return ensure_tool_package(context, kToolchainPackageName, kToolchainPackageAddress, digest,
                             toolchain_layout_path(), inputs.package_root, inputs.toolchain_archive);
}

Result<fs::path> provide_ninja(JobContext& context, const BuildToolInputs& inputs, const ToolHost& host,
                               const ToolPackage& row) {
  // A search that finds nothing is not an error; the listed package is then used. The same package
  // is used at once when installed tools are not allowed.
  if (inputs.allow_installed) {
    if (auto found = find_installed_tool(context, "Ninja", inputs.package_root, host)) return *found;
  }
  return ensure_listed_tool_package(context, row, inputs.package_root);
}

// Visual Studio installations with the C++ tools, as vswhere lists them.
std::vector<fs::path> visual_studio_installations(JobContext& context, const BuildToolInputs& inputs,
                                                  const ToolHost& host) {
  std::vector<fs::path> installations;
  // Every failure here, from a missing vswhere to a failed run, gives an empty list, which
  // provide_msvc answers by using the packages.
  if (!host.program_files_x86) return installations;
  const fs::path vswhere =
      *host.program_files_x86 / "Microsoft Visual Studio" / "Installer" / platform::program_name("vswhere");
  if (!is_file(vswhere)) return installations;
  // "-products *" widens the search beyond the main editions, for example to the Build Tools, and
  // "-all" includes incomplete instances. The folders are therefore checked again before use.
  auto output = run_tool(context, vswhere, inputs.installation_root,
                         {"-all", "-products", "*", "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
                          "-property", "installationPath"},
                         kCheckingInstalledTools);
  if (!output) return installations;
  // The runner hands back lines without their carriage returns.
  std::string_view rest = *output;
  while (!rest.empty()) {
    // The last line may lack a line break; end is then npos, the line takes everything left and
    // the loop stops. An empty line gives an empty path, which is not absolute and is skipped.
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const fs::path folder = path_from_utf8(line);
    // A relative line would be judged against the launcher's own folder.
    if (folder.is_absolute() && is_folder(folder)) installations.push_back(folder);
  }
  return installations;
}

struct MsvcFolders {
  fs::path include;
  fs::path library;
};

// Only folders that pass is_msvc_tools_folder compete. Within one installation the greater name
// wins, so 14.44.35211 beats 14.44.35207.
std::optional<fs::path> newest_installed_msvc_toolset(const std::vector<fs::path>& installations) {
  std::vector<fs::path> toolsets;
  for (const fs::path& installation : installations) {
    std::error_code code;
    fs::directory_iterator it(installation / "VC" / "Tools" / "MSVC", code);
    // An installation whose toolset folder cannot be opened is passed over rather than failing the
    // job. An error while stepping turns the iterator into the end iterator, which ends that
    // installation's loop.
    if (code) continue;
    for (; it != fs::directory_iterator(); it.increment(code)) {
      if (is_msvc_tools_folder(it->path())) toolsets.push_back(it->path());
    }
  }
  if (toolsets.empty()) return std::nullopt;
  // fs::path compares component by component, each by its characters.
  return *std::max_element(toolsets.begin(), toolsets.end());
}

Result<MsvcFolders> provide_msvc(JobContext& context, const BuildToolInputs& inputs,
                                 const std::vector<fs::path>& installations, const WindowsToolRows& rows) {
  // The list is empty when installed tools are not allowed, so that setting needs no test of its
  // own here. A toolset supplies headers and libraries together; only without one are the two
  // packages fetched.
  if (auto toolset = newest_installed_msvc_toolset(installations)) {
    return MsvcFolders{*toolset / "include", *toolset / "lib" / "x64"};
  }
  TRY_ASSIGN(fs::path header, ensure_listed_tool_package(context, rows.msvc_headers, inputs.package_root));
  TRY_ASSIGN(fs::path library, ensure_listed_tool_package(context, rows.msvc_libraries, inputs.package_root));
  return MsvcFolders{header.parent_path(), library.parent_path()};
}

struct SdkFolders {
  fs::path root;
  // The versioned library folder, such as Lib/10.0.26100.0. It is kept apart from root because the
  // packaged headers and libraries are two separate packages.
  fs::path library_root;
};

// "<kind>/10.0.26100.0", followed by "/<rest>" when a rest is given.
std::string sdk_path(std::string_view kind, std::string_view rest) {
  std::string path(kind);
  path += '/';
  path += kWindowsSdkVersion;
  if (!rest.empty()) {
    path += '/';
    path += rest;
  }
  return path;
}

// An installed SDK is taken whole or not at all: one header and one library from each of um and
// ucrt, plus the rc and mt programs, must exist in the exact version. If one is absent, both
// packages are used instead.
Result<SdkFolders> provide_windows_sdk(JobContext& context, const BuildToolInputs& inputs, const ToolHost& host,
                                       const WindowsToolRows& rows) {
  if (inputs.allow_installed && host.windows_kits_root) {
    if (const std::optional<std::string> value = host.windows_kits_root()) {
      const fs::path root = path_from_utf8(*value);
      const std::string windows_h = sdk_path("Include", "um/Windows.h");
      const std::string stdlib_h = sdk_path("Include", "ucrt/stdlib.h");
      const std::string kernel32 = sdk_path("Lib", "um/x64/kernel32.lib");
      const std::string ucrt = sdk_path("Lib", "ucrt/x64/ucrt.lib");
      const std::string rc = sdk_path("bin", platform::program_name("x64/rc"));
      const std::string mt = sdk_path("bin", platform::program_name("x64/mt"));
      // A relative value would be judged against the launcher's own folder.
      if (root.is_absolute() && all_paths_exist(root, {windows_h, stdlib_h, kernel32, ucrt, rc, mt})) {
        return SdkFolders{root, root / sdk_path("Lib", "")};
      }
    }
  }
  TRY_ASSIGN(fs::path header, ensure_listed_tool_package(context, rows.windows_sdk_headers, inputs.package_root));
  // Four steps up from a path shaped like Include/10.0.26100.0/um/Windows.h reach the folder that
  // holds Include. The caller also looks for bin below this root.
  TRY_ASSIGN(fs::path sdk_root, package_layout_root(header, 4));
  TRY_ASSIGN(fs::path library, ensure_listed_tool_package(context, rows.windows_sdk_libraries, inputs.package_root));
  // Three steps up from a path shaped like Lib/10.0.26100.0/um/x64/kernel32.lib stop at the
  // version folder, the same level that the installed case returns.
  TRY_ASSIGN(fs::path library_root, package_layout_root(library, 3));
  return SdkFolders{std::move(sdk_root), std::move(library_root)};
}

// The option is glued to the quoted path, so one that needs a space, like "-isystem ", must bring
// it along, while "-Wl,/libpath:" must not. The head likewise ends with its own space.
std::string flag_list(std::string_view head, std::string_view option, const std::vector<fs::path>& folders) {
  std::string flags(head);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) flags += ' ';
    flags += option;
    flags += forward_slash_flag(folders[i]);
  }
  return flags;
}

void report_ready(const JobContext& context) { report_progress(context, kToolsReadyTitle, kToolsReadyDetail, 100); }

}  // namespace

// ---------------------------------------------------------------- small checks

bool installed_tools_allowed(const std::optional<std::string>& ignore_variable) {
  // Only the exact value "1" turns installed tools off; an unset or empty variable, "0" or "true"
  // leaves them allowed.
  return !(ignore_variable && *ignore_variable == "1");
}

// Accepts CMake from 3.25.0 up to but not including 4.0.0, and Ninja from 1.11.0 up to but not
// including 2.0.0. "cmake version 3.31.6" loses its prefix and is judged as 3.31.6, whereas
// Ninja's output must start with the bare number. Unknown tools and unreadable versions are
// refused.
bool parse_tool_version(std::string_view tool, std::string_view output) {
  SemVer lowest;
  SemVer limit;
  if (tool == "CMake") {
    constexpr std::string_view prefix = "cmake version ";
    if (!output.starts_with(prefix)) return false;
    output.remove_prefix(prefix.size());
    lowest = SemVer{3, 25, 0, {}, {}};
    limit = SemVer{4, 0, 0, {}, {}};
  } else if (tool == "Ninja") {
    lowest = SemVer{1, 11, 0, {}, {}};
    limit = SemVer{2, 0, 0, {}, {}};
  } else {
    return false;
  }
  auto version = parse_semver(first_word(output));
  if (!version) return false;
  return !semver_less(*version, lowest) && semver_less(*version, limit);
}

// The name must start with 14.44., the toolset line that belongs to the compatibility version
// 19.44 passed to the compiler. The two files show that both the headers and the x64 libraries are
// present, not just an empty folder.
bool is_msvc_tools_folder(const fs::path& folder) {
  const std::string name = path_text(folder.filename());
  if (name.size() < 6 || !name.starts_with(kVcToolsFolder)) return false;
  return is_file(folder / "include" / "vector") &&
         is_file(folder / "lib" / "x64" / "msvcrt.lib");
}

bool all_paths_exist(const fs::path& root, const std::vector<std::string_view>& relative_paths) {
  // Each path must be a file, so a folder of the same name does not count. An empty list gives
  // true.
  return std::all_of(relative_paths.begin(), relative_paths.end(),
                     [&](std::string_view relative) { return is_file(root / path_from_utf8(relative)); });
}

// Every one of the four files must be present with a readable version.
bool check_cpp_runtime_version(const fs::path& folder) {
  static constexpr std::array<std::string_view, 4> kRuntimeFiles = {
      "msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll", "vcruntime140_1.dll"};
  static constexpr std::array<std::uint16_t, 3> kLowest = {14, 44, 35211};
  for (std::string_view name : kRuntimeFiles) {
    const auto version = read_executable_version(folder / name, false);
    if (!version) return false;
    const std::array<std::uint16_t, 3> found = {version->major, version->minor, version->build};
    // Arrays compare from the first element on: 14.50.0 passes because 50 exceeds 44, while
    // 14.44.35207 fails on the build number. The fourth part of the version is not compared.
    if (found < kLowest) return false;
  }
  return true;
}

// Climbs count levels: "/p/cmake/bin/cmake" with 2 gives "/p/cmake". Each step is checked
// beforehand, because the parent of a root is the root itself and a path that is too short would
// otherwise pass unnoticed. The last step may still land on the root.
Result<fs::path> package_layout_root(const fs::path& path, std::size_t count) {
  fs::path current = path;
  // A trailing separator names no component of its own.
  if (!current.has_filename() && current.has_relative_path()) current = current.parent_path();
  for (std::size_t i = 0; i < count; ++i) {
    if (current.empty() || current == current.root_path()) return fail(std::string(kInvalidPackageLayout));
    current = current.parent_path();
  }
  return current;
}

// CMake and the flag strings treat a backslash as an escape character, while Windows accepts
// forward slashes in paths. Every backslash is changed, so a text passed through here must not
// need one for another purpose.
std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::vector<std::string> to_forward_slashes(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) out.push_back(to_forward_slashes(text));
  return out;
}

// The quotes keep a path with spaces, such as "C:/Program Files/x", together as one argument
// inside a longer flag string.
std::string forward_slash_flag(const fs::path& path) { return '"' + to_forward_slashes(path_text(path)) + '"'; }

// Fails instead of writing a list that would split differently later. On Windows a folder holding
// a semicolon is quoted, so C:\a;b and C:\c give "C:\a;b";C:\c, but a quotation mark itself cannot
// be expressed. The POSIX form has no quoting, so a colon is refused.
Result<std::string> join_path_list(const std::vector<fs::path>& folders, PathListStyle style) {
  std::string joined;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string text = path_text(folders[i]);
    if (i > 0) joined += style == PathListStyle::windows ? ';' : ':';
    if (style == PathListStyle::windows) {
      if (text.find('"') != std::string::npos) {
        return fail(fill("The folder {} cannot be put on PATH because it holds a double quotation mark.", {text}));
      }
      if (text.find(';') != std::string::npos) {
        joined += '"' + text + '"';
        continue;
      }
    } else if (text.find(':') != std::string::npos) {
      return fail(fill("The folder {} cannot be put on PATH because it holds a colon.", {text}));
    }
    joined += text;
  }
  return joined;
}

// Undoes the quoting of join_path_list: on Windows, quotation marks are dropped and a semicolon
// between them belongs to the folder. Empty entries are left out, which also drops the POSIX
// meaning of an empty entry as the current folder. Going byte by byte is sound in UTF-8, since the
// separators are ASCII and do not occur inside longer sequences.
std::vector<fs::path> split_path_list(std::string_view list, PathListStyle style) {
  std::vector<fs::path> entries;
  std::string current;
  bool quoted = false;
  auto finish = [&] {
    if (!current.empty()) entries.push_back(path_from_utf8(current));
    current.clear();
  };
  for (char c : list) {
    if (style == PathListStyle::windows) {
      if (c == '"') {
        quoted = !quoted;
        continue;
      }
      if (c == ';' && !quoted) {
        finish();
        continue;
      }
    } else if (c == ':') {
      finish();
      continue;
    }
    current += c;
  }
  // The last entry has no separator after it and is added here, as is the remainder after an
  // unclosed quotation mark.
  finish();
  return entries;
}

// ---------------------------------------------------------------- installed tools

ToolHost native_tool_host() {
  ToolHost host;
#ifdef _WIN32
  host.style = PathListStyle::windows;
#else
  host.style = PathListStyle::posix;
#endif
  host.path = platform::get_environment("PATH");
#ifdef _WIN32
  // Program folders and the registry exist only where Windows tools are looked for.
  if (auto value = platform::get_environment("ProgramFiles"); value && !value->empty()) {
    host.program_files = path_from_utf8(*value);
  }
  if (auto value = platform::get_environment("ProgramFiles(x86)"); value && !value->empty()) {
    host.program_files_x86 = path_from_utf8(*value);
  }
#endif
  // Stored as a callable, so the lookup runs when provide_windows_sdk asks for it and not at all
  // when installed tools are not allowed.
  host.windows_kits_root = [] { return platform::read_windows_kits_root(); };
  return host;
}

std::optional<fs::path> find_installed_tool(JobContext& context, std::string_view tool,
                                            const fs::path& working_folder) {
  return find_installed_tool(context, tool, working_folder, native_tool_host());
}

// Runs each candidate with "--version" and returns the first whose version is accepted, so an
// outdated copy early in PATH does not hide a usable one further on. A tool other than CMake or
// Ninja gives none.
std::optional<fs::path> find_installed_tool(JobContext& context, std::string_view tool,
                                            const fs::path& working_folder, const ToolHost& host) {
  std::string executable;
  if (tool == "CMake") {
    executable = platform::program_name("cmake");
  } else if (tool == "Ninja") {
    executable = platform::program_name("ninja");
  } else {
    return std::nullopt;
  }
  std::vector<fs::path> folders;
  // The job's PATH replaces the host's and is not merged with it. The flavours set it before any
  // search, which is how the CMake and Ninja folders inside Visual Studio come to be looked at.
  if (auto path = context.tool_environment.find("PATH"); path != context.tool_environment.end()) {
    folders = split_path_list(path->second, host.style);
  } else if (host.path) {
    folders = split_path_list(*host.path, host.style);
  }
  // Added last, so the usual CMake program folder is used only when PATH offers no suitable copy.
  if (tool == "CMake" && host.program_files) folders.push_back(*host.program_files / "CMake" / "bin");
  for (const fs::path& folder : folders) {
    // A relative entry would name a program of whatever folder the launcher runs in.
    if (!folder.is_absolute()) continue;
    const fs::path candidate = folder / executable;
    if (!is_file(candidate)) continue;
    auto output = run_tool(context, candidate, working_folder, {"--version"}, kCheckingInstalledTools);
    if (output && parse_tool_version(tool, *output)) return candidate;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- CMake package

Result<std::optional<std::string>> patch_cmake_detection_module(std::string_view text) {
  // Has three outcomes: none when the patch is already in place, the new text when the module is
  // in its expected original form, and an error for anything else. Exact counts are required, so a
  // half patched or changed module is refused rather than edited further.
  if (text.find(kModuleGlobLine) != std::string_view::npos) {
    if (count_of(text, kModulePatchedGlob) == 2 && count_of(text, kModuleOriginalGlob) == 0) return std::nullopt;
    return fail(std::string(kCmakeModuleMismatch));
  }
  if (count_of(text, kModuleFunction) != 1 || count_of(text, kModuleOriginalGlob) != 2) {
    return fail(std::string(kCmakeModuleMismatch));
  }
  std::string patched_head(kModuleFunction);
  // The new line becomes the first of the function body, so the variable is set before either glob
  // uses it.
  patched_head += "\n  ";
  patched_head += kModuleGlobLine;
  const std::string with_glob = replace_all(text, kModuleFunction, patched_head);
  // The inserted line also names CMAKE_ROOT, but without "/Modules/Compiler/" behind it, so this
  // second replacement leaves it alone.
  return replace_all(with_glob, kModuleOriginalGlob, kModulePatchedGlob);
}

Result<fs::path> provision_cmake_package(JobContext& context, const fs::path& root, bool allow_installed) {
  return provision_cmake_package(context, root, allow_installed, native_cmake_row(), native_tool_host());
}

// Only a CMake from the listed package has its module patched; an installed one is returned as
// found.
Result<fs::path> provision_cmake_package(JobContext& context, const fs::path& root, bool allow_installed,
                                         const ToolPackage& cmake_row, const ToolHost& host) {
  if (allow_installed) {
    // A root holding "[" would be read as a glob by the unpatched module.
    if (auto found = find_installed_tool(context, "CMake", root, host);
        found && path_text(*found).find('[') == std::string::npos) {
      return *found;
    }
  }
  TRY_ASSIGN(fs::path cmake, ensure_listed_tool_package(context, cmake_row, root));
  // From bin/cmake, two steps up reach the package root. The module path below it contains
  // share/cmake-3.31, so a package of another minor version needs that constant changed too, or
  // the read fails.
  TRY_ASSIGN(fs::path package_root, package_layout_root(cmake, 2));
  const fs::path module = package_root / path_from_utf8(kCmakeModule);
  TRY_ASSIGN(std::string text, read_file_bytes(module));
  TRY_ASSIGN(std::optional<std::string> patched, patch_cmake_detection_module(text));
  // A module that is already patched is not rewritten, so repeated runs leave the file as it is.
  if (patched) TRY_STATUS(write_file_atomically(module, *patched));
  return cmake;
}

// ---------------------------------------------------------------- the flavours

Result<ToolSet> provision_windows_build_tools(JobContext& context, const BuildToolInputs& inputs,
                                              const ToolHost& given_host, const WindowsToolRows& rows) {
  // The Windows style is fixed here rather than taken from the host that was passed in.
  constexpr PathListStyle style = PathListStyle::windows;
  TRY_ASSIGN(const FlavourStart start, start_flavour(inputs, given_host, style));
  const ToolHost& host = start.host;

  const std::vector<fs::path> installations = inputs.allow_installed
                                                  ? visual_studio_installations(context, inputs, host)
                                                  : std::vector<fs::path>{};
  {
    // This PATH serves the search alone: the CMake and Ninja folders inside Visual Studio come
    // before the process entries. It must be set before the tools are looked for and is replaced
    // further down.
    std::vector<fs::path> search{inputs.sdk_bin};
    for (const fs::path& installation : installations) {
      const fs::path extensions = installation / "Common7" / "IDE" / "CommonExtensions" / "Microsoft" / "CMake";
      search.push_back(extensions / "CMake" / "bin");
      search.push_back(extensions / "Ninja");
    }
    TRY_STATUS(set_search_path(context, std::move(search), start.path_entries, style));
  }

  TRY_ASSIGN(fs::path compiler, ensure_toolchain(context, inputs));
  TRY_ASSIGN(fs::path cmake,
             provision_cmake_package(context, inputs.package_root, inputs.allow_installed, rows.cmake, host));
  TRY_ASSIGN(fs::path ninja, provide_ninja(context, inputs, host, rows.ninja));
  TRY_ASSIGN(MsvcFolders msvc, provide_msvc(context, inputs, installations, rows));
  TRY_ASSIGN(SdkFolders sdk, provide_windows_sdk(context, inputs, host, rows));

  const fs::path llvm_bin = compiler.parent_path();
  // The compiler sits in the bin folder of the toolchain, so two steps up give the root that holds
  // lib/clang.
  TRY_ASSIGN(fs::path llvm_root, package_layout_root(compiler, 2));
  const fs::path sdk_include = sdk.root / sdk_path("Include", "");
  // The order is the search order, with the compiler's own headers first. The list must be
  // complete because -nostdinc removes the default folders, and the "22" must agree with the major
  // version of the clang in the archive. INCLUDE and the -isystem flags are both made from it.
  const std::vector<fs::path> includes = {llvm_root / "lib" / "clang" / "22" / "include",
                                          msvc.include,
                                          sdk_include / "ucrt",
                                          sdk_include / "shared",
                                          sdk_include / "um",
                                          sdk_include / "winrt",
                                          sdk_include / "cppwinrt"};
  const std::vector<fs::path> libraries = {msvc.library, sdk.library_root / "um" / "x64",
                                           sdk.library_root / "ucrt" / "x64"};
  TRY_STATUS(set_path_variable(context, "INCLUDE", includes, style));
  TRY_STATUS(set_path_variable(context, "LIB", libraries, style));
  context.tool_environment["LIBPATH"] = "";
  context.tool_environment["VCToolsInstallDir"] = path_text(msvc.include.parent_path());
  context.tool_environment["WindowsSdkDir"] = path_text(sdk.root);
  context.tool_environment["WindowsSDKVersion"] = std::string(kWindowsSdkVersion);
  for (std::string_view name : kEmptiedVariables) context.tool_environment[std::string(name)] = "";

  const fs::path sdk_tools = sdk.root / sdk_path("bin", "x64");
  // Replaces the search PATH once every tool is settled. The folders of the chosen tools come
  // before the process entries, so a bare program name resolves to them first.
  TRY_STATUS(set_search_path(context, {inputs.sdk_bin, llvm_bin, cmake.parent_path(), ninja.parent_path(), sdk_tools},
                             start.path_entries, style));

  // Default headers and libraries are switched off, and every folder is named explicitly in the
  // flags.
  const std::string compile_flags =
      flag_list("-nostdinc -fms-compatibility-version=19.44 -fms-runtime-lib=dll ", "-isystem ", includes);
  const std::string link_flags = flag_list("-nostdlib -fuse-ld=lld ", "-Wl,/libpath:", libraries);
  const std::vector<std::string> arguments = {
      std::string(kRegistryArgument),
      std::string(kSystemRegistryArgument),
      "-DCMAKE_C_FLAGS=" + compile_flags,
      "-DCMAKE_CXX_FLAGS=" + compile_flags,
      "-DCMAKE_EXE_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_SHARED_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_MODULE_LINKER_FLAGS=" + link_flags,
      "-DCMAKE_LINKER=" + path_text(llvm_bin / platform::program_name("lld-link")),
      "-DCMAKE_RC_COMPILER=" + path_text(sdk_tools / platform::program_name("rc")),
      "-DCMAKE_MT=" + path_text(sdk_tools / platform::program_name("mt")),
  };

  report_ready(context);
  // The conversion runs over whole arguments, so it also reaches the linker, rc and mt paths,
  // which were added in native form.
  return ToolSet{std::move(compiler), std::move(cmake), std::move(ninja), to_forward_slashes(arguments)};
}

Result<ToolSet> provision_linux_build_tools(JobContext& context, const BuildToolInputs& inputs,
                                            const ToolHost& given_host, const LinuxToolRows& rows) {
  constexpr PathListStyle style = PathListStyle::posix;
  TRY_ASSIGN(const FlavourStart start, start_flavour(inputs, given_host, style));
  const ToolHost& host = start.host;
  // As in the Windows flavour, this first PATH is for finding CMake and Ninja; the final one below
  // adds the folders of the tools that were chosen.
  TRY_STATUS(set_search_path(context, {inputs.sdk_bin}, start.path_entries, style));

  TRY_ASSIGN(fs::path compiler, ensure_toolchain(context, inputs));
  TRY_ASSIGN(fs::path cmake,
             provision_cmake_package(context, inputs.package_root, inputs.allow_installed, rows.cmake, host));
  TRY_ASSIGN(fs::path ninja, provide_ninja(context, inputs, host, rows.ninja));

  // CMake takes its first compile and link flags from these variables, so they are emptied to keep
  // the caller's shell out of the build.
  for (std::string_view name : {"CFLAGS", "CXXFLAGS", "LDFLAGS"}) context.tool_environment[std::string(name)] = "";
  TRY_STATUS(set_search_path(context,
                             {inputs.sdk_bin, compiler.parent_path(), cmake.parent_path(), ninja.parent_path()},
                             start.path_entries, style));

  report_ready(context);
  return ToolSet{std::move(compiler), std::move(cmake), std::move(ninja),
                 {std::string(kRegistryArgument), std::string(kSystemRegistryArgument)}};
}

// Both flavours are compiled on every platform, as host and package rows are parameters; only the
// choice between them is made by the preprocessor.
Result<ToolSet> provision_build_tools(JobContext& context, const fs::path& package_root,
                                      const fs::path& installation_root, const fs::path& sdk_bin,
                                      std::string_view toolchain_archive, bool allow_installed) {
  const BuildToolInputs inputs{package_root, installation_root, sdk_bin, toolchain_archive, allow_installed};
#ifdef _WIN32
  return provision_windows_build_tools(context, inputs, native_tool_host(), pinned_windows_tool_rows());
#else
  return provision_linux_build_tools(context, inputs, native_tool_host(), pinned_linux_tool_rows());
#endif
}

Result<ToolSet> prepare_build_tools(JobContext& context, const fs::path& package_root,
                                    const fs::path& installation_root, const fs::path& sdk_bin,
                                    std::string_view toolchain_archive) {
  const bool allow = installed_tools_allowed(platform::get_environment(kIgnoreInstalledToolsVariable));
  return provision_build_tools(context, package_root, installation_root, sdk_bin, toolchain_archive, allow);
}

}  // namespace morvanta
