#pragma once
// The window's place and size in physical pixels, and how pointer movement in
// logical pixels moves and resizes it.
#include <cstdint>

namespace morvanta {

struct PhysicalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPoint&) const = default;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// Moved by the pointer movement times the scale, truncated and saturated.
PhysicalPoint dragged_window_position(PhysicalPoint position, double scale, double dx, double dy);
// Resized the same way, never below 900 × 640 logical pixels.
PhysicalSize resized_window_size(PhysicalSize size, double scale, double dx, double dy);

}  // namespace morvanta
