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
  // The Supply and Heal orders (command state 0 new, 1 running, 2 cancelled, 3 done, 4 failed): the
  // vehicle drives up to the target, then by its descriptor's "SupplyType" refuels (1), repairs (2),
  // rearms (3) or takes aboard and heals (4) it step by step from its own stocks, until the target is
  // full or a stock runs out. Another supply type drives up and waits until the order is cancelled.
  // A vehicle whose "SupplyingRate" is not positive finishes at once without supplying anything.
  void Supply(GameObjectCommand& command, GameObjectPtr target) override;

  // One step of each kind for the target: true when the order is finished, with the supplier's own
  // sound in `sound` when its stock stopped it (empty otherwise).
  bool SupplyFuelStep(Unit& target, std::wstring& sound);
  bool SupplyRepairStep(Unit& target, std::wstring& sound);
  bool SupplyAmmoStep(Unit& target, std::wstring& sound);
  bool SupplyHealthStep(Unit& target, std::wstring& sound);

  // The supply order's working fields, set when an order starts; not saved.
  std::int32_t Ammo1Countdown = 0;
  std::int32_t Ammo2Countdown = 0;
  std::int32_t RepairCountdown = 0;
  // Both weapons are rearmed side by side (the supplier cannot fill the first one completely).
  bool RearmSecondNow = false;
  // The matching countdown is reloaded at its next step.
  bool Ammo1Restart = true;
  bool Ammo2Restart = true;
  bool RepairRestart = true;
  // A heal order has taken its patient aboard.
  bool PatientAboard = false;

  // The hull on its four pivots over the ground and the water.
  bool FixPlacement() override;
  // Down an unload ramp: every pivot on the higher of ground and ramp, the hull drawn at its logical height.
  using Unit::ApplyRelativeTransform;
  void ApplyRelativeTransform(const math::plane& ramp, const math::mat4x4& relative) override;
};

}  // namespace objects
