/*
 * Keeps a camera's matrices and view volume in step with its stored vectors and lens values.
 * SetView and UpdateFrustum rebuild the view matrix, viewProjection, corners and planes. The lens
 * setters go through RebuildProjection, which renews the matrices alone, so a caller must run
 * SetView or UpdateFrustum afterwards before it relies on the corners or planes.
 */
#include "Foundation/geometry/BaseCamera.h"

#include <cmath>

#include "Foundation/common/Exception.h"
#include "Foundation/math/Transcendental.h"

namespace math {

BaseCamera::BaseCamera() {
  aspect = 1.0f;
  fovY = Pi / 4.0f;
  height = -1.0f;
  zNear = 1.0f;
  zFar = 128.0f;
  // The view has not been built yet, so the product made here is provisional; SetView below
  // computes it again.
  RebuildProjection();
  BaseCamera::SetView(vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f));
  changed = true;
}

void BaseCamera::RebuildProjection() {
  // A height of -1 selects perspective here, while IsOrthographic tests fovY for -1.
  // SetPerspective and SetOrthographic therefore write both values together, and the two marks
  // must stay opposite.
  if (math::Equals(height, -1.0f)) {
    projection.PerspectiveFov(fovY, aspect, zNear, zFar);
  } else {
    projection.OrthoLH(aspect * height, height, zNear, zFar);
  }
  MultiplyMatrices(viewProjection, view, projection);
}

void BaseCamera::UpdateView() {
  view.LookAtLH(eye, eye + dir, up);
  MultiplyMatrices(viewProjection, view, projection);
}

void BaseCamera::SetView(const vec3& eye_, const vec3& dir_, const vec3& up_) {
  eye = eye_;
  dir = dir_;
  up = up_;
  // Up and dir must not be parallel, or the cross product has no direction. Up (0, 1, 0) with dir
  // (0, 0, -1) gives right (-1, 0, 0).
  right = Normalize(Cross(up, dir));
  UpdateView();
  frustrum::Set(eye, dir, up, right);
  changed = true;
}

void BaseCamera::SetViewAngles(const vec3& target, float a, float b, float distance) {
  const float sa = math::Sin(a), ca = math::Cos(a);
  const float sb = math::Sin(b), cb = math::Cos(b);
  // The up vector passed below is the derivative of look by a, hence perpendicular to it. With a =
  // 0 and b = 0, look is (0, -1, 0) and up is (1, 0, 0), so a vertical view still has a usable up.
  const vec3 look(sa * cb, -ca, sa * sb);
  SetView(target - look * distance, Normalize(look), Normalize(vec3(ca * cb, sa, ca * sb)));
}

void BaseCamera::SetViewNormalized(const vec3& eye_, const vec3& dir_, const vec3& up_) {
  SetView(eye_, Normalize(dir_), Normalize(up_));
}

void BaseCamera::UpdateFrustum() {
  UpdateView();
  frustrum::Set(eye, dir, up, right);
}

void BaseCamera::SetPerspective(float fovY_, float zNear_, float zFar_) {
  fovY = fovY_;
  height = -1.0f;
  zNear = zNear_;
  zFar = zFar_;
  RebuildProjection();
  changed = true;
}

void BaseCamera::SetOrthographic(float height_, float zNear_, float zFar_) {
  fovY = -1.0f;
  height = height_;
  zNear = zNear_;
  zFar = zFar_;
  RebuildProjection();
  changed = true;
}

void BaseCamera::SetAspect(float aspect_) {
  aspect = aspect_;
  RebuildProjection();
  changed = true;
}

bool BaseCamera::IsChanged(bool clear) {
  const bool result = changed;
  if (clear) changed = false;
  return result;
}

void BaseCamera::GetCornerRay(ray& out, int index) const {
  if (index < 0 || index >= CornerCount) {
    throw common::failure(COMMON_HERE, L"Frustum corner %d is out of range") % index;
  }
  if (!IsOrthographic()) {
    out.Set(eye, corners[index] - eye);
    return;
  }
  // The rays of an orthographic volume run parallel along its edges: a near corner and its far corner
  // give the same ray.
  const int nearCorner = index % 4;
  const vec3& start = corners[nearCorner];
  const vec3 direction = Normalize(corners[nearCorner + 4] - start);
  out.Set(start - dir * zNear, direction);
}

}  // namespace math
