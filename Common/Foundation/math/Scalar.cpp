/*
 * Blends angles by folding their difference into half a turn.
 */
#include "Foundation/math/Scalar.h"

namespace math {

float LerpAngle(float a, float b, float t) {
  if (IsZero(b - a) || IsZero(t)) return a;
  if (IsZero(1.0f - t)) return b;

  float d = b - a;
  if (d > Epsilon - Pi) {
    if (NotLess(d, Pi)) d -= TwoPi;
  } else {
    d += TwoPi;
  }
  // From 3 to -3, d becomes 0.283, so halfway wraps to about -pi.
  float result = a + d * t;
  if (!(result > Epsilon - Pi)) {
    result += TwoPi;
  } else if (NotLess(result, Pi)) {
    result -= TwoPi;
  }
  return result;
}

}  // namespace math
