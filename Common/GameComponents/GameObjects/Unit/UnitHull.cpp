// The placement of hulls that rest on four pivots (tanks and vehicles): the logical placement follows
// the path grid, level with the cell's normal, while the drawn hull lies on the plane through the
// ground under its four pivot locators, on the ground or down an unload ramp.
#include <algorithm>
#include <cmath>

#include "Descs/objects/UnitDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"

namespace objects {

namespace {

constexpr int PivotCount = 4;

// The vertical line through the point met by the plane; the point itself for a plane the line never
// meets at one point (a vertical or degenerate ramp).
math::vec3 RampPointAbove(const math::plane& ramp, const math::vec3& point) {
  math::vec3 hit;
  const math::segment line(point, point + math::vec3(0.0f, 1.0f, 0.0f));
  return ramp.IntersectLine(hit, line) == math::PlaneIntersection::Point ? hit : point;
}

// The hull's normal from the diagonals of the four pivots, never pointing down.
math::vec3 HullNormal(const math::vec3 (&pivots)[PivotCount]) {
  math::vec3 normal = math::Normalize(math::Cross(pivots[2] - pivots[0], pivots[3] - pivots[1]));
  if (normal.y < 0.0f) normal = -normal;
  return normal;
}

}  // namespace

// The pivots of the next state on the ground (and on the ramp when there is one), in world space;
// false when the model lacks a pivot or the ground under one does not answer. `sum` is the sum of
// their heights.
bool Unit::PivotsOnGround(const math::plane* ramp, math::vec3 (&pivots)[4], float& sum) {
  map::GameMap& map = map::GameMap::Instance();
  const UnitDesc* desc = GetUnitDesc();
  const bool amphibian = desc && desc->IsAmphibian;
  const math::mat4x4& world = NextState().Matrix;
  sum = 0.0f;
  for (int i = 0; i < PivotCount; ++i) {
    math::vec3 local;
    if (!GetDescLocatorPosition(i, local)) return false;
    math::vec3& pivot = pivots[i];
    pivot = math::Transform(local, world);
    if (!map.GetGroundHeight(pivot, pivot.y)) return false;
    if (ramp) pivot.y = std::max(pivot.y, RampPointAbove(*ramp, pivot).y);
    if (amphibian) {
      float surface = 0.0f;
      map.GetSurfaceHeight(pivot, surface);
      pivot.y = std::max(pivot.y, surface - WaterlineHeight);
    }
    sum += pivot.y;
  }
  return true;
}

bool Unit::FixHullPlacement() {
  if (CompletePlacement()) return true;
  map::GameMap& map = map::GameMap::Instance();
  UnitState& next = NextUnitStateRef();
  math::vec3 p = next.GetPosition();
  float height = 0.0f;
  math::vec3 normal;
  if (map.GetGridHeight(p, height) && map.GetGroundNormal(p, normal)) SettleOnGrid(next, p, height, normal);

  math::vec3 pivots[PivotCount];
  float sum = 0.0f;
  if (!PivotsOnGround(nullptr, pivots, sum)) {
    ResetPlacementTransform();
    // Without its four pivots the hull can never lie on them: the logical placement is the whole of
    // it. A pivot off the ground is tried again at the next placement.
    if (!HasPivots()) SetFlags(flags::PlacementPending, false);
    SetFlags(flags::Changed);
    UpdateAttached();
    return true;
  }
  next.Render.Set(math::vec3(p.x, sum / PivotCount, p.z), HullNormal(pivots), next.Yaw);
  SetFlags(flags::PlacementPending, false);
  SetFlags(flags::Changed);
  UpdateAttached();
  return true;
}

void Unit::PlaceHullOnRamp(const math::plane& ramp, const math::mat4x4& relative, bool meanHeight) {
  map::GameMap& map = map::GameMap::Instance();
  UnitState& next = NextUnitStateRef();
  const math::vec3 p = next.GetPosition();
  const math::vec3 hit = RampPointAbove(ramp, p);
  float drawnHeight = p.y;
  float height = 0.0f;
  math::vec3 normal;
  if (map.GetGridHeight(p, height) && map.GetGroundNormal(p, normal)) {
    if (hit.y > height) {
      next.Normal = ramp.normal;
      next.SetPosition(hit);
    } else {
      next.Normal = normal;
      next.SetPosition(math::vec3(p.x, height, p.z));
      drawnHeight = height;
    }
  } else {
    next.Normal = ramp.normal;
    next.SetPosition(hit);
  }

  math::vec3 pivots[PivotCount];
  float sum = 0.0f;
  math::mat4x4 placement = next.Matrix;
  if (PivotsOnGround(&ramp, pivots, sum)) {
    if (meanHeight) drawnHeight = sum / PivotCount;
    next.Render.Set(math::vec3(p.x, drawnHeight, p.z), HullNormal(pivots), next.Yaw);
    SetFlags(flags::PlacementPending, false);
    placement = next.Render.Matrix;
  }
  SetPlacementTransform(placement * relative);
  SetFlags(flags::Changed);
  UpdateAttached();
}

bool Unit::HasPivots() const {
  math::vec3 unused;
  for (int i = 0; i < PivotCount; ++i) {
    if (!GetDescLocatorPosition(i, unused)) return false;
  }
  return true;
}

void Unit::ApplyRelativeTransform(const math::plane& /*ramp*/, const math::mat4x4& relative) {
  ApplyRelativeTransform(relative);
}

}  // namespace objects
