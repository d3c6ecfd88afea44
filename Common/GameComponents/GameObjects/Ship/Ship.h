#pragma once
// A ship.
#include <cstdint>
#include <string>

#include "Descs/objects/ShipDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct ShipState : UnitState {};

class Ship : public GameObjectLeaf<Ship, Unit, ShipState, ShipDesc, 12> {
 public:
  static constexpr wchar_t TypeName[] = L"Ship";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::Strategic | flags::VehicleType | flags::Water;
  static constexpr std::uint32_t LeafOptions = 0;

  Ship(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Ship() = default;
};

}  // namespace objects
