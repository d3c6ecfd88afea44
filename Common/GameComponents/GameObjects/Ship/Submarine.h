#pragma once
// A submarine: a plain unit in all but its placement, which floats at sea level like a ship's. It has
// no diving or surfacing.
#include <cstdint>
#include <string>

#include "Descs/objects/SubmarineDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

struct SubmarineState : UnitLeafState {};

class Submarine : public GameObjectLeaf<Submarine, Unit, SubmarineState, SubmarineDesc, 15> {
 public:
  static constexpr wchar_t TypeName[] = L"Submarine";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Submarine(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Submarine() = default;

  // Every write of the tick sets the changed flag again; the unit then lives its tick.
  void Live(int tick) override;
  // At once, with no sinking: the unit's death, then the ruin, effect and decal its descriptor names.
  void Die() override;
  // Sea level when the ground under the submarine is not ready.
  bool FixPlacement() override;
};

}  // namespace objects
