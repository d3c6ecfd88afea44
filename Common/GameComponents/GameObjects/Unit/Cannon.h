#pragma once
// A gun served by a crew, towable by a tractor.
#include <cstdint>
#include <string>

#include "Descs/objects/CannonDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects {

struct CannonState : UnitState {};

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
