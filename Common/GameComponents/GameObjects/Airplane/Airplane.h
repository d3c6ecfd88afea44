#pragma once
// An airplane.
#include <cstdint>
#include <string>

#include "Descs/objects/AirplaneDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct AirplaneState : UnitState {};

class Airplane : public GameObjectLeaf<Airplane, Unit, AirplaneState, AirplaneDesc, 2> {
 public:
  static constexpr wchar_t TypeName[] = L"Airplane";

  Airplane(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Airplane();
};

}  // namespace objects
