#include "GameComponents/GameObjects/ShellObject/Shell.h"

#include <exception>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/EffectObject/Detonation.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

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
  try {
    Transformation placement;
    placement.SetTranslation(Next().GetPosition());
    const GameObjectPtr object = CreateObject(name, placement);
    if (object->GetLeafId() == Detonation::Id) {
      auto& detonation = static_cast<Detonation&>(*object);
      const int code = terrainHit ? map::GameMap::Instance().GetTerrainType(object->CurrentState().GetPosition())
                                  : ObjectHitTerrainCode;
      detonation.Detonate(code, -1.0f);
    }
    object->Start();
    map::GameMap::Instance().AddObject(object);
  } catch (const common::exception& error) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s): %s") % name % error.message());
  } catch (const std::exception& error) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s): %s") % name % common::NarrowToWide(error.what()));
  } catch (...) {
    debug::LogFormat(common::format(L"Incorrect ExplosionDesc(%s)") % name);
  }
}

}  // namespace objects
