#pragma once
// Small helpers of the gun code. Angles in the ground plane (x, z) are measured from +X the way a turn
// about +Y by that angle carries +X (math::AngleBetween2D): turret angles, a gun's base angle and the
// angle to a target can be added and compared directly.
#include <cmath>

#include "Foundation/math/Scalar.h"
#include "Foundation/math/Transcendental.h"
#include "Foundation/math/Vector.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"

namespace objects {

// The turns the movement and drawing code measures angles against.
constexpr float FullTurn = 6.2831855f;
constexpr float QuarterTurn = 1.5707964f;

// A gun's target is a real object, not the null object that stands for a place.
inline bool IsRealObject(const GameObjectPtr& object) { return object && object->GetId() != 0; }

// The angle that turns +X onto the horizontal part of the direction; 0 for a vertical or zero one.
inline float HorizontalAngle(const math::vec3& direction) {
  return math::AngleBetween2D(math::vec2(1.0f, 0.0f), math::vec2(direction.x, direction.z));
}

// The point turned about the centre around +Y by the angle, as a turn of the unit by it would carry it.
inline math::vec3 RotateAboutY(const math::vec3& point, const math::vec3& centre, float angle) {
  const float c = math::Cos(angle);
  const float s = math::Sin(angle);
  const float x = point.x - centre.x;
  const float z = point.z - centre.z;
  return math::vec3(centre.x + x * c + z * s, point.y, centre.z - x * s + z * c);
}

// The logical placement of a unit settling on a path-grid cell of the given height with the given up
// normal (the cell's for hulls, straight up for guns): a height within 0.03 of the cell's stays, and
// a normal within 0.0001 of the wanted one is kept, so that a unit at rest is not rebuilt every tick.
// `p` is the placement's position, and takes the height it ends at.
inline void SettleOnGrid(Transformation& placement, math::vec3& p, float height, const math::vec3& normal) {
  constexpr float HeightTolerance = 0.03f;
  constexpr float NormalTolerance = 0.0001f;
  const bool aligned = std::fabs(1.0f - math::Dot(normal, placement.Normal)) <= NormalTolerance;
  if (std::fabs(height - p.y) <= HeightTolerance) {
    if (!aligned) {
      placement.Normal = normal;
      placement.Rebuild();
    }
    return;
  }
  p.y = height;
  if (aligned) {
    placement.SetTranslation(p);
  } else {
    placement.Normal = normal;
    placement.SetPosition(p);
  }
}

}  // namespace objects
