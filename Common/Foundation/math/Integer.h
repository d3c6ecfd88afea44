#pragma once
// The one rule by which numbers from data files and scripts become integers, and by which integers
// from them add up: held to the 32-bit range. A plain conversion of a number out of range (NaN, an
// infinity, 3e38) and a sum or product past the range are undefined behaviour, which machines answer
// differently; the simulation must give the same bits everywhere.
#include <cmath>
#include <cstdint>
#include <limits>

namespace math {

// The value held to the 32-bit range.
inline std::int32_t ClampToInt32(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// Truncated towards zero and held to the 32-bit range; NaN gives 0.
inline std::int32_t ToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// a + b and a x b held to the 32-bit range (a tick and a delay of ticks, a count and a cost).
inline std::int32_t AddInt32(std::int32_t a, std::int32_t b) {
  return ClampToInt32(static_cast<std::int64_t>(a) + b);
}
inline std::int32_t MultiplyInt32(std::int32_t a, std::int32_t b) {
  return ClampToInt32(static_cast<std::int64_t>(a) * b);
}

}  // namespace math
