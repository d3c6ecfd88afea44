/*
 * Turns a shell's impact into an explosion. Hit kills the shell first, so it dies even when no
 * detonation was named at launch.
 */
#include "GameComponents/GameObjects/ShellObject/Shell.h"

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"

namespace objects {

namespace {
constexpr int ObjectHitTerrainCode = 14;
}  // namespace

Shell::Shell(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Shell::Hit(bool terrainHit) {
  Die();
  const std::wstring& name = GetDetonationDesc();
  if (name.empty()) {
    debug::LogFormat(common::format(L"Empty ExplosionDesc"));
    return;
  }
  Transformation placement;
  // The flight step writes the impact point into the next state before calling Hit; the current
  // state still holds the step's start.
  placement.SetTranslation(Next().GetPosition());
  const int code = terrainHit ? map::GameMap::Instance().GetTerrainType(placement.GetPosition()) : ObjectHitTerrainCode;
  SpawnExplosion(name, placement, code, -1.0f);
}

}  // namespace objects
