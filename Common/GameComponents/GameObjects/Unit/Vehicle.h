#pragma once
// A vehicle.
#include <cstdint>
#include <string>

#include "Descs/objects/VehicleDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct VehicleState : UnitState {};

class Vehicle : public GameObjectLeaf<Vehicle, Unit, VehicleState, VehicleDesc, 23> {
 public:
  static constexpr wchar_t TypeName[] = L"Vehicle";

  Vehicle(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Vehicle();
};

}  // namespace objects
