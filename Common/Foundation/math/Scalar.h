#pragma once
// The process-wide math constants and the tolerant scalar comparisons every math and geometry test
// builds on. All values are single precision.
#include <cfloat>
#include <cmath>

namespace math {

// The one tolerance of every math and geometry test, applied on the tolerant side so that touching
// counts as hitting.
constexpr float Epsilon = 100.0f * FLT_EPSILON;

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float HalfPi = 1.5707964f;
constexpr float DegreesPerRadian = 57.295776f;
constexpr float RadiansPerDegree = 0.017453292f;
constexpr float Sqrt2 = 1.4142135f;
constexpr float Sqrt3 = 1.7320508f;
constexpr float MaxFloat = FLT_MAX;

// |a - b| within the tolerance.
inline bool Equals(float a, float b, float tolerance = Epsilon) { return std::fabs(a - b) <= tolerance; }
// |a| within the tolerance.
inline bool IsZero(float a, float tolerance = Epsilon) { return std::fabs(a) <= tolerance; }
// a >= b, with the tolerance on a's side.
inline bool NotLess(float a, float b, float tolerance = Epsilon) { return !(a + tolerance < b); }

// Interpolates between two angles in -pi..pi the shorter way round; the result is in the same range.
float LerpAngle(float a, float b, float t);

}  // namespace math
