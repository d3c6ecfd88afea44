#pragma once
// Texture-coordinate arithmetic of the GUI. A texture that has no back-end implementation (not
// realised yet, or its file did not load) reads as 0 x 0; every formula here gives 0 along an axis of
// size 0 instead of dividing by it, and no infinity or NaN is ever turned into an integer.
#include <cmath>
#include <cstdint>
#include <limits>

namespace gui {

// Toward zero; 0 for NaN and the infinities, the int32 limits past them.
inline std::int32_t TruncateToInt(float value) {
  if (!std::isfinite(value)) return 0;
  constexpr float Lowest = static_cast<float>(std::numeric_limits<std::int32_t>::min());
  // The first float past the int32 range: 2^31.
  constexpr float PastHighest = 2147483648.0f;
  if (value <= Lowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= PastHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// value / size, or 0 for a size of 0 or less.
inline float TexelFraction(std::int32_t value, std::int32_t size) {
  return size > 0 ? static_cast<float>(value) / static_cast<float>(size) : 0.0f;
}

// The coordinate of a pixel edge with the half-texel offset: pixel / size + 1 / (2 size); 0 for a size
// of 0 or less.
inline float HalfTexelCoord(std::int32_t pixel, std::int32_t size) {
  if (size <= 0) return 0.0f;
  const float extent = static_cast<float>(size);
  return static_cast<float>(pixel) / extent + 1.0f / (2.0f * extent);
}

// The pixel edge of a half-texel coordinate, truncated: (coord - 1 / (2 size)) x size; 0 for a size of
// 0 or less.
inline std::int32_t PixelOfHalfTexelCoord(float coord, std::int32_t size) {
  if (size <= 0) return 0;
  const float extent = static_cast<float>(size);
  return TruncateToInt((coord - 1.0f / (2.0f * extent)) * extent);
}

}  // namespace gui
