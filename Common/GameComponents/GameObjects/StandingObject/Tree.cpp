#include "GameComponents/GameObjects/StandingObject/Tree.h"

#include <cmath>

#include "GameComponents/GameObjects/GameObject/StateWriter.h"

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "Models/Model.h"

namespace objects {

Tree::Tree(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Tree::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  hasCrown_ = true;
}

bool Tree::FixPlacement() {
  if (flags_ & flags::Dead) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  if (CompletePlacement()) return true;
  float height = NextState().GetPosition().y;
  if (map::GameMap::Instance().GetGroundHeight(NextState().GetPosition(), height)) {
    SetFlags(flags::PlacementPending, false);
  }
  // Only a move marks the state changed: trees are many and never ticked.
  if (FitHeight(height)) SetFlags(flags::Changed);
  if (StandUpright()) SetFlags(flags::Changed);
  return !(flags_ & flags::PlacementPending);
}

void Tree::CheckDirectDamage(float damage, float caliber, int zone, const math::vec3& hitPoint, float distance) {
  if (HasHook(scriptflags::CheckDirectDamage)) {
    GameObjectLeaf::CheckDirectDamage(damage, caliber, zone, hitPoint, distance);
    return;
  }
  if (damage > DirectDamageThreshold) CheckDamage(damage * DirectDamageFactor);
}

void Tree::CheckSplashDamage(float damage, float caliber, const std::vector<DamageZoneHit>& zones,
                             const math::sphere& sphere) {
  const std::uint32_t hook = zones.empty() ? scriptflags::CheckSplashDamage : scriptflags::CheckSplashDamageZones;
  if (HasHook(hook)) {
    GameObjectLeaf::CheckSplashDamage(damage, caliber, zones, sphere);
    return;
  }
  ThrowUpEffect();
  CheckDamage(damage * SplashDamageFactor);
}

void Tree::ThrowUpEffect() {
  if (!desc_) return;
  const TreeDesc& desc = GetLeafDesc();
  const std::wstring& name = hasCrown_ ? desc.DestructionEffect : desc.LeavesEffect;
  if (name.empty()) return;
  Transformation at;
  at.Matrix = CurrentState().Matrix;
  at.Update();
  // A descriptor that cannot be made costs the effect, not the hit.
  try {
    const GameObjectPtr effect = CreateObject(name, at);
    effect->Start();
    map::GameMap::Instance().AddObject(effect);
  } catch (const common::exception&) {
    debug::LogFormat(common::format(L"Incorrect tree effect(%s) in %s!") % name % DescName);
  }
}

void Tree::CheckDamage(float damage) {
  if (HasHook(scriptflags::CheckDamage)) {
    GameObjectLeaf::CheckDamage(damage);
    return;
  }
  // Already falling: a second hit in the same tick must not kill it twice.
  if (IsDyingOrDead()) return;
  health_ = health_ - damage > 0.0f ? health_ - damage : 0.0f;
  SetFlags(flags::InfoChanged);
  // The health's whole part against the level, compared in doubles: any float health and any level
  // compare without overflow (a health beyond the int range keeps its crown).
  if (hasCrown_ && desc_ && std::trunc(static_cast<double>(health_)) < static_cast<double>(GetLeafDesc().CrownLevel)) {
    const int crown = GetLeafDesc().CrownGroup;
    if (crown >= 0 && model_.IsValid()) model_.SetGroupVisible(crown, false);
    hasCrown_ = false;
  }
  if (health_ <= 0.0f) Die();
}

math::box Tree::GetWorldBoundingBox() const {
  math::box box = GetLocalBoundingBox();
  if (model_.IsValid() && model_.IsValidDamageZone(0)) box = model_.GetModel()->DamageZones[0].Box;
  box.Transform(CurrentState().Matrix);
  return box;
}

void Tree::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(hasCrown_);
}

}  // namespace objects
