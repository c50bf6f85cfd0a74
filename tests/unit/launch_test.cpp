/*
 * Launches the game from a throwaway installation and compares exact results: argument lists,
 * progress events, error sentences and the files left on disk. Each test builds its own
 * Installation, whose context is passed to launch_game or game_arguments; progress events come
 * back through the callback and collect in the fixture until the test reads them. Environment
 * variables held by ScopedEnv steer a launch, so they have to be set before the call they should
 * affect.
 */
#include "game/launch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "base/text.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/test_support.h"

namespace morvanta {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempFolder;
using test::write_text;

// An installation with the stand-in game build and the demo game copy.
struct Installation {
  // Members initialise in declaration order, so dir has to precede root and release, which are
  // built from it. Destruction runs the other way: context goes first, while the mutex and events
  // used by its callback are still alive, and dir goes last.
  TempFolder dir;
  fs::path root = dir / "install";
  fs::path release = root / "out" / "build" / "win-amd64-release";
  // Guards events while the callback appends. The tests read events without it, after launch_game
  // has returned.
  std::mutex mutex;
  std::vector<ProgressEvent> events;
  JobContext context;

  // Without the headless marker, building the shader arguments also sets SDL_VIDEO_DRIVER to
  // offscreen; with it, that variable stays absent.
  explicit Installation(bool headless_marker = true) {
    // Has to come before the copies, because copy_file does not create missing parent folders.
    fs::create_directories(release);
    for (const char* name : {"morvanta", "morvanta_shader_tool", "morvanta_dlc_tool"})
      fs::copy_file(fs::path(MORVANTA_DEVKIT_GAME_DIR) / platform::program_name(name),
                    release / platform::program_name(name));
    write_text(release / "shader-precompile-v1.ready", "");
    if (headless_marker) write_text(release / "shader-precompile-headless-v1.ready", "");
    // Without the recursive option, fs::copy would take the files directly in the folder and leave
    // out its subfolders.
    fs::copy(fs::path(MORVANTA_SOURCE_DIR) / "assets" / "demo-game", root / "game", fs::copy_options::recursive);
    fs::create_directories(root / "user");
    // The callback holds this, so an Installation must stay where it was built. The mutex member
    // already rules out copying and moving it.
    auto created = create_job_context(
        [this](ProgressEvent e) {
          std::lock_guard<std::mutex> g(mutex);
          events.push_back(std::move(e));
        },
        root / "out" / "launcher" / "latest.log");
    // The ASSERT macros return from the function, which a constructor does not allow, hence
    // EXPECT.
    EXPECT_TRUE(created);
    context = std::move(*created);
  }
};

TEST(LaunchGame, PreparesShadersAndReportsTheProgressFile) {
  Installation install;
  ASSERT_TRUE(launch_game(install.context, install.root, true));
  // Only the end of the file is compared, so the rest may change with the demo game.
  EXPECT_TRUE(read_text(install.root / "cache" / "shader-precompile-progress.txt").ends_with(" 0 Complete\n"));
  ASSERT_FALSE(install.events.empty());
  EXPECT_EQ(install.events.front(), (ProgressEvent{"Preparing shaders", "Checking shader cache…", -1, 0}));
  bool pipelines = false;
  // One pipeline event with a percent of zero or more is enough; events with that title and a
  // negative percent do not count.
  for (const auto& e : install.events) pipelines |= e.title == "Creating graphics pipelines" && e.percent >= 0;
  EXPECT_TRUE(pipelines);
  EXPECT_FALSE(install.context.tool_environment.contains("SDL_VIDEO_DRIVER"));
  EXPECT_TRUE(fs::exists(install.root / "cache" / "shader-precompile.log"));
}

TEST(LaunchGame, CommandLineWordForWord) {
  Installation install(/*headless_marker=*/false);
  const std::string root = path_text(install.root);
  // The call also writes to context.tool_environment, so it has to run before the check of
  // SDL_VIDEO_DRIVER below.
  const std::vector<std::string> shaders = game_arguments(install.context, install.root, true);
  const std::vector<std::string> expected_shaders{
      "--title.game_root=" + root + "/game",
      "--app.user_root=" + root + "/user",
      "--app.cache_root=" + root + "/cache",
      "--log.file_name=" + root + "/cache/shader-precompile.log",
      "--gpu.d3d12.pipeline_creation_threads=4",
      "--gpu.d3d12.render_target_path=rov",
      "--morvanta.window_hidden=true",
      "--ui.fullscreen=false",
      "--morvanta.precompile_only=true",
      "--gpu.xenos.store_shaders=true",
      "--apu.mute=true",
      "--morvanta.shader_progress=" + root + "/cache/shader-precompile-progress.txt",
  };
  EXPECT_EQ(shaders, expected_shaders);
  // If the name were missing, operator[] would insert an empty string and the comparison would
  // fail.
  EXPECT_EQ(install.context.tool_environment["SDL_VIDEO_DRIVER"], "offscreen");

  const std::vector<std::string> play = game_arguments(install.context, install.root, false);
  // Play takes the first six of the twelve shader arguments in the same order, with the log file
  // in logs instead of cache.
  const std::vector<std::string> expected_play{
      "--title.game_root=" + root + "/game",         "--app.user_root=" + root + "/user",
      "--app.cache_root=" + root + "/cache",         "--log.file_name=" + root + "/logs/morvanta.log",
      "--gpu.d3d12.pipeline_creation_threads=4", "--gpu.d3d12.render_target_path=rov",
  };
  EXPECT_EQ(play, expected_play);
}

TEST(LaunchGame, ManagedPlayOverridesALanguageTheDiscLacks) {
  Installation install;
  const fs::path cooked = install.root / "game" / "Velmoor" / "CookedXbox360";
  // There are Coalesced files for FRA and INT and a voice file for JPN. The settings ask for
  // language RUS and voice language INT, neither of which has a file of its kind here, so the
  // expected overrides are INT and auto.
  write_text(cooked / "Coalesced_FRA.bin", "");
  write_text(cooked / "Coalesced_INT.bin", "");
  write_text(cooked / "voiceresource_LOC_JPN.xxx", "");
  write_text(install.root / "user" / "pc-settings.toml", "morvanta_language = \"RUS\"\nmorvanta_voice_language = \"INT\"\n");
  {
    ScopedEnv managed("TARVEXLAUNCHER", "1");
    const auto args = game_arguments(install.context, install.root, false);
    // Six arguments grow to eight: the two language overrides go in at positions 4 and 5 and push
    // the pipeline threads from 4 to 6. ASSERT is needed because the lines below index into the
    // list.
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[4], "--morvanta.language=INT");
    EXPECT_EQ(args[5], "--morvanta.voice_language=auto");
    EXPECT_EQ(args[6], "--gpu.d3d12.pipeline_creation_threads=4");
  }
  // The variable ended with the block, so the overrides are gone although the settings and game
  // files are unchanged.
  EXPECT_EQ(game_arguments(install.context, install.root, false).size(), 6u);
}

TEST(LaunchGame, PlaysUntilTheGameExitsAndReportsFailures) {
  Installation install;
  // Stays set until the test ends, so it applies to the second launch too, beside the exit code.
  ScopedEnv quit("MORVANTA_DEVKIT_QUIT_AFTER", "0");
  ASSERT_TRUE(launch_game(install.context, install.root, false));
  ASSERT_FALSE(install.events.empty());
  EXPECT_EQ(install.events.front(), (ProgressEvent{"Game is running", "Waiting for tool output...", -1, 0}));
  EXPECT_TRUE(fs::exists(install.root / "logs" / "morvanta.log"));

  // The 3 set here has to come back as "code 3" in the error sentence.
  ScopedEnv code("MORVANTA_DEVKIT_EXIT_CODE", "3");
  auto failed = launch_game(install.context, install.root, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_text(),
            path_text(install.release / platform::program_name("morvanta")) +
                " failed (code 3). Open the setup log for details, then retry.");
}

TEST(LaunchGame, ShaderRefusals) {
  {
    Installation install;
    // Lives only in this block, so the second half runs without it and its refusal comes from the
    // deleted marker file.
    ScopedEnv broken("MORVANTA_DEVKIT_SHADER_FAIL", "1");
    auto failed = launch_game(install.context, install.root, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().full_text(),
              "Shader preparation did not finish. Check cache/shader-precompile.log before retrying.");
  }
  Installation install;
  fs::remove(install.release / "shader-precompile-v1.ready");
  auto refused = launch_game(install.context, install.root, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().full_text(), "Update or rebuild this installation before preparing shaders.");
}

#ifndef _WIN32
// A game that leaves bytes that are not UTF-8 in its progress file: the read of
// that file fails, which is reported as such rather than as an unfinished run.
TEST(LaunchGame, ProgressFileThatIsNotTextIsAReadError) {
  Installation install;
  const fs::path game = install.release / "morvanta";
  fs::remove(game);
  // The script looks through its arguments for the progress option, takes what follows the first
  // equals sign as the path and writes one line there. Octal 377 is the byte 0xFF, which occurs in
  // no valid UTF-8. A successful printf makes the script exit with 0, so the launch gets as far as
  // reading the file.
  write_text(game,
             "#!/bin/sh\n"
             "for a; do case \"$a\" in --morvanta.shader_progress=*) f=\"${a#*=}\";; esac; done\n"
             "printf '1 1 0 Complete\\377\\n' > \"$f\"\n");
  // Adds the execute permission, without which the script could not be started.
  fs::permissions(game, fs::perms::owner_all);
  auto failed = launch_game(install.context, install.root, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_text(),
            "Read " + path_text(install.root / "cache" / "shader-precompile-progress.txt") +
                ": The file is not valid UTF-8 text.");
}
#endif

}  // namespace
}  // namespace morvanta
