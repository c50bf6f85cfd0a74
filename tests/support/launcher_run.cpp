/*
 * Locates the built launcher and its demo inputs from compile-time paths, and runs the launcher
 * through run_process in a controlled environment. Environment layers are merged from weakest to
 * strongest, so a test states only what differs from the neutral set.
 */
#include "support/launcher_run.h"

namespace morvanta::test {

fs::path launcher_program() { return MORVANTA_LAUNCHER_PATH; }
fs::path demo_game_folder() { return fs::path(MORVANTA_SOURCE_DIR) / "assets" / "demo-game"; }
fs::path demo_disc_image() { return fs::path(MORVANTA_BINARY_DIR) / "demo-game.iso"; }
fs::path disc_package_zip() {
  return fs::path(MORVANTA_BINARY_DIR) / "devkit" / "packages" / "extract-xiso-Win64_Release.zip";
}

EnvOverlay neutral_launcher_environment(const EnvOverlay& extra) {
  // Each variable is listed even when empty: the overlay is applied to the test's own environment,
  // so a name left out would keep whatever value the developer's shell had exported.
  static const EnvOverlay neutral = {
      {"TARVEXLAUNCHER", ""},
      {"TARVEXLAUNCHER_DATA", ""},
      {"MORVANTA_TEST_FAULT", ""},
      {"MORVANTA_TEST_BASE_URL", ""},
      {"MORVANTA_TEST_HASH_HOLD", ""},
      {"MORVANTA_TEST_HASH_FAIL", ""},
      {"MORVANTA_IGNORE_INSTALLED_TOOLS", ""},
      {"MORVANTA_DEVKIT_QUIT_AFTER", "0"},
      {"MORVANTA_DEVKIT_EXIT_CODE", ""},
      {"MORVANTA_DEVKIT_SHADER_STEP_MS", ""},
      {"MORVANTA_DEVKIT_SHADER_FAIL", ""},
  };
  return merge_environment(neutral, extra);
}

ProcessOutcome run_launcher(const std::vector<std::string>& arguments, const EnvOverlay& environment,
                            const RunOptions& extra) {
  RunOptions options = extra;
  // The merged result replaces the copied options' environment. With the same name in all three
  // layers, `environment` beats `extra.environment`, which beats the neutral value.
  options.environment = merge_environment(neutral_launcher_environment(extra.environment), environment);
  return run_process(launcher_program(), arguments, options);
}

std::vector<std::string> prepare_arguments(const fs::path& data, const std::optional<fs::path>& game, bool accept) {
  std::vector<std::string> arguments{"--prepare", "--data=" + data.string()};
  if (game) arguments.push_back("--game=" + game->string());
  if (accept) {
    arguments.emplace_back("--accept-msvc-license");
    arguments.emplace_back("--accept-windows-sdk-license");
  }
  return arguments;
}

std::vector<std::string> play_arguments(const fs::path& data) { return {"--play", "--data=" + data.string()}; }

}  // namespace morvanta::test
