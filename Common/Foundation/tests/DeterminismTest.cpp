#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/common/Fnv1a.h"
#include "Foundation/geometry/Frustrum.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Quaternion.h"
#include "Foundation/math/Transcendental.h"
#include "Foundation/math/Vector.h"

namespace {

// Folds the exact bits of floats into one number.
class BitHash {
 public:
  void Add(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Little-endian whatever the host.
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    hash_.PutBytes(bytes, sizeof bytes);
  }
  void Add(const math::vec3& v) {
    Add(v.x);
    Add(v.y);
    Add(v.z);
  }
  void Add(const math::mat4x4& m) {
    for (const auto& row : m.m) {
      for (float element : row) Add(element);
    }
  }
  std::uint64_t Value() const { return hash_.Value(); }

 private:
  common::Fnv1a hash_;
};

// A long chain of the operations built from the basic arithmetic and square roots only, whose results
// IEEE 754 fixes to the bit. A change of the hash means the results of the simulation changed:
// contraction into fused multiply-adds, fast-math, or a changed order of operations.
TEST(MathDeterminism, ArithmeticGivesTheSameBitsEverywhere) {
  BitHash hash;
  math::mat4x4 m = math::mat4x4::Translation(math::vec3(0.3f, -1.7f, 2.9f));
  math::vec3 p(1.1f, 2.2f, 3.3f);
  math::box b(math::vec3(1, 2, 3), math::vec3(0.5f, 0.75f, 1.25f));
  math::frustrum volume;
  volume.fovY = -1.0f;
  volume.height = 7.5f;
  volume.aspect = 1.3333334f;
  for (int i = 0; i < 200; ++i) {
    math::quaternion q(0.1f * float(i % 7), 0.3f, -0.2f * float(i % 5), 1.0f);
    q.Normalize();
    math::mat4x4 r;
    r.RotationQuaternion(q);
    r.SetTranslation(math::vec3(0.01f * float(i), 0.5f, -0.25f));
    m.Multiply(r);
    math::mat4x4 inverse = m;
    inverse.Invert();
    hash.Add(inverse);

    p.Transform(m);
    p = math::Normalize(math::Cross(p, math::vec3(0.5f, float(i), -1.0f))) * 3.0f;
    hash.Add(p);
    hash.Add(math::Distance(p, m.GetTranslation()));

    math::mat4x4 view;
    view.LookAtLH(p, p + math::vec3(1, 0.25f, float(i % 3)), math::AxisY);
    hash.Add(view);

    math::box moved = b;
    moved.Transform(r);
    hash.Add(moved.centre);
    hash.Add(moved.half);

    volume.zNear = 0.5f + 0.01f * float(i);
    volume.zFar = 100.0f;
    volume.Set(p, math::Normalize(math::vec3(1, -0.5f, 0.25f)), math::AxisY, math::AxisX);
    for (const math::vec3& corner : volume.corners) hash.Add(corner);
    for (const math::plane& side : volume.planes) hash.Add(side.normal);
  }
  EXPECT_EQ(hash.Value(), 14975948342591738925ull);
}

// The transcendental functions and what the simulation builds on them (rotations, slerp, angles
// between vectors): fixed to the bit on every machine, whatever its processor or C library.
TEST(MathDeterminism, TranscendentalsGiveTheSameBitsEverywhere) {
  BitHash hash;
  for (int i = -2000; i <= 2000; ++i) {
    const float x = 0.0137f * float(i);
    const float unit = float(i) / 2000.0f;
    hash.Add(math::Sin(x));
    hash.Add(math::Cos(x));
    hash.Add(math::Tan(x));
    hash.Add(math::Asin(unit));
    hash.Add(math::Acos(unit));
    hash.Add(math::Atan(x));
    hash.Add(math::Atan2(x, unit - 0.25f));
    hash.Add(math::Exp(x * 0.1f));
    hash.Add(math::Log(std::fabs(x) + 0.001f));
    hash.Add(math::Pow(std::fabs(x) + 0.5f, unit * 3.0f));
    hash.Add(static_cast<float>(math::Sin(double(x)) * 1e6));
    hash.Add(static_cast<float>(math::Atan2(double(x), 0.5) * 1e6));
    math::mat4x4 rotation;
    rotation.RotationAxis(math::vec3(unit, 1.0f, 0.5f), x);
    hash.Add(rotation);
    math::quaternion a(0.2f, unit, 0.1f, 1.0f);
    math::quaternion b(-0.4f, 0.3f, unit, 0.5f);
    a.Normalize();
    b.Normalize();
    hash.Add(math::Slerp(a, b, 0.3f).x);
    hash.Add(math::AngleBetween2D(math::vec2(1.0f, unit), math::vec2(unit, -1.0f)));
  }
  EXPECT_EQ(hash.Value(), 551468466890420224ull);
}

// Within 1 ulp of the exact value (computed in long double) over a sweep of arguments.
TEST(MathDeterminism, TranscendentalsAreWithinOneUlp) {
  auto ulps = [](float value, long double exact) {
    const float rounded = static_cast<float>(exact);
    if (value == rounded) return 0.0f;
    return std::fabs(value - rounded) / std::fabs(std::nextafter(rounded, 2.0f * rounded + 1.0f) - rounded);
  };
  float worst = 0.0f;
  for (int i = -100000; i <= 100000; ++i) {
    const float x = 0.00123f * float(i);
    const float unit = float(i) / 100000.0f;
    worst = std::max(worst, ulps(math::Sin(x), std::sin(static_cast<long double>(x))));
    worst = std::max(worst, ulps(math::Cos(x), std::cos(static_cast<long double>(x))));
    worst = std::max(worst, ulps(math::Acos(unit), std::acos(static_cast<long double>(unit))));
    worst = std::max(worst, ulps(math::Atan2(x, 1.0f - unit), std::atan2(static_cast<long double>(x), 1.0L - unit)));
  }
  EXPECT_LE(worst, 1.0f);
}

}  // namespace
