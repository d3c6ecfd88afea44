#include "GameComponents/GameObjects/Unit/Unit.h"

#include <cmath>
#include <limits>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {
constexpr std::uint32_t UnitFlags = flags::Mobile;
constexpr std::int32_t Never = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t UnitOptions = options::Bit1 | options::Controllable | options::Pickable;
}  // namespace

Unit::Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
           std::uint32_t optionBits)
    : GameObject(descName, id, kind, flagBits | UnitFlags, optionBits | UnitOptions) {}

Unit::Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
    : GameObject(kind, flagBits | UnitFlags, optionBits | UnitOptions) {}

void Unit::WriteStateCheck(StateWriter& out) const {
  GameObject::WriteStateCheck(out);
  out.Put(Capabilities);
  out.Put(MoveFlags);
}

void Unit::RenderPath() {}

// ---- Sight ------------------------------------------------------------------------------------------

void Unit::Observe(const math::vec3& position) {
  const auto* desc = dynamic_cast<const UnitDesc*>(GetDesc().get());
  const float range = desc != nullptr ? desc->VisibleRange : 0.0f;
  map::GameMap::Instance().GetVisibilityMap().SetObserver(GetId(), GetOwnerPlayer(), range, position);
}

void Unit::StopObserving() { map::GameMap::Instance().GetVisibilityMap().RemoveObserver(GetId()); }

void Unit::SetPlayer(const PlayerPtr& player) {
  if (player->Id == GetOwnerId()) return;
  StopObserving();
  GameObject::SetPlayer(player);
  if (GetOwnerId() != 0 && !(GetFlags() & flags::Cargo)) Observe(NextState().Matrix.GetTranslation());
}

void Unit::OnLoad(const math::mat4x4& world, GameObject& carrier) {
  StopObserving();
  GameObject::OnLoad(world, carrier);
}

void Unit::OnUnload(const math::mat4x4& world, GameObject& carrier) {
  GameObject::OnUnload(world, carrier);
  if (GetOwnerId() != 0) Observe(NextState().Matrix.GetTranslation());
}

void Unit::PostLoad() {
  GameObject::PostLoad();
  if (GetOwnerId() != 0 && !(GetFlags() & flags::Cargo)) Observe(CurrentState().Matrix.GetTranslation());
}

std::int32_t Unit::PathEstimate(const map::Cell* cell, const map::Cell* goal, const map::GridMap&) {
  if (!cell || !goal) return Never;
  const float dx = static_cast<float>(goal->X) - static_cast<float>(cell->X);
  const float dy = static_cast<float>(goal->Y) - static_cast<float>(cell->Y);
  const float estimate = std::sqrt(dx * dx + dy * dy) * 1.3f + 0.5f;
  return estimate < 2147483520.0f ? static_cast<std::int32_t>(estimate) : Never;
}

std::int32_t Unit::PathStepCost(const map::Cell* from, const map::Cell* to, const map::GridMap& grid) {
  if (!from || !to) return Never;
  const float diagonal = from->X != to->X && from->Y != to->Y ? 1.4f : 1.0f;
  return static_cast<std::int32_t>(diagonal * static_cast<float>(grid.GetGrid().GetCellSize()) + 0.5f);
}

bool Unit::CanStep(const map::Cell* from, const map::Cell* to, map::GameMap&, map::GridMap&) {
  return from && to;
}

bool Unit::CanStepDetour(const map::Cell* from, const map::Cell* to, map::GameMap& map, map::GridMap& grid) {
  return CanStep(from, to, map, grid);
}

}  // namespace objects
