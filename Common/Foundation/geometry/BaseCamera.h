#pragma once
#include "Foundation/geometry/Frustrum.h"

namespace math {

// The base of the renderer's and the game's cameras: eye and axes, the view and projection matrices
// and the view volume. Every change sets the changed flag, which its users read and clear.
class BaseCamera : public frustrum {
 public:
  // Perspective with fovY pi / 4, aspect 1, depths 1 to 128, at (0, 0, 1) looking along -z.
  BaseCamera();
  virtual ~BaseCamera() = default;
  BaseCamera(const BaseCamera&) = default;
  BaseCamera& operator=(const BaseCamera&) = default;

  // Stores the eye and the unit direction and up, derives right, and rebuilds the view and the frustum.
  virtual void SetView(const vec3& eye_, const vec3& dir_, const vec3& up_);
  // Looks at target from distance: a = 0 looks straight down, b turns the view about the vertical.
  virtual void SetViewAngles(const vec3& target, float a, float b, float distance);
  // Lets a camera keep its pitch within bounds; the base camera has none.
  virtual void ClampPitch() {}
  // Rebuilds the view matrix and the frustum from the stored vectors.
  virtual void UpdateFrustum();

  // SetView with the direction and up normalised first.
  void SetViewNormalized(const vec3& eye_, const vec3& dir_, const vec3& up_);
  // Rebuilds the view matrix and viewProjection from the stored vectors.
  void UpdateView();

  void SetPerspective(float fovY_, float zNear_, float zFar_);
  void SetOrthographic(float height_, float zNear_, float zFar_);
  void SetAspect(float aspect_);

  // Returns the changed flag, clearing it when asked.
  bool IsChanged(bool clear);

  // The ray through frustum corner index (0 to 7): from the eye for a perspective camera; for an
  // orthographic one the ray along the volume's edge through that corner, starting zNear before the
  // near plane.
  void GetCornerRay(ray& out, int index) const;

  vec3 eye;
  vec3 dir;
  vec3 up;
  vec3 right;
  mat4x4 view;
  mat4x4 projection;
  mat4x4 viewProjection;
  bool changed = true;

 private:
  void RebuildProjection();
};

}  // namespace math
