// The map's answers about the ground and what stands on it. Every answer reads the patches' ground
// (held for the whole map), the path grid and the objects' states; none reads a view.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace map {

namespace {

float SeaLevel() { return MapInfoData::Instance().SeaLevel; }

// Whether every coordinate is a number well within what the patches' walks turn into indices;
// rays and segments beyond it (from scripts, say) lie outside every map and hit no ground.
bool WithinReach(const math::vec3& v) {
  // A not-a-number coordinate fails every one of these comparisons, so it is refused together with
  // the oversized ones.
  const float limit = static_cast<float>(GridMap::CoordinateLimit);
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

}  // namespace

// Hands over each leaf's objects in the order of the leaves and removes no duplicates: an object
// listed in two of the leaves is visited twice, so a visitor has to tolerate repeats. Objects held
// in unindexed_ are reached through no leaf here and come last, and only on request.
template <class Visit>
void GameMap::VisitObjects(const std::vector<int>& leaves, bool withUnindexed, const Visit& visit) const {
  for (const int leaf : leaves) {
    for (const objects::GameObjectPtr& object : objectTree_.GetLeaf(leaf).Objects) visit(object);
  }
  if (!withUnindexed) return;
  for (const objects::GameObjectPtr& object : unindexed_) visit(object);
}

// The pointer is borrowed from the leaf. It is null both when no leaf covers the point and when
// the leaf holds no patch, so callers test it before use.
BasePatch* GameMap::PatchAt(const math::vec3& point) {
  const int slot = patches_.FindLeaf(point.x, point.z);
  return slot < 0 ? nullptr : patches_.GetLeaf(slot).Patch.get();
}

// Takes the middle of the cell's height range, so a cell spanning 10 to 14 gives 12. Without a
// cell the sea level stands in.
float GameMap::GridEstimate(const math::vec3& point) const {
  const Cell* cell = grid_.FindCell(point.x, point.z);
  return cell ? (cell->MinHeight + cell->MaxHeight) / 2.0f : SeaLevel();
}

// ---- Heights --------------------------------------------------------------------------------------

bool GameMap::GetGroundHeight(const math::vec3& point, float& height) {
  // Sources are tried from best to worst: the patch's precomputed height, its ground raised by a
  // bridge top, the grid estimate, then the sea level. The height is set on every path; false
  // means that it is only the grid's estimate. A point outside the map counts as answered, at sea
  // level.
  if (IsInsideMap(point)) {
    if (BasePatch* patch = PatchAt(point)) {
      // A precomputed height is final: bridges are not looked up for it.
      if (patch->GetPrecomputedHeight(point, height)) return true;
      float ground = 0.0f;
      if (patch->GetGroundHeight(point, ground)) {
        float top = 0.0f;
        // A bridge can only raise the answer. One whose path surface lies below the ground here is
        // ignored.
        if (GetObjectTopHeight(point, top) && top > ground) ground = top;
        height = ground;
        return true;
      }
    }
    if (grid_.HasCells()) {
      height = GridEstimate(point);
      return false;
    }
  }
  height = SeaLevel();
  return true;
}

// Follows the same sources as GetGroundHeight, but never answers below the sea.
bool GameMap::GetSurfaceHeight(const math::vec3& point, float& height) {
  const float sea = SeaLevel();
  if (IsInsideMap(point)) {
    if (BasePatch* patch = PatchAt(point)) {
      float ground = 0.0f;
      if (patch->GetPrecomputedHeight(point, ground)) {
        height = std::max(ground, sea);
        return true;
      }
      if (patch->GetGroundHeight(point, ground)) {
        float top = 0.0f;
        if (GetObjectTopHeight(point, top) && top > ground) ground = top;
        height = std::max(ground, sea);
        return true;
      }
    }
    if (grid_.HasCells()) {
      const float estimate = GridEstimate(point);
      height = std::max(estimate, sea);
      // The estimate is uncertain, yet when it lies under water the surface is the sea itself,
      // which is known. With the sea at 10, an estimate of 8 gives 10 and true, while an estimate
      // of 12 gives 12 and false.
      return sea > estimate;
    }
  }
  height = sea;
  return true;
}

// Unlike GridEstimate, this reports a missing cell as false and leaves the height alone, so a
// caller can tell it from real sea level.
bool GameMap::GetGridHeight(const math::vec3& point, float& height) const {
  const Cell* cell = grid_.FindCell(point.x, point.z);
  if (!cell) return false;
  height = (cell->MinHeight + cell->MaxHeight) / 2.0f;
  return true;
}

bool GameMap::GetGroundNormal(const math::vec3& point, math::vec3& normal) const {
  if (const Cell* cell = grid_.FindCell(point.x, point.z)) normal = cell->Normal;
  return true;
}

int GameMap::GetTerrainType(const math::vec3& point) const {
  if (!IsInsideMap(point) || !grid_.HasCells()) return 0;
  return grid_.GetCellTerrainType(point);
}

// The flags choose the sources and the highest one wins. Missing ground fails the whole query,
// whereas a missing spline or object top fails it only when no other source was asked for. The
// height is written only on success.
bool GameMap::GetBaseHeight(const math::vec3& point, float& height, int flags) {
  if (!IsInsideMap(point)) return false;
  BasePatch* patch = PatchAt(point);
  if (!patch) return false;
  float h = -FLT_MAX;
  if (flags & BaseGround) {
    if (!patch->GetBaseHeight(point, h)) {
      debug::LogFormat(common::format(L"Base Height not found for %d") % point.x);
      return false;
    }
  }
  if (flags & BaseSpline) {
    float spline = -FLT_MAX;
    const bool found = patch->GetSplineHeight(point, spline);
    if (!found && !(flags & (BaseGround | BaseSea | BaseObjectTop))) return false;
    // A source that was not found contributes the lowest float, so it cannot win. With spline and
    // sea requested, no spline and the sea at 5, the result is 5.
    h = std::max(h, found ? spline : -FLT_MAX);
  }
  if (flags & BaseObjectTop) {
    float top = -FLT_MAX;
    const bool found = GetObjectTopHeight(point, top);
    if (!found && !(flags & (BaseGround | BaseSpline | BaseSea))) return false;
    h = std::max(h, found ? top : -FLT_MAX);
  }
  if (flags & BaseSea) h = std::max(h, SeaLevel());
  // In float arithmetic the 1 is lost beside FLT_MAX, so this asks whether h ever rose above its
  // starting value. It catches empty flags, and also spline plus object top when neither was
  // found, which pass both checks above.
  if (!(h > 1.0f - FLT_MAX)) return false;
  height = h;
  return true;
}

// Works in two steps: a vertical ray selects one bridge, then that bridge's path surface gives the
// height. Objects outside the tree are not considered.
bool GameMap::GetObjectTopHeight(const math::vec3& point, float& height) const {
  if (objectTree_.Empty()) return false;
  // The ray starts at height 1000 and runs downwards, so a surface above that is not met.
  const math::ray down(math::vec3(point.x, 1000.0f, point.z), math::AxisNegY);
  std::vector<int> leaves;
  objectTree_.WalkRay(down, leaves);
  const objects::GameObject* bridge = nullptr;
  float best = FLT_MAX;
  VisitObjects(leaves, false, [&](const objects::GameObjectPtr& object) {
    if (object->GetKind() != objects::KindBridge || !object->IsHitByRay(down)) return;
    // Bridges are ranked by the distance of their position from the ray's start, not by where the
    // ray hits them. If the chosen one's path surface is missed, no other bridge is tried.
    const float distance = math::DistanceSq(down.origin, object->CurrentState().GetPosition());
    if (distance < best) {
      best = distance;
      bridge = object.get();
    }
  });
  if (!bridge || !bridge->GetModel().IsValid()) return false;
  const objects::GameObjectState& state = bridge->CurrentState();
  // The path surface is in model space, so the ray goes there through the inverse matrix, and the
  // hit comes back through the matrix before its y is a world height.
  const math::ray local(math::Transform(down.origin, state.Inverse), math::TransformNormal(down.direction, state.Inverse));
  math::vec3 hit;
  if (!bridge->GetModel().GetModel()->IntersectPathSurface(local, hit)) return false;
  height = math::Transform(hit, state.Matrix).y;
  return true;
}

// ---- Rays and lines ------------------------------------------------------------------------------

template <class Walk, class Hit>
bool GameMap::NearestGroundHit(const math::vec3& from, const Walk& walk, const Hit& hit, math::vec3& point) {
  // The walk supplies candidate slots and the hit callback tests one patch within its leaf's box.
  // All candidates are compared by squared distance, so the result does not rely on the order of
  // the walk.
  std::vector<int> slots;
  walk(slots);
  bool found = false;
  float best = FLT_MAX;
  for (const int slot : slots) {
    MapLeaf& leaf = patches_.GetLeaf(slot);
    math::vec3 at;
    if (!leaf.Patch || !hit(*leaf.Patch, leaf.Box, at)) continue;
    const float distance = math::DistanceSq(at, from);
    if (distance < best) {
      best = distance;
      point = at;
      found = true;
    }
  }
  // The point may already hold a hit that lies outside the root box, so callers must go by the
  // result and not by the point.
  return found && patches_.GetRootBox().Contains(point);
}

bool GameMap::IntersectRay(const math::ray& ray, math::vec3& point, int flag) {
  point = math::vec3();
  if (!WithinReach(ray.origin) || !WithinReach(ray.direction)) return false;
  return NearestGroundHit(
      ray.origin, [&](std::vector<int>& slots) { patches_.WalkRay(ray, slots); },
      [&](BasePatch& patch, const math::box& box, math::vec3& at) { return patch.IntersectBoxRay(box, ray, at, flag); },
      point);
}

bool GameMap::IntersectSegment(const math::segment& segment, math::vec3& point, int flag) {
  point = math::vec3();
  if (!WithinReach(segment.p0) || !WithinReach(segment.p1)) return false;
  return NearestGroundHit(
      segment.p0, [&](std::vector<int>& slots) { patches_.WalkSegment(segment, slots); },
      [&](BasePatch& patch, const math::box& box, math::vec3& at) {
        return patch.IntersectBoxSegment(box, segment, at, flag);
      },
      point);
}

// The object is both input and output: on entry the one to ignore, on return the one hit, or the
// null object. A ground hit returns 1 with the null object and part -1; no hit at all returns 0
// with hit set to the end.
std::uint8_t GameMap::TraceLine(const math::vec3& start, const math::vec3& end, math::vec3& hit,
                                objects::GameObjectPtr& object, int& part) {
  // Copied before the next statement overwrites the caller's reference.
  const objects::GameObjectPtr ignored = object;
  object = objects::GetNullGameObject();
  part = -1;
  hit = end;
  float best = FLT_MAX;
  std::uint8_t result = 0;
  math::segment line(start, end);
  math::vec3 ground;
  if (IntersectSegment(line, ground, RayAll)) {
    hit = ground;
    // Cutting the line at the ground keeps objects behind it out of the tree walk and the tests
    // below.
    line.p1 = ground;
    best = math::Distance(start, ground);
    result = 1;
  }
  std::vector<int> leaves;
  objectTree_.WalkSegment(line, leaves);
  VisitObjects(leaves, true, [&](const objects::GameObjectPtr& candidate) {
    if (candidate == ignored || candidate == object) return;
    int candidatePart = -1;
    math::vec3 point;
    if (!candidate->IntersectRay(line, candidatePart, point)) return;
    const float distance = math::Distance(start, point);
    if (!(distance < best)) return;
    object = candidate;
    part = candidatePart;
    hit = point;
    // Each nearer hit shortens the line again. With ground at distance 50 and an object at 30, a
    // later object at 40 is beyond the line's end.
    line.p1 = point;
    best = distance;
    result = 1;
  });
  return result;
}

// Only pickable objects are tested and the ground is not, so a hill does not hide what stands
// behind it. The point is written only when an object is picked.
objects::GameObjectPtr GameMap::PickObject(const math::vec3& start, const math::vec3& end, math::vec3& point) const {
  const math::segment line(start, end);
  std::vector<int> leaves;
  objectTree_.WalkSegment(line, leaves);
  objects::GameObjectPtr picked = objects::GetNullGameObject();
  float best = FLT_MAX;
  VisitObjects(leaves, true, [&](const objects::GameObjectPtr& candidate) {
    if (!(candidate->GetOptions() & objects::options::Pickable)) return;
    int part = -1;
    math::vec3 hit;
    if (!candidate->IntersectRay(line, part, hit)) return;
    const float distance = math::DistanceSq(hit, start);
    if (!(distance < best)) return;
    best = distance;
    picked = candidate;
    point = hit;
  });
  return picked;
}

objects::GameObjectPtr GameMap::GetObjectAt(const math::ray& ray) const {
  std::vector<int> leaves;
  objectTree_.WalkRay(ray, leaves);
  objects::GameObjectPtr found = objects::GetNullGameObject();
  float best = FLT_MAX;
  const auto consider = [&](const objects::GameObjectPtr& candidate) {
    if (!(candidate->GetFlags() & objects::flags::Visible) || !candidate->IsHitByRay(ray)) return;
    // Nearness is measured to the object's position, not to the place where the ray strikes it, so
    // a large object can lose to a small one whose position is closer.
    const float distance = math::DistanceSq(candidate->CurrentState().GetPosition(), ray.origin);
    if (!(distance < best)) return;
    best = distance;
    found = candidate;
  };
  VisitObjects(leaves, false, [&](const objects::GameObjectPtr& candidate) {
    // The limit on kinds relies on the numeric order of the kind constants, and applies only to
    // objects from the tree; the unindexed ones are considered whatever their kind.
    if (candidate->GetKind() <= objects::KindRemains) consider(candidate);
  });
  for (const objects::GameObjectPtr& candidate : unindexed_) consider(candidate);
  return found;
}

// Only a crossing in a single point counts, so a ray running parallel to the water gives false.
bool GameMap::IntersectSeaLevel(const math::ray& ray, math::vec3& point) const {
  const math::plane sea(math::vec3(0.0f, SeaLevel(), 0.0f), math::AxisY);
  return sea.IntersectRay(point, ray) == math::PlaneIntersection::Point;
}

}  // namespace map
