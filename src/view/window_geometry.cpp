#include "view/window_geometry.h"

#include <climits>
#include <cmath>

namespace morvanta {

namespace {

// Truncates toward zero and saturates; not a number gives 0.
std::int32_t saturate_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

std::uint32_t saturate_u32(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0;
  if (value >= 4294967295.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

PhysicalPoint dragged_window_position(PhysicalPoint position, double scale, double dx, double dy) {
  return {saturate_i32(position.x + dx * scale), saturate_i32(position.y + dy * scale)};
}

PhysicalSize resized_window_size(PhysicalSize size, double scale, double dx, double dy) {
  const float f = static_cast<float>(scale);
  // fmax takes the other value when one is not a number.
  const float width = std::fmax(static_cast<float>(size.width) + static_cast<float>(dx) * f, 900.0f * f);
  const float height = std::fmax(static_cast<float>(size.height) + static_cast<float>(dy) * f, 640.0f * f);
  return {saturate_u32(width), saturate_u32(height)};
}

}  // namespace morvanta
