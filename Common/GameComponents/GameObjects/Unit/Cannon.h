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
  // Death in two phases: Die stops everything, marks the cannon dead and starts its death
  // animation; the cannon stays on the map, ticking only its state's tick, until the animation has
  // played (at once without one), then dies as every unit does and leaves its remains. A second Die
  // once the first has reached the current state writes "Already dead!!!" and changes nothing.
  void Die() override;
  void Live(int tick) override;
  // A gun does not drive: a MoveTo order is done at once.
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  // Any soldier serves as crew, whatever its descriptor says about other units.
  bool CanTakeAsCrew(const GameObject& object) const override;
  // The switch between march and battle plays the model's "march_to_battle" or "battle_to_march"
  // animation; the switch is reached once it has played.
  void OnEnterBattleState() override;
  void OnEnterMarchState() override;
};

// The state check writes the unit's state, then the death phase.
void WriteState(StateWriter& out, const CannonState& state);

}  // namespace objects
