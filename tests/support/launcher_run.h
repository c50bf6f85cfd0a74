#pragma once
// The built launcher as a process, for the end-to-end tests and the launcher
// benchmarks: where it and the demo inputs are, its neutral environment and
// its command lines. No GoogleTest here; the benchmarks use it too.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process_run.h"

namespace morvanta::test {

fs::path launcher_program();
fs::path demo_game_folder();          // assets/demo-game
fs::path demo_disc_image();           // build/dev/demo-game.iso
fs::path disc_package_zip();          // the Disc package the loopback server hands out
// Where the Disc row downloads from, below the test server's base address.
inline constexpr std::string_view kDiscPackagePath =
    "XboxDev/extract-xiso/releases/download/build-202609111233/extract-xiso-Win64_Release.zip";
// The loopback server answers release downloads from its releases/ folder.
inline constexpr std::string_view kDiscPackageServed = "releases/extract-xiso-Win64_Release.zip";

// Not managed, no data folder from the environment, no fault, no test server,
// the stand-in game quitting at once; then `extra` on top.
EnvOverlay neutral_launcher_environment(const EnvOverlay& extra = {});

// Runs the launcher with the neutral environment, `extra`'s and then `environment`.
ProcessOutcome run_launcher(const std::vector<std::string>& arguments, const EnvOverlay& environment = {},
                            const RunOptions& extra = {});

// "--prepare --data=<data> [--game=<game>] [both acceptance flags]".
std::vector<std::string> prepare_arguments(const fs::path& data, const std::optional<fs::path>& game,
                                           bool accept = true);
std::vector<std::string> play_arguments(const fs::path& data);

}  // namespace morvanta::test
