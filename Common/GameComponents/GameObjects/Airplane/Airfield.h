#pragma once
// An airfield: a unit whose passengers are its parked airplanes.
#include <cstdint>
#include <string>

#include "Descs/objects/AirfieldDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

struct AirfieldState : UnitLeafState {};

class Airfield : public GameObjectLeaf<Airfield, Unit, AirfieldState, AirfieldDesc, 1> {
 public:
  static constexpr wchar_t TypeName[] = L"Airfield";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::Strategic | flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Airfield(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Airfield() = default;

  // Every write of the tick sets the changed flag again; the unit then lives its tick.
  void Live(int tick) override;
  // The unit's death, then the ruin, effect and decal its descriptor names.
  void Die() override;
  // Stands upright on the ground whatever its slope.
  bool FixPlacement() override;
};

}  // namespace objects
