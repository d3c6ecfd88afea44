/*
 * Carries what the kinds of unit share: the tick, the placement, drawing, death, and the links to
 * groups, carriers and towed guns. A tick writes the next state, and drawing blends between the
 * current and the next one; turret and gun angles have their own saved copies, taken in
 * ApplyChanges. Most steps run on the unit first and are then passed on to the members of its two
 * compartments, Crew and Passengers, which are seated by the unit's own placement. The changed
 * flags decide whether the members are seated again, so code that moves a unit has to set them
 * before calling UpdateAttached.
 */
#include "GameComponents/GameObjects/Unit/Unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Descs/objects/UnitDesc.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/Unit/UnitGeometry.h"
#include "GameComponents/ObjectManager/Player.h"

namespace objects {

namespace {

// Both constructors add these bits to the ones a leaf class passes, so a leaf can add flags but
// cannot leave these out.
constexpr std::uint32_t UnitFlags = flags::Mobile;
constexpr std::uint32_t UnitOptions = options::Bit1 | options::Controllable | options::Pickable;

// Lets the two helpers below return a reference even when there is no unit descriptor to take a
// list from.
const std::vector<int> NoLocators;
// The descriptor's default, for a unit without a unit descriptor.
constexpr std::int32_t DefaultMaxSearchFailures = 20;

const std::vector<int>& CrewLocatorsOf(const UnitDesc* desc) { return desc ? desc->CrewLocators : NoLocators; }
const std::vector<int>& PassengerLocatorsOf(const UnitDesc* desc) {
  return desc ? desc->PassengersLocators : NoLocators;
}

}  // namespace

// ---- State --------------------------------------------------------------------------------------

void UnitState::ResetMovement() {
  MoveState = Unit::Stopped;
  // All three points become the unit's own position, so a stopped unit has no distance left to
  // cover and nothing to turn toward.
  Goal = Waypoint = TurnTarget = GetPosition();
  WaypointTerrain = 0;
  MaxSpeed = MaxAcceleration = TurnRate = TargetTurnRate = MaxTurnSpeed = TurnAcceleration = 0.0f;
  Speed = TargetSpeed = ApproachDistance = 0.0f;
}

// The base state goes first and the fields follow in a fixed order; the overload for CannonState
// calls this one before it adds its own phase.
void WriteState(StateWriter& out, const UnitState& state) {
  WriteState(out, static_cast<const GameObjectState&>(state));
  out.Put(state.MoveState);
  out.Put(state.Goal);
  out.Put(state.Waypoint);
  out.Put(state.TurnTarget);
  out.Put(state.WaypointTerrain);
  out.Put(state.MaxSpeed);
  out.Put(state.MaxAcceleration);
  out.Put(state.TurnRate);
  out.Put(state.TargetTurnRate);
  out.Put(state.MaxTurnSpeed);
  out.Put(state.TurnAcceleration);
  out.Put(state.Speed);
  out.Put(state.TargetSpeed);
  out.Put(state.ApproachDistance);
}

// ---- Construction -----------------------------------------------------------------------------------

Unit::Unit(const std::wstring& descName, std::int32_t id, std::int32_t kind, std::uint32_t flagBits,
           std::uint32_t optionBits)
    : GameObject(descName, id, kind, flagBits | UnitFlags, optionBits | UnitOptions) {
  unit_ = this;
}

Unit::Unit(std::int32_t kind, std::uint32_t flagBits, std::uint32_t optionBits)
    : GameObject(kind, flagBits | UnitFlags, optionBits | UnitOptions) {
  unit_ = this;
}

// Members go in the reverse of the order the record declares them (the language's own order).
// A unit in a group's list is held by it, so none is destroyed while a group lists it.
Unit::~Unit() = default;

// The cast runs only when desc_ points at another descriptor than last time, and castFrom_
// remembers which one the stored result belongs to. A descriptor that is not a UnitDesc gives
// null, so callers test the result before they use it.
const UnitDesc* Unit::GetUnitDesc() const {
  if (desc_.get() != castFrom_) {
    castFrom_ = desc_.get();
    unitDesc_ = dynamic_cast<const UnitDesc*>(castFrom_);
  }
  return unitDesc_;
}

// ---- Life -------------------------------------------------------------------------------------------

void Unit::Live(int tick) {
  // Reached a second time in one tick (a tractor lived first by its towed gun, then in its own turn):
  // it has moved already.
  if (livedTick_ == tick) return;
  // Noted before anything else runs, so a call that comes back to this unit during its own tick
  // returns at the test above.
  livedTick_ = tick;
  // The gun follows a tractor that has already moved: one that tows ends its tick changed.
  if (TowedBy && !TowedBy->HasFlags(flags::Changed)) TowedBy->Live(tick);
  GameObject::Live(tick);
  UpdateTargets();
  UpdateMovement();
  UpdateGuns();
  const UnitDesc* desc = GetUnitDesc();
  // The members live after the unit has moved, and UpdateAttached then seats them by the placement
  // just written.
  Crew.Live(CrewLocatorsOf(desc), tick);
  Passengers.Live(PassengerLocatorsOf(desc), tick);
  UpdateAttached();
  // Set only after UpdateAttached, so towing alone does not make a standing tractor seat its
  // members again, as long as its leaf class clears the flag at the start of the tick, as Tank
  // does.
  if (Towing) SetFlags(flags::Changed);
}

void Unit::UpdateAttached() {
  // Nothing is recomputed unless the unit or its cargo changed. The seats are taken from the next
  // state, so the members go along with the placement being written.
  if (!(flags_ & (flags::Changed | flags::CargoChanged))) return;
  const UnitDesc* desc = GetUnitDesc();
  const math::mat4x4& owner = NextState().Matrix;
  Crew.UpdateTransforms(model_, CrewLocatorsOf(desc), owner);
  Passengers.UpdateTransforms(model_, PassengerLocatorsOf(desc), owner);

  MovePassingMember(owner);
}

void Unit::Start() {
  GameObject::Start();
  NextUnitStateRef().Goal = CurrentState().GetPosition();
  ResetWaypoints(CurrentState().GetPosition());
  // Through the setters: the script hears the starting behaviours, in this order.
  SetMovingBehaviour(owner_ && owner_->IsHumanControlled ? 1 : 2);
  SetFiringBehaviour(2);
  SetSoldierBehaviour(3);
  Crew.Start();
  Passengers.Start();
}

// PostLoad and PreSave: UnitArchive.cpp.

void Unit::ApplyChanges() {
  // The finished tick's angles become the starting point for drawing: DoUpdateAnimation blends
  // from PreviousAngle to Angle and from Saved to Live. This stands before the early returns
  // because it is needed without a model too.
  for (TurretState& turret : Armament.Turrets) turret.PreviousAngle = turret.Angle;
  for (GunState& gun : Armament.Guns) gun.Saved = gun.Live;
  Crew.ApplyChanges();
  Passengers.ApplyChanges();
  if (!model_.IsValid()) return;
  bool moved = false;
  // Guns and stock frames are matched by index and the two lists may differ in length, so the loop
  // ends with the shorter one. A gun with a negative frame id has no bone to turn and is passed
  // over.
  for (std::size_t i = 0; i < Armament.Guns.size() && i < StockFrameIds.size(); ++i) moved = moved || StockFrameIds[i] >= 0;
  for (const std::int32_t frame : TurretFrameIds) moved = moved || frame >= 0;
  if (!moved) return;
  // The guns read their locators in the simulation's pose, where this tick's angles put them; the
  // drawn pose takes them too, until the next frame interpolates. Most guns keep their angles from
  // tick to tick: their bones are posed again only when an angle changed or something else moved a
  // bone since (recoil, drawing, a new model), and the frames brought up to date only when they wait
  // for it or an animation runs.
  const bool repose = GunAnglesChanged() || model_.GetPoseChanges() != posedAt_;
  if (repose) {
    for (std::size_t i = 0; i < Armament.Turrets.size() && i < TurretFrameIds.size(); ++i) {
      if (TurretFrameIds[i] >= 0) model_.SetFrameRotation(TurretFrameIds[i], math::AxisY, Armament.Turrets[i].Angle);
    }
    for (std::size_t i = 0; i < Armament.Guns.size() && i < StockFrameIds.size(); ++i) {
      if (StockFrameIds[i] >= 0) model_.SetFrameRotation(StockFrameIds[i], math::AxisZ, Armament.Guns[i].Live.Elevation);
    }
  }
  if (repose || model_.FramesPending()) model_.UpdateFrames();
  // Read after the posing above, so that this method's own changes do not look like somebody
  // else's at the next tick.
  posedAt_ = model_.GetPoseChanges();
}

// Compares the angles with those last posed and stores the new ones in the same pass. The caller
// therefore has to ask it first in its || test: if an angle went from 0.2 to 0.3 in a skipped call
// and then back to 0.2, it would look unchanged while the bone still stood at 0.3.
bool Unit::GunAnglesChanged() {
  std::size_t k = 0;
  bool changed = false;
  // By their bits: an angle of -0 poses other bits than +0.
  const auto take = [&](float angle) {
    // A slot past the end of the list belongs to a bone not posed before, which counts as a change
    // whatever its angle.
    if (k == posedAngles_.size()) {
      posedAngles_.push_back(angle);
      changed = true;
    } else if (std::memcmp(&posedAngles_[k], &angle, sizeof angle) != 0) {
      posedAngles_[k] = angle;
      changed = true;
    }
    ++k;
  };
  // Turrets come first and guns after them, in one flat list. The order has to stay the same from
  // call to call, since a slot is known only by its position.
  for (std::size_t i = 0; i < Armament.Turrets.size() && i < TurretFrameIds.size(); ++i) {
    if (TurretFrameIds[i] >= 0) take(Armament.Turrets[i].Angle);
  }
  for (std::size_t i = 0; i < Armament.Guns.size() && i < StockFrameIds.size(); ++i) {
    if (StockFrameIds[i] >= 0) take(Armament.Guns[i].Live.Elevation);
  }
  // Fewer angles than last time, say k = 2 with 3 stored: the surplus is cut off and reported as a
  // change. k cannot be larger than the list, because take appends what is lacking.
  if (k != posedAngles_.size()) {
    posedAngles_.resize(k);
    changed = true;
  }
  return changed;
}

void Unit::Die() {
  UnitState& next = NextUnitStateRef();
  SetMoveState(next, Stopped);
  next.Speed = next.TargetSpeed = next.TurnRate = next.TargetTurnRate = 0.0f;
  MoveFlags &= ~(MoveActive | Driving | Steering);
  // Stopped as any stop is: logged, its move orders ended; then the exhausts, the moving sound and the
  // traces go.
  OnStopped();
  StopEngineEffects();

  const UnitDesc* desc = GetUnitDesc();
  const auto release = [&](Cargo& compartment, const std::vector<int>& locators) {
    // A copy, so that the loops stay valid and the members stay alive whatever OnUnload or Die
    // does to the compartment itself.
    const std::vector<GameObjectPtr> members = compartment.Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      const int seat = Cargo::SeatOf(locators, i);
      // A member without a usable seat locator is not set down, but it dies below with the others.
      // The seat's matrix is in the model's space, and the unit's current matrix takes it into the
      // world.
      if (seat >= 0 && model_.IsValid() && model_.IsValidLocator(seat)) {
        members[i]->OnUnload(model_.GetLocatorMatrix(seat) * CurrentState().Matrix, *this);
      }
    }
    for (const GameObjectPtr& member : members) member->Die();
    compartment.Clear();
  };
  release(Crew, CrewLocatorsOf(desc));
  release(Passengers, PassengerLocatorsOf(desc));
  SetFlags(flags::CargoChanged);
  GameObject::Die();
}

void Unit::ReleaseLinks() {
  SetGroup(nullptr);
  UnitState& next = NextUnitStateRef();
  SetMoveState(next, Stopped);
  MoveFlags &= ~(MoveActive | Driving | Steering);
  // Both ends of a towing link let go; a gun left behind deploys.
  ReleaseTowedGun(*this);
  ReleaseFromTractor(*this);
  for (std::vector<GameObjectPtr>& list : Lists) list.clear();
  Crew.ReleaseLinks();
  Passengers.ReleaseLinks();
  SetPath(nullptr);
  NearbyUnits.clear();
  NearbyObjects.clear();
  Blockers.clear();
  Leader.reset();
  ArrivalCallback = nullptr;
  // Two units aiming at each other would otherwise hold each other for ever.
  for (GunState& gun : Armament.Guns) {
    gun.Target.reset();
    // A travelling hit holds the object it will strike through a counted pointer as well, so the
    // hits are dropped without landing.
    gun.InFlight.clear();
  }
  GameObject::ReleaseLinks();
}

void Unit::LeaveUnloadedMap() {
  GameObject::LeaveUnloadedMap();
  for (const Cargo* cargo : {&Crew, &Passengers}) {
    for (const GameObjectPtr& member : cargo->Members()) member->LeaveUnloadedMap();
  }
}

// ---- Owner and sight ----------------------------------------------------------------------------

void Unit::Observe(const math::vec3& position) {
  // While it is carried the unit has no sight of its own: OnLoad removed its observer, and a
  // change of player during the ride must not bring it back.
  if (!(flags_ & flags::Cargo)) ObserveAt(position);
}

void Unit::ObserveAt(const math::vec3& position) {
  // Owner id 0 gets no observer. A unit without a unit descriptor is entered with a range of 0.
  if (ownerId_ == 0) return;
  const UnitDesc* desc = GetUnitDesc();
  map::GameMap::Instance().GetVisibilityMap().SetObserver(id_, owner_, desc ? desc->VisibleRange : 0.0f, position);
}

void Unit::StopObserving() { map::GameMap::Instance().GetVisibilityMap().RemoveObserver(id_); }

void Unit::SetPlayer(const PlayerPtr& player) {
  // The player must not be null, as it is read straight away. Setting the same player again leaves
  // the observer and both compartments untouched.
  if (player->Id == ownerId_) return;
  // The old observer goes before the change and a new one is entered after it, because the entry
  // names the owner.
  StopObserving();
  GameObject::SetPlayer(player);
  Observe(NextState().GetPosition());
  Crew.SetPlayer(player);
  Passengers.SetPlayer(player);
}

void Unit::OnSelected() {
  if (const UnitDesc* desc = GetUnitDesc()) PlaySound(desc->AcknowledgeSound.UnitSelected);
}

void Unit::OnLoad(const math::mat4x4& world, GameObject& carrier) {
  StopObserving();
  GameObject::OnLoad(world, carrier);
  UnitState& next = NextUnitStateRef();
  // The goal moves to the place of loading and the speeds drop to 0, so the old drive is not
  // carried along into the compartment.
  next.Goal = world.GetTranslation();
  next.Speed = 0.0f;
  next.TurnRate = 0.0f;
}

void Unit::OnUnload(const math::mat4x4& world, GameObject& carrier) {
  // Leaving the carrier: it sees again, whether or not its carriage flag has been cleared yet.
  ObserveAt(world.GetTranslation());
  GameObject::OnUnload(world, carrier);
  // Let out through a door, a unit that can move makes for the point it was set down at (aircraft
  // leave along their runway instead).
  const GameObjectDesc* door = carrier.GetDesc().get();
  // No escape order is given when the door locator is negative or not in the carrier's model, or
  // when the unit is an aircraft or cannot move; the unit then simply keeps the orders it has.
  // Otherwise the order goes to the front, ahead of those already waiting.
  if (door && door->UnloadLocator >= 0 && carrier.GetModel().IsValid() &&
      carrier.GetModel().IsValidLocator(door->UnloadLocator) && !(flags_ & flags::Aerial) && CanMove()) {
    (new EscapeCommand(world.GetTranslation(), false))->Post(*this, GameObjectCommand::Front);
  }
}

bool Unit::CanUnloadHere(const math::vec3& point) {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || !desc->IsAmphibian) return true;
  // Only an amphibian gets this far, and it refuses a cell with any depth of water. A point for
  // which no cell is found is accepted.
  const map::Cell* cell = map::GameMap::Instance().GetGridMap().FindCell(point.x, point.z);
  return !cell || cell->WaterDepth <= 0.0f;
}

bool Unit::CanUnload(int /*soldier*/) {
  return (flags_ & (flags::Dying | flags::Dead)) == 0 && CanUnloadHere(CurrentState().GetPosition());
}

// ---- Compartments -----------------------------------------------------------------------------------

bool Unit::HasCrew() const { return Crew.GetCapacity() > 0; }
// Tells whether there are seats, not whether anyone sits in them: four empty seats still give
// true.
bool Unit::HasPassengers() const { return Passengers.GetCapacity() > 0; }

bool Unit::CanTakeAsPassenger(const GameObject& object) const { return (object.GetFlags() & flags::Soldier) != 0; }

// ---- Capabilities -------------------------------------------------------------------------------------

bool Unit::CanMove() const {
  if (!(Capabilities & CapMobile)) return false;
  // A vehicle with crew seats needs at least one member aboard: with 3 seats and nobody in them it
  // stays put, while one with 0 seats moves without a crew. Soldiers skip this test.
  if (!(flags_ & flags::Soldier) && Crew.GetCapacity() > 0 && Crew.IsEmpty()) return false;
  // A holder prevents moving only; CanTurn and CanFire do not look at it.
  return !holder_;
}

bool Unit::CanTurn() const {
  return (Capabilities & CapTurnable) && ((flags_ & flags::Soldier) || Crew.GetCapacity() == 0 || !Crew.IsEmpty());
}

bool Unit::CanFire() const {
  return (Capabilities & CapArmed) && ((flags_ & flags::Soldier) || Crew.GetCapacity() == 0 || !Crew.IsEmpty());
}

float Unit::GetTerrainMaxSpeed(std::int32_t terrain) const {
  const UnitDesc* desc = GetUnitDesc();
  // An index outside the terrain table, or a missing descriptor, gives speed 0 instead of a read
  // past the array.
  if (!desc || terrain < 0 || terrain >= static_cast<std::int32_t>(UnitDesc::TerrainTypes)) return 0.0f;
  return desc->TerrainDescriptors[static_cast<std::size_t>(terrain)].MaxSpeed;
}

void Unit::SetScanPosition(const math::vec3& position) {
  scanPosition_ = position;
  // A negative slot means that the unit is not in the scan index and only the stored value
  // changes. The member is written first because the index is handed nothing but the unit;
  // SetRadius keeps the same order.
  if (scanSlot_ >= 0) map::GameMap::Instance().GetUnitScanIndex().Move(*this);
}

void Unit::SetRadius(float radius) {
  radius_ = radius;
  if (scanSlot_ >= 0) map::GameMap::Instance().GetUnitScanIndex().Resize(*this);
}

map::CellPtr Unit::GetCellUnder() const {
  return map::GameMap::Instance().GetGridMap().GetCell(CurrentState().GetPosition());
}

bool Unit::AddFailedSearch() {
  const UnitDesc* desc = GetUnitDesc();
  // The failure is counted before the comparison: starting from 0 with a limit of 20, the
  // nineteenth call returns false and the twentieth true. The counter is not reset here.
  return ++FailedSearches >= (desc ? desc->MaxSearchFailures : DefaultMaxSearchFailures);
}

// ---- Experience ---------------------------------------------------------------------------------------

float Unit::GetExperience() const {
  // Also keeps the division below away from an empty crew.
  if (Crew.IsEmpty()) return 0.0f;
  float sum = 0.0f;
  for (const GameObjectPtr& member : Crew.Members()) {
    if (const auto* unit = dynamic_cast<const Unit*>(member.get())) sum += unit->GetExperience();
  }
  // The divisor is the whole crew, so a member that is not a unit lowers the average: 30 and 50
  // give 40, but with such a third member the result is about 26.7.
  return sum / static_cast<float>(Crew.Size());
}

void Unit::AddExperience(float amount) {
  if (Crew.IsEmpty()) return;
  // An amount of 90 for a crew of three is 30 each. The share of a member that is not a unit is
  // not handed to the others, and with no crew the whole amount is dropped.
  const float share = amount / static_cast<float>(Crew.Size());
  for (const GameObjectPtr& member : Crew.Members()) {
    if (auto* unit = dynamic_cast<Unit*>(member.get())) unit->AddExperience(share);
  }
}

// ---- Links ----------------------------------------------------------------------------------------

void Unit::SetGroup(const GroupPtr& group) {
  // Keeps the unit alive while it leaves the old group, whose list may hold the last pointer to
  // it.
  const GameObjectPtr self(this);
  // The new group is held first: leaving the old one may drop the last count on it.
  const GroupPtr joined = group;
  if (Group) Group->RemoveUnit(self);
  Group = joined;
  if (Group) Group->AddUnit(self);
}

// ---- Battle and march ---------------------------------------------------------------------------

std::int32_t Unit::EnterBattleState() {
  // Only a unit on the march starts the switch. In any other state, halfway through included, the
  // call just reports where the unit stands, so it can be repeated while waiting for Battle.
  if (BattleState != March) return BattleState;
  BattleState = ToBattle;
  const UnitDesc* desc = GetUnitDesc();
  // A group id of -1 means there are no such parts. The march parts disappear before the hook
  // starts its animation, and the battle parts appear after it.
  if (desc && desc->MarchFrameGroupId != -1 && model_.IsValid()) model_.SetGroupVisible(desc->MarchFrameGroupId, false);
  OnEnterBattleState();
  if (desc && desc->BattleFrameGroupId != -1 && model_.IsValid()) model_.SetGroupVisible(desc->BattleFrameGroupId, true);
  // Read again instead of returning ToBattle, since the hook is virtual and may have moved the
  // state on.
  return BattleState;
}

void Unit::EnterMarchState() {
  // A unit still on its way into battle is not turned round: the call does nothing until Battle
  // has been reached.
  if (BattleState != Battle) return;
  BattleState = ToMarch;
  // Firing stops, and the attacks under way are cancelled so that their orders wind down.
  for (const GameObjectCommandPtr& command : AttackCommands) {
    if (command->State != GameObjectCommand::Done && command->State != GameObjectCommand::Failed) {
      command->State = GameObjectCommand::Cancelled;
    }
  }
  StopFiring();
  const UnitDesc* desc = GetUnitDesc();
  if (desc && desc->BattleFrameGroupId != -1 && model_.IsValid()) model_.SetGroupVisible(desc->BattleFrameGroupId, false);
  OnEnterMarchState();
  if (desc && desc->MarchFrameGroupId != -1 && model_.IsValid()) model_.SetGroupVisible(desc->MarchFrameGroupId, true);
}

// Empty, so a class that overrides neither hook switches without an animation; Cannon overrides
// both.
void Unit::OnEnterBattleState() {}
void Unit::OnEnterMarchState() {}

// ---- Presentation -------------------------------------------------------------------------------

void Unit::Render() {
  GameObject::Render();
  // Members are drawn through their carrier, so one that is not visible draws none of them, and
  // RenderShadow does likewise.
  if (!(flags_ & flags::Visible)) return;
  const UnitDesc* desc = GetUnitDesc();
  Crew.Render(CrewLocatorsOf(desc));
  Passengers.Render(PassengerLocatorsOf(desc));
  if (GameObject* member = RampMember()) member->Render();
}

void Unit::RenderShadow() {
  GameObject::RenderShadow();
  if (!(flags_ & flags::Visible)) return;
  const UnitDesc* desc = GetUnitDesc();
  Crew.RenderShadow(CrewLocatorsOf(desc));
  Passengers.RenderShadow(PassengerLocatorsOf(desc));
  if (GameObject* member = RampMember()) member->RenderShadow();
}

// HasDoorPassage has to be asked first, because the second test reads through transport_.
GameObject* Unit::RampMember() const {
  // Only a unit coming down the ramp has a placement in this carrier's frame; one leaving otherwise
  // keeps its world placement, and the map draws it once it stands outside.
  return HasDoorPassage() && PassesDownTheRamp(*transport_) ? transport_.get() : nullptr;
}

void Unit::RenderEditor() {
  GameObject::RenderEditor();
  const UnitDesc* desc = GetUnitDesc();
  Crew.RenderEditor(CrewLocatorsOf(desc));
  Passengers.RenderEditor(PassengerLocatorsOf(desc));
}

void Unit::EnterCameraView() {
  GameObject::EnterCameraView();
  Crew.EnterCameraView();
  Passengers.EnterCameraView();
}

void Unit::LeaveCameraView() {
  GameObject::LeaveCameraView();
  Crew.LeaveCameraView();
  Passengers.LeaveCameraView();
}

bool Unit::FixPlacement() {
  SetFlags(flags::PlacementPending, false);
  // Has to be set before UpdateAttached, which otherwise returns without seating the members.
  SetFlags(flags::Changed);
  ResetPlacementTransform();
  UpdateAttached();
  return true;
}

// Between the drawn placements of the two states: a hull on its pivots is drawn tilted while its
// logical placement stays level, and a seated member's drawn placement is its seat in the carrier.
// Position and normal interpolated, the heading the shorter way round.
void Unit::InterpolateTransform(float factor) {
  const RenderTransformation& current = CurrentUnitState().Render;
  const RenderTransformation& next = NextUnitState().Render;
  const math::vec3 position = math::Lerp(current.GetPosition(), next.GetPosition(), factor);
  const math::vec3 normal = math::Lerp(current.Normal, next.Normal, factor);
  // A plain blend would turn the unit the long way: in degrees, halfway from 350 to 10 has to be
  // 0, not 180.
  const float yaw = math::LerpAngle(current.Yaw, next.Yaw, factor);
  BuildTransform(renderTransform_, yaw, normal, position);
}

void Unit::UpdateRenderTransform(float factor, const math::mat4x4& carrier) {
  InterpolateTransform(factor);
  // The blended placement is relative to the carrier, and the product takes it into the world.
  renderTransform_ = renderTransform_ * carrier;
}

void Unit::SetTransform(const math::mat4x4& world) {
  GameObject::SetTransform(world);
  ResetPlacementTransform();
}

void Unit::ResetPlacementTransform() {
  UnitState& next = NextUnitStateRef();
  // Drawn and logical placement are made equal in the next state only; the current one keeps its
  // values, so drawing still blends from the old place.
  next.Render.Matrix = next.Matrix;
  next.Render.Normal = next.Normal;
  next.Render.Yaw = next.Yaw;
}

void Unit::SetPlacementTransform(const math::mat4x4& placement) {
  UnitState& next = NextUnitStateRef();
  // Only the drawn placement is replaced, and the logical matrix stays as it is.
  next.Render.Matrix = placement;
  next.Render.Update();
}

void Unit::CommitPlacementTransform() {
  // With the same placement at both ends of the blend, the unit appears there at once instead of
  // sliding over during the tick.
  static_cast<UnitState&>(CurrentStateRef()).Render = NextUnitStateRef().Render;
}

bool Unit::FixUprightPlacement() {
  if (flags_ & flags::Dead) {
    SetFlags(flags::PlacementPending, false);
    return true;
  }
  if (CompletePlacement()) return true;
  map::GameMap& map = map::GameMap::Instance();
  UnitState& next = NextUnitStateRef();
  math::vec3 p = next.GetPosition();
  const math::vec3 up(0.0f, 1.0f, 0.0f);
  float height = 0.0f;
  // The grid height settles the logical placement, whereas the ground height below moves only the
  // drawn one, so the two may stand at different heights.
  if (map.GetGridHeight(p, height)) SettleOnGrid(next, p, height, up);
  float ground = 0.0f;
  if (map.GetGroundHeight(p, ground)) {
    SetFlags(flags::PlacementPending, false);
    next.Render.Set(math::vec3(p.x, ground, p.z), up, next.Yaw);
  } else {
    // Without a ground height the unit is drawn at its logical placement, and the pending flag is
    // not cleared here.
    ResetPlacementTransform();
  }
  SetFlags(flags::Changed);
  UpdateAttached();
  return true;
}

void Unit::PlaceEffects(std::vector<partsys::ParticleSystemPtr>& systems, bool traces) {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || !model_.IsValid()) return;
  // Comparing with the full mask demands both bits; a test for non-zero would accept either of
  // them alone.
  const bool shown = (flags_ & (flags::VisibleByCamera | flags::Visible)) == (flags::VisibleByCamera | flags::Visible);
  // On water and going backwards, a boat's two wakes swap sides and face the other way.
  const bool reversed = traces && (flags_ & flags::Water) && (MoveFlags & Reversing) && systems.size() == 2;
  for (std::size_t i = 0; i < systems.size(); ++i) {
    const partsys::ParticleSystemPtr& system = systems[i];
    if (!system) continue;
    // When reversed there are exactly two systems, so 1 - i gives system 0 the locator of 1 and
    // system 1 that of 0.
    const std::size_t from = reversed ? 1 - i : i;
    const int locator = traces ? (from < desc->Traces.size() ? desc->Traces[from].Locator : -1)
                               : (from < ExhaustLocators.size() ? ExhaustLocators[from] : -1);
    // A system without a valid locator is passed over whole: it is neither moved, switched nor
    // updated.
    if (!model_.IsValidLocator(locator)) continue;
    math::mat4x4 place = model_.GetDrawnLocatorMatrix(locator) * renderTransform_;
    if (reversed) {
      const math::vec3 xAxis(place.m[0][0], place.m[0][1], place.m[0][2]);
      // Negating the X and Z rows turns the effect half a circle about its own Y axis and leaves
      // that axis as it was.
      for (int c = 0; c < 3; ++c) {
        place.m[0][c] = -place.m[0][c];
        place.m[2][c] = -place.m[2][c];
      }
      // xAxis was read before the flip, so the shift runs along the old X direction, which is
      // opposite to the new one.
      place.SetTranslation(place.GetTranslation() + xAxis * 2.5f);
    }
    system->SetTransform(place);
    system->SetEnabled(shown);
    system->Update();
  }
}

void Unit::DoUpdateAnimation(float factor) {
  GameObject::DoUpdateAnimation(factor);
  PlaceEffects(Exhausts, false);
  PlaceEffects(Traces, true);
  if (model_.IsValid()) {
    for (std::size_t i = 0; i < Armament.Turrets.size() && i < TurretFrameIds.size(); ++i) {
      const TurretState& turret = Armament.Turrets[i];
      if (TurretFrameIds[i] >= 0) {
        model_.PoseFrameRotation(TurretFrameIds[i], math::AxisY,
                                 math::LerpAngle(turret.PreviousAngle, turret.Angle, factor));
      }
    }
    bool moved = false;
    for (std::size_t i = 0; i < Armament.Guns.size() && i < StockFrameIds.size(); ++i) {
      const GunState& gun = Armament.Guns[i];
      if (StockFrameIds[i] >= 0) {
        // Elevation takes a plain blend: from 0.2 to 0.4 radians, a factor of 0.5 draws the stock
        // at 0.3.
        model_.PoseFrameRotation(StockFrameIds[i], math::AxisZ,
                                 gun.Saved.Elevation + (gun.Live.Elevation - gun.Saved.Elevation) * factor);
        moved = true;
      }
    }
    for (const std::int32_t frame : TurretFrameIds) moved = moved || frame >= 0;
    // Drawn in this frame, not the next.
    if (moved) model_.UpdateFrames();
  }
  const UnitDesc* desc = GetUnitDesc();
  const bool changed = (flags_ & flags::Changed) != 0;
  Crew.UpdateAnimation(CrewLocatorsOf(desc), factor, renderTransform_, changed);
  Passengers.UpdateAnimation(PassengerLocatorsOf(desc), factor, renderTransform_, changed);
  if (GameObject* member = RampMember()) member->DoUpdateAnimationAttached(factor, renderTransform_, changed);
}

void Unit::DoUpdateAnimationAttached(float factor, const math::mat4x4& carrier, bool force) {
  GameObject::DoUpdateAnimationAttached(factor, carrier, force);
  PlaceEffects(Exhausts, false);
  PlaceEffects(Traces, true);
  const UnitDesc* desc = GetUnitDesc();
  // force passes on a change further out: the members have to follow when the outer carrier moved,
  // even if this unit did not change within it.
  const bool changed = force || (flags_ & flags::Changed) != 0;
  Crew.UpdateAnimation(CrewLocatorsOf(desc), factor, renderTransform_, changed);
  Passengers.UpdateAnimation(PassengerLocatorsOf(desc), factor, renderTransform_, changed);
  if (GameObject* member = RampMember()) member->DoUpdateAnimationAttached(factor, renderTransform_, changed);
}

void Unit::WriteStateCheck(StateWriter& out) const {
  GameObject::WriteStateCheck(out);
  out.Put(Capabilities);
  out.Put(MoveFlags);
  out.Put(BattleState);
  out.Put(Armament.Ammo1);
  out.Put(Armament.Ammo2);
  // The count goes before the ids to keep the two lists apart: crew 5 and 6 with passenger 7
  // writes 2, 5, 6, 1, 7. Without the counts, moving 6 to the passengers would leave the same
  // values.
  out.Put(static_cast<std::int32_t>(Crew.Size()));
  for (const GameObjectPtr& member : Crew.Members()) out.Put(member->GetId());
  out.Put(static_cast<std::int32_t>(Passengers.Size()));
  for (const GameObjectPtr& member : Passengers.Members()) out.Put(member->GetId());
  // A missing link is written as 0, so the number of values does not depend on whether the unit
  // tows or is towed.
  out.Put(TowedBy ? TowedBy->GetId() : 0);
  out.Put(Towing ? Towing->GetId() : 0);
  out.Put(FireState);
  for (const TurretState& turret : Armament.Turrets) out.Put(turret.Angle);
  for (const GunState& gun : Armament.Guns) {
    out.Put(gun.Live.State);
    out.Put(gun.ShotsLeft);
    out.Put(gun.ReloadCountdown);
    out.Put(gun.Target ? gun.Target->GetId() : 0);
  }
}

// ---- Orders the unit base refuses ---------------------------------------------------------------

// Only soldiers lay and clear mines: a new order fails, one already under way is left alone.
namespace {
void FailIfNew(GameObjectCommand& command) {
  if (command.State == GameObjectCommand::New) command.State = GameObjectCommand::Failed;
}
}  // namespace

void Unit::Mine(GameObjectCommand& command, const math::vec3&) { FailIfNew(command); }
void Unit::MineSearch(GameObjectCommand& command) { FailIfNew(command); }
void Unit::Demine(GameObjectCommand& command) { FailIfNew(command); }

// ---- Defaults the movement, gun and crew code fill in --------------------------------------------


std::int32_t Unit::GetAmmo1() const { return Armament.Ammo1; }
std::int32_t Unit::GetAmmo2() const { return Armament.Ammo2; }
// Without an armament descriptor both limits are 0.
std::int32_t Unit::GetMaxAmmo1() const { return Armament.Desc ? Armament.Desc->Ammo1 : 0; }
std::int32_t Unit::GetMaxAmmo2() const { return Armament.Desc ? Armament.Desc->Ammo2 : 0; }

bool Unit::CanMine() const { return false; }
bool Unit::CanDemine() const { return false; }
bool Unit::IsMineNearby() const { return false; }

// Empty hooks, so a class without such animations can take these calls and do nothing.
void Unit::PlayAimOnMoveAnimation(bool) {}
void Unit::PlayGunIdleAnimation(bool) {}
void Unit::PlayAimAnimation(bool) {}
void Unit::PlayFireAnimation(bool) {}
void Unit::PlayWeaponAnimation(bool, std::int32_t) {}

std::int32_t Unit::GetGunLocatorId(std::int32_t gun) const {
  // The answer is -1 without an armament, for an index outside the gun list and for a gun with no
  // fire locators. A gun with several gives the first.
  if (!Armament.Desc || gun < 0 || static_cast<std::size_t>(gun) >= Armament.Desc->GunDescs.size()) return -1;
  const std::vector<int>& locators = Armament.Desc->GunDescs[static_cast<std::size_t>(gun)].FireLocators;
  return locators.empty() ? -1 : locators.front();
}

bool Unit::HasDirectFireGun() const {
  if (!Armament.Desc) return false;
  // One such gun is enough, and an empty gun list gives false.
  return std::any_of(Armament.Desc->GunDescs.begin(), Armament.Desc->GunDescs.end(),
                     [](const ArmamentDesc::GunDescriptor& gun) { return gun.CanFireDirect; });
}

bool Unit::HasBallisticGun() const {
  if (!Armament.Desc) return false;
  return std::any_of(Armament.Desc->GunDescs.begin(), Armament.Desc->GunDescs.end(),
                     [](const ArmamentDesc::GunDescriptor& gun) { return gun.CanFireBallistic; });
}

}  // namespace objects
