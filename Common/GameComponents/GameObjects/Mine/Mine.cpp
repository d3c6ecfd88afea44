/*
 * Keeps a mine still on the ground until a collision sets it off, then replaces it with a
 * detonation. Set-up checks the detonation name and takes the trigger rule from the descriptor,
 * CheckCollision applies that rule, and Explode spawns the detonation before calling Die. A mine
 * that dies without Explode leaves only its remains.
 */
#include "GameComponents/GameObjects/Mine/Mine.h"

#include <cmath>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/Exception.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"

namespace objects {

Mine::Mine(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Mine::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  const auto* desc = dynamic_cast<const MineDesc*>(desc_.get());
  if (!desc) return;
  if (desc->DetonationDescName.empty()) throw common::failure(COMMON_HERE, L"Empty DetonationDesc");
  descs::DescCache::Instance().Preload(desc->DetonationDescName);
  triggeredBySoldiers_ = desc->Type != 0;
}

void Mine::Die() {
  GameObject::Die();
  SpawnRemains();
}

void Mine::Live(int tick) {
  SetFlags(flags::Changed, false);
  GameObject::Live(tick);
}

bool Mine::FixPlacement() {
  if (flags_ & flags::Dead) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  if (CompletePlacement()) return true;
  GameObjectState& next = NextStateRef();
  math::vec3 position = next.GetPosition();
  // Starts at the mine's own y, so a lookup that leaves it untouched causes no move.
  float height = position.y;
  if (map::GameMap::Instance().GetGroundHeight(position, height)) SetFlags(flags::PlacementPending, false);
  // With the mine at 10.00, ground at 10.02 leaves it alone and ground at 10.05 moves it.
  if (std::fabs(height - position.y) > PlacementHeightTolerance) {
    position.y = height;
    next.SetTranslation(position);
    SetFlags(flags::Changed);
  }
  // For a unit normal the tolerance is a lean of about 0.8 degrees.
  if (std::fabs(1.0f - math::Dot(next.Normal, math::AxisY)) > PlacementLeanTolerance) {
    next.Normal = math::AxisY;
    next.Rebuild();
    SetFlags(flags::Changed);
  }
  return !(flags_ & flags::PlacementPending);
}

void Mine::CheckCollision(GameObject& other) {
  if (IsDyingOrDead()) return;
  if (triggeredBySoldiers_ || !(other.GetFlags() & flags::Soldier)) Explode();
}

void Mine::Explode() {
  if (IsDyingOrDead()) return;
  // Holds a reference, so the mine outlives any release of it during Die.
  const GameObjectPtr keep(this);
  // The descriptor was read when the mine was made; should the detonation fail now, it is logged and
  // the mine still goes.
  SpawnExplosion(GetLeafDesc().DetonationDescName, CurrentState(),
                 map::GameMap::Instance().GetTerrainType(CurrentState().GetPosition()), -1.0f);
  Die();
}

}  // namespace objects
