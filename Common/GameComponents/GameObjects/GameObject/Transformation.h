#pragma once
// Placement records of objects: a world matrix kept consistent with the values the simulation reasons
// in (inverse, up normal of the ground, yaw about that normal), in both directions. Matrices are row
// vectors with the translation in the fourth row; yaw is in [-pi, pi], 0 along +X, positive towards -Z.
#include "Foundation/math/Matrix.h"

namespace objects {

// The placement of a simulated object.
class Transformation {
 public:
  Transformation() = default;

  // Derives inverse, up normal and yaw after the matrix was changed from outside.
  void Update();
  // Rebuilds the matrix from yaw and up normal with translation p.
  void SetPosition(const math::vec3& p);
  // SetPosition with the matrix's current translation.
  void Rebuild();
  // Yaw brought into [-pi, pi], then Rebuild.
  void SetAngle(float yaw);
  // Stores normal and yaw as given (the yaw is not normalised), then SetPosition.
  void Set(const math::vec3& normal, float yaw, const math::vec3& p);
  // Moves the matrix; rotation, normal and yaw stay.
  void SetTranslation(const math::vec3& p);

  math::vec3 GetPosition() const { return Matrix.GetTranslation(); }

  math::mat4x4 Matrix;
  math::mat4x4 Inverse;
  math::vec3 Normal{0.0f, 1.0f, 0.0f};
  float Yaw = 0.0f;
};

// The placement an object is drawn with: as Transformation without the inverse.
class RenderTransformation {
 public:
  RenderTransformation() = default;

  void Update();
  void Rebuild(const math::vec3& p);
  // Skips work for small changes: a move of at most 0.03 on every axis with the same orientation is
  // dropped, a larger move with the same orientation only moves the translation.
  void Set(const math::vec3& p, const math::vec3& normal, float yaw);

  math::vec3 GetPosition() const { return Matrix.GetTranslation(); }

  math::mat4x4 Matrix;
  math::vec3 Normal{0.0f, 1.0f, 0.0f};
  float Yaw = 0.0f;
};

// out := rotation by yaw about Y, then the rotation that takes Y onto the normal; translation p.
void BuildTransform(math::mat4x4& out, float yaw, const math::vec3& normal, const math::vec3& p);

// The angle brought into [-pi, pi], in a bounded number of steps whatever its size; an infinity or
// NaN gives 0. The same bits on every machine.
float NormalizeAngle(float angle);

// Up normal and yaw of a matrix's rotation.
void DeriveNormalAndYaw(const math::mat4x4& matrix, math::vec3& normal, float& yaw);

}  // namespace objects
