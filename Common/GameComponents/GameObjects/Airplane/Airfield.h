#pragma once
// An airfield: a unit whose passengers are its parked airplanes. It makes its squadron when the
// mission creates it, sends every parked airplane against a place on an attack order, and parks
// each one that lands back at the parking place its count of airplanes aboard gives. Nobody selects
// or commands it directly: its orders come from scripts and from its own airplanes.
#include <cstdint>
#include <string>

#include "Descs/objects/AirfieldDesc.h"
#include "Engine/render/RenderFwd.h"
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

  // The unit's set-up, then nobody may select or command it.
  void ReinitializeFromDesc() override;
  // Every write of the tick sets the changed flag again; the unit then lives its tick.
  void Live(int tick) override;
  // The unit's death, then the ruin, effect and decal its descriptor names.
  void Die() override;
  // Stands upright on the ground whatever its slope.
  bool FixPlacement() override;
  // The unit's editor drawing, then the runway and the parking places, without the depth test.
  void RenderEditor() override;
  // Every parked airplane, the last parked first, goes on a sortie against the point; the order
  // itself ends at once.
  void AttackPlace(GameObjectCommand& command, const math::vec3& point) override;
  // Parks a landed airplane at the place of index = airplanes aboard.
  void Load(GameObjectCommand& command, GameObjectPtr target) override;
  // The unit's crew, then "Passengers" airplanes of "CrewDescName", parked and at home here.
  void CreateCrew() override;
  // The unit's set-up after a load, drawn where it stands, then its parked airplanes are at home
  // here again (their records leave the link out).
  void PostLoad() override;
  // Only aircraft park here.
  bool CanTakeAsPassenger(const GameObject& object) const override;
  // While an airplane is aboard, the squadron reaches any point.
  bool CanGunTargetPoint(const math::vec3& point, std::int32_t gun) const override;

 private:
  void DrawRunwayMarks(render::Renderer& renderer) const;
};

}  // namespace objects
