// The ship's life: set-up, the turrets it drives through every operation of the tick and the frame,
// its sea-level placement, and its death, which is a sinking first and the unit's death at the bottom.
#include "GameComponents/GameObjects/Ship/Ship.h"

#include <cfloat>
#include <cmath>

#include "Foundation/common/Format.h"
#include "Foundation/common/Log.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/Ship/SeaLevel.h"

namespace objects {

namespace {

// Below this dot product of the up normal with the world's up the ship has capsized: it rolls no more.
constexpr float CapsizedDot = -0.9f;
// The sinking's rates, drawn at death: roll within pi/70 either way, fall of 0.05 to 0.07 per tick.
constexpr float MaxSinkTilt = math::Pi / 70.0f;
constexpr float LeastSinkSpeed = 0.05f;
constexpr float SinkSpeedSpread = 0.02f;

}  // namespace

Ship::Ship(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

bool Ship::IsCarrier() const {
  return desc_ && desc_->AirfieldSpawnLocator != -1 && desc_->AirfieldStartLocator != -1 &&
         desc_->AirfieldEndLocator != -1;
}

const Cargo::Locators& Ship::TurretLocators() const {
  static const Cargo::Locators none;
  return desc_ ? GetLeafDesc().TurretLocators : none;
}

void Ship::ReinitializeFromDesc() {
  Unit::ReinitializeFromDesc();
  SetOptions(options::Controllable, false);
  Turrets.SetCapacity(static_cast<std::int32_t>(TurretLocators().size()));
  // A ship read from an archive has its turrets already; a new one gets them from CreateCrew.
  if (!Turrets.IsEmpty()) Capabilities |= CapArmed;
  SinkTilt = SinkSpeed = 0.0f;
}

// ---- Turrets follow the ship ------------------------------------------------------------------------

void Ship::PostLoad() {
  GameObjectLeaf::PostLoad();
  if (IsCarrier()) Airplane::ReturnHome(Passengers, *this);
  Turrets.PostLoad();
  // The set-up ran before the turrets were loaded back into their seats' list.
  if (!Turrets.IsEmpty()) Capabilities |= CapArmed;
}

void Ship::PreSave() {
  GameObjectLeaf::PreSave();
  Turrets.PreSave();
}

void Ship::Start() {
  GameObjectLeaf::Start();
  Turrets.Start();
}

void Ship::ApplyChanges() {
  GameObjectLeaf::ApplyChanges();
  Turrets.ApplyChanges();
}

void Ship::Render() {
  GameObjectLeaf::Render();
  Turrets.Render(TurretLocators());
}

void Ship::RenderShadow() {
  GameObjectLeaf::RenderShadow();
  Turrets.RenderShadow(TurretLocators());
}

void Ship::RenderEditor() {
  GameObjectLeaf::RenderEditor();
  Turrets.RenderEditor(TurretLocators());
}

void Ship::ReleaseLinks() {
  GameObjectLeaf::ReleaseLinks();
  Turrets.ReleaseLinks();
}

void Ship::LeaveUnloadedMap() {
  GameObjectLeaf::LeaveUnloadedMap();
  for (const GameObjectPtr& turret : Turrets.Members()) turret->LeaveUnloadedMap();
}

void Ship::OnSelected() {
  GameObjectLeaf::OnSelected();
  for (const GameObjectPtr& turret : std::vector<GameObjectPtr>(Turrets.Members())) turret->OnSelected();
}

void Ship::DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) {
  GameObjectLeaf::DoUpdateAnimationAttached(factor, carrier, force);
  Turrets.UpdateAnimation(TurretLocators(), factor, GetRenderTransform(), force || HasFlags(flags::Changed));
}

void Ship::DoUpdateAnimation(float factor) {
  GameObjectLeaf::DoUpdateAnimation(factor);
  Turrets.UpdateAnimation(TurretLocators(), factor, GetRenderTransform(), HasFlags(flags::Changed));
}

void Ship::UpdateAttached() {
  if (!(flags_ & (flags::Changed | flags::CargoChanged))) return;
  GameObjectLeaf::UpdateAttached();
  Turrets.UpdateTransforms(model_, TurretLocators(), NextState().Matrix);
}

void Ship::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  out.Put(SinkTilt);
  out.Put(SinkSpeed);
  // The turrets are off the map: the check reaches them only through their ship.
  for (const GameObjectPtr& turret : Turrets.Members()) turret->WriteStateCheck(out);
}

// ---- Placement --------------------------------------------------------------------------------------

bool Ship::FixPlacement() {
  return FixWaterPlacement(*this, [this] { return CompletePlacement(); });
}

// ---- Death and sinking ------------------------------------------------------------------------------

void Ship::Die() {
  if (flags_ & flags::Logged) debug::LogFormat(common::format(L"Ship::Die(%i, \"%s\")") % id_ % Name);
  // Dead while it sinks, dying once it reached the bottom: either way its death has begun.
  if (IsDyingOrDead()) return;
  StopFiring();
  StopMovement();
  SinkTilt = (static_cast<float>(random_.Next()) * 2.0f / math::RandomMax - 1.0f) * MaxSinkTilt;
  SinkSpeed = static_cast<float>(random_.Next()) * SinkSpeedSpread / math::RandomMax + LeastSinkSpeed;
  // The turrets let go of their links and pass to the null player through ReleaseLinks, but stay.
  SetDead();
}

void Ship::Live(int tick) {
  if (HasLived(tick)) return;
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
  Turrets.Live(TurretLocators(), tick);
  if (!(flags_ & flags::Dead) || (flags_ & flags::Dying)) return;
  if (SinkStep()) {
    Unit::Die();
    SpawnRemains();
  }
}

bool Ship::SinkStep() {
  UnitState& next = NextUnitStateRef();
  math::vec3 p = next.GetPosition();
  p.y -= SinkSpeed;
  const math::vec3 forward = math::Normalize(math::TransformNormal(math::AxisX, next.Matrix));
  math::mat4x4 roll;
  roll.RotationAxis(forward, SinkTilt);
  const math::vec3 normal = math::Normalize(math::TransformNormal(next.Normal, roll));
  if (math::Dot(normal, math::AxisY) > CapsizedDot) {
    next.Normal = normal;
    next.SetPosition(p);
  } else {
    next.SetTranslation(p);
  }
  ResetPlacementTransform();
  SetFlags(flags::Changed);

  // Without a cell under it there is no bottom to reach: the ship is gone at once rather than
  // sinking for ever.
  const map::CellPtr cell = GetCellUnder();
  return !cell || cell->WaterDepth <= 100.0f * FLT_EPSILON - p.y;
}

}  // namespace objects
