#pragma once
// Logic both platform implementations share. Only files of src/platform include it.
#include <algorithm>
#include <utility>
#include <vector>

namespace morvanta::platform {

// A child's environment: the inherited "NAME=value" entries whose names no
// overlay entry has, then the overlay's entries in their order. `name_of` reads
// an entry's name and `same_name` is the system's rule for comparing names.
template <class Text, class NameOf, class SameName>
std::vector<Text> overlay_environment(std::vector<Text> inherited, const std::vector<std::pair<Text, Text>>& overlay,
                                      NameOf name_of, SameName same_name) {
  std::vector<Text> merged;
  for (Text& entry : inherited) {
    const auto name = name_of(entry);
    const bool replaced =
        std::any_of(overlay.begin(), overlay.end(), [&](const auto& set) { return same_name(name, set.first); });
    if (!replaced) merged.push_back(std::move(entry));
  }
  for (const auto& [name, value] : overlay) merged.push_back(name + Text(1, '=') + value);
  return merged;
}

}  // namespace morvanta::platform
