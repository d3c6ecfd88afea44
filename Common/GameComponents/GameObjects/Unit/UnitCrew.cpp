// A unit's crew and passengers: who may board as what, seating members, taking them out, creating
// the crew from the descriptor, and abandoning a unit whose crew is gone.
#include "Descs/descs/DescCache.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommand.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects {

namespace {

const std::vector<int> NoSeats;

// The two flags a carrier raises whenever its compartments change.
constexpr std::uint32_t CompartmentChanged = flags::CargoChanged | flags::InfoChanged;

}  // namespace

void Unit::DropOrdersAboard(GameObject& member) {
  if (member.GetFlags() & flags::Aerial) return;
  if (auto* unit = dynamic_cast<Unit*>(&member)) {
    unit->StopMovement();
    unit->ClearLeader();
  }
  for (CommandList* list : {&member.DefaultCommands, &member.MoveCommands, &member.AttackCommands, &member.StateCommands}) {
    for (const GameObjectCommandPtr& command : *list) command->Cancel();
    list->clear();
  }
}

const std::vector<int>& Unit::CrewSeats() const {
  const UnitDesc* desc = GetUnitDesc();
  return desc ? desc->CrewLocators : NoSeats;
}

const std::vector<int>& Unit::PassengerSeats() const {
  const UnitDesc* desc = GetUnitDesc();
  return desc ? desc->PassengersLocators : NoSeats;
}

math::mat4x4 Unit::SeatTransform(const std::vector<int>& locators, std::size_t index) const {
  const int seat = Cargo::SeatOf(locators, index);
  const math::mat4x4& world = CurrentState().Matrix;
  if (seat < 0 || !model_.IsValid() || !model_.IsValidLocator(seat)) return world;
  return model_.GetLocatorMatrix(seat) * world;
}

// ---- Who boards as what -------------------------------------------------------------------------

bool Unit::CanTakeAsCrew(const GameObject& object) const {
  if (!(object.GetFlags() & flags::Soldier)) return false;
  const auto* desc = dynamic_cast<const SoldierDesc*>(object.GetDesc().get());
  return desc && desc->CanBeCrew;
}

bool Unit::CanBoard(const GameObject& object) const {
  if (!CanTakeAsCrew(object) || Crew.IsFull()) return CanTakeAsPassenger(object) && !Passengers.IsFull();
  return true;
}

// ---- Seating ------------------------------------------------------------------------------------

void Unit::AddCrewMember(const GameObjectPtr& member, std::int32_t seat) {
  member->SetFlags(flags::Cargo | flags::Visible);
  member->SetPlayer(owner_);
  if (auto* soldier = dynamic_cast<Soldier*>(member.get())) soldier->EnterCrewState();
  Crew.Insert(member, seat);
  SetFlags(CompartmentChanged);
}

void Unit::AddPassenger(const GameObjectPtr& member, std::int32_t seat) {
  member->SetFlags(flags::Cargo | flags::Visible);
  member->SetPlayer(owner_);
  if (auto* soldier = dynamic_cast<Soldier*>(member.get())) soldier->EnterCrewState();
  Passengers.Insert(member, seat);
  SetFlags(CompartmentChanged);
}

void Unit::BoardAsCrew(const GameObjectPtr& member, std::int32_t seat) {
  if (auto* unit = dynamic_cast<Unit*>(member.get())) unit->StopObserving();
  AddCrewMember(member, seat);
}

void Unit::BoardAsPassenger(const GameObjectPtr& member, std::int32_t seat) {
  if (auto* unit = dynamic_cast<Unit*>(member.get())) unit->StopObserving();
  AddPassenger(member, seat);
}

void Unit::TakeCrew(const GameObjectPtr& member) {
  if (!Crew.Contains(*member)) Crew.Insert(member, -1);
  SetFlags(CompartmentChanged);
}

void Unit::TakePassenger(const GameObjectPtr& member) {
  if (!Passengers.Contains(*member)) Passengers.Insert(member, -1);
  SetFlags(CompartmentChanged);
}

// ---- Taking members out -------------------------------------------------------------------------

void Unit::UnloadCrewMember(const GameObjectPtr& member) {
  const GameObjectPtr keep(member);
  Crew.Remove(*keep);
  DropOrdersAboard(*keep);
  PlaceUnloaded(*keep, false);
}

void Unit::UnloadPassenger(const GameObjectPtr& member) {
  const GameObjectPtr keep(member);
  Passengers.Remove(*keep);
  DropOrdersAboard(*keep);
  PlaceUnloaded(*keep, false);
}

GameObjectPtr Unit::TakeFirstSoldierPassenger() {
  GameObjectPtr soldier = Passengers.TakeFirstSoldier();
  SetFlags(CompartmentChanged);
  return soldier;
}

// A dropped member is off the map and out of every compartment: it also leaves its player and its
// group, or the player would go on counting a soldier that is gone.
void Unit::DropCrewMembers(std::int32_t n) {
  for (std::int32_t i = 0; i < n && !Crew.IsEmpty(); ++i) {
    const GameObjectPtr member = Crew.First();
    Crew.Remove(*member);
    member->ReleaseLinks();
    SetFlags(CompartmentChanged);
  }
}

// Firing stops: the attacks end and every gun goes back to rest; with no crew left CanFire refuses
// every new attack.
void Unit::Abandon() {
  for (const GameObjectCommandPtr& command : AttackCommands) command->Cancel();
  StopFiring();
  SetPlayer(managers::ObjectManager::Instance().GetNullPlayer());
}

// ---- Creating the crew --------------------------------------------------------------------------

void Unit::CreateCrew() {
  const UnitDesc* desc = GetUnitDesc();
  if (!desc || desc->Crew <= 0) return;
  const std::wstring& name = desc->CrewDescName;
  if (name.empty()) throw common::failure(COMMON_HERE, L"Empty CrewDescName");
  descs::BasicDescPtr found;
  try {
    found = descs::FindDesc(name);
  } catch (const common::exception&) {
    // A descriptor that cannot be read is no soldier descriptor either.
  }
  const auto* soldier = dynamic_cast<const SoldierDesc*>(found.get());
  if (!soldier) throw common::failure(COMMON_HERE, L"Incorrect CrewDesc(%s)") % name;
  if (desc->Fuel > 0 && !soldier->CanBeCrew) throw common::failure(COMMON_HERE, L"Soldier in (%s) can't be crew") % name;
  const std::vector<int>& seats = CrewSeats();
  for (std::int32_t i = 0; i < desc->Crew; ++i) {
    Transformation placement;
    placement.Matrix = SeatTransform(seats, static_cast<std::size_t>(i));
    placement.Update();
    const GameObjectPtr member = CreateObject(name, placement);
    AddCrewMember(member, -1);
    if (auto* unit = dynamic_cast<Unit*>(member.get())) unit->CreateCrew();
  }
}

}  // namespace objects
