/*
 * Builds the command line for the built game and runs it, either to play or to prepare shaders.
 * The launch first turns the installation root into arguments, then hands these to the process
 * runner along with a watch on the progress file. Building the arguments may also change the job's
 * environment, so it has to come before the run. A shader run counts as done only when the
 * progress file says so afterwards, whatever the runner returned.
 */
#include "game/launch.h"

#include <chrono>

#include "base/text.h"
#include "core/files.h"
#include "core/launcher.h"
#include "install/layout.h"
#include "platform/platform.h"
#include "settings/schema.h"
#include "settings/settings_edit.h"
#include "settings/settings_file.h"
#include "tools/runner.h"

namespace morvanta {

namespace fs = std::filesystem;

namespace {

fs::path release_folder(const fs::path& root) { return InstallLayout(root).release(); }
fs::path progress_file(const fs::path& root) { return InstallLayout(root).shader_progress(); }
fs::path log_file(const fs::path& root, bool precompile) {
  const InstallLayout layout(root);
  return precompile ? layout.shader_log() : layout.game_log();
}

// Language overrides of a managed installation whose disc lacks the chosen language.
void add_language_overrides(const fs::path& root, std::vector<std::string>& arguments) {
  auto settings = load_game_settings(root);
  // Unreadable settings add no overrides and do not stop the launch.
  if (!settings) return;
  const std::optional<fs::path> installation = root;
  for (const SettingDefinition& definition : setting_definitions()) {
    const auto held = settings->values.find(definition.key);
    // A setting missing from the file is checked as an empty value.
    const std::string value = held == settings->values.end() ? std::string() : held->second;
    if (is_setting_value_available(installation, definition.key, value)) continue;
    // The first available option in definition order wins; if none is available, no argument is
    // added.
    for (const SettingOption& option : definition.options) {
      if (!is_setting_value_available(installation, definition.key, option.value)) continue;
      std::string key = definition.key;
      // Only the first underscore becomes a dot: a key "a_b_c" gives "--a.b_c=".
      if (const auto underscore = key.find('_'); underscore != std::string::npos) key[underscore] = '.';
      arguments.push_back("--" + key + "=" + option.value);
      break;
    }
  }
}

// Splits the text at white space and wants exactly four words: two whole numbers, "0" and
// "Complete". "812 812 0 Complete" passes; "812 812 3 Complete" and an empty file do not.
bool is_finished_progress(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && white_space_length(text, at)) at += white_space_length(text, at);
    if (at >= text.size()) break;
    std::size_t end = at;
    while (end < text.size() && !white_space_length(text, end)) ++end;
    parts.push_back(text.substr(at, end - at));
    at = end;
  }
  return parts.size() == 4 && parse_whole_number(parts[0]) && parse_whole_number(parts[1]) && parts[2] == "0" &&
         parts[3] == "Complete";
}

}  // namespace

std::vector<std::string> game_arguments(JobContext& context, const fs::path& root, bool precompile) {
  std::vector<std::string> arguments{
      "--title.game_root=" + path_text(root / "game"),
      "--app.user_root=" + path_text(root / "user"),
      "--app.cache_root=" + path_text(root / "cache"),
      "--log.file_name=" + path_text(log_file(root, precompile)),
  };
  if (!precompile && is_externally_managed()) add_language_overrides(root, arguments);
  arguments.emplace_back("--gpu.d3d12.pipeline_creation_threads=4");
  arguments.emplace_back("--gpu.d3d12.render_target_path=rov");
  if (precompile) {
    if (is_file(release_folder(root) / "shader-precompile-headless-v1.ready")) {
      arguments.emplace_back("--ui.driver=none");
    } else {
      // Stays set in the job's context after this call, which is how it reaches the run.
      context.tool_environment["SDL_VIDEO_DRIVER"] = "offscreen";
      arguments.emplace_back("--morvanta.window_hidden=true");
      arguments.emplace_back("--ui.fullscreen=false");
    }
    arguments.emplace_back("--morvanta.precompile_only=true");
    arguments.emplace_back("--gpu.xenos.store_shaders=true");
    arguments.emplace_back("--apu.mute=true");
    arguments.push_back("--morvanta.shader_progress=" + path_text(progress_file(root)));
  }
  return arguments;
}

Status launch_game(JobContext& context, const fs::path& root, bool precompile) {
  const fs::path release = release_folder(root);
  if (precompile) {
    // Checked before anything is written, so a build without the marker keeps its old progress and
    // log files.
    if (!is_file(release / "shader-precompile-v1.ready"))
      return fail("Update or rebuild this installation before preparing shaders.");
    // Emptied first: a "Complete" line left by an earlier run would otherwise pass the check at
    // the end.
    TRY_STATUS(write_file_atomically(progress_file(root), ""));
    report_progress(context, "Preparing shaders", "Checking shader cache…", -1);
  }
  const std::vector<std::string> arguments = game_arguments(context, root, precompile);
  TRY_STATUS(write_file_atomically(log_file(root, precompile), ""));

  ProgressFileWatch watch;
  watch.enabled = precompile;
  watch.last_check = std::chrono::steady_clock::now();
  watch.path = progress_file(root);
  // The watch only borrows the context, so both must live until the run returns.
  watch.context = &context;
  const fs::path program = release / platform::program_name("morvanta");
  TRY_STATUS(run_game_process(context, program, root, arguments, precompile ? "Preparing shaders" : "Game is running",
                              !precompile, &watch));
  if (!precompile) return {};

  // A run that ended without error may still have stopped early, so the file decides.
  TRY_ASSIGN(const std::string progress, read_text_file(progress_file(root), kSmallFileLimit));
  if (!is_finished_progress(progress))
    return fail("Shader preparation did not finish. Check cache/shader-precompile.log before retrying.");
  return {};
}

}  // namespace morvanta
