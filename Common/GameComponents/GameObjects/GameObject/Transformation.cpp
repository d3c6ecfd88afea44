#include "GameComponents/GameObjects/GameObject/Transformation.h"

#include <cmath>

#include "Foundation/math/Transcendental.h"

namespace objects {

namespace {

constexpr float FewTurns = 8.0f * math::TwoPi;

// The heading x' (already brought into the horizontal plane) as an angle about Y. Opposite to X the
// turn is taken about X, so the heading reads -pi, never +pi.
float YawOfHeading(const math::vec3& heading) {
  const float length = heading.Length();
  if (length <= math::Epsilon) return 0.0f;
  const float d = heading.x / length;
  if (d + math::Epsilon >= 1.0f) return 0.0f;
  if (d <= math::Epsilon - 1.0f) return -math::Pi;
  const float angle = math::Acos(d);
  const math::vec3 axis = math::Normalize(math::Cross(math::AxisX, heading));
  return math::DistanceSq(axis, math::AxisY) > math::Epsilon ? -angle : angle;
}

}  // namespace

float NormalizeAngle(float angle) {
  // An infinity or NaN (a script's or a descriptor's number) has no direction: it reads as no turn.
  if (!std::isfinite(angle)) return 0.0f;
  // Far out, where a step of a turn rounds away, the whole turns come off at once: fmod is exact, so
  // every machine gets the same bits. Near, the steps give what they always gave, in a few steps.
  if (std::fabs(angle) > FewTurns) angle = std::fmod(angle, math::TwoPi);
  while (angle < -math::Pi) angle += math::TwoPi;
  while (angle > math::Pi) angle -= math::TwoPi;
  return angle;
}

void DeriveNormalAndYaw(const math::mat4x4& matrix, math::vec3& normal, float& yaw) {
  const math::vec3 up = math::TransformNormal(math::AxisY, matrix);
  const float length = up.Length();
  normal = length <= math::Epsilon ? math::vec3() : up / length;
  math::mat4x4 level;
  math::mat4x4::RotationBetween(level, normal, math::AxisY);
  yaw = YawOfHeading(math::TransformNormal(math::TransformNormal(math::AxisX, matrix), level));
}

void BuildTransform(math::mat4x4& out, float yaw, const math::vec3& normal, const math::vec3& p) {
  out.RotationAxis(math::AxisY, yaw);
  math::mat4x4 tilt;
  math::mat4x4::RotationBetween(tilt, math::AxisY, normal);
  out.Multiply(tilt);
  out.SetTranslation(p);
}

void Transformation::Update() {
  Inverse = Matrix;
  Inverse.Invert();
  DeriveNormalAndYaw(Matrix, Normal, Yaw);
}

void Transformation::SetPosition(const math::vec3& p) {
  BuildTransform(Matrix, Yaw, Normal, p);
  Inverse = Matrix;
  Inverse.Invert();
}

void Transformation::Rebuild() { SetPosition(Matrix.GetTranslation()); }

void Transformation::SetAngle(float yaw) {
  Yaw = NormalizeAngle(yaw);
  Rebuild();
}

void Transformation::Set(const math::vec3& normal, float yaw, const math::vec3& p) {
  Normal = normal;
  Yaw = yaw;
  SetPosition(p);
}

void Transformation::SetTranslation(const math::vec3& p) {
  Matrix.SetTranslation(p);
  Inverse = Matrix;
  Inverse.Invert();
}

void RenderTransformation::Update() { DeriveNormalAndYaw(Matrix, Normal, Yaw); }

void RenderTransformation::Rebuild(const math::vec3& p) { BuildTransform(Matrix, Yaw, Normal, p); }

void RenderTransformation::Set(const math::vec3& p, const math::vec3& normal, float yaw) {
  yaw = NormalizeAngle(yaw);
  const bool sameOrientation =
      std::fabs(1.0f - math::Dot(normal, Normal)) <= 0.0001f && std::fabs(yaw - Yaw) <= math::Epsilon;
  const math::vec3 current = Matrix.GetTranslation();
  const bool moved = std::fabs(p.x - current.x) > 0.03f || std::fabs(p.y - current.y) > 0.03f ||
                     std::fabs(p.z - current.z) > 0.03f;
  if (sameOrientation) {
    if (moved) Matrix.SetTranslation(p);
    return;
  }
  Yaw = yaw;
  Normal = normal;
  Rebuild(p);
}

}  // namespace objects
