#pragma once
// A unit class for tests and benchmarks of the object model, whose behaviour exercises what the real
// unit classes will: it wanders by its own generator every tick (its state changes every tick), walks
// to the points of its move orders, fires a shell for an attack order (an object made in the middle
// of the tick), and keeps a battle-state order running for as many ticks as the order's value.
// Its descriptor is no unit descriptor, so it plans by a plain metric of its own: a step costs its
// length in world units (a diagonal 1.4 sides), the estimate is 1.3 times the straight distance and
// every step is allowed. Its descriptor class is "Walker"; Simulation registers the creator.
#include <cstdint>
#include <string>

#include "Descs/objects/GameObjectDesc.h"
#include "GameComponents/GameObjects/GameObject/GameObjectLeaf.h"
#include "GameComponents/GameObjects/Unit/Unit.h"

namespace objects::testing {

class WalkerDesc : public GameObjectDesc {
 public:
  const std::wstring& GetClassName() const override;

  template <class Archive>
  void serialize(Archive& ar, unsigned version);

  float Step = 1.0f;         // distance walked per tick
  float Wander = 0.25f;      // largest random step per tick on each axis
  std::wstring ShellDesc;    // what an attack order fires
};

struct WalkerState : UnitState {
  std::int32_t Steps = 0;
};

void WriteState(StateWriter& out, const WalkerState& state);

class Walker : public GameObjectLeaf<Walker, Unit, WalkerState, WalkerDesc, 100> {
 public:
  static constexpr wchar_t TypeName[] = L"Walker";
  static constexpr std::int32_t LeafKind = KindUnit;
  static constexpr std::uint32_t LeafFlags = flags::VehicleType;
  static constexpr std::uint32_t LeafOptions = 0;

  Walker(const std::wstring& descName, std::int32_t id, const Transformation& placement);

  void Live(int tick) override;
  void StopAll(GameObjectCommand& command) override;
  void MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) override;
  void AttackPlace(GameObjectCommand& command, const math::vec3& point) override;
  void ChangeBattleState(GameObjectCommand& command, int ticks) override;
  void WriteStateCheck(StateWriter& out) const override;
  // A metric of its own: every step allowed, costing its length, the estimate the distance.
  bool PlansByUnitMetric() const override { return false; }
  map::PathPtr SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter) override;

  // Ticks the running battle-state order has still to run.
  std::int32_t BattleTicksLeft = 0;
};

}  // namespace objects::testing
