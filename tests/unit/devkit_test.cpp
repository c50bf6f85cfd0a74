// The development kit: the embedded archives, the code generator, the stand-in
// game and DLC tool, and the whole kit build with the host tools.
#include "packages/embedded.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "packages/archive.h"
#include "platform/platform.h"
#include "support/dlc_fixtures.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

using test::read_text;
using test::TempFolder;
using test::write_text;

// One archive entry, read fully into memory. hardlink holds the name of the entry it links to and
// stays empty for an entry that is no hard link.
struct Member {
  std::string name;
  std::string data;
  unsigned mode = 0;
  unsigned type = 0;  // AE_IFREG, AE_IFDIR, ...
  std::string hardlink;
};

// A whole archive in memory. by_name points at elements of members, so members must not grow once
// the map is filled, and a copied Archive would still point into the original. Returning one from
// read_archive works because moving a vector keeps its elements where they are.
struct Archive {
  int format = 0;
  int filter = ARCHIVE_FILTER_NONE;
  std::vector<Member> members;
  std::map<std::string, const Member*> by_name;
  // Gives null for an absent name, so callers assert on the result before they use it.
  const Member* find(const std::string& name) const {
    const auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
  }
};

// Reads an archive with libarchive rather than the launcher's extractors, so the layout checks do
// not depend on them. If a name occurs twice, members keeps both entries and by_name points at the
// later one.
Archive read_archive(std::string_view bytes) {
  Archive result;
  archive* a = archive_read_new();
  // Just ZIP and tar, plain or gzip-compressed, are enabled; another format makes the calls below
  // fail instead of being read quietly.
  archive_read_support_format_zip(a);
  archive_read_support_format_tar(a);
  archive_read_support_filter_gzip(a);
  // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a function
  // that returns an Archive cannot do.
  EXPECT_EQ(archive_read_open_memory(a, bytes.data(), bytes.size()), ARCHIVE_OK) << archive_error_string(a);
  archive_entry* entry = nullptr;
  int status = 0;
  // The loop ends at the first status that is not ARCHIVE_OK. The check for ARCHIVE_EOF after it
  // tells the proper end from a damaged entry, and a mere warning fails there too.
  while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    Member m;
    m.name = archive_entry_pathname(entry);
    m.mode = archive_entry_perm(entry);
    m.type = archive_entry_filetype(entry);
    if (const char* link = archive_entry_hardlink(entry)) m.hardlink = link;
    char buffer[65536];
    la_ssize_t got = 0;
    while ((got = archive_read_data(a, buffer, sizeof buffer)) > 0) m.data.append(buffer, static_cast<std::size_t>(got));
    // archive_read_data gives 0 at the end of an entry and a negative value on an error, so a
    // cut-off entry is noticed here.
    EXPECT_GE(got, 0) << m.name << ": " << archive_error_string(a);
    result.members.push_back(std::move(m));
    // libarchive knows the format only after it has read a header, so it is taken inside the loop.
    // An archive without entries leaves it at 0.
    result.format = archive_format(a);
  }
  EXPECT_EQ(status, ARCHIVE_EOF) << archive_error_string(a);
  // Has to be read before archive_read_free, which destroys the reader.
  result.filter = archive_filter_code(a, 0);
  archive_read_free(a);
  // The map is filled after the last push_back, because a growing vector moves its elements and
  // would leave earlier pointers dangling.
  for (const auto& m : result.members) result.by_name[m.name] = &m;
  return result;
}

// Unpacks an embedded kit with the launcher's own extractors, so the archives
// are held to the launcher's rules.
void extract(std::string_view bytes, const fs::path& destination, bool tarball = false) {
  // The helper returns void so that it can use ASSERT. A failure leaves only the helper, and the
  // calling test goes on to its next line.
  fs::create_directories(destination);
  if (!tarball) {
    const Status unpacked = extract_embedded_zip(bytes, destination);
    ASSERT_TRUE(unpacked) << unpacked.error().full_text();
    return;
  }
  // The tarball extractor takes a file, so the bytes are first written next to the destination as
  // <destination>.tar.gz, where they do not mix with the unpacked files.
  const fs::path file = destination.string() + ".tar.gz";
  write_text(file, bytes);
  const Status unpacked = extract_compiler_tarball(file, destination);
  ASSERT_TRUE(unpacked) << unpacked.error().full_text();
}

// Makes one shell word in which nothing is expanded. A single quote inside closes the word, adds
// an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
// With both overloads a string literal would be ambiguous, since it converts equally well to a
// string and to a path. That is why the calls with the CMake macro wrap it in std::string.
std::string quote(const fs::path& path) { return quote(path.string()); }

// Runs a shell command line; the exit code of the command.
int run(const std::string& command) {
  // std::system goes through the shell, which the redirections and env prefixes of the callers
  // rely on. A shell that could not be started or did not exit normally gives -1, which differs
  // from every real exit code.
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The order is part of the contract: sdk.json must list the patches in this sequence, and the SDK
// identity hashes them in it.
const std::vector<std::string> kPatchNames = {
    "rexglue-fixes.patch", "rexglue-shader-precompile.patch", "rexglue-live-settings.patch",
    "rexglue-input.patch", "rexglue-game.patch", "rexglue-unicode.patch", "rexglue-shader-cancel.patch",
    "rexglue-readback-lifetime.patch", "rexglue-descriptor-heaps.patch", "rexglue-dred.patch",
    "rexglue-dxbc-bounds.patch", "rexglue-achievement-toast.patch", "rexglue-native-pso-cache.patch",
    "rexglue-shader-validation.patch", "rexglue-shader-packets.patch", "rexglue-memexport-ranges.patch",
    "rexglue-copy-export-readback.patch", "rexglue-render-failures.patch"};

// Libraries that the SDK must hold under bin. The kit build must also place an identical copy of
// each one beside the built game.
const std::vector<std::string> kRuntimeLibraries = {
    "rexapp.dll", "rexapu.dll", "rexapu-sdl3.dll", "rexbase.dll", "rexfilesystem.dll", "rexgpu.dll",
    "rexgpu-xenos-d3d12.dll", "rexgpu-xenos-null.dll", "rexgpu-xenos-vulkan.dll", "rexhid.dll",
    "rexhid-sdl3.dll", "rexhid-xinput.dll", "rexkernel.dll", "rexppc.dll", "rexui.dll", "rexui-sdl3.dll",
    "rexxam.dll", "rexxbdm.dll", "SDL3.dll"};

// The C++ runtime libraries in the SDK's bin folder, which must all carry one exact file version.
const std::vector<std::string> kCppRuntime = {
    "msvcp140.dll", "msvcp140_atomic_wait.dll", "vcruntime140.dll", "vcruntime140_1.dll",
    "msvcp140_1.dll", "msvcp140_2.dll", "msvcp140_codecvt_ids.dll", "vcruntime140_threads.dll", "concrt140.dll"};

// The file version (major, minor, build, revision) of a PE file's version resource,
// found through its VS_FIXEDFILEINFO signature.
std::optional<std::array<unsigned, 4>> pe_file_version(const std::string& bytes) {
  if (bytes.size() < 64 || bytes.compare(0, 2, "MZ") != 0) return std::nullopt;
  // The signature 0xFEEF04BD as it lies in the file, lowest byte first.
  const std::string signature("\xBD\x04\xEF\xFE", 4);
  const auto at = bytes.find(signature);
  // The last byte read below is at + 15, so 16 bytes from the signature must be present.
  if (at == std::string::npos || at + 16 > bytes.size()) return std::nullopt;
  // Reads a little-endian 16-bit number. The casts to unsigned char stop bytes of 0x80 and above
  // from being sign-extended: 35211 is stored as 8B 89 and must give 139 + 137 * 256.
  const auto u16 = [&](std::size_t o) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[o])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[o + 1])) << 8);
  };
  // dwFileVersionMS at +8 (minor, major), dwFileVersionLS at +12 (revision, build).
  return std::array<unsigned, 4>{u16(at + 10), u16(at + 8), u16(at + 14), u16(at + 12)};
}

// Checks the raw start of the archive, then the entries, and then the contents that other code
// depends on: the version, the patch list and the manifest lines.
TEST(EmbeddedSourceKit, IsAZipWithTheEntriesTheLauncherReads) {
  const std::string_view bytes = embedded_source_kit();
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string_view("PK\x03\x04", 4));
  const Archive kit = read_archive(bytes);
  // The mask drops the variant bits and keeps the format family, so it does not matter which kind
  // of ZIP libarchive reports.
  EXPECT_EQ(kit.format & ARCHIVE_FORMAT_BASE_MASK, ARCHIVE_FORMAT_ZIP);
  for (const char* name : {"CMakeLists.txt", "VERSION", "patches/sdk.json", "morvanta_manifest.toml",
                           "morvanta_japan_manifest.toml", "THIRD_PARTY.md", "src/game/main.cpp",
                           "src/dlc_tool/main.cpp", "src/shader_tool/main.cpp"})
    EXPECT_NE(kit.find(name), nullptr) << name;
  for (const auto& name : kPatchNames) EXPECT_NE(kit.find("patches/" + name), nullptr) << name;
  ASSERT_NE(kit.find("VERSION"), nullptr);
  // Compares the whole entry, so with the macro fixed to 0.1.25 below, VERSION must not end in a
  // line break.
  EXPECT_EQ(kit.find("VERSION")->data, MORVANTA_GAME_VERSION_TEXT);
  EXPECT_STREQ(MORVANTA_GAME_VERSION_TEXT, "0.1.25");

  const auto json = nlohmann::json::parse(kit.find("patches/sdk.json")->data);
  EXPECT_EQ(json.at("commit").get<std::string>(), MORVANTA_SDK_COMMIT);
  // Compares the lists as sequences, so a patch that is present but listed in another position
  // fails.
  EXPECT_EQ(json.at("patches").get<std::vector<std::string>>(), kPatchNames);

  // The manifests carry the three lines the launcher rewrites, unindented.
  for (const char* manifest : {"morvanta_manifest.toml", "morvanta_japan_manifest.toml"}) {
    // The line break put in front lets a key on the very first line match too. Each search text
    // starts with a line break, which is how indentation is ruled out; manifest_for finds the same
    // keys by the start of the line.
    const std::string text = "\n" + kit.find(manifest)->data;
    for (const char* key : {"\ngame_root = \"", "\nfile_path = \"", "\nout_directory_path = \""})
      EXPECT_NE(text.find(key), std::string::npos) << manifest << key;
  }
}

// Checks presence, the versions of the runtime libraries, and that the SDK was built from the same
// patches that the source kit carries.
TEST(EmbeddedSdkArchive, HoldsEveryRequiredFileAndTheKitsIdentity) {
  const std::string_view bytes = embedded_sdk_archive();
  ASSERT_GT(bytes.size(), 4u);
  const Archive sdk = read_archive(bytes);
  EXPECT_EQ(sdk.format & ARCHIVE_FORMAT_BASE_MASK, ARCHIVE_FORMAT_ZIP);
  const std::vector<std::string> top = {
      "morvanta-sdk.id", "bin/" + platform::program_name("rexglue"), "bin/rexglue-COPYING.txt",
      "bin/rexglue-NOTICE.txt", "include/rex/app/title_app.h", "include/renderdoc_app.h", "lib/rexapp.lib",
      "lib/rexfilesystem.lib", "lib/rexgpu.lib", "lib/rexhid.lib", "lib/rexui.lib",
      "lib/cmake/rexglue/rexglueConfig.cmake", "lib/cmake/rexglue/rexglueTargets-release.cmake",
      "lib/cmake/rexglue/rexglueModules-Release.cmake", "cmake/SDL3Config.cmake",
      "cmake/SDL3sharedTargets-release.cmake", "licenses/LICENSE", "licenses/SOURCES.txt"};
  for (const auto& name : top) {
    const Member* m = sdk.find(name);
    ASSERT_NE(m, nullptr) << name;
    // A folder or link under one of these names would still be found, so the entry type is checked
    // as well.
    EXPECT_EQ(m->type, static_cast<unsigned>(AE_IFREG)) << name;
  }
  // The generator is run straight from the unpacked SDK, so the execute bits for owner, group and
  // others must all be stored in the ZIP.
  EXPECT_EQ(sdk.find("bin/" + platform::program_name("rexglue"))->mode & 0111, 0111u);

  for (const auto& name : kCppRuntime) {
    const Member* m = sdk.find("bin/" + name);
    ASSERT_NE(m, nullptr) << name;
    const auto version = pe_file_version(m->data);
    ASSERT_TRUE(version) << name;
    // Major, minor, build and revision are fixed together; moving to another runtime means
    // changing this line.
    EXPECT_EQ(*version, (std::array<unsigned, 4>{14, 44, 35211, 0})) << name;
  }
  for (const auto& name : kRuntimeLibraries) {
    const Member* m = sdk.find("bin/" + name);
    ASSERT_NE(m, nullptr) << name;
    // Any version will do here. The check only requires that the file starts like a Windows
    // library and has a readable version resource.
    EXPECT_TRUE(pe_file_version(m->data)) << name;
  }

  // The identity, computed independently from the embedded source kit's patches.
  const Archive kit = read_archive(embedded_source_kit());
  // The identity is the commit followed, for each patch in order, by a line break and the SHA-256
  // of its content; the first 16 hex digits of the SHA-256 of that text are kept. Changing a patch
  // without rebuilding the SDK archive makes the two differ.
  std::string text = MORVANTA_SDK_COMMIT;
  for (const auto& name : kPatchNames) {
    const Member* patch = kit.find("patches/" + name);
    ASSERT_NE(patch, nullptr) << name;
    text += "\n" + sha256_hex(patch->data);
  }
  EXPECT_EQ(sdk.find("morvanta-sdk.id")->data, sha256_hex(text).substr(0, 16));
}

// Fixes the layout inside the tarball: three real programs, three hard links to them, and no
// entries for folders.
TEST(EmbeddedToolchainArchive, IsAGzipUstarWithTheReleaseMemberLayout) {
  const std::string_view bytes = embedded_toolchain_archive();
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string_view("\x1f\x8b", 2));
  const Archive tc = read_archive(bytes);
  // Compared without the mask used for the ZIP files, because the exact tar variant matters here.
  EXPECT_EQ(tc.format, ARCHIVE_FORMAT_TAR_USTAR);
  EXPECT_EQ(tc.filter, ARCHIVE_FILTER_GZIP);
  const auto x = [](const char* name) { return platform::program_name(name); };
  for (const auto& name : {x("bin/clang"), x("bin/lld-link"), x("bin/llvm-ar")}) {
    const Member* m = tc.find(name);
    ASSERT_NE(m, nullptr) << name;
    // These entries must carry the data themselves, since the aliases below link to them.
    EXPECT_TRUE(m->hardlink.empty()) << name;
    EXPECT_EQ(m->mode, 0755u) << name;
    EXPECT_FALSE(m->data.empty()) << name;
  }
  // Maps each alias to the entry that holds its content. The build test relies on the first pair
  // when it expects two links on the unpacked compiler.
  const std::map<std::string, std::string> links = {{x("bin/clang++"), x("bin/clang")},
                                                    {x("bin/llvm-lib"), x("bin/llvm-ar")},
                                                    {x("bin/llvm-ranlib"), x("bin/llvm-ar")}};
  for (const auto& [name, target] : links) {
    const Member* m = tc.find(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->hardlink, target) << name;
  }
  EXPECT_NE(tc.find("lib/clang/22/lib/windows/clang_rt.builtins-x86_64.lib"), nullptr);
  bool headers = false, licenses = false;
  for (const auto& m : tc.members) {
    // No folder has an entry of its own, so an extractor has to create parent folders from the
    // file names.
    EXPECT_NE(m.type, static_cast<unsigned>(AE_IFDIR)) << "folder member " << m.name;
    EXPECT_FALSE(m.name.ends_with("/")) << m.name;
    // The number of headers and licence files is left open; one of each kind is enough. The folder
    // name contains the compiler's major version, 22, and changes with it.
    headers = headers || m.name.starts_with("lib/clang/22/include/");
    licenses = licenses || m.name.starts_with("licenses/");
  }
  EXPECT_TRUE(headers);
  EXPECT_TRUE(licenses);
}

// A code-generation manifest like the launcher writes: the kit's, with absolute paths.
std::string manifest_for(const fs::path& game, const fs::path& generated) {
  // Starts from the manifest inside the embedded kit, so the tests follow its other settings
  // instead of repeating them. Only the lines that begin with one of the three keys are replaced;
  // the rest keep their content and order.
  const Archive kit = read_archive(embedded_source_kit());
  std::string text;
  std::istringstream lines(kit.find("morvanta_manifest.toml")->data);
  for (std::string line; std::getline(lines, line);) {
    // generic_string writes forward slashes, so no backslash has to be escaped inside the TOML
    // string.
    if (line.starts_with("game_root")) line = "game_root = \"" + game.generic_string() + "\"";
    if (line.starts_with("file_path")) line = "file_path = \"" + (game / "default.xex").generic_string() + "\"";
    if (line.starts_with("out_directory_path")) line = "out_directory_path = \"" + generated.generic_string() + "\"";
    text += line + "\n";
  }
  return text;
}

// Maps file names to contents, so two folders compare equal whatever order they are listed in. It
// reads one level and expects plain files there.
std::map<std::string, std::string> folder_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename().string()] = read_text(entry.path());
  return files;
}

const fs::path kDemoGame = fs::path(MORVANTA_SOURCE_DIR) / "assets/demo-game";
const fs::path kJapanGame = fs::path(MORVANTA_SOURCE_DIR) / "tests/fixtures/demo-game-japan";

// Generates twice from one game copy and once from the Japan copy. Equal output for the first two
// means that the output folder's path and the time of the run do not leak into the sources;
// different output for the third means that they depend on the game image.
TEST(DevkitCodeGenerator, WritesDeterministicSourcesThatFollowTheGameImage) {
  TempFolder dir;
  extract(embedded_sdk_archive(), dir / "sdk");
  const std::string rexglue = quote(dir / "sdk/bin" / platform::program_name("rexglue"));

  // The output folder names contain a blank on purpose, so quoting in the manifest and in the
  // generator is exercised too.
  write_text(dir / "a.toml", manifest_for(kDemoGame, dir / "gen a"));
  write_text(dir / "b.toml", manifest_for(kDemoGame, dir / "gen b"));
  write_text(dir / "j.toml", manifest_for(kJapanGame, dir / "gen j"));
  for (const char* m : {"a.toml", "b.toml", "j.toml"})
    ASSERT_EQ(run(rexglue + " codegen " + quote(dir / m) + " >/dev/null"), 0) << m;

  const auto a = folder_files(dir / "gen a");
  EXPECT_EQ(a.size(), 3u);
  EXPECT_TRUE(a.contains("morvanta_generated.h"));
  EXPECT_EQ(a, folder_files(dir / "gen b"));
  const auto j = folder_files(dir / "gen j");
  EXPECT_NE(a.at("morvanta_image.cpp"), j.at("morvanta_image.cpp"));
  EXPECT_NE(a.at("morvanta_functions.cpp"), j.at("morvanta_functions.cpp"));

  // A second run over unchanged inputs leaves the files untouched.
  const auto before = fs::last_write_time(dir / "gen a/morvanta_image.cpp");
  // Ninja decides what to rebuild by file times, so rewriting identical sources would compile the
  // game again after each run.
  ASSERT_EQ(run(rexglue + " codegen " + quote(dir / "a.toml") + " >/dev/null"), 0);
  EXPECT_EQ(fs::last_write_time(dir / "gen a/morvanta_image.cpp"), before);
}

// Each manifest has one fault and must be refused before the output folder is created. The cases
// share dir/gen, so a folder left by one case also fails the cases after it.
TEST(DevkitCodeGenerator, FailsWithoutWritingForABadManifest) {
  TempFolder dir;
  extract(embedded_sdk_archive(), dir / "sdk");
  const std::string rexglue = quote(dir / "sdk/bin" / platform::program_name("rexglue"));
  // The manifest written for this folder names a default.xex that does not exist.
  fs::create_directories(dir / "empty game");
  write_text(dir / "not-xex/default.xex", "MZ not a game image");
  const std::string no_out = manifest_for(kDemoGame, dir / "gen");
  // The third case cuts the valid manifest just before the output key; the last one has a string
  // that its line never closes.
  const std::map<std::string, std::string> cases = {
      {"missing file_path", manifest_for(dir / "empty game", dir / "gen")},
      {"not an image", manifest_for(dir / "not-xex", dir / "gen")},
      {"no out_directory_path", no_out.substr(0, no_out.find("out_directory_path"))},
      {"unterminated string", "[project]\ngame_root = \"x\n"},
  };
  for (const auto& [name, text] : cases) {
    write_text(dir / "m.toml", text);
    EXPECT_NE(run(rexglue + " codegen " + quote(dir / "m.toml") + " 2>/dev/null >/dev/null"), 0) << name;
    EXPECT_FALSE(fs::exists(dir / "gen")) << name;
  }
  EXPECT_NE(run(rexglue + " codegen " + quote(dir / "absent.toml") + " 2>/dev/null"), 0);
  // Called without a command the generator returns exactly 2, while for the bad manifests any
  // non-zero code will do.
  EXPECT_EQ(run(rexglue + " 2>/dev/null"), 2);
}

// The stand-in programs built from the kit against the demo game.
const fs::path kGameBin = MORVANTA_DEVKIT_GAME_DIR;

// The result of one run. log and progress stay empty if the game did not write them, so the
// callers' comparisons fail with a readable text.
struct GameRun {
  int code = -1;
  std::string log;
  std::string progress;
};

// Runs the stand-in game with the launcher's arguments 1 to 4, then `extra`.
GameRun run_game(const fs::path& program, const fs::path& root, const fs::path& game, const std::string& extra,
                 const std::string& env = "") {
  const fs::path log = root / "cache/game.log";
  const fs::path progress = root / "cache/shader-precompile-progress.txt";
  fs::create_directories(root / "cache");
  // Some tests run the game several times under one root. A progress file left from an earlier run
  // could end in Complete and hide that the new run wrote nothing.
  fs::remove(log);
  fs::remove(progress);
  // env first drops the switches that may come from the surrounding shell, then sets those of this
  // call; the removals have to come before the assignments. env and extra are inserted unquoted
  // because they may hold several words, so they must not contain paths with blanks.
  std::string command = "env -u SDL_VIDEO_DRIVER -u MORVANTA_DEVKIT_QUIT_AFTER -u MORVANTA_DEVKIT_EXIT_CODE "
                        "-u MORVANTA_DEVKIT_SHADER_FAIL MORVANTA_DEVKIT_SHADER_STEP_MS=1 " + env + " " +
                        quote(program) + " " + quote("--title.game_root=" + game.string()) + " " +
                        quote("--app.user_root=" + (root / "user").string()) + " " +
                        quote("--app.cache_root=" + (root / "cache").string()) + " " +
                        quote("--log.file_name=" + log.string()) +
                        " --gpu.d3d12.pipeline_creation_threads=4 --gpu.d3d12.render_target_path=rov " + extra +
                        " " + quote("--morvanta.shader_progress=" + progress.string()) + " >/dev/null 2>&1";
  GameRun result;
  result.code = run(command);
  if (fs::exists(log)) result.log = read_text(log);
  if (fs::exists(progress)) result.progress = read_text(progress);
  return result;
}

// Prepares shaders without a window: the ui.driver=none argument is the headless marker, and the
// log must confirm it.
constexpr const char* kHeadless =
    "--ui.driver=none --morvanta.precompile_only=true --gpu.xenos.store_shaders=true --apu.mute=true";
// The same preparation without the headless marker; it is run together with
// SDL_VIDEO_DRIVER=offscreen, so no display is needed.
constexpr const char* kHiddenWindow =
    "--morvanta.window_hidden=true --ui.fullscreen=false --morvanta.precompile_only=true "
    "--gpu.xenos.store_shaders=true --apu.mute=true";

// "N M F stage" of a progress file.
struct ProgressLine {
  unsigned long long done = 0, total = 0, failed = 0;
  std::string stage;
};
// Reads the three numbers and takes the rest of the line as the stage, which may contain blanks,
// as in "0 0 1 Pipeline creation failed".
std::optional<ProgressLine> parse_progress(const std::string& text) {
  ProgressLine p;
  std::istringstream in(text);
  if (!(in >> p.done >> p.total >> p.failed)) return std::nullopt;
  std::getline(in >> std::ws, p.stage);
  // A file without the closing line break may have been read half-written, so it does not count as
  // a progress line.
  if (!text.ends_with("\n")) return std::nullopt;
  return p;
}

// Runs the preparation headless, with a hidden window and with a forced failure, and reads the
// outcome from the progress file each time.
TEST(DevkitGame, PreparesShadersAndEndsTheProgressFileWithComplete) {
  TempFolder dir;
  const auto headless = run_game(kGameBin / platform::program_name("morvanta"), dir.path(), kDemoGame, kHeadless);
  ASSERT_EQ(headless.code, 0) << headless.log;
  const auto line = parse_progress(headless.progress);
  ASSERT_TRUE(line) << headless.progress;
  // Without this check a run that prepared nothing would pass, since done would equal total at 0.
  EXPECT_GT(line->total, 0u);
  EXPECT_EQ(line->done, line->total);
  EXPECT_EQ(line->failed, 0u);
  EXPECT_EQ(line->stage, "Complete");
  EXPECT_NE(headless.log.find("Creating graphics pipelines"), std::string::npos);
  EXPECT_NE(headless.log.find("UI driver: none (headless)"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir / "user"));
  bool cache = false;
  // Looks for one non-empty file and leaves the names open, so the cache layout can change without
  // touching this test.
  for (const auto& entry : fs::directory_iterator(dir / "cache/shaders")) cache = cache || entry.file_size() > 0;
  EXPECT_TRUE(cache);

  // Without the headless marker the launcher asks for a hidden window on the
  // offscreen video driver; the game takes that too.
  const auto hidden = run_game(kGameBin / platform::program_name("morvanta"), dir.path(), kDemoGame, kHiddenWindow,
                               "SDL_VIDEO_DRIVER=offscreen");
  ASSERT_EQ(hidden.code, 0) << hidden.log;
  // The 0 before Complete is the failure count, so this also requires that no pipeline failed.
  EXPECT_TRUE(hidden.progress.ends_with(" 0 Complete\n")) << hidden.progress;
  EXPECT_NE(hidden.log.find("UI driver: SDL, hidden window, video driver offscreen"), std::string::npos);

  // The failure switch leaves the failure line instead.
  const auto failed = run_game(kGameBin / platform::program_name("morvanta"), (dir / "f").string(), kDemoGame,
                               kHeadless, "MORVANTA_DEVKIT_SHADER_FAIL=1");
  // A failed preparation still exits with 0, so whoever starts the game has to read the progress
  // line to learn about it.
  EXPECT_EQ(failed.code, 0);
  EXPECT_EQ(failed.progress, "0 0 1 Pipeline creation failed\n");
}

// The extra arguments are empty here, so the game plays instead of preparing shaders. The chosen
// exit code 7 must come back unchanged.
TEST(DevkitGame, PlaysUntilQuitAfterAndRefusesAnotherGameCopy) {
  TempFolder dir;
  const fs::path game = kGameBin / platform::program_name("morvanta");
  const auto played = run_game(game, dir.path(), kDemoGame, "",
                               "MORVANTA_DEVKIT_QUIT_AFTER=0.1 MORVANTA_DEVKIT_EXIT_CODE=7");
  EXPECT_EQ(played.code, 7);
  EXPECT_NE(played.log.find("Game is running"), std::string::npos);
  EXPECT_EQ(run_game(game, dir.path(), kDemoGame, "", "MORVANTA_DEVKIT_QUIT_AFTER=0").code, 0);

  // Gives the environment switches and the exit code for each refusal: 3 for a game copy of
  // another edition, 2 for a switch with an unusable value.
  const std::map<std::string, std::pair<std::string, int>> refused = {
      {"other edition", {"MORVANTA_DEVKIT_QUIT_AFTER=0", 3}},
      {"bad exit code", {"MORVANTA_DEVKIT_QUIT_AFTER=0 MORVANTA_DEVKIT_EXIT_CODE=x", 2}},
      {"bad quit time", {"MORVANTA_DEVKIT_QUIT_AFTER=soon", 2}},
  };
  for (const auto& [name, c] : refused) {
    // The case's name selects the game copy, so renaming this row would quietly run it with the
    // matching copy.
    const fs::path copy = name == "other edition" ? kJapanGame : kDemoGame;
    EXPECT_EQ(run_game(game, dir.path(), copy, "", c.first).code, c.second) << name;
  }
  EXPECT_EQ(run(quote(game) + " --title.game_root=x 2>/dev/null"), 2);
  EXPECT_EQ(run(quote(game) + " stray 2>/dev/null"), 2);
}

// A costume package with the header fields the launcher's scan checks and 100 bytes of content.
std::string make_package(std::uint32_t title = 0x565707D0u) {
  // 38682 is where the content starts in this package, so the total size leaves 100 bytes for it.
  // PrepareWritesTheSameHeaderEveryTime cuts the package at the same offset to get the expected
  // content.
  test::PackageSpec package;
  package.magic = "LIVE";
  package.name = u"Knight Coat";
  package.title_id = title;
  package.size = 38682 + 100;
  return test::make_package(package);
}

TEST(DevkitDlcTool, PrepareWritesTheSameHeaderEveryTime) {
  TempFolder dir;
  const std::string tool = quote(kGameBin / platform::program_name("morvanta_dlc_tool"));
  // "Knight Coat" in UTF-16 with the high byte first: 11 characters, 22 bytes. The length is given
  // because the text contains zero bytes and would otherwise end at the first one.
  const std::string name("\0K\0n\0i\0g\0h\0t\0 \0C\0o\0a\0t", 22);
  write_text(dir / "pkg", make_package());
  ASSERT_EQ(run(tool + " prepare " + quote(dir / "pkg") + " " + quote(dir / "out1") + " >/dev/null"), 0);
  ASSERT_EQ(run(tool + " prepare " + quote(dir / "pkg") + " " + quote(dir / "out2") + " >/dev/null"), 0);
  const std::string header = read_text(dir / "out1/content.header");
  EXPECT_EQ(header, read_text(dir / "out2/content.header"));
  // 328 is 0x148. The fields read below end at 0x144, so the substr calls stay inside the header.
  ASSERT_GE(header.size(), 328u);
  EXPECT_EQ(header.substr(0x004, 4), std::string("\0\0\0\2", 4));
  // Two zero bytes must follow the name, so that leftovers behind it would be noticed.
  EXPECT_EQ(header.substr(0x008, name.size() + 2), name + std::string(2, '\0'));
  // The title ID 0x565707D0 is stored with its highest byte first.
  EXPECT_EQ(header.substr(0x140, 4), std::string("\x56\x57\x07\xD0", 4));
  EXPECT_TRUE(fs::is_directory(dir / "out1/content"));
  EXPECT_EQ(read_text(dir / "out1/content/package.data"), make_package().substr(38682));

  // Preparing again into a used folder gives the same output.
  ASSERT_EQ(run(tool + " prepare " + quote(dir / "pkg") + " " + quote(dir / "out1") + " >/dev/null"), 0);
  EXPECT_EQ(read_text(dir / "out1/content.header"), header);

  // 30000 bytes end before the content offset 38682, so the package breaks off before its content
  // begins.
  std::string truncated = make_package().substr(0, 30000);
  std::string zero_id = make_package();
  // Blanks out the 20-byte content ID and leaves the rest valid, so the refusal must come from the
  // ID.
  zero_id.replace(0x32C, 20, std::string(20, '\0'));
  std::string bad_magic = make_package();
  bad_magic.replace(0, 4, "ZIPS");
  const std::map<std::string, std::string> refused = {
      {"other title", make_package(0x12345678u)}, {"truncated", truncated},
      {"no content id", zero_id}, {"not a package", bad_magic}};
  for (const auto& [case_name, bytes] : refused) {
    write_text(dir / "bad", bytes);
    EXPECT_NE(run(tool + " prepare " + quote(dir / "bad") + " " + quote(dir / "bad-out") + " 2>/dev/null"), 0)
        << case_name;
    // The cases share one output folder, so a header written for one refused package would fail
    // the later ones too.
    EXPECT_FALSE(fs::exists(dir / "bad-out/content.header")) << case_name;
  }
  EXPECT_NE(run(tool + " prepare " + quote(dir / "missing") + " " + quote(dir / "bad-out") + " 2>/dev/null"), 0);
  EXPECT_EQ(run(tool + " 2>/dev/null"), 2);
}

// The main road of the kit on this machine: tools and SDK unpacked from the
// embedded archives, code generated from the demo game, then the game project
// configured and built with the host CMake and Ninja through the toolchain's
// forwarders, with a PATH that holds only the SDK and toolchain folders.
TEST(DevkitKitBuild, BuildsTheGameProjectThroughTheEmbeddedToolchain) {
  // The steps depend on each other: unpack the three archives, generate code from a copy of the
  // demo game, configure, build, run the result, then build again after the output folder has been
  // moved.
  TempFolder dir;
  const fs::path kit = dir / "kit", sdk = dir / "sdk", tc = dir / "llvm", root = dir / "install";
  extract(embedded_source_kit(), kit);
  extract(embedded_sdk_archive(), sdk);
  extract(embedded_toolchain_archive(), tc, true);
  fs::create_directories(root);
  fs::copy(kDemoGame, root / "game", fs::copy_options::recursive);
  const fs::path compiler = tc / "bin" / platform::program_name("clang++");
  ASSERT_TRUE(fs::is_regular_file(compiler));
  // The compiler must share its file with clang, which gives a link count of 2; an extractor that
  // made a copy instead would give 1.
  EXPECT_EQ(fs::hard_link_count(compiler), 2u);

  const fs::path manifest = root / "out/build/win/codegen.toml";
  write_text(manifest, manifest_for(root / "game", root / "out/generated"));
  // env -i empties the environment, and PATH names just the two unpacked bin folders. A build step
  // that calls some other host tool by its bare name therefore fails here; CMake and Ninja are
  // given by full path.
  const std::string env = "env -i HOME=" + quote(dir.path()) + " PATH=" + quote((sdk / "bin").string() + ":" +
                                                                                (tc / "bin").string()) + " ";
  ASSERT_EQ(run(env + quote(sdk / "bin/rexglue") + " codegen " + quote(manifest) + " >/dev/null"), 0);

  const fs::path staging = root / "out/build/game-staging";
  const fs::path build = root / "out/build/win";
  // -USDL3_DIR drops a remembered location so that SDL3 is searched for again, and the two
  // registry options keep CMake from picking up packages registered on this machine. The runtime
  // output folder points to staging, where the files are looked for below.
  const std::vector<std::string> configure = {
      "-DCMAKE_SUPPRESS_REGENERATION=ON", "-S", kit.string(), "-B", build.string(), "-G", "Ninja",
      "-DCMAKE_MAKE_PROGRAM=" MORVANTA_HOST_NINJA, "-DCMAKE_CXX_COMPILER=" + compiler.string(),
      "-DCMAKE_PREFIX_PATH=" + sdk.string(), "-Drexglue_DIR=" + (sdk / "lib/cmake/rexglue").string(), "-USDL3_DIR",
      "-DMORVANTA_GAME_DIR=" + (root / "game").string(),
      "-DMORVANTA_GENERATED_DIR=" + (root / "out/generated").string(), "-DMORVANTA_MANIFEST=" + manifest.string(),
      "-DBUILD_TESTING=OFF", "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=" + staging.string(), "-DCMAKE_BUILD_TYPE=Release",
      "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF"};
  std::string command = env + quote(std::string(MORVANTA_HOST_CMAKE));
  for (const auto& arg : configure) command += " " + quote(arg);
  ASSERT_EQ(run(command + " > " + quote(dir / "configure.log") + " 2>&1"), 0) << read_text(dir / "configure.log");
  // CMake prints this warning for variables given on the command line that the project does not
  // read, so a renamed or dropped option shows up here.
  EXPECT_EQ(read_text(dir / "configure.log").find("not used by the project"), std::string::npos)
      << read_text(dir / "configure.log");
  std::string cached_compiler;
  std::istringstream cache(read_text(build / "CMakeCache.txt"));
  // Cache lines look like CMAKE_CXX_COMPILER:FILEPATH=/path. The colon in the search keeps out
  // longer names such as CMAKE_CXX_COMPILER_AR.
  for (std::string line; std::getline(cache, line);)
    if (line.starts_with("CMAKE_CXX_COMPILER:")) cached_compiler = line.substr(line.find('=') + 1);
  EXPECT_EQ(cached_compiler, compiler.string());

  const std::string build_command = env + quote(std::string(MORVANTA_HOST_CMAKE)) + " --build " + quote(build) +
                                    " --target morvanta morvanta_shader_tool morvanta_dlc_tool --parallel 4";
  ASSERT_EQ(run(build_command + " > " + quote(dir / "build.log") + " 2>&1"), 0) << read_text(dir / "build.log");

  for (const char* program : {"morvanta", "morvanta_shader_tool", "morvanta_dlc_tool"}) {
    const fs::path path = staging / platform::program_name(program);
    EXPECT_TRUE(fs::is_regular_file(path)) << program;
  }
  for (const auto& library : kRuntimeLibraries) {
    ASSERT_TRUE(fs::is_regular_file(staging / library)) << library;
    // Compares contents, since an outdated library under the right name would pass a mere
    // existence check.
    EXPECT_EQ(read_text(staging / library), read_text(sdk / "bin" / library)) << library;
  }
  for (const char* marker : {"shader-precompile-v1.ready", "shader-precompile-headless-v1.ready"}) {
    ASSERT_TRUE(fs::is_regular_file(staging / marker)) << marker;
    // The marker files carry their meaning in their name and presence, so they must be empty.
    EXPECT_EQ(fs::file_size(staging / marker), 0u) << marker;
  }

  // The built game runs against the copy its code came from.
  const auto prepared = run_game(staging / platform::program_name("morvanta"), root, root / "game", kHeadless);
  EXPECT_EQ(prepared.code, 0) << prepared.log;
  EXPECT_TRUE(prepared.progress.ends_with(" 0 Complete\n")) << prepared.progress;

  // A published build moves the staging folder away; the next build restores it.
  fs::rename(staging, root / "out/build/win-amd64-release");
  // Repeats the build without configuring again. The object files are still in place and only the
  // outputs are gone, so the build has to notice missing files in staging, not just changed
  // sources.
  ASSERT_EQ(run(build_command + " > " + quote(dir / "build2.log") + " 2>&1"), 0) << read_text(dir / "build2.log");
  // Checks one file of each kind, a copied library, a marker and a linked program, because
  // different build rules put them there.
  EXPECT_TRUE(fs::is_regular_file(staging / "SDL3.dll"));
  EXPECT_TRUE(fs::is_regular_file(staging / "shader-precompile-v1.ready"));
  EXPECT_TRUE(fs::is_regular_file(staging / platform::program_name("morvanta_dlc_tool")));
}

}  // namespace
}  // namespace morvanta
