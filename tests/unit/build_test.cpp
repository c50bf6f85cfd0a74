/*
 * Covers the steps around a build of the game: paths written into a manifest's text, the length
 * limit on object paths, the choice to start CMake afresh, and a build that ends at its manifest.
 * The first two groups pass plain strings and compare the returned text or error. The CMake cases
 * share one temporary folder and run in sequence, each building on the files left by the step
 * before. The last test runs build_game on a copied demo game and checks its error and what it
 * left on disk.
 */
#include "install/build.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "install/checks.h"
#include "platform/platform.h"
#include "support/launcher_run.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::write_text;

TEST(RewriteManifestPaths, RewritesTheThreeKeysAndKeepsEverythingElse) {
  const fs::path game = "/Games/Install/game", generated = "/Games/Install/out/generated";
  struct Case {
    const char* name;
    std::string in, out;
  };
  // game_root takes the game folder, file_path that folder plus /default.xex, and
  // out_directory_path the generated folder, whatever value stood there before. A key counts when
  // it starts its line and its name is complete.
  const Case cases[] = {
      {"the kit's manifest",
       "[project]\ngame_root = \"game\"\nname = \"x\"\n\n[entrypoint]\nfile_path = \"game/default.xex\"\n"
       "out_directory_path = \"generated\"\n",
       "[project]\ngame_root = \"/Games/Install/game\"\nname = \"x\"\n\n[entrypoint]\n"
       "file_path = \"/Games/Install/game/default.xex\"\nout_directory_path = \"/Games/Install/out/generated\"\n"},
      {"no blanks around =", "game_root=x\n", "game_root = \"/Games/Install/game\"\n"},
      {"indented keys stay", "  game_root = \"x\"\n", "  game_root = \"x\"\n"},
      {"longer key names stay", "game_root_extra = 1\nfile_paths = 2\n", "game_root_extra = 1\nfile_paths = 2\n"},
      {"CR LF loses the rewritten line's CR", "game_root = x\r\nother = y\r\n",
       "game_root = \"/Games/Install/game\"\nother = y\r\n"},
      {"every matching line", "file_path = a\nfile_path = b", "file_path = \"/Games/Install/game/default.xex\"\n"
                                                              "file_path = \"/Games/Install/game/default.xex\""},
      {"no key at all", "title = 1\n", "title = 1\n"},
  };
  for (const auto& c : cases) {
    auto result = rewrite_manifest_paths(c.in, game, generated);
    ASSERT_TRUE(result) << c.name;
    // The comparison is exact to the last byte: the "every matching line" input has no final line
    // break, and its result must not gain one.
    EXPECT_EQ(*result, c.out) << c.name;
  }
}

TEST(RewriteManifestPaths, EscapesQuotesAndRefusesInvalidUnicode) {
  auto quoted = rewrite_manifest_paths("game_root = x\n", "/a\"b\\c", "/g");
  ASSERT_TRUE(quoted);
  // The quote comes back escaped, while the backslash comes back as a forward slash.
  EXPECT_EQ(*quoted, "game_root = \"/a\\\"b/c\"\n");
  // A line break in a folder name stays inside the value: no line of its own.
  auto broken = rewrite_manifest_paths("game_root = x\nfile_path = y\n",
                                       "/a\nout_directory_path = '/elsewhere'\r\t\x01", "/g");
  ASSERT_TRUE(broken);
  EXPECT_EQ(*broken,
            "game_root = \"/a\\nout_directory_path = '/elsewhere'\\r\\t\\u0001\"\n"
            "file_path = \"/a\\nout_directory_path = '/elsewhere'\\r\\t\\u0001/default.xex\"\n");
  auto invalid = rewrite_manifest_paths("game_root = x\n", "/bad\xff", "/g");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().full_text(), "The installation path is not valid Unicode.");
}

TEST(CheckNinjaPathLength, OnlyObjectPathsOf256UnitsOrMoreFail) {
  const fs::path build = "/b";  // "/b/" is three units
  // `total` counts the whole path: "/b/" (3), the name, and ".obj" (4). For 255 the name grows to
  // 248 characters. A one-character filler lands exactly on the total; a longer one could
  // overshoot it.
  const auto object_of_length = [&](std::size_t total, std::string_view filler = "a") {
    std::string name = "CMakeFiles/";
    while (3 + name.size() + 4 < total) name += filler;
    return name + ".obj";
  };
  EXPECT_TRUE(check_ninja_path_length(build, object_of_length(255) + ": CXX_COMPILER__morvanta_Release\n"));
  // The phony line comes first, so the check has to read on past a line that names no object.
  auto too_long = check_ninja_path_length(build, "x: phony\n" + object_of_length(256) + ": CXX_COMPILER\r\n");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().full_text(),
            "The installation path is too long for Ninja. Choose a shorter folder closer to the drive root.");
  // Libraries, executables and lines without a rule are not judged.
  EXPECT_TRUE(check_ninja_path_length(build, std::string(300, 'x') + ".lib: CXX_STATIC_LIBRARY\n" +
                                                 std::string(300, 'y') + ".obj\n"));
  // A character outside the basic plane counts as two units.
  std::string wide = "CMakeFiles/";
  for (int i = 0; i < 60; ++i) wide += "\xF0\x9F\x98\x80";  // 120 units in 240 bytes
  while (3 + wide.size() - 120 + 4 < 256) wide += "a";  // bytes minus 120 = units
  // Here 11 + 120 + 118 units of name, plus 3 and 4, make 256. Counted as code points the path
  // would be 196 long and pass.
  EXPECT_FALSE(check_ninja_path_length(build, wide + ".obj: CXX\n"));
  // One "a" fewer gives 255 units, which passes although the path takes 375 bytes: the limit is
  // not on bytes.
  EXPECT_TRUE(check_ninja_path_length(build, wide.substr(0, wide.size() - 1) + ".obj: CXX\n"));
}

TEST(ResetStaleCmakeCache, FreshOnlyForAnotherFolderCompilerOrFailedDetection) {
  TempFolder dir;
  const fs::path source = dir / "source", build = dir / "build", compiler = dir / "bin" / "clang++";
  fs::create_directories(source);
  fs::create_directories(build);
  write_text(compiler, "");
  const std::vector<std::string> plain{"-DCMAKE_SUPPRESS_REGENERATION=ON"};
  const std::vector<std::string> fresh{"-DCMAKE_SUPPRESS_REGENERATION=ON", "--fresh"};

  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), plain);  // first build

  // The CR before each line break must not count as part of the value, or this cache would look
  // like another folder's.
  const std::string matching = "CMAKE_HOME_DIRECTORY:INTERNAL=" + source.string() +
                               "\r\nCMAKE_CXX_COMPILER:FILEPATH=" + compiler.string() + "\r\n";
  write_text(build / "CMakeCache.txt", matching);
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), plain);

  write_text(build / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=" + (dir / "moved").string() + "\n");
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), fresh);
  // This cache has no home directory entry, so the differing compiler alone must bring --fresh.
  write_text(build / "CMakeCache.txt", "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/other\n");
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), fresh);

  // Failed compiler detection two levels down, together with another compiler: one --fresh.
  write_text(build / "CMakeFiles" / "3.25.1" / "CMakeCXXCompiler.cmake", "set(CMAKE_CXX_COMPILER_ID \"\")\r\n");
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), fresh);
  write_text(build / "CMakeCache.txt", matching);
  // With folder and compiler matching again, the empty compiler id is the one reason left for
  // --fresh.
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), fresh);

  // Deeper than two levels below CMakeFiles is not looked at.
  fs::remove_all(build / "CMakeFiles");
  write_text(build / "CMakeFiles" / "a" / "b" / "CMakeCXXCompiler.cmake", "set(CMAKE_CXX_COMPILER_ID \"\")\n");
  EXPECT_EQ(reset_stale_cmake_cache(source, build, compiler), plain);
}

// The edition's manifest is read from the mirrored kit: a missing file gives the
// system's own sentence alone, and bytes that are not UTF-8 are refused before
// anything is generated.
TEST(BuildGame, UnreadableKitManifestEndsTheBuild) {
  struct Case {
    const char* name;
    std::optional<std::string> manifest;  // none: the kit lacks the file
    std::string sentence;                 // empty: the system's error for opening the file
  };
  const Case cases[] = {
      {"missing", std::nullopt, ""},
      {"not UTF-8", std::string("game_root = \"\xFF\"\n"), "The file is not valid UTF-8 text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const fs::path kit = temp / "kit", installation = temp / "install";
    fs::create_directories(installation);
    fs::copy(test::demo_game_folder(), installation / "game", fs::copy_options::recursive);
    // The manifest's name depends on the executable found in the game folder, so the test asks for
    // it instead of fixing a name.
    const auto manifest_name = verify_game_executable(installation / "game");
    ASSERT_TRUE(manifest_name) << manifest_name.error().full_text();
    // Written in both cases, so that in the "missing" case the kit still exists and lacks just the
    // manifest.
    write_text(kit / "VERSION", "0.1.25\n");
    if (c.manifest) write_text(kit / *manifest_name, *c.manifest);

    auto context = create_job_context([](ProgressEvent) {}, temp / "latest.log");
    ASSERT_TRUE(context);
    // The sdk folder is not created and the tool set is empty; the manifest's error must come
    // before either of them matters.
    const Status built = build_game(*context, kit, installation, temp / "sdk", ToolSet{});
    ASSERT_FALSE(built);
    std::string expected = c.sentence;
    if (expected.empty()) {
      // Opening the same path in the mirror yields the platform's own wording for the expected
      // text, and shows that the mirror holds no such file.
      auto opened = platform::open_file(installation / "out/source" / *manifest_name, platform::OpenMode::read);
      ASSERT_FALSE(opened);
      expected = opened.error().full_text();
    }
    EXPECT_EQ(built.error().full_text(), expected);
    EXPECT_FALSE(fs::exists(installation / "out/build/win/codegen.toml"));
  }
}

}  // namespace
}  // namespace morvanta
