#pragma once
// A gun served by a crew, towable by a tractor.
#include <cstdint>
#include <string>

#include "Descs/objects/CannonDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

struct CannonState : UnitLeafState {
  // 4 once the cannon has started to die, 0 while it lives. Not saved: a saved game holds the
  // current state, and a dead cannon has left the map before anything could save it half dead.
  std::int32_t CannonPhase = 0;
};

class Cannon : public GameObjectLeaf<Cannon, Unit, CannonState, CannonDesc, 4> {
 public:
  static constexpr wchar_t TypeName[] = L"Cannon";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Cannon(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Cannon() = default;

  // Stands upright on the ground whatever its slope.
  bool FixPlacement() override;
};

}  // namespace objects
