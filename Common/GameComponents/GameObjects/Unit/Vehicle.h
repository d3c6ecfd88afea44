#pragma once
// A vehicle.
#include <cstdint>
#include <string>

#include "Descs/objects/VehicleDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/UnitLeafState.h"

namespace objects {

struct VehicleState : UnitLeafState {};

class Vehicle : public GameObjectLeaf<Vehicle, Unit, VehicleState, VehicleDesc, 23> {
 public:
  static constexpr wchar_t TypeName[] = L"Vehicle";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Vehicle(const std::wstring& descName, std::int32_t id, const Transformation& placement);
  // Before reading from an archive.
  Vehicle() = default;

  // Every write of the tick sets the changed flag again; the unit then lives its tick.
  void Live(int tick) override;
  // The unit's death, then the ruin, effect and decal its descriptor names.
  void Die() override;
  // The hull on its four pivots over the ground and the water.
  bool FixPlacement() override;
  // Down an unload ramp: every pivot on the higher of ground and ramp, the hull drawn at its logical height.
  using Unit::ApplyRelativeTransform;
  void ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative) override;
};

}  // namespace objects
