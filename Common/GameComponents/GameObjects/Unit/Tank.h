#pragma once
// A tank.
#include <cstdint>
#include <string>

#include "Descs/objects/TankDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

struct TankState : UnitLeafState {};

class Tank : public GameObjectLeaf<Tank, Unit, TankState, TankDesc, 16> {
 public:
  static constexpr wchar_t TypeName[] = L"Tank";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Tank(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Tank() = default;

  // Every write of the tick sets the changed flag again; the unit then lives its tick.
  void Live(int tick) override;
  // The unit's death, then the ruin, effect and decal its descriptor names.
  void Die() override;
  // The hull on its four pivots over the ground and the water.
  bool FixPlacement() override;
  // Down an unload ramp: every pivot on the higher of ground and ramp, the hull drawn at the mean height of its pivots.
  using Unit::ApplyRelativeTransform;
  void ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative) override;
};

}  // namespace objects
