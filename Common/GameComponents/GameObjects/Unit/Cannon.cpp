/*
 * Runs a gun whose death is spread over several ticks: Die stops it, writes the dying phase to the
 * next state and starts the animation, and Live then waits for that animation before it runs the
 * unit's death and leaves the remains. Changes between march and battle only start an animation
 * here.
 */
#include "GameComponents/GameObjects/Unit/Cannon.h"

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"

namespace objects {

namespace {
constexpr std::int32_t DyingPhase = 4;
}  // namespace

void WriteState(StateWriter& out, const CannonState& state) {
  WriteState(out, static_cast<const UnitState&>(state));
  out.Put(state.CannonPhase);
}

Cannon::Cannon(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

bool Cannon::FixPlacement() { return FixUprightPlacement(); }

void Cannon::Die() {
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Cannon::Die(%i, \"%s\")") % id_ % Name);
  if (current_.CannonPhase == DyingPhase) {
    debug::LogLine(L"Already dead!!!");
    return;
  }
  StopActivity();
  StopMovement();
  next_.CannonPhase = DyingPhase;
  PlayAnimation(GetLeafDesc().DeadAnimation);
  SetDead();
}

void Cannon::Live(int tick) {
  SetFlags(flags::Changed, false);
  if (!(flags_ & flags::Dead)) {
    Unit::Live(tick);
    return;
  }
  next_.Tick = tick;
  if (!IsAnimationFinished()) return;
  // Named with its class, because the cannon's own Die would begin or refuse the death again
  // instead of finishing it.
  Unit::Die();
  SpawnRemains();
}

void Cannon::MoveTo(GameObjectCommand& command, const math::vec3& /*point*/, float /*radius*/) {
  command.State = GameObjectCommand::Done;
}

bool Cannon::CanTakeAsCrew(const GameObject& object) const { return (object.GetFlags() & flags::Soldier) != 0; }

void Cannon::OnEnterBattleState() { PlayAnimation(GetLeafDesc().MarchToBattleAnimation); }

void Cannon::OnEnterMarchState() { PlayAnimation(GetLeafDesc().BattleToMarchAnimation); }

}  // namespace objects
