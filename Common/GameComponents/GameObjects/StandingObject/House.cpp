/*
 * Runs a house together with its garrison: ticks, animation, drawing, selection and state checks
 * go to the house first and then to the members. Members enter through AddToGarrison and leave by
 * an unload order or by dying in DoGarrisonDamage. The unload orders are called repeatedly and
 * keep their progress in the command's state, the member in transport and the shared unload delay,
 * so only one member is on its way out at a time.
 */
#include "GameComponents/GameObjects/StandingObject/House.h"

#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects {

namespace {

using Command = GameObjectCommand;

constexpr std::int32_t HouseButtonPriority = 10;

const std::vector<int> NoFirePositions;

// Cancelled does not count as finished, since the unload orders still have to clean up after it.
bool IsFinished(const GameObjectCommand& command) {
  return command.State == Command::Done || command.State == Command::Failed;
}

// "DoGarrisonDamage"(index, damage) of the table "house".
int HouseDoGarrisonDamage(void* object, scripts::LuaState& state) {
  auto& house = *static_cast<House*>(object);
  // Missing or non-numeric arguments are dropped here; the range of the index is checked by
  // DoGarrisonDamage.
  if (state.GetTop() < 2 || !state.IsNumber(1) || !state.IsNumber(2)) return 0;
  house.DoGarrisonDamage(state.ToInteger(1), static_cast<float>(state.ToNumber(2)));
  return 0;
}

}  // namespace

House::House(const std::wstring& descName, std::int32_t id, const Transformation& placement)
    : GameObjectLeaf(descName, id, placement) {
  CompleteCreation();
}

void House::ReinitializeFromDesc() {
  GameObjectLeaf::ReinitializeFromDesc();
  const std::int32_t places = GetLeafDesc().Garrison;
  Garrison.SetCapacity(places);
  // The option is only ever switched on here; a house without places keeps what it had.
  if (places > 0) SetOptions(options::Controllable, true);
}

const std::vector<int>& House::FirePositions() const {
  // The shared empty list lets a reference be returned even before there is a descriptor.
  return desc_ ? GetLeafDesc().FirePositions : NoFirePositions;
}

void House::AddToGarrison(const GameObjectPtr& unit) {
  if (!unit || Garrison.Contains(*unit)) return;
  Garrison.Insert(unit, -1);
  SetFlags(flags::CargoChanged | flags::InfoChanged);
}

math::mat4x4 House::GetGarrisonSeat(std::int32_t place) const {
  const math::mat4x4& world = CurrentState().Matrix;
  // Each failed lookup falls back to the house's own transform, so a caller gets a usable matrix
  // even for a bad place or a model that is not valid.
  if (place < 0) return world;
  const int locator = Cargo::SeatOf(FirePositions(), static_cast<std::size_t>(place));
  if (locator < 0 || !model_.IsValid() || !model_.IsValidLocator(locator)) return world;
  return model_.GetLocatorMatrix(locator) * world;
}

void House::ReleaseLinks() {
  // The list is copied and the garrison emptied first, so the loop does not depend on a container
  // that a member's release might change, and the copy keeps the members alive meanwhile.
  const std::vector<GameObjectPtr> garrison = Garrison.Members();
  Garrison.Clear();
  for (const GameObjectPtr& member : garrison) member->ReleaseLinks();
  GameObjectLeaf::ReleaseLinks();
}

void House::WriteStateCheck(StateWriter& out) const {
  GameObjectLeaf::WriteStateCheck(out);
  // The count goes before the ids, so garrisons of different size already differ at this value.
  out.Put(GetGarrisonSize());
  for (const GameObjectPtr& member : Garrison.Members()) out.Put(member->GetId());
}

// ---- Tick and drawing ------------------------------------------------------------------------------

void House::ApplyChanges() {
  GameObjectLeaf::ApplyChanges();
  Garrison.ApplyChanges();
}

void House::Live(int tick) {
  GameObjectLeaf::Live(tick);
  Garrison.Live(FirePositions(), tick);
}

void House::DoUpdateAnimation(float factor) {
  GameObjectLeaf::DoUpdateAnimation(factor);
  Garrison.UpdateAnimation(FirePositions(), factor, renderTransform_, (flags_ & flags::Changed) != 0);
}

void House::Select() {
  GameObject::Select();
  for (const GameObjectPtr& member : Garrison.Members()) member->Select();
}

void House::Deselect() {
  GameObject::Deselect();
  for (const GameObjectPtr& member : Garrison.Members()) member->Deselect();
}

void House::RenderWithGarrison() {
  Render();
  if (flags_ & flags::Visible) Garrison.Render(FirePositions());
}

void House::RenderShadowWithGarrison() {
  RenderShadow();
  if (flags_ & flags::Visible) Garrison.RenderShadow(FirePositions());
}

void House::RenderEditorWithGarrison() {
  RenderEditor();
  if (flags_ & flags::Visible) Garrison.RenderEditor(FirePositions());
}

// ---- Scripts -----------------------------------------------------------------------------------------

void House::RegisterScriptFunctions() {
  GameObjectLeaf::RegisterScriptFunctions();
  // The garrison's health: every call is in every tick's check.
  scriptState_.RegisterMethod(L"DoGarrisonDamage", &HouseDoGarrisonDamage, this, L"house", scripts::Effect::Changes);
}

void House::DoGarrisonDamage(std::int32_t index, float damage) {
  // The index counts from 0: with three members, 0 to 2 are valid and 3 is ignored.
  if (index < 0 || index >= GetGarrisonSize()) return;
  // The member may die of it and leave: the call holds it until the end.
  const GameObjectPtr member = Garrison[static_cast<std::size_t>(index)];
  member->CheckDamage(damage);
  // Membership is tested again because the damage call may already have taken the member out.
  if (member->IsDyingOrDead() && Garrison.Contains(*member)) {
    Garrison.Remove(*member);
    SetFlags(flags::CargoChanged | flags::InfoChanged);
  }
}

// ---- Orders ------------------------------------------------------------------------------------------

void House::Unload(GameObjectCommand& command, GameObjectPtr member) {
  if (command.State == Command::New) {
    // While another member is in transport the order stays New and tries again on a later call.
    if (IsInTransport()) return;
    command.State = Command::Running;
    SetTransport(member);
    return;
  }
  if (IsFinished(command)) return;
  // A cancel takes effect at once only when nobody is in transport; otherwise the member on its
  // way out still leaves.
  if (command.State == Command::Cancelled && !IsInTransport()) {
    LeaveTransport();
    command.State = Command::Done;
    return;
  }
  if (--unloadDelay_ > 0) return;
  // A peer or a script names the object: only a member leaves, or any object could be made to
  // appear beside the house.
  if (member && member->GetKind() == KindUnit && Garrison.Contains(*member)) {
    Garrison.Remove(*member);
    PlaceUnloaded(*member, false);
  }
  LeaveTransport();
  command.State = Command::Done;
}

void House::UnloadAll(GameObjectCommand& command) {
  if (command.State == Command::New) {
    if (IsInTransport()) return;
    // An order on an empty house is done at once and leaves the owner unchanged.
    if (Garrison.IsEmpty()) {
      command.State = Command::Done;
      return;
    }
    command.State = Command::Running;
    // The last member goes first: A, B and C leave as C, B, A.
    SetTransport(Garrison.Last());
    return;
  }
  if (IsFinished(command)) return;
  const bool cancelled = command.State == Command::Cancelled;
  if (cancelled && !IsInTransport()) {
    LeaveTransport();
    command.State = Command::Done;
    return;
  }
  // This is reached on the call after the last member left, and only here does the house lose its
  // owner.
  if (Garrison.IsEmpty()) {
    LeaveTransport();
    SetPlayer(managers::ObjectManager::Instance().GetNullPlayer());
    command.State = Command::Done;
    return;
  }
  if (--unloadDelay_ > 0) return;
  const GameObjectPtr member = transport_;
  // The member may have died or left during the delay; then nobody is placed and the next one is
  // picked.
  if (member && Garrison.Contains(*member)) {
    Garrison.Remove(*member);
    PlaceUnloaded(*member, false);
  }
  LeaveTransport();
  // After a cancel no further member is picked, so those still inside stay there.
  if (!Garrison.IsEmpty() && !cancelled) SetTransport(Garrison.Last());
}

void House::GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) {
  commands.clear();
  // A house without places gets no unload button at all, while an empty one with places shows it
  // disabled.
  if (desc_ && GetLeafDesc().Garrison > 0) {
    commands.push_back(new UnloadAllOrderDesc(HouseButtonPriority, !Garrison.IsEmpty()));
  }
  commands.push_back(new StopAllOrderDesc(HouseButtonPriority, true));
}

}  // namespace objects
