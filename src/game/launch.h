#pragma once
// Starting the built game: to play (waiting until the player quits) or to
// prepare its shaders headless.
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/job.h"

namespace morvanta {

// The game's arguments, word for word; may add SDL_VIDEO_DRIVER to the job's
// environment for a headless run of a build without the headless marker.
std::vector<std::string> game_arguments(JobContext& context, const std::filesystem::path& root, bool precompile);

// Plays (precompile false) or prepares shaders (true) and waits for the game to exit.
Status launch_game(JobContext& context, const std::filesystem::path& root, bool precompile);

}  // namespace morvanta
