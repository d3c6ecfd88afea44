#pragma once
#include <cstdint>

#include "Foundation/math/Scalar.h"

namespace math {

// A colour with 1.0 as full intensity.
struct color4 {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr color4() = default;
  constexpr color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

  // 0xAARRGGBB, each channel times 255 truncated. Channels are expected within 0 to 1 and are not
  // clamped: an out-of-range channel keeps only its low byte and never spills into its neighbour.
  std::uint32_t ToARGB() const;
  // All four channels within the tolerance.
  bool IsNear(const color4& other, float tolerance = Epsilon) const;

  color4& operator+=(const color4& o) { r += o.r; g += o.g; b += o.b; a += o.a; return *this; }
  color4& operator-=(const color4& o) { r -= o.r; g -= o.g; b -= o.b; a -= o.a; return *this; }
  color4& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
};

inline color4 operator+(color4 x, const color4& y) { return x += y; }
inline color4 operator-(color4 x, const color4& y) { return x -= y; }
inline color4 operator*(color4 x, float s) { return x *= s; }
inline color4 operator*(float s, color4 x) { return x *= s; }
inline bool operator==(const color4& x, const color4& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
inline bool operator!=(const color4& x, const color4& y) { return !(x == y); }

}  // namespace math
