#pragma once
// Units made as the mission's creators make them, for tests of carriers: with the crew and first
// passengers their descriptor names, started and on the map.
#include <string>

#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObjectExport.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects::testing {

template <class T>
T& MakeWithCrew(const std::wstring& desc, const math::vec3& at) {
  Transformation placement;
  placement.SetTranslation(at);
  const GameObjectPtr made = CreateObject(desc, placement);
  T& unit = dynamic_cast<T&>(*made);
  unit.CreateCrew();
  unit.SetFlags(flags::Changed);
  unit.Start();
  map::GameMap::Instance().AddObject(made);
  return unit;
}

}  // namespace objects::testing
