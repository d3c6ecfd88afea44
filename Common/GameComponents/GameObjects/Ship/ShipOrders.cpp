// What a ship does with its orders and its cargo: fire orders handed on to its turrets (or, on a
// carrier, to its aircraft), guns and ammunition answered by its turrets, passengers taken aboard and
// set down broadside at a shore, and the turrets and first passengers made with the ship.
#include <cmath>

#include "Descs/objects/ShipDesc.h"
#include "Foundation/geometry/Primitives.h"
#include "Foundation/math/Scalar.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/GridMap.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/ObjectManager/ObjectManager.h"

namespace objects {

namespace {

using Command = GameObjectCommand;

constexpr std::int32_t ShipStrongOrder = 10;
constexpr std::int32_t ShipWeakOrder = 9;
// The bow is at a shore where the water is shallower than this.
constexpr float ShoreDepth = 0.5f;
// How far ahead the bow is looked for, in half lengths of the hull.
constexpr float BowHalfLengths = 2.0f;
// Members leave within 30 degrees of broadside, 1.2 to 2.2 times the two half lengths away.
constexpr float UnloadSpread = math::Pi / 6.0f;
constexpr float UnloadLeastReach = 1.2f;

// The turrets as units, for the questions the ship hands on to them.
template <class F>
bool AnyTurret(const Cargo& turrets, F ask) {
  for (const GameObjectPtr& member : turrets.Members()) {
    if (member->GetKind() == KindTransient) continue;
    if (const auto* turret = dynamic_cast<const Unit*>(member.get()); turret && ask(*turret)) return true;
  }
  return false;
}

template <class F>
std::int32_t SumOverTurrets(const Cargo& turrets, F value) {
  std::int32_t sum = 0;
  AnyTurret(turrets, [&](const Unit& turret) {
    sum += value(turret);
    return false;
  });
  return sum;
}

void PostToTurrets(const Cargo& turrets, const GameObjectCommand& command) {
  for (const GameObjectPtr& turret : std::vector<GameObjectPtr>(turrets.Members())) {
    command.Clone()->Post(*turret, Command::Replace);
  }
}


}  // namespace

// ---- Guns and ammunition ----------------------------------------------------------------------------

std::int32_t Ship::GetAmmo1() const {
  if (!HasTurrets()) return GameObjectLeaf::GetAmmo1();
  return SumOverTurrets(Turrets, [](const Unit& turret) { return turret.GetAmmo1(); });
}

std::int32_t Ship::GetAmmo2() const {
  if (!HasTurrets()) return GameObjectLeaf::GetAmmo2();
  return SumOverTurrets(Turrets, [](const Unit& turret) { return turret.GetAmmo2(); });
}

std::int32_t Ship::GetMaxAmmo1() const {
  if (!HasTurrets()) return GameObjectLeaf::GetMaxAmmo1();
  return SumOverTurrets(Turrets, [](const Unit& turret) { return turret.GetMaxAmmo1(); });
}

std::int32_t Ship::GetMaxAmmo2() const {
  if (!HasTurrets()) return GameObjectLeaf::GetMaxAmmo2();
  return SumOverTurrets(Turrets, [](const Unit& turret) { return turret.GetMaxAmmo2(); });
}

bool Ship::CanGunTargetPoint(const math::vec3& point, std::int32_t gun) const {
  if (IsCarrier() && !Passengers.IsEmpty()) return true;
  if (!HasTurrets()) return GameObjectLeaf::CanGunTargetPoint(point, gun);
  return AnyTurret(Turrets, [&](const Unit& turret) { return turret.CanGunTargetPoint(point, gun); });
}

bool Ship::HasDirectFireGun() const {
  if (!HasTurrets()) return GameObjectLeaf::HasDirectFireGun();
  return AnyTurret(Turrets, [](const Unit& turret) { return turret.HasDirectFireGun(); });
}

bool Ship::HasBallisticGun() const {
  if (!HasTurrets()) return GameObjectLeaf::HasBallisticGun();
  return AnyTurret(Turrets, [](const Unit& turret) { return turret.HasBallisticGun(); });
}

// ---- Fire orders --------------------------------------------------------------------------------------

void Ship::TurnTo(GameObjectCommand& command, const math::vec3& /*point*/) { command.State = Command::Failed; }

void Ship::AttackPlace(GameObjectCommand& command, const math::vec3& point) {
  if (IsCarrier()) {
    // The aircraft fly the attack as their own orders; the ship's part ends here.
    if (command.State == Command::New) Airplane::SendSquadron(Passengers, point);
    command.State = Command::Done;
    return;
  }
  if (!HasTurrets()) {
    GameObjectLeaf::AttackPlace(command, point);
    return;
  }
  if (command.State == Command::New) PostToTurrets(Turrets, command);
  command.State = Command::Done;
}

void Ship::AttackObject(GameObjectCommand& command, GameObjectPtr target, const math::vec3& point) {
  if (!HasTurrets()) {
    GameObjectLeaf::AttackObject(command, target, point);
    return;
  }
  if (command.State == Command::New && target) {
    if (target->GetFlags() & flags::Aerial) {
      // Each turret tracks the aircraft itself.
      PostToTurrets(Turrets, command);
    } else {
      const AttackPlaceCommand place(math::Transform(point, target->CurrentState().Matrix), command.IsHuman);
      PostToTurrets(Turrets, place);
    }
  }
  command.State = Command::Done;
}

// ---- Passengers -----------------------------------------------------------------------------------------

bool Ship::CanTakeAsPassenger(const GameObject& object) const {
  if (IsCarrier()) return (object.GetFlags() & flags::Aerial) != 0;
  if (object.GetFlags() & (flags::Water | flags::Aerial)) return false;
  const UnitDesc* desc = GetUnitDesc();
  const bool soldierShip = desc && desc->Passengers > SoldierCarrierPlaces;
  return soldierShip == ((object.GetFlags() & flags::Soldier) != 0);
}

bool Ship::CanUnloadHere(const math::vec3& /*point*/) {
  if (IsCarrier()) return true;
  const GameObjectState& current = CurrentState();
  const math::vec3 forward = math::TransformNormal(math::AxisX, current.Matrix);
  const math::vec3 bow = current.GetPosition() + forward * (BowHalfLengths * GetLocalBoundingBox().half.x);
  // Off the grid there is no shore to step onto.
  const map::CellPtr cell = map::GameMap::Instance().GetGridMap().GetCell(bow);
  return cell && cell->WaterDepth < ShoreDepth;
}

// A sender names the unit to load: only a unit the ship may carry, standing free and not an enemy, is
// taken; anything else would put any object of the map into the hold.
void Ship::Load(GameObjectCommand& command, GameObjectPtr unit) {
  const bool gone = !unit || unit->IsDyingOrDead();
  if (command.State == Command::New) {
    command.State = Command::Running;
    if (Passengers.IsFull()) {
      if (const UnitDesc* desc = GetUnitDesc()) PlaySound(desc->AcknowledgeSound.UnitIsFull);
      command.State = Command::Failed;
      return;
    }
    if (gone) {
      command.State = Command::Done;
      return;
    }
    if (unit.get() == this || unit->GetKind() != KindUnit || unit->HasFlags(flags::Cargo) || IsEnemy(*unit) ||
        !CanTakeAsPassenger(*unit)) {
      command.State = Command::Failed;
      return;
    }
    unit->OnLoad(SeatTransform(PassengerSeats(), Passengers.Size()), *this);
    TakePassenger(unit);
    command.State = Command::Done;
    return;
  }
  if (command.HasEnded()) return;
  if (command.State == Command::Cancelled || gone) command.State = Command::Failed;
}

void Ship::PlaceUnloaded(GameObject& member, bool bailOut) {
  member.HideWhereHidden(*this);
  const GameObjectState& current = CurrentState();
  const float spread = (static_cast<float>(random_.Next()) * 2.0f / math::RandomMax - 1.0f) * UnloadSpread;
  const float k = static_cast<float>(random_.Next()) / math::RandomMax;
  const float reach = (member.GetLocalBoundingBox().half.x + GetLocalBoundingBox().half.x) * (k + UnloadLeastReach);
  // A quarter turn from the heading is broadside; the member keeps the ship's heading within the spread.
  const float yaw = current.Yaw - spread;
  const float side = yaw + math::HalfPi;
  const math::vec3 at = current.GetPosition() + math::vec3(std::cos(side), 0.0f, -std::sin(side)) * reach;
  Transformation placement;
  placement.Set(math::AxisY, yaw, at);
  member.OnUnload(placement.Matrix, *this);
  if (bailOut) {
    member.SetHealth(member.GetHealth() * (static_cast<float>(random_.Next()) / 65534.0f + 0.5f));
    member.SetFlags(flags::InfoChanged);
  }
  SetFlags(flags::CargoChanged | flags::InfoChanged);
  LeaveTransport();
}

void Ship::SetTransport(const GameObjectPtr& transport) {
  GameObjectLeaf::SetTransport(transport);
  if (transport) ShowRamp(true);
}

// ---- Made with the ship -----------------------------------------------------------------------------

void Ship::CreateCrew() {
  GameObjectLeaf::CreateCrew();
  const ShipDesc* desc = desc_ ? &GetLeafDesc() : nullptr;
  if (!desc) return;
  Transformation placement = CurrentState();
  if (!desc->CrewDescName.empty() && desc->Passengers > 0) {
    for (std::int32_t i = 0; i < desc->Passengers; ++i) {
      const GameObjectPtr passenger = CreateObject(desc->CrewDescName, placement);
      AddPassenger(passenger, -1);
      if (auto* unit = dynamic_cast<Unit*>(passenger.get())) unit->CreateCrew();
      if (passenger->GetFlags() & flags::Aerial) {
        if (auto* airplane = dynamic_cast<Airplane*>(passenger.get())) airplane->SetAirfield(GameObjectPtr(this));
      }
    }
  }
  for (std::size_t i = 0; i < desc->ShipTurrets.size() && i < desc->TurretLocators.size(); ++i) {
    Transformation seat;
    seat.Matrix = model_.GetLocatorMatrix(desc->TurretLocators[i]) * CurrentState().Matrix;
    seat.Update();
    const GameObjectPtr turret = CreateObject(desc->ShipTurrets[i].DescName, seat);
    turret->SetFlags(flags::Visible | flags::Cargo);
    turret->SetPlayer(owner_);
    Turrets.Insert(turret, -1);
  }
  // A ship made now has its guns from here on, as one loaded with its turrets has them from its set-up.
  if (HasTurrets()) Capabilities |= CapArmed;
  SetFlags(flags::CargoChanged);
}

// ---- Order buttons ------------------------------------------------------------------------------------

void Ship::GetOrderCommands(std::vector<GameObjectOrderCommandDescPtr>& commands) {
  commands.clear();
  const bool canUseTurrets = CanFire();
  if (Capabilities & CapMobile) commands.push_back(new MoveToOrderDesc(ShipStrongOrder, CanMove()));
  if (Capabilities & CapTurnable) commands.push_back(new TurnToOrderDesc(ShipStrongOrder, CanFire()));
  if (Capabilities & CapArmed) {
    if (HasDirectFireGun()) commands.push_back(new AttackObjectOrderDesc(ShipStrongOrder, canUseTurrets));
    commands.push_back(new AttackPlaceOrderDesc(ShipStrongOrder, canUseTurrets));
  }
  const UnitDesc* desc = GetUnitDesc();
  if (desc && desc->Passengers > 0) {
    commands.push_back(new UnloadAllOrderDesc(ShipStrongOrder, CanUnloadHere(CurrentState().GetPosition())));
  }
  commands.push_back(new StopAllOrderDesc(ShipStrongOrder, true));
}

// ---- Context order --------------------------------------------------------------------------------------

GameObjectContextCommandDescPtr Ship::GetContextCommand(GameObject* pointed, const math::vec3& rayStart,
                                                        const math::vec3& point) {
  if (!HasTurrets()) return GameObjectLeaf::GetContextCommand(pointed, rayStart, point);
  if (pointed == this) return nullptr;
  const bool canUseTurrets = CanFire();
  if (pointed == nullptr || pointed->GetId() == 0) {
    if (CanMove() && IsPassable(point)) return new MoveToContextDesc(ShipStrongOrder, point);
    if (canUseTurrets && CanGunTargetPoint(point, 0)) return new AttackPlaceContextDesc(ShipWeakOrder, point);
    return nullptr;
  }
  GameObject& object = *pointed;
  if (!IsEnemy(object)) return nullptr;
  const math::segment ray(rayStart, point + (point - rayStart));
  int part = -1;
  math::vec3 hit;
  if (canUseTurrets && object.IntersectRay(ray, part, hit) && CanGunTargetPoint(hit, 0)) {
    return new AttackObjectContextDesc(ShipStrongOrder, GameObjectPtr(pointed),
                                       math::Transform(hit, object.CurrentState().Inverse));
  }
  if (CanMove() && IsPassable(point)) return new MoveToContextDesc(ShipWeakOrder, point);
  return nullptr;
}

}  // namespace objects
