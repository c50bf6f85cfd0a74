// The development stand-in of the game. It takes the game's command line,
// checks the game image against its generated code, and then either plays
// (waits, or quits after MORVANTA_DEVKIT_QUIT_AFTER seconds) or prepares the
// shader cache with progress written to the progress file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <rex/app/title_app.h>

#include "devkit_env.h"
#include "image_check.h"
#include "morvanta_generated.h"
#include "shader_precompile.h"

namespace {

namespace fs = std::filesystem;

int fail_usage(const std::string& message) {
  std::fprintf(stderr, "morvanta: %s\n", message.c_str());
  return 2;
}

std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// The UI driver the options ask for; the stand-in draws nothing either way.
std::string ui_driver(const rex::app::Cvars& cvars) {
  // The first match wins: ui.driver=none beats a hidden window, and a hidden window beats
  // ui.fullscreen.
  if (cvars.get("ui.driver") == std::optional<std::string>("none")) return "none (headless)";
  if (cvars.is_true("morvanta.window_hidden")) {
    const char* video = std::getenv("SDL_VIDEO_DRIVER");
    return std::string("SDL, hidden window, video driver ") + (video && *video ? video : "default");
  }
  return cvars.is_true("ui.fullscreen") ? "SDL, fullscreen window" : "SDL window";
}

}  // namespace

// Settings and switches are checked before the log opens, so those errors reach standard error
// only. Fixed exit codes are 1 when shader files cannot be written, 2 for a bad option or switch
// or a log that does not open, and 3 for a wrong image; the configured exit code applies to the
// other endings.
int main(int argc, char** argv) {
  using namespace morvanta;
  rex::app::Cvars cvars;
  std::string error;
  if (!cvars.parse(argc, argv, error)) return fail_usage(error);

  std::string roots[4];
  // The order must match the uses of roots[0] to roots[3] below, which go by position. A setting
  // given with an empty value counts as missing.
  const char* required[4] = {"title.game_root", "app.user_root", "app.cache_root", "log.file_name"};
  for (int i = 0; i < 4; ++i) {
    const auto value = cvars.get(required[i]);
    if (!value || value->empty()) return fail_usage(std::string("missing --") + required[i] + "=<path>");
    roots[i] = *value;
  }
  const fs::path game_root = roots[0], user_root = roots[1], cache_root = roots[2];

  const auto exit_code = devkit::env_whole("MORVANTA_DEVKIT_EXIT_CODE", 0, 0, 255);
  if (!exit_code) return fail_usage("MORVANTA_DEVKIT_EXIT_CODE must be a whole number from 0 to 255");
  // Stays empty when the variable is unset, which later means running without end; a value of 0 is
  // present and quits at once.
  std::optional<double> quit_after;
  if (!devkit::env_seconds("MORVANTA_DEVKIT_QUIT_AFTER", quit_after))
    return fail_usage("MORVANTA_DEVKIT_QUIT_AFTER must be a number of seconds");
  const auto step_ms = devkit::env_whole("MORVANTA_DEVKIT_SHADER_STEP_MS", 10, 0, 60000);
  if (!step_ms) return fail_usage("MORVANTA_DEVKIT_SHADER_STEP_MS must be a whole number of milliseconds");

  rex::app::LogFile log;
  if (!log.open(roots[3])) return fail_usage("cannot open the log file " + roots[3]);
  log.line("Morvanta Brisquel " MORVANTA_GAME_VERSION " (development stand-in), " + std::string(rex::app::kSdkName));
  log.line(std::string("Edition: ") + generated::kEdition);
  // Each name in names() has a stored value, so get cannot come back empty here. A repeated
  // setting is logged once, at its first position with its last value.
  for (const auto& name : cvars.names()) log.line("cvar " + name + " = " + *cvars.get(name));

  const std::string image_problem = devkit::check_game_image(game_root / "default.xex");
  if (!image_problem.empty()) {
    log.line("Game files do not match this build: " + image_problem);
    std::fprintf(stderr, "morvanta: game files do not match this build: %s\n", image_problem.c_str());
    return 3;
  }
  std::error_code ec;
  fs::create_directories(user_root, ec);
  fs::create_directories(cache_root, ec);

  std::uint32_t r3 = 0x565707D0u;
  // Each result is the argument of the next call, so the functions form one chain and their order
  // matters to the checksum.
  for (std::size_t i = 0; i < generated::kFunctionCount; ++i) r3 = generated::call_function(i, r3);
  log.line("Entry checksum " + hex(r3));
  log.line("UI driver: " + ui_driver(cvars));

  if (cvars.is_true("morvanta.precompile_only")) {
    const auto progress = cvars.get("morvanta.shader_progress");
    // Needed in this mode only, so it is checked here and not with the required settings above.
    if (!progress || progress->empty()) return fail_usage("missing --morvanta.shader_progress=<path>");
    devkit::PrecompileOptions options;
    options.progress_file = *progress;
    options.cache_root = cache_root;
    options.store_shaders = cvars.is_true("gpu.xenos.store_shaders");
    options.step_milliseconds = static_cast<int>(*step_ms);
    options.fail = devkit::env_is("MORVANTA_DEVKIT_SHADER_FAIL", "1");
    // False means a file could not be written. The forced failure returns true once its failure
    // line is in the progress file, so such a run still ends with the configured exit code.
    if (!devkit::precompile_shaders(options, [&](const std::string& line) { log.line(line); })) {
      log.line("Shader preparation stopped: cannot write its files");
      std::fprintf(stderr, "morvanta: cannot write the shader progress or cache\n");
      return 1;
    }
    log.line("Exit code " + std::to_string(*exit_code));
    return static_cast<int>(*exit_code);
  }

  log.line("Game is running");
  std::printf("Morvanta Brisquel is running\n");
  // Standard output to a pipe is usually held in a buffer; without the flush a reader might not
  // see the line while the program sleeps.
  std::fflush(stdout);
  if (quit_after) {
    std::this_thread::sleep_for(std::chrono::duration<double>(*quit_after));
  } else {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // until the player closes it
  }
  log.line("Quit, exit code " + std::to_string(*exit_code));
  return static_cast<int>(*exit_code);
}
