#pragma once
#include "Foundation/geometry/Box.h"

namespace math {

// A six-plane view volume, perspective or orthographic.
struct frustrum {
  enum Plane { Near, Far, Left, Top, Right, Bottom, PlaneCount };
  enum Corner {
    NearLeftTop, NearRightTop, NearRightBottom, NearLeftBottom,
    FarLeftTop, FarRightTop, FarRightBottom, FarLeftBottom,
    CornerCount
  };

  float aspect = 1.0f;
  float fovY = Pi / 4.0f;  // vertical field of view in radians; -1 for an orthographic volume
  float height = -1.0f;    // height of an orthographic volume; -1 for a perspective one
  float zNear = 1.0f;
  float zFar = 128.0f;
  plane planes[PlaneCount];  // normals point into the volume
  vec3 corners[CornerCount];

  bool IsOrthographic() const { return math::Equals(fovY, -1.0f); }

  // Whether the point lies inside every plane (within epsilon).
  bool Contains(const vec3& p) const;
  // False when the box lies wholly outside one of the planes.
  bool Intersects(const box& b) const;

  // Builds the corners and planes for a camera at eye with the given unit axes, from the stored aspect,
  // fovY, height and depths.
  void Set(const vec3& eye, const vec3& dir, const vec3& up, const vec3& right);
  // The volume from eye through a screen rectangle, given the directions through its corners in the
  // order left-top, right-top, right-bottom, left-bottom, between the two depths.
  void SetFromRect(const vec3& eye, const vec3 (&cornerDirections)[4], float zNear_, float zFar_);

 private:
  void SetSidePlanes();
};

}  // namespace math
