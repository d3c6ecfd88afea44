/*
 * Implements a test unit whose state changes on every tick and whose orders report their progress
 * through the command's State. Live takes a random step first, then runs the front move order and
 * the front attack order. Position and step count go into the next state, while the battle
 * countdown stays in the object and joins the state check separately.
 */
#include "TestLeaves.h"

#include <cmath>

#include "Descs/descs/DescArchive.h"
#include "Descs/descs/DescRegistry.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects::testing {

const std::wstring& WalkerDesc::GetClassName() const {
  static const std::wstring name(L"Walker");
  return name;
}

template <class Archive>
void WalkerDesc::serialize(Archive& ar, unsigned /*version*/) {
  using boost::serialization::make_nvp;
  // Binary archives depend on the order of these entries, XML ones also on their names, so
  // changing either breaks files already written.
  ar& make_nvp("GameObjectDesc", boost::serialization::base_object<GameObjectDesc>(*this));
  ar& make_nvp("Step", Step);
  ar& make_nvp("Wander", Wander);
  ar& make_nvp("ShellDesc", ShellDesc);
}

// The qualified name leaves this overload out of the lookup, so the call writes the base part and
// cannot recurse.
void WriteState(StateWriter& out, const WalkerState& state) {
  objects::WriteState(out, static_cast<const GameObjectState&>(state));
  out.Put(state.Steps);
}

Walker::Walker(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void Walker::Live(int tick) {
  GameObject::Live(tick);
  const WalkerDesc& desc = GetLeafDesc();
  WalkerState& next = NextRef();
  math::vec3 position = next.GetPosition();
  // x is drawn before z; swapping the two lines would give another walk from the same random
  // sequence.
  position.x += RandomSymmetric(desc.Wander);
  position.z += RandomSymmetric(desc.Wander);
  next.SetTranslation(position);
  ++next.Steps;
  SetFlags(flags::Changed);
  // Orders run after the random step, so a move that finishes this tick leaves the walker exactly
  // on its point.
  RunFrontCommand(*this, MoveCommands);
  RunFrontCommand(*this, AttackCommands);
  // Drawn where its steps and orders took it, as the map's placement of a moving unit would have it.
  ResetPlacementTransform();
}

map::PathPtr Walker::SearchOwnPath(map::GridMap& grid, map::Cell& from, map::Cell& to, std::int32_t& counter) {
  struct Strategy {
    static std::int32_t Estimate(const map::astar::Place& cell, const map::astar::Place& goal) {
      const float dx = static_cast<float>(goal.X) - static_cast<float>(cell.X);
      const float dy = static_cast<float>(goal.Y) - static_cast<float>(cell.Y);
      return static_cast<std::int32_t>(std::sqrt(dx * dx + dy * dy) * 1.3f + 0.5f);
    }
    std::int32_t StepCost(const map::astar::Place& from, const map::astar::Place& to) const {
      const float diagonal = from.X != to.X && from.Y != to.Y ? 1.4f : 1.0f;
      // Adding 0.5 rounds to the nearest integer: with a side of 4 a straight step costs 4 and a
      // diagonal, 5.6, costs 6.
      return static_cast<std::int32_t>(diagonal * Side + 0.5f);
    }
    static bool CanStep(const map::GridMap::Step&) { return true; }

    float Side;
    std::int32_t BudgetLeft;
    std::int32_t* Counter;
  };
  Strategy strategy{static_cast<float>(grid.GetGrid().GetCellSize()), grid.GetSearchBudget(), &counter};
  return grid.Search(from, to, strategy);
}

void Walker::StopAll(GameObjectCommand& command) { command.State = GameObjectCommand::Done; }

// Walks on the ground plane and keeps its own height. Once within radius plus one step it lands on
// the point itself: with radius 0 and step 1, a distance of 2.5 takes two full steps and finishes
// on the third call.
void Walker::MoveTo(GameObjectCommand& command, const math::vec3& point, float radius) {
  if (command.State == GameObjectCommand::Cancelled) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  command.State = GameObjectCommand::Running;
  WalkerState& next = NextRef();
  const math::vec3 from = next.GetPosition();
  math::vec3 way = point - from;
  way.y = 0.0f;
  const float distance = way.Length();
  const float step = GetLeafDesc().Step;
  if (distance <= radius + step) {
    next.SetTranslation(math::vec3(point.x, from.y, point.z));
    command.State = GameObjectCommand::Done;
  } else {
    next.SetTranslation(from + way * (step / distance));
  }
  SetFlags(flags::Changed);
}

void Walker::AttackPlace(GameObjectCommand& command, const math::vec3& point) {
  const std::wstring& shellDesc = GetLeafDesc().ShellDesc;
  if (shellDesc.empty()) {
    command.State = GameObjectCommand::Failed;
    return;
  }
  Transformation placement;
  placement.SetTranslation(point);
  const GameObjectPtr shell = CreateObject(shellDesc, placement);
  shell->SetFlags(flags::Changed);
  shell->Start();
  map::GameMap::Instance().AddObject(shell);
  command.State = GameObjectCommand::Done;
}

// The first call loads the countdown. With 3 ticks, three calls leave the order Running and the
// fourth sets Done; zero or fewer ticks finish at once, as does cancelling.
void Walker::ChangeBattleState(GameObjectCommand& command, int ticks) {
  if (command.State == GameObjectCommand::New) BattleTicksLeft = ticks;
  if (command.State == GameObjectCommand::Cancelled || BattleTicksLeft <= 0) {
    command.State = GameObjectCommand::Done;
    return;
  }
  command.State = GameObjectCommand::Running;
  --BattleTicksLeft;
}

void Walker::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(BattleTicksLeft);
}

}  // namespace objects::testing

DESCS_REGISTER_DESC(objects::testing::WalkerDesc, L"Walker", "WalkerDesc")
