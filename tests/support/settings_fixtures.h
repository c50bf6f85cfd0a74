#pragma once
// The settings page's defaults as the settings tests expect them.
#include <string>
#include <utility>
#include <vector>

namespace morvanta::test {

// Every page setting but the window size with the value a file that sets
// nothing gives, in key order. The window size is one page value, "2560x1440",
// kept in two file keys, window_height and window_width, that sort after these.
inline const std::vector<std::pair<std::string, std::string>> kDefaultsBesideWindowSize = {
    {"anisotropic_override", "5"},      {"fullscreen", "true"},
    {"morvanta_depth_of_field", "true"}, {"morvanta_film_grain", "true"},
    {"morvanta_fps", "60"},             {"morvanta_language", "INT"},
    {"morvanta_shadow_resolution", "0"}, {"morvanta_vignette", "true"},
    {"morvanta_voice_language", "auto"}, {"present_dither", "false"},
    {"present_letterbox", "true"},      {"resolution_scale", "2"},
    {"swap_post_effect", "none"},       {"vsync", "true"},
};

}  // namespace morvanta::test
