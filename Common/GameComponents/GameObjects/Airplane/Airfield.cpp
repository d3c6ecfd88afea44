/*
 * Runs an airfield as a unit whose passengers are its aircraft. CreateCrew fills it with new
 * planes, Load parks one more, AttackPlace sends them out as a squadron, and PostLoad hands them
 * to Airplane::ReturnHome. Both orders settle within their first call and report through the
 * command's State. In the editor the runway and the parking places are drawn from the model's
 * locators.
 */
#include "GameComponents/GameObjects/Airplane/Airfield.h"

#include "Engine/render/AuxDrawQueue.h"
#include "Engine/render/Renderer.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects {

namespace {

using Command = GameObjectCommand;

constexpr float RunwayArrowSize = 0.7f;
constexpr float ParkingArrowSize = 1.5f;
constexpr int ArrowSegments = 6;

}  // namespace

Airfield::Airfield(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  // Called from this constructor's body, so virtual calls made by it reach Airfield's overrides,
  // which they could not do from a base constructor.
  CompleteCreation();
}

void Airfield::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  // Nobody selects or commands an airfield; its own behaviour serves the planes.
  SetOptions(options::Controllable, false);
}

void Airfield::Live(int tick) {
  if (HasLived(tick)) return;
  // Cleared before Unit::Live, so a change flagged during that call is not wiped.
  SetFlags(flags::Changed, false);
  Unit::Live(tick);
}

void Airfield::Die() {
  Unit::Die();
  SpawnRemains();
}

bool Airfield::FixPlacement() { return FixUprightPlacement(); }

bool Airfield::CanTakeAsPassenger(const GameObject& object) const { return (object.GetFlags() & flags::Aerial) != 0; }

bool Airfield::CanGunTargetPoint(const math::vec3& /*point*/, std::int32_t /*gun*/) const {
  // The point and the gun don't matter: an airfield can target anything as long as it has
  // passengers to send.
  return !Passengers.IsEmpty();
}

void Airfield::CreateCrew() {
  Unit::CreateCrew();
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || desc->CrewDescName.empty() || desc->Passengers <= 0) return;
  // The crew description names the planes here: with Passengers at 4, four objects are created,
  // each at the airfield's own matrix. The casts skip the later steps for an object of another
  // type.
  for (int i = 0; i < desc->Passengers; ++i) {
    Transformation placement;
    placement.Matrix = CurrentState().Matrix;
    placement.Update();
    const GameObjectPtr plane = CreateObject(desc->CrewDescName, placement);
    AddPassenger(plane, -1);
    if (auto* unit = dynamic_cast<Unit*>(plane.get())) unit->CreateCrew();
    if (auto* airplane = dynamic_cast<Airplane*>(plane.get())) airplane->SetAirfield(GameObjectPtr(this));
  }
}

void Airfield::PostLoad() {
  GameObjectLeaf::PostLoad();
  // Whatever the record says: nobody selects an airfield.
  SetOptions(options::Controllable, false);
  // An airfield never moves, so nothing else gives it a drawn placement: it is drawn where it stands.
  ResetPlacementTransform();
  CommitPlacementTransform();
  Airplane::ReturnHome(Passengers, *this);
}

void Airfield::AttackPlace(GameObjectCommand& command, const math::vec3& point) {
  // The squadron is sent for a new command alone, so a repeated call or a cancelled order launches
  // nothing and just ends as Done.
  if (command.State == Command::New) Airplane::SendSquadron(Passengers, point);
  command.State = Command::Done;
}

void Airfield::Load(GameObjectCommand& command, GameObjectPtr target) {
  // A command seen before is never loaded again; it is closed once cancelled or once its target is
  // gone.
  if (command.State != Command::New) {
    if (command.State == Command::Cancelled || !target || target->IsDyingOrDead()) command.State = Command::Done;
    return;
  }
  command.State = Command::Running;
  const UnitDesc* desc = GetUnitDesc();
  // Tested before the target, so a full airfield plays its sound and fails the order even when the
  // target has died.
  if (Passengers.IsFull()) {
    if (desc) PlaySound(desc->AcknowledgeSound.UnitIsFull);
    command.State = Command::Failed;
    return;
  }
  if (!target || target->IsDyingOrDead()) {
    command.State = Command::Done;
    return;
  }
  // Only a free aircraft of this side parks here: a sender could otherwise put any object aboard.
  if (!(target->GetFlags() & flags::Aerial) || target->HasFlags(flags::Cargo) || target.get() == this ||
      IsEnemy(*target)) {
    command.State = Command::Failed;
    return;
  }
  // The number aboard is the index of the next place: with two parked, the plane gets
  // PassengersLocators[2]. It is read before OnLoad, which might change the count. Without a valid
  // locator the plane is given the airfield's own matrix.
  const std::size_t k = Passengers.Size();
  const int locator = desc && k < desc->PassengersLocators.size() ? desc->PassengersLocators[k] : -1;
  math::mat4x4 parking = CurrentState().Matrix;
  if (locator >= 0 && model_.IsValid() && model_.IsValidLocator(locator)) {
    // The locator matrix is relative to the model, so it is multiplied by the airfield's matrix to
    // reach the world.
    parking = GetModel().GetLocatorMatrix(locator) * CurrentState().Matrix;
  }
  target->OnLoad(parking, *this);
  // Keeps the plane from being taken twice should OnLoad already have put it aboard.
  if (!Passengers.Contains(*target)) TakePassenger(target);
  command.State = Command::Done;
}

void Airfield::RenderEditor() {
  Unit::RenderEditor();
  render::Renderer* renderer = render::GetRenderer();
  // The check of desc_ matters to DrawRunwayMarks, which reads the runway locators through it
  // without testing.
  if (!renderer || !(flags_ & flags::Visible) || !desc_ || !model_.IsValid()) return;
  // The marks show through the ground and the model: the auxiliary drawing's depth test is off for
  // them and on again after.
  render::AuxDrawState& state = renderer->GetAuxDrawQueue().State();
  state.SwitchA = false;
  DrawRunwayMarks(*renderer);
  state.SwitchA = true;
}

void Airfield::DrawRunwayMarks(render::Renderer& renderer) const {
  const math::mat4x4& world = CurrentState().Matrix;
  const render::ColorValue colour(1.0f, 0.7f, 0.2f, 1.0f);
  // A model without both runway ends shows its parking places only.
  if (model_.IsValidLocator(desc_->AirfieldStartLocator) && model_.IsValidLocator(desc_->AirfieldEndLocator)) {
    math::vec3 a;
    math::vec3 b;
    model_.GetLocatorPosition(a, desc_->AirfieldStartLocator);
    model_.GetLocatorPosition(b, desc_->AirfieldEndLocator);
    // Points from the end locator to the start one, and both arrows share it: a start at x = 10
    // and an end at x = 0 give (1, 0, 0). The positions stay in model space, as the draw calls
    // receive the world matrix.
    const math::vec3 d = math::Normalize(a - b);
    renderer.DrawLine(a, b, colour, world);
    renderer.DrawArrow(a, d, RunwayArrowSize, ArrowSegments, colour, world, colour);
    renderer.DrawArrow(b, d, RunwayArrowSize, ArrowSegments, colour, world, colour);
  }
  const UnitDesc* desc = GetUnitDesc();
  if (!desc) return;
  // Bounded by the capacity and by the list: room for 6 planes with 4 locators listed draws at
  // most 4 marks.
  for (int i = 0; i < desc->Passengers && static_cast<std::size_t>(i) < desc->PassengersLocators.size(); ++i) {
    const int locator = desc->PassengersLocators[static_cast<std::size_t>(i)];
    if (locator < 0 || !model_.IsValidLocator(locator)) continue;
    math::vec3 place;
    model_.GetLocatorPosition(place, locator);
    renderer.DrawArrow(place, math::AxisY, ParkingArrowSize, ArrowSegments, colour, world, colour);
  }
}

}  // namespace objects
