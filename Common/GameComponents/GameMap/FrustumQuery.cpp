// Which objects a screen rectangle's view volume holds: the frame selection of the game screen and
// its double click ask it at every mouse move of a drag, so it walks only the leaves the volume
// reaches and tests each object's own box, never a widened world box.
#include <cmath>
#include <unordered_set>

#include "GameComponents/GameMap/GameMap.h"

namespace map {

namespace {

// Whether the object's local box, placed by its world transform, lies inside or across every plane.
// Carrying a plane into the object's frame and testing the local box there is the same as measuring
// the box's reach along the plane's normal in world space: the reach along each box axis is the
// axis (a column of the transform, scale included) dotted with the normal. This needs no inverse
// and a degenerate transform gives a zero reach instead of a division by zero.
bool BoxMeetsFrustum(const math::frustrum& frustum, const math::box& local, const math::mat4x4& world) {
  const math::vec3 axisX(world.m[0][0], world.m[0][1], world.m[0][2]);
  const math::vec3 axisY(world.m[1][0], world.m[1][1], world.m[1][2]);
  const math::vec3 axisZ(world.m[2][0], world.m[2][1], world.m[2][2]);
  const math::vec3 centre = math::Transform(local.centre, world);
  for (const math::plane& side : frustum.planes) {
    const float reach = std::fabs(math::Dot(side.normal, axisX)) * local.half.x +
                        std::fabs(math::Dot(side.normal, axisY)) * local.half.y +
                        std::fabs(math::Dot(side.normal, axisZ)) * local.half.z;
    if (side.Distance(centre) + reach + math::Epsilon < 0.0f) return false;
  }
  return true;
}

}  // namespace

void GameMap::CollectObjectsInFrustum(const math::frustrum& frustum, int firstLayer, int lastLayer,
                                      std::vector<objects::GameObjectPtr>& out) const {
  const int first = firstLayer < 0 ? 0 : firstLayer;
  // Layers past the last kind (9 = the whole list) end at the end of the list.
  const int stop = lastLayer >= ObjectSet::KindCount - 1 ? ObjectSet::KindCount : lastLayer + 1;
  if (first >= ObjectSet::KindCount || stop <= first) return;
  std::vector<int> leaves;
  objectTree_.WalkFrustum(frustum, leaves);
  // An object standing across leaf borders is in each of those leaves; the first visit keeps it.
  std::unordered_set<std::int32_t> taken;
  const auto consider = [&](const objects::GameObjectPtr& object) {
    if (!BoxMeetsFrustum(frustum, object->GetLocalBoundingBox(), object->CurrentState().Matrix)) return;
    if (taken.insert(object->GetId()).second) out.push_back(object);
  };
  const auto walk = [&](const ObjectSet& set) {
    for (auto it = set.KindBegin(first), end = set.KindBegin(stop); it != end; ++it) consider(*it);
  };
  for (const int leaf : leaves) walk(objectTree_.GetLeaf(leaf).Objects);
  walk(unindexed_);
}

}  // namespace map
