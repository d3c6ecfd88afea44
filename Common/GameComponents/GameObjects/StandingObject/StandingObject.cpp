#include "GameComponents/GameObjects/StandingObject/StandingObject.h"

#include <cmath>

#include "GameComponents/GameMap/GameMap.h"

namespace objects {

namespace {

// Below these an object is left as placed: height in units, lean as 1 - cos of the angle to +Y.
constexpr float HeightTolerance = 0.03f;
constexpr float LeanTolerance = 0.0001f;

}  // namespace

void StandingObject::Die() {
  GameObject::Die();
  SpawnRemains();
}

void StandingObject::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObject::Live(tick);
}

bool StandingObject::FitHeight(float height) {
  GameObjectState& next = NextStateRef();
  math::vec3 position = next.GetPosition();
  if (!(std::fabs(height - position.y) > HeightTolerance)) return false;
  position.y = height;
  next.SetTranslation(position);
  return true;
}

bool StandingObject::StandUpright() {
  GameObjectState& next = NextStateRef();
  if (!(std::fabs(1.0f - math::Dot(next.Normal, math::AxisY)) > LeanTolerance)) return false;
  next.Normal = math::AxisY;
  next.Rebuild();
  return true;
}

void StandingObject::FitPlacement(bool found, float height, bool upright) {
  if (found) SetFlags(flags::PlacementPending, false);
  FitHeight(height);
  if (upright) StandUpright();
  SetFlags(flags::Changed);
}

bool StandingObject::FixPlacement() {
  if (CompletePlacement()) return true;
  // Without an answer the height stays where it is.
  float height = NextState().GetPosition().y;
  const bool found = map::GameMap::Instance().GetGroundHeight(NextState().GetPosition(), height);
  FitPlacement(found, height, (flags_ & flags::StandingType) != 0);
  return !(flags_ & flags::PlacementPending);
}

}  // namespace objects
