#pragma once
// A soldier.
#include <cstdint>
#include <string>

#include "Descs/objects/SoldierDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct SoldierState : UnitState {};

class Soldier : public GameObjectLeaf<Soldier, Unit, SoldierState, SoldierDesc, 13> {
 public:
  static constexpr wchar_t TypeName[] = L"Soldier";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::StandingType | flags::Soldier;
  static constexpr std::uint32_t LeafOptions = 0;

  Soldier(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Soldier() = default;

  // Seated as a crew member: the soldier takes its crew state and pose. Its states come with the
  // soldier's own code; until then nothing changes.
  void EnterCrewState();
};

}  // namespace objects
