#pragma once
// Small helpers of the gun code. Angles in the ground plane (x, z) are measured from +X the way a turn
// about +Y by that angle carries +X (math::AngleBetween2D): turret angles, a gun's base angle and the
// angle to a target can be added and compared directly.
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

}  // namespace objects
