#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Foundation/geometry/Frustrum.h"
#include "Foundation/math/Matrix.h"
#include "Foundation/math/Quaternion.h"

namespace {

// Folds the exact bits of floats into one number.
class BitHash {
 public:
  void Add(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
      hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xffu)) * 1099511628211ull;
    }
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
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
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

}  // namespace
