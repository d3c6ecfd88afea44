/*
 * Puts soldiers, vehicles, guns, a house and a trench through short simulations to check who may
 * board what, how members leave a carrier, and how a gun is packed up, hooked to a tractor and
 * dragged. The fixture writes models and descriptors, places or seats units, queues commands and
 * steps the simulation until a command starts or ends. Some tests pass a command straight to a
 * unit's handler instead, to see one decision without a list or a tick. Descriptors refer to model
 * locators by their index, so the two lists in SetUp must change together, and many expected tick
 * counts follow from the UnloadDelay values set there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/GridFixtures.h"
#include "support/Simulation.h"

namespace unit_crew_tests {

using map::Cell;
using objects::GameObject;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::UnitPtr;
using objects::testing::Simulation;

// A ferry takes vehicles aboard as passengers, as ships and trains do.
class Ferry : public objects::Vehicle {
 public:
  // The truck's descriptor gives the ferry its seats and its door, so it differs from a placed
  // truck only in whom it accepts as a passenger.
  Ferry(std::int32_t id, const objects::Transformation& placement) : Vehicle(L"truck.dsc", id, placement) {}
  // A plain truck refuses a tank as passenger, as WhoMayBoardAsWhat checks; here being of unit
  // kind is enough.
  bool CanTakeAsPassenger(const GameObject& object) const override {
    return object.GetKind() == objects::KindUnit;
  }
};

math::mat4x4 At(float x, float y, float z) { return math::mat4x4::Translation(math::vec3(x, y, z)); }

// Carriers, guns, soldiers, a house and a trench on a flat, dry map of 128 by 128 cells of 4 units.
class CrewTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.WriteFixtures();
    // The empty callback leaves the cells as the builder made them; the amphibian test builds the
    // grid a second time to add water.
    map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell&) {});

    // A truck: two passenger seats on the bed, a door at the back.
    AddModel(L"truck.mdl", math::vec3(3.0f, 1.0f, 1.5f),
             {{L"seat1", At(-1, 1, 0.5f)}, {L"seat2", At(-1, 1, -0.5f)}, {L"locator_unload", At(-3.5f, 0, 0)}});
    // A tank: the commander in the hatch, the driver inside; a door at the back.
    AddModel(L"tank.mdl", math::vec3(3.0f, 1.0f, 1.5f), {{L"hatch", At(0, 2, 0)}, {L"locator_unload", At(-3.5f, 0, 0)}});
    // A gun: two crew places behind the shield, the connector at the end of the trail (-X).
    AddModel(L"gun.mdl", math::vec3(1.5f, 0.8f, 1.0f),
             {{L"crew1", At(-1, 0, 0.5f)}, {L"crew2", At(-1, 0, -0.5f)}, {L"connector", At(-2.5f, 0.3f, 0)}});
    // A tractor: its hook at the back (-X), two seats.
    AddModel(L"tractor.mdl", math::vec3(2.0f, 1.0f, 1.2f),
             {{L"hook", At(-2.5f, 0.5f, 0)}, {L"seat1", At(0, 1, 0.5f)}, {L"seat2", At(0, 1, -0.5f)}});
    sim_.AddSoldierModel(L"man.mdl", math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
    AddModel(L"house.mdl", math::vec3(5.0f, 4.0f, 5.0f), {{L"locator_fireposition_01", At(2, 3, 0)}});

    WriteUnit(L"truck.dsc", L"Vehicle", L"truck.mdl", [](UnitDesc& desc) {
      desc.Crew = 1;
      desc.CrewLocators = {-1};
      desc.Passengers = 3;
      // One entry per place, each an index into the model's locators: 0 and 1 are seat1 and seat2,
      // and -1 is a place without a locator, where the passenger rides inside.
      desc.PassengersLocators = {0, 1, -1};
      // The ticks a passenger takes to pass the door. The unloading tests count on it: with 5, a
      // passage begun on tick 1 ends on tick 6.
      desc.UnloadDelay = 5;
      desc.AcknowledgeSound.UnitIsFull = L"full";
    });
    WriteUnit(L"tank.dsc", L"Tank", L"tank.mdl", [](UnitDesc& desc) {
      desc.Crew = 2;
      // Index 0 is the hatch and -1 the driver inside. No passenger places are set, and the
      // boarding tests rely on the tank taking crew only.
      desc.CrewLocators = {0, -1};
      desc.UnloadDelay = 4;
    });
    WriteUnit(L"gun.dsc", L"Cannon", L"gun.mdl", [](UnitDesc& desc) {
      desc.Crew = 2;
      desc.CrewLocators = {0, 1};
      // The connector is the third locator of the gun model, after the two crew places.
      desc.ConnectorLocator = 2;
      desc.UnloadDelay = 3;
      // CreateCrew builds the gun's crew from this descriptor.
      desc.CrewDescName = L"man.dsc";
    });
    WriteUnit(L"tractor.dsc", L"Vehicle", L"tractor.mdl", [](UnitDesc& desc) {
      desc.Crew = 1;
      desc.CrewLocators = {-1};
      desc.Passengers = 2;
      // The seats start at 1 because the hook comes first in the tractor's locators.
      desc.PassengersLocators = {1, 2};
      desc.ConnectorLocator = 0;
    });
    // Shares the truck's model, but both of its passenger places are inside.
    WriteUnit(L"amphibian.dsc", L"Vehicle", L"truck.mdl", [](UnitDesc& desc) {
      desc.IsAmphibian = true;
      desc.Passengers = 2;
      desc.PassengersLocators = {-1, -1};
      desc.UnloadDelay = 2;
    });
    WriteSoldier(L"man.dsc", true);
    WriteSoldier(L"civilian.dsc", false);
    // The new pointer takes its own reference within this statement, before the temporary returned
    // by NewDesc is destroyed at its end.
    auto house = boost::intrusive_ptr<objects::HouseDesc>(
        dynamic_cast<objects::HouseDesc*>(Simulation::NewDesc(L"House").get()));
    house->ModelFile = L"house.mdl";
    // One place only, so that a second soldier finds the house full.
    house->Garrison = 1;
    sim_.WriteDesc(L"house.dsc", *house);
  }

  void AddModel(const std::wstring& name, const math::vec3& half,
                const std::vector<std::pair<std::wstring, math::mat4x4>>& locators) {
    models::Model& model = sim_.AddModel(name);
    // The box is given by its centre and half extents. Raising the centre by half.y stands it on
    // the ground: with half.y = 1 it reaches from 0 to 2.
    model.Box = math::box(math::vec3(0.0f, half.y, 0.0f), half);
    // Locators are appended in the order given, which fixes the indexes the descriptors use.
    for (const auto& [locatorName, transform] : locators) {
      model.Locators.emplace_back();
      model.Locators.back().Name = locatorName;
      model.Locators.back().Transform = transform;
    }
  }

  // Writes a unit descriptor with shared driving values. `change` runs last, so a kind's own
  // settings replace the shared ones; WriteSoldier depends on that for its terrain and turning
  // values. `kind` must name a descriptor derived from UnitDesc, since the cast gives null for
  // others.
  template <class F>
  void WriteUnit(const std::wstring& name, const std::wstring& kind, const std::wstring& model, F change) {
    auto desc = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(kind).get()));
    desc->ModelFile = model;
    desc->TerrainDescriptors[1] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.1f;
    desc->TurnAcceleration = 0.05f;
    change(*desc);
    sim_.WriteDesc(name, *desc);
  }

  void WriteSoldier(const std::wstring& name, bool canBeCrew) {
    WriteUnit(name, L"Soldier", L"man.mdl", [canBeCrew](UnitDesc& desc) {
      // Replaces the values of every terrain entry, including the two that WriteUnit has just
      // filled in.
      for (auto& terrain : desc.TerrainDescriptors) terrain = {0.5f, 0.2f, 0.0f, 0.0f};
      desc.MaxTurnSpeed = 0.5f;
      desc.TurnAcceleration = 0.2f;
      desc.DistanceToDestination = 1.0f;
      // Casting to a reference throws std::bad_cast if the descriptor is not a soldier's, so a
      // wrong kind stops the test here.
      dynamic_cast<objects::SoldierDesc&>(desc).CanBeCrew = canBeCrew;
    });
  }

  // For units only: the cast gives null for other objects, which is why the house and the trench
  // are placed through the simulation directly.
  UnitPtr Place(const std::wstring& desc, const math::vec3& at, float yaw = 0.0f) {
    UnitPtr unit(dynamic_cast<Unit*>(sim_.Place(desc, at, yaw).get()));
    unit->SetScanPosition(at);
    return unit;
  }

  // A soldier put straight into a compartment, as a mission places its crews.
  UnitPtr Seat(Unit& carrier, bool crew, const std::wstring& desc = L"man.dsc") {
    objects::Transformation placement;
    // The soldier is created without being put on the map; it goes from here straight into the
    // carrier.
    const UnitPtr member(dynamic_cast<Unit*>(objects::CreateObject(desc, placement).get()));
    if (crew) {
      carrier.BoardAsCrew(member, -1);
    } else {
      carrier.BoardAsPassenger(member, -1);
    }
    member->OnLoad(carrier.CurrentState().Matrix, carrier);
    return member;
  }

  // The id is taken from the manager and set before the player is added, so the player is not
  // listed without one.
  objects::PlayerPtr AddPlayer(const std::wstring& name, std::int32_t alliance) {
    auto& manager = managers::ObjectManager::Instance();
    objects::PlayerPtr player(new objects::Player(name));
    player->Id = manager.NewPlayerId();
    player->AllianceId = alliance;
    manager.AddPlayer(player);
    return player;
  }

  // Queues a command, by default in place of the unit's present orders. A test that reads the
  // command later must hold its own intrusive_ptr, because the unit's list lets go of a command
  // that has ended.
  void Order(const GameObjectPtr& unit, GameObjectCommand* command,
             std::int32_t mode = GameObjectCommand::Replace) {
    sim_.Queue(unit, command, mode);
  }

  // Runs until the command has left New (an earlier command of its list leaves it first), at most
  // `limit` ticks.
  void RunUntilStarted(const GameObjectCommand& command, int limit = 3) {
    // The state is checked before each tick, so a command that has already started costs none.
    // Running into the limit is not reported; the caller's check of the state shows it.
    for (int i = 0; i < limit && command.State == GameObjectCommand::New; ++i) sim_.Run(1);
  }

  // Runs until the command has ended (done or failed), at most `limit` ticks; the ticks run.
  int RunUntilEnded(const GameObjectCommand& command, int limit) {
    // Runs a tick before each check, so the result counts from 1 and -1 means the limit was
    // reached; callers assert that it is above 0. A cancelled command does not count as ended and
    // would run to the limit.
    for (int i = 1; i <= limit; ++i) {
      sim_.Run(1);
      if (command.State == GameObjectCommand::Done || command.State == GameObjectCommand::Failed) return i;
    }
    return -1;
  }

  Simulation sim_;
  // The map is a single instance shared by the tests of this process, which is why SetUp builds
  // its grid afresh.
  map::GameMap& map_ = map::GameMap::Instance();
};

bool OnMap(const GameObject& object) {
  // Compares addresses as well as looking up the id, so a different object under the same id does
  // not count as this one.
  return map::GameMap::Instance().GetObjectById(object.GetId()).get() == &object;
}

// ---- Compartments ---------------------------------------------------------------------------------

TEST_F(CrewTransportTest, WhoMayBoardAsWhat) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr tank = Place(L"tank.dsc", {20, 0, 0});
  const UnitPtr man = Place(L"man.dsc", {5, 0, 5});
  const UnitPtr civilian = Place(L"civilian.dsc", {5, 0, 8});
  EXPECT_TRUE(truck->CanTakeAsCrew(*man));
  // The civilian's descriptor has CanBeCrew off, which bars him from the crew but not from the
  // passenger places.
  EXPECT_FALSE(truck->CanTakeAsCrew(*civilian));
  EXPECT_FALSE(truck->CanTakeAsCrew(*tank));
  EXPECT_TRUE(truck->CanTakeAsPassenger(*civilian));
  EXPECT_FALSE(truck->CanTakeAsPassenger(*tank));
  // CanBoard needs just one compartment that would take the man, so the civilian gets in below as
  // a passenger alone.
  EXPECT_TRUE(truck->CanBoard(*man));
  EXPECT_TRUE(truck->CanBoard(*civilian));
  EXPECT_FALSE(truck->CanBoard(*tank));
  // A tank without passenger places takes crew only.
  EXPECT_TRUE(tank->CanBoard(*man));
  EXPECT_FALSE(tank->CanBoard(*civilian));
  // Two men fill both crew places, and with no passenger places there is nowhere left for a third.
  Seat(*tank, true);
  Seat(*tank, true);
  EXPECT_FALSE(tank->CanBoard(*man));
  // A full crew leaves the passenger places.
  Seat(*truck, true);
  EXPECT_TRUE(truck->CanBoard(*man));
  // Three passengers on top of the driver fill the truck: one crew place and three passenger
  // places.
  for (int i = 0; i < 3; ++i) Seat(*truck, false);
  EXPECT_FALSE(truck->CanBoard(*man));
}

TEST_F(CrewTransportTest, SeatingAMemberMarksItAndGivesItTheCarriersOwner) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  truck->SetPlayer(red);
  // Done before seating the man, so that the CargoChanged check below is about him.
  truck->TakeCargoChanged();
  const UnitPtr man = Seat(*truck, false);
  EXPECT_TRUE(man->HasFlags(objects::flags::Cargo | objects::flags::Visible));
  EXPECT_EQ(man->GetOwnerId(), red->Id);
  EXPECT_TRUE(truck->HasFlags(objects::flags::CargoChanged | objects::flags::InfoChanged));
  EXPECT_EQ(truck->GetPassengers().Size(), 1u);

  // Taking a member again changes nothing; taking leaves the member's owner alone.
  truck->TakePassenger(man);
  EXPECT_EQ(truck->GetPassengers().Size(), 1u);
  const UnitPtr stranger = Place(L"man.dsc", {10, 0, 0});
  // TakeCrew only adds the soldier to the compartment. The truck belongs to Red, yet the
  // stranger's owner stays 0, unlike a man put aboard through Seat.
  truck->TakeCrew(stranger);
  EXPECT_EQ(truck->GetCrew().Size(), 1u);
  EXPECT_EQ(stranger->GetOwnerId(), 0);

  // Removes the soldier from the passengers and returns him; with nobody left it returns null.
  const GameObjectPtr first = truck->TakeFirstSoldierPassenger();
  EXPECT_EQ(first, GameObjectPtr(man));
  EXPECT_TRUE(truck->GetPassengers().IsEmpty());
  EXPECT_FALSE(truck->TakeFirstSoldierPassenger());
}

TEST_F(CrewTransportTest, DroppedCrewMembersLeaveTheGameAndTheirPlayer) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const UnitPtr tank = Place(L"tank.dsc", {0, 0, 0});
  tank->SetPlayer(red);
  const UnitPtr first = Seat(*tank, true);
  const UnitPtr second = Seat(*tank, true);
  // Members are dropped from the front of the crew, so the second man is the one who remains and
  // becomes First.
  tank->DropCrewMembers(1);
  ASSERT_EQ(tank->GetCrew().Size(), 1u);
  EXPECT_EQ(tank->GetCrew().First(), GameObjectPtr(second));
  EXPECT_EQ(first->GetOwnerId(), 0);
  // Asking for more than are aboard is allowed: only one is left, and the crew simply ends up
  // empty.
  tank->DropCrewMembers(5);
  EXPECT_TRUE(tank->GetCrew().IsEmpty());
  // A tank without crew cannot move, although nothing else about it has changed.
  EXPECT_FALSE(tank->CanMove());
}

TEST_F(CrewTransportTest, AnAbandonedUnitStopsFiringAndPassesToTheNullPlayer) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const UnitPtr tank = Place(L"tank.dsc", {0, 0, 0});
  tank->SetPlayer(red);
  const UnitPtr rider = Seat(*tank, true);
  // An attack under way is set up by hand: the command is posted, its state forced to Running and
  // the firing bit set, so Abandon has something to stop without any tick being run.
  const boost::intrusive_ptr<GameObjectCommand> attack(new objects::AttackPlaceCommand(math::vec3(30, 0, 0), false));
  attack->Post(*tank, GameObjectCommand::Append);
  attack->State = GameObjectCommand::Running;
  tank->FireState |= 1;
  tank->Abandon();
  EXPECT_EQ(attack->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(tank->FireState & 1, 0);
  EXPECT_EQ(tank->GetOwnerId(), 0);
  // Whoever is still aboard goes with it.
  EXPECT_EQ(rider->GetOwnerId(), 0);
  // No tick runs here to take the cancelled command off the list, so the test empties it by hand.
  tank->AttackCommands.clear();
}

TEST_F(CrewTransportTest, CreateCrewSeatsNewSoldiersOfTheDescriptor) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const UnitPtr gun = Place(L"gun.dsc", {0, 0, 0});
  gun->SetPlayer(red);
  // Holds as soon as one of the two is refused; it does not say which one an uncrewed gun lacks.
  EXPECT_FALSE(gun->CanFire() && gun->CanTurn());
  gun->CreateCrew();
  ASSERT_EQ(gun->GetCrew().Size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const GameObjectPtr& member = gun->GetCrew()[i];
    EXPECT_EQ(member->DescName, L"man.dsc");
    // Crew members are created after the gun and get higher ids.
    EXPECT_GT(member->GetId(), gun->GetId());
    EXPECT_EQ(member->GetOwnerId(), red->Id);
    EXPECT_TRUE(member->HasFlags(objects::flags::Cargo));
    // They go straight into the gun and do not stand on the map first.
    EXPECT_FALSE(OnMap(*member));
  }
  // Seat 0 is the first crew locator under the gun.
  EXPECT_TRUE(gun->GetCrew()[0]->NextState().GetPosition().Equals(math::vec3(-1, 0, 0.5f), 1e-4f));
  EXPECT_TRUE(gun->CanTurn());
}

TEST_F(CrewTransportTest, CreateCrewRefusesBadCrewDescriptors) {
  struct Case {
    const wchar_t* crewDesc;
    int fuel;
    const char* message;
  };
  // No name, a descriptor that is not a soldier's, one that does not exist, and a soldier barred
  // from crews. The last case needs fuel to fail, as the cart below shows.
  for (const Case& c : {Case{L"", 0, "Empty CrewDescName"}, Case{L"truck.dsc", 0, "Incorrect CrewDesc(truck.dsc)"},
                        Case{L"missing.dsc", 0, "Incorrect CrewDesc(missing.dsc)"},
                        Case{L"civilian.dsc", 10, "Soldier in (civilian.dsc) can't be crew"}}) {
    SCOPED_TRACE(c.message);
    // Fuel and crew name together give each case a descriptor of its own, such as crewed0truck.dsc
    // and crewed10civilian.dsc.
    const std::wstring name = L"crewed" + std::to_wstring(c.fuel) + c.crewDesc;
    WriteUnit(name, L"Tank", L"tank.mdl", [&](UnitDesc& desc) {
      desc.Crew = 2;
      desc.CrewLocators = {0, -1};
      desc.CrewDescName = c.crewDesc;
      desc.Fuel = c.fuel;
    });
    const UnitPtr tank = Place(name, {0, 0, 0});
    try {
      tank->CreateCrew();
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "no failure";
    } catch (const common::failure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
    }
    // A refused crew leaves nobody behind in the tank, not even a first member.
    EXPECT_TRUE(tank->GetCrew().IsEmpty());
  }
  // Without fuel a soldier who is no crewman still crews the vehicle.
  WriteUnit(L"cart.dsc", L"Tank", L"tank.mdl", [](UnitDesc& desc) {
    desc.Crew = 1;
    desc.CrewLocators = {-1};
    desc.CrewDescName = L"civilian.dsc";
  });
  const UnitPtr cart = Place(L"cart.dsc", {0, 0, 0});
  cart->CreateCrew();
  EXPECT_EQ(cart->GetCrew().Size(), 1u);
}

// ---- Boarding and loading ---------------------------------------------------------------------------

TEST_F(CrewTransportTest, ASoldierWalksUpAndBoardsAsPassengerOrCrew) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  // The driver takes the truck's only crew place, so the man who walks up has to become a
  // passenger.
  Seat(*truck, true);
  const UnitPtr man = Place(L"man.dsc", {20, 0, 6});
  sim_.Start();
  const auto board = new objects::BoardCommand(truck, true);
  const GameObjectCommand& command = *board;
  // Takes a reference before the order is handed over, so that `command` stays valid after the
  // man's list has dropped it.
  const boost::intrusive_ptr<GameObjectCommand> keep(board);
  Order(man, board);
  sim_.Run(1);
  EXPECT_EQ(command.State, GameObjectCommand::Running);
  // The truck serves as the man's leader while he walks, and bit 2 of OrderOrigin marks the order.
  // Both last only as long as the order and are checked to be gone once it ends.
  EXPECT_EQ(man->Leader, GameObjectPtr(truck));
  EXPECT_FLOAT_EQ(man->FollowDistance, 3.0f);
  EXPECT_EQ(man->OrderOrigin & 2, 2);
  ASSERT_GT(RunUntilEnded(command, 400), 0);
  EXPECT_EQ(command.State, GameObjectCommand::Done);
  ASSERT_EQ(truck->GetPassengers().Size(), 1u);
  EXPECT_EQ(truck->GetPassengers().First(), GameObjectPtr(man));
  EXPECT_TRUE(man->HasFlags(objects::flags::Cargo));
  EXPECT_EQ(man->GetHolder(), GameObjectPtr(truck));
  EXPECT_FALSE(man->Leader);
  EXPECT_EQ(man->OrderOrigin & 2, 0);
  // He counts as aboard as soon as the order is done; his absence from the map is checked two
  // ticks later.
  sim_.Run(2);
  EXPECT_FALSE(OnMap(*man));
  // It rides on the first passenger seat.
  EXPECT_TRUE(man->NextState().GetPosition().Equals(math::vec3(-1, 1, 0.5f), 1e-3f));
}

TEST_F(CrewTransportTest, AnUnownedVehicleTakesItsFirstCrewmansOwnerAndIsAbandonedWhenHeLeaves) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const UnitPtr tank = Place(L"tank.dsc", {0, 0, 0});
  const UnitPtr man = Place(L"man.dsc", {2, 0, 3});
  man->SetPlayer(red);
  sim_.Start();
  EXPECT_FALSE(tank->CanMove());
  const boost::intrusive_ptr<GameObjectCommand> board(new objects::BoardCommand(tank, false));
  Order(man, board.get());
  ASSERT_GT(RunUntilEnded(*board, 200), 0);
  EXPECT_EQ(board->State, GameObjectCommand::Done);
  ASSERT_EQ(tank->GetCrew().Size(), 1u);
  EXPECT_EQ(tank->GetOwnerId(), red->Id);
  EXPECT_TRUE(tank->CanMove());

  // Both ways of letting the last crewman out must leave the same result: the tank without owner,
  // the man on the map and still Red's.
  for (const bool script : {true, false}) {
    SCOPED_TRACE(script ? "UnloadAllScript" : "Unload");
    // The first round leaves the tank without an owner, so it is given back to Red before the
    // second one.
    tank->SetPlayer(red);
    if (tank->GetCrew().IsEmpty()) {
      objects::Transformation placement;
      // In the second round the man is put back by hand instead of walking up again; in the first
      // he is still aboard from the boarding order.
      man->OnLoad(tank->CurrentState().Matrix, *tank);
      tank->TakeCrew(man);
    }
    // The cast gives both branches of the conditional the same pointer type, which the operator
    // needs.
    const boost::intrusive_ptr<GameObjectCommand> unload(
        script ? static_cast<GameObjectCommand*>(new objects::UnloadAllScriptCommand(false))
               : new objects::UnloadCommand(man, false));
    Order(tank, unload.get());
    ASSERT_GT(RunUntilEnded(*unload, 20), 0);
    EXPECT_EQ(unload->State, GameObjectCommand::Done);
    EXPECT_TRUE(tank->GetCrew().IsEmpty());
    EXPECT_EQ(tank->GetOwnerId(), 0);
    EXPECT_FALSE(tank->CanFire());
    EXPECT_TRUE(OnMap(*man));
    EXPECT_FALSE(man->HasFlags(objects::flags::Cargo));
    EXPECT_EQ(man->GetOwnerId(), red->Id);
    EXPECT_FALSE(tank->IsInTransport());
    // Each suspension made for the unloading has to be taken back, or the tank would stay
    // suspended after the order.
    EXPECT_EQ(tank->SuspendCount, 0);
  }
}

TEST_F(CrewTransportTest, BoardingAFullCarrierFailsWithItsSound) {
  const UnitPtr tank = Place(L"tank.dsc", {0, 0, 0});
  Seat(*tank, true);
  Seat(*tank, true);
  const UnitPtr truck = Place(L"truck.dsc", {10, 0, 0});
  const UnitPtr man = Place(L"man.dsc", {2, 0, 3});
  sim_.Start();
  // A full carrier, the boarder itself, and a truck told to board itself.
  for (const GameObjectPtr& target : {GameObjectPtr(tank), GameObjectPtr(man), GameObjectPtr(truck)}) {
    const boost::intrusive_ptr<GameObjectCommand> board(new objects::BoardCommand(target, false));
    // The truck gets the order only when it is the target itself; for the other two targets the
    // man does.
    Order(target == truck ? GameObjectPtr(truck) : GameObjectPtr(man), board.get());
    RunUntilStarted(*board);
    EXPECT_EQ(board->State, GameObjectCommand::Failed);
  }
  sim_.Run(1);
  // A refused order must not leave him following the carrier.
  EXPECT_FALSE(man->Leader);
}

TEST_F(CrewTransportTest, SoldiersGarrisonAHouseAndOccupyATrench) {
  const GameObjectPtr house = sim_.Place(L"house.dsc", {0, 0, 0});
  const GameObjectPtr trench = sim_.Place(L"Trench.dsc", {20, 0, 0});
  const UnitPtr first = Place(L"man.dsc", {3, 0, 6});
  const UnitPtr second = Place(L"man.dsc", {4, 0, 7});
  const UnitPtr third = Place(L"man.dsc", {21, 0, 2});
  const UnitPtr tank = Place(L"tank.dsc", {21, 0, -8});
  sim_.Start();
  auto& garrisoned = static_cast<objects::House&>(*house);
  auto& dug = static_cast<objects::Trench&>(*trench);

  const boost::intrusive_ptr<GameObjectCommand> one(new objects::BoardCommand(house, false));
  Order(first, one.get());
  ASSERT_GT(RunUntilEnded(*one, 300), 0);
  EXPECT_EQ(one->State, GameObjectCommand::Done);
  EXPECT_EQ(garrisoned.GetGarrisonSize(), 1);
  // The house has a garrison of one, so the first man fills it and the second order fails on
  // starting.
  EXPECT_FALSE(garrisoned.HasFreePlace());
  // He stands at the fire position (2, 3, 0), which is also its world position since the house is
  // at the origin.
  EXPECT_TRUE(first->NextState().GetPosition().Equals(math::vec3(2, 3, 0), 1e-3f));
  const boost::intrusive_ptr<GameObjectCommand> two(new objects::BoardCommand(house, false));
  Order(second, two.get());
  RunUntilStarted(*two);
  EXPECT_EQ(two->State, GameObjectCommand::Failed);
  sim_.Run(1);
  // One more tick clears the failed order from the list, so it does not block later ones.
  EXPECT_TRUE(second->StateCommands.empty());

  const boost::intrusive_ptr<GameObjectCommand> dig(new objects::BoardCommand(trench, false));
  Order(third, dig.get());
  ASSERT_GT(RunUntilEnded(*dig, 300), 0);
  EXPECT_EQ(dig->State, GameObjectCommand::Done);
  EXPECT_EQ(dug.GetOccupant(), GameObjectPtr(third));
  EXPECT_EQ(third->GetHolder(), trench);
  // A vehicle never takes a trench.
  const boost::intrusive_ptr<GameObjectCommand> drive(new objects::BoardCommand(trench, false));
  // Emptied first, so that the tank is refused for being a vehicle and not because the trench is
  // taken.
  dug.ClearOccupant();
  Order(tank, drive.get());
  RunUntilStarted(*drive);
  EXPECT_EQ(drive->State, GameObjectCommand::Failed);

  // A house leaving play lets its garrison go.
  house->ReleaseLinks();
  EXPECT_EQ(garrisoned.GetGarrisonSize(), 0);
  EXPECT_FALSE(first->GetHolder());
}

TEST_F(CrewTransportTest, ATractorOrderedAboardBringsItsGunAndLetsGo) {
  const objects::Transformation placement = [] {
    objects::Transformation at;
    at.SetTranslation(math::vec3(0, 0, 0));
    return at;
  }();
  // The ferry is a class of this test and has no descriptor of its own, so it is built directly
  // with a chosen id. The three calls that follow mark it changed, start it and add it to the map
  // by hand.
  const boost::intrusive_ptr<Ferry> ferry(new Ferry(900, placement));
  ferry->SetFlags(objects::flags::Changed);
  ferry->Start();
  map_.AddObject(ferry);
  const UnitPtr tractor = Place(L"tractor.dsc", {4, 0, 0});
  Seat(*tractor, true);
  const UnitPtr gun = Place(L"gun.dsc", {9, 0, 0});
  // A tow link has two halves, the tractor's and the gun's, and each call sets one of them, so
  // they are made in pairs.
  Unit::SetTowedGun(*tractor, gun);
  Unit::SetTractor(*gun, tractor);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> board(new objects::BoardCommand(ferry, false));
  Order(tractor, board.get());
  ASSERT_GT(RunUntilEnded(*board, 30), 0);
  EXPECT_EQ(board->State, GameObjectCommand::Done);
  ASSERT_EQ(ferry->GetPassengers().Size(), 1u);
  // The order went to the tractor, but the gun it was towing is what takes the place aboard; the
  // tractor stays outside, unhooked.
  EXPECT_EQ(ferry->GetPassengers().First(), GameObjectPtr(gun));
  EXPECT_FALSE(tractor->GetTowing());
  EXPECT_FALSE(gun->GetTowedBy());
  EXPECT_FALSE(tractor->HasFlags(objects::flags::Cargo));
  // The gun went aboard: it does not deploy.
  EXPECT_TRUE(gun->StateCommands.empty());
}

TEST_F(CrewTransportTest, ACarrierDrivesUpToLoadASoldierAndFailsForAnythingElse) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  // With the crew place taken, the man loaded later can only go among the passengers.
  Seat(*truck, true);
  const UnitPtr man = Place(L"man.dsc", {40, 0, 10});
  const UnitPtr tank = Place(L"tank.dsc", {-40, 0, -10});
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> load(new objects::LoadCommand(man, false));
  Order(truck, load.get());
  sim_.Run(1);
  EXPECT_EQ(load->State, GameObjectCommand::Running);
  // For loading it is the carrier that follows: the man is the truck's leader until the order
  // ends.
  EXPECT_EQ(truck->Leader, GameObjectPtr(man));
  ASSERT_GT(RunUntilEnded(*load, 600), 0);
  EXPECT_EQ(load->State, GameObjectCommand::Done);
  // Crew is full: a passenger.
  EXPECT_EQ(truck->GetPassengers().Size(), 1u);
  EXPECT_TRUE(man->HasFlags(objects::flags::Cargo));

  // Kept to show that the wrong target is refused on arrival and not at the start: the truck
  // drives more than 20 units towards the tank before the order fails.
  const math::vec3 before = truck->NextState().GetPosition();
  const boost::intrusive_ptr<GameObjectCommand> wrong(new objects::LoadCommand(tank, false));
  Order(truck, wrong.get());
  RunUntilStarted(*wrong);
  EXPECT_EQ(wrong->State, GameObjectCommand::Running);
  ASSERT_GT(RunUntilEnded(*wrong, 800), 0);
  EXPECT_EQ(wrong->State, GameObjectCommand::Failed);
  EXPECT_GT(math::Length(truck->NextState().GetPosition() - before), 20.0f);
  EXPECT_FALSE(truck->Leader);

  const boost::intrusive_ptr<GameObjectCommand> itself(new objects::LoadCommand(truck, false));
  Order(truck, itself.get());
  RunUntilStarted(*itself);
  EXPECT_EQ(itself->State, GameObjectCommand::Failed);
  // The failed order leaves the list, and with it its hold on the truck.
  sim_.Run(1);

  // A soldier aboard one carrier is neither loaded into nor boards another.
  const UnitPtr other = Place(L"truck.dsc", truck->NextState().GetPosition() + math::vec3(8, 0, 0));
  // These commands go straight to the handlers without a list or a tick, so the state after each
  // call is the handler's own answer.
  objects::LoadCommand taken(man, false);
  other->Load(taken, man);
  EXPECT_EQ(taken.State, GameObjectCommand::Failed);
  objects::BoardCommand across(other, false);
  man->Board(across, other);
  EXPECT_EQ(across.State, GameObjectCommand::Failed);
  EXPECT_TRUE(other->GetPassengers().IsEmpty());
}

// ---- Unloading ----------------------------------------------------------------------------------

TEST_F(CrewTransportTest, UnloadAllLetsPassengersOutLastFirstOnePerDoorPassage) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr driver = Seat(*truck, true);
  std::vector<UnitPtr> riders;
  // Seated in order, so riders[2] is the last one in and is expected to be the first one out.
  for (int i = 0; i < 3; ++i) riders.push_back(Seat(*truck, false));
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> unload(new objects::UnloadAllCommand(true));
  Order(truck, unload.get());
  std::vector<std::pair<int, GameObjectPtr>> left;
  for (int tick = 1; tick <= 30 && unload->State != GameObjectCommand::Done; ++tick) {
    const std::size_t before = truck->GetPassengers().Size();
    sim_.Run(1);
    // The first tick only starts the passage: the last rider is in the door, the full delay of 5
    // is still to run, and the truck is suspended meanwhile.
    if (tick == 1) {
      EXPECT_EQ(truck->GetTransport(), GameObjectPtr(riders[2]));
      EXPECT_EQ(truck->GetUnloadDelay(), 5);
      EXPECT_EQ(truck->SuspendCount, 1);
    }
    if (truck->GetPassengers().Size() < before) {
      for (const UnitPtr& rider : riders) {
        // A rider who has left is missing from the passengers on every later tick too, so those
        // already recorded are skipped.
        if (!truck->GetPassengers().Contains(*rider) &&
            std::none_of(left.begin(), left.end(), [&](const auto& l) { return l.second == rider; })) {
          left.emplace_back(tick, rider);
        }
      }
    }
  }
  ASSERT_EQ(left.size(), 3u);
  // The first passage starts on tick 1 and takes 5 ticks, so it ends on tick 6. The next one
  // starts on that same tick, giving 11 and then 16.
  EXPECT_EQ(left[0], std::make_pair(6, GameObjectPtr(riders[2])));
  EXPECT_EQ(left[1], std::make_pair(11, GameObjectPtr(riders[1])));
  EXPECT_EQ(left[2], std::make_pair(16, GameObjectPtr(riders[0])));
  EXPECT_EQ(unload->State, GameObjectCommand::Done);
  // UnloadAll empties the passenger places only; the driver stays in his seat.
  EXPECT_EQ(truck->GetCrew().Size(), 1u);
  EXPECT_EQ(truck->GetCrew().First(), GameObjectPtr(driver));
  EXPECT_FALSE(truck->IsInTransport());
  EXPECT_EQ(truck->SuspendCount, 0);
  for (const UnitPtr& rider : riders) {
    EXPECT_TRUE(OnMap(*rider));
    EXPECT_FALSE(rider->HasFlags(objects::flags::Cargo));
  }
}

// A unit let out through a carrier's door makes for the point it was set down at with an Escape
// order of its own; out of a carrier without a door, or unable to move, it gets none.
TEST_F(CrewTransportTest, AUnitLetOutThroughADoorEscapesToWhereItWasSetDown) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr tractor = Place(L"tractor.dsc", {20, 0, 0});
  const UnitPtr rider = Seat(*truck, false);
  const UnitPtr other = Seat(*tractor, false);
  const UnitPtr stuck = Seat(*truck, false);
  // Taking away the mobile capability while he is aboard means no Escape order can be of use to
  // him outside.
  stuck->Capabilities &= ~Unit::CapMobile;
  sim_.Start();
  struct Case {
    const char* what;
    UnitPtr carrier, member;
    bool escapes;
  };
  // The tractor is the carrier without a door: its model has no locator_unload.
  for (const Case& c : {Case{"out of the door", truck, rider, true}, Case{"no door", tractor, other, false},
                        Case{"cannot move", truck, stuck, false}}) {
    SCOPED_TRACE(c.what);
    // Called directly, this lets the member out at once, without the ticks a door passage takes.
    c.carrier->UnloadPassenger(c.member);
    ASSERT_FALSE(c.member->HasFlags(objects::flags::Cargo));
    if (!c.escapes) {
      EXPECT_TRUE(c.member->MoveCommands.empty());
      continue;
    }
    ASSERT_EQ(c.member->MoveCommands.size(), 1u);
    // MoveCommands holds pointers to the command base class, so the cast also checks that the
    // order is an Escape.
    const auto* escape = dynamic_cast<const objects::EscapeCommand*>(c.member->MoveCommands.front().get());
    ASSERT_NE(escape, nullptr);
    // The order is marked as not given by a human, since the unit gave it to itself.
    EXPECT_FALSE(escape->IsHuman);
    EXPECT_TRUE(escape->Point.Equals(c.member->NextState().GetPosition(), 1e-5f));
  }
}

TEST_F(CrewTransportTest, AMemberPassingTheDoorMovesFromItsSeatTowardsTheDoor) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  Seat(*truck, false);
  const UnitPtr rider = Seat(*truck, false);
  sim_.Start();
  sim_.Run(1);
  // UnloadLast takes the passenger who boarded last, here the rider on the second seat.
  Order(truck, new objects::UnloadLastCommand(false));
  std::vector<float> distances;
  // Four ticks are fewer than the delay of 5, so he is still in passage at every sample.
  for (int i = 0; i < 4; ++i) {
    sim_.Run(1);
    // Measured to the truck's door locator; with the truck at the origin its offset is the world
    // position. From seat2 at (-1, 1, -0.5) the way is about 2.7 units.
    distances.push_back(math::Length(rider->NextState().GetPosition() - math::vec3(-3.5f, 0, 0)));
  }
  for (std::size_t i = 1; i < distances.size(); ++i) EXPECT_LT(distances[i], distances[i - 1]);
}

TEST_F(CrewTransportTest, ANewUnloadWaitsWhileAMemberPassesTheDoor) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr first = Seat(*truck, false);
  const UnitPtr second = Seat(*truck, false);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> one(new objects::UnloadCommand(first, false));
  Order(truck, one.get());
  // Two ticks put the first man in the middle of his passage, with the door still busy.
  sim_.Run(2);
  ASSERT_EQ(truck->GetTransport(), GameObjectPtr(first));
  // Straight to the handler, as a second list would reach it: it stays new while the door is busy.
  objects::UnloadAllCommand waiting(false);
  truck->UnloadAll(waiting);
  EXPECT_EQ(waiting.State, GameObjectCommand::New);
  // Posted in place of the running one: the passage in progress ends first.
  const boost::intrusive_ptr<GameObjectCommand> all(new objects::UnloadAllCommand(false));
  Order(truck, all.get());
  // Replacing the order cancels the command but not the passage: the first man stays in the door.
  sim_.Run(1);
  EXPECT_EQ(one->State, GameObjectCommand::Cancelled);
  EXPECT_EQ(truck->GetTransport(), GameObjectPtr(first));
  // That makes six ticks in all. The first man, who started on tick 1, is out after his 5 ticks,
  // while the second has only begun.
  sim_.Run(3);
  EXPECT_FALSE(truck->GetPassengers().Contains(*first));
  EXPECT_TRUE(truck->GetPassengers().Contains(*second));
  ASSERT_GT(RunUntilEnded(*all, 20), 0);
  EXPECT_EQ(all->State, GameObjectCommand::Done);
  EXPECT_TRUE(truck->GetPassengers().IsEmpty());
  // The count is back at zero although the order that began the first passage was cancelled.
  EXPECT_EQ(truck->SuspendCount, 0);
}

TEST_F(CrewTransportTest, UnloadAllScriptEmptiesPassengersThenCrew) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr driver = Seat(*truck, true);
  const UnitPtr a = Seat(*truck, false);
  const UnitPtr b = Seat(*truck, false);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> unload(new objects::UnloadAllScriptCommand(false));
  Order(truck, unload.get());
  std::vector<int> ticks;
  // The driver and both passengers; a drop in this number marks a tick on which somebody left.
  std::size_t aboard = 3;
  for (int tick = 1; tick <= 30 && unload->State != GameObjectCommand::Done; ++tick) {
    sim_.Run(1);
    const std::size_t now = truck->GetPassengers().Size() + truck->GetCrew().Size();
    if (now < aboard) ticks.push_back(tick);
    aboard = now;
  }
  // The passengers five ticks apart, the driver on the next tick.
  EXPECT_EQ(ticks, (std::vector<int>{6, 11, 12}));
  EXPECT_EQ(unload->State, GameObjectCommand::Done);
  EXPECT_TRUE(OnMap(*driver));
  EXPECT_EQ(truck->GetOwnerId(), 0);

  const boost::intrusive_ptr<GameObjectCommand> again(new objects::UnloadAllScriptCommand(false));
  Order(truck, again.get());
  RunUntilStarted(*again);
  // With nobody aboard the script order fails, whereas UnloadAll on an empty truck is done at
  // once, as a later test checks.
  EXPECT_EQ(again->State, GameObjectCommand::Failed);
  (void)a;
  (void)b;
}

// Orders a member held aboard do not outlast its unloading: crew or passenger, on a seat (where it
// lives its ticks) or inside (where it does not), it leaves the truck without them and stays by it,
// instead of walking off to where it was sent while it sat inside.
TEST_F(CrewTransportTest, MembersLetOutDropTheOrdersTheyHeldAboard) {
  const UnitPtr truck = Place(L"truck.dsc", {0, 0, 0});
  const UnitPtr driver = Seat(*truck, true);     // crew, inside
  const UnitPtr seated = Seat(*truck, false);    // passenger on the bed
  const UnitPtr second = Seat(*truck, false);    // passenger on the bed
  const UnitPtr inside = Seat(*truck, false);    // passenger inside
  sim_.Start();
  const math::vec3 away(60.0f, 0.0f, 60.0f);
  // Three of the four are sent far away while aboard; `second` holds no order and shows how a
  // plain unloading ends.
  for (const UnitPtr& member : {driver, seated, inside}) Order(member, new objects::MoveToCommand(away, true, 0.0f));
  sim_.Run(5);
  Order(truck, new objects::UnloadAllScriptCommand(false));
  // Long enough for all to get out, and for one who had kept his order to walk well past the limit
  // of 8 units checked below.
  sim_.Run(120);
  for (const UnitPtr& member : {driver, seated, second, inside}) {
    SCOPED_TRACE(member->GetId());
    EXPECT_TRUE(OnMap(*member));
    EXPECT_TRUE(member->MoveCommands.empty());
    EXPECT_LT(math::Length(member->CurrentState().GetPosition() - truck->CurrentState().GetPosition()), 8.0f)
        << "walked off to an order given aboard";
  }
}

TEST_F(CrewTransportTest, UnloadsRefuseAnAmphibianAfloatAndMembersNotAboard) {
  // Water under the amphibian's cell.
  map::testing::BuildGrid(map_.GetGridMap(), 4, 32, 4, [](std::int32_t column, std::int32_t row, Cell& cell) {
    // Only one corner of the map is flooded, so the boat at (-200, -200) is afloat while the truck
    // at (100, 100) stands on dry ground.
    if (column < 40 && row < 40) cell.WaterDepth = 2.0f;
  });
  const UnitPtr boat = Place(L"amphibian.dsc", {-200, 0, -200});
  Seat(*boat, false);
  const UnitPtr truck = Place(L"truck.dsc", {100, 0, 100});
  Seat(*truck, false);
  const UnitPtr stranger = Place(L"man.dsc", {50, 0, 50});
  sim_.Start();
  EXPECT_FALSE(boat->CanUnloadHere(boat->CurrentState().GetPosition()));
  EXPECT_TRUE(truck->CanUnloadHere(truck->CurrentState().GetPosition()));

  objects::UnloadAllCommand all(false);
  boat->UnloadAll(all);
  objects::UnloadAllScriptCommand script(false);
  boat->UnloadAllScript(script);
  objects::UnloadLastCommand last(false);
  boat->UnloadLast(last);
  // The casts to the base pointer give the list one element type, so the three kinds of command
  // can share a loop.
  for (const GameObjectCommand* command : {static_cast<GameObjectCommand*>(&all), static_cast<GameObjectCommand*>(&script),
                                           static_cast<GameObjectCommand*>(&last)}) {
    EXPECT_EQ(command->State, GameObjectCommand::Failed);
  }
  // The refusals must leave the passenger where he was.
  EXPECT_EQ(boat->GetPassengers().Size(), 1u);

  // A member that is not aboard, or none at all, is refused.
  for (const GameObjectPtr& member : {GameObjectPtr(stranger), GameObjectPtr()}) {
    objects::UnloadCommand foreign(member, false);
    truck->Unload(foreign, member);
    EXPECT_EQ(foreign.State, GameObjectCommand::Failed);
  }
  EXPECT_TRUE(OnMap(*stranger));
  // A refused member must not occupy the door or suspend the truck, or later unloads would wait
  // for nothing.
  EXPECT_FALSE(truck->IsInTransport());
  EXPECT_EQ(truck->SuspendCount, 0);
  EXPECT_EQ(truck->GetPassengers().Size(), 1u);

  // Nothing aboard: UnloadAll is done at once, UnloadLast fails.
  const UnitPtr empty = Place(L"truck.dsc", {120, 0, 100});
  objects::UnloadAllCommand nothing(false);
  empty->UnloadAll(nothing);
  EXPECT_EQ(nothing.State, GameObjectCommand::Done);
  objects::UnloadLastCommand none(false);
  empty->UnloadLast(none);
  EXPECT_EQ(none.State, GameObjectCommand::Failed);
}

// ---- The gun and its tractor --------------------------------------------------------------------

TEST_F(CrewTransportTest, PrepareToTransportSendsTheCrewAboardThenPacksUp) {
  const UnitPtr gun = Place(L"gun.dsc", {0, 0, 0});
  gun->CreateCrew();
  const UnitPtr tractor = Place(L"tractor.dsc", {-6, 0, 0});
  Seat(*tractor, true);
  // With the driver in the crew and this man on one of two seats, the tractor has room for just
  // one of the gun's two crewmen.
  Seat(*tractor, false);
  ASSERT_EQ(gun->BattleState, Unit::Battle);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> pack(new objects::PrepareToTransportCommand(tractor, false));
  Order(gun, pack.get());
  sim_.Run(1);
  // Climbing out of the gun takes the 3 ticks of its own UnloadDelay, not the tractor's.
  EXPECT_EQ(gun->GetUnloadDelay(), 3);
  sim_.Run(2);
  EXPECT_EQ(gun->GetCrew().Size(), 2u);
  // The fourth tick: the first passage started on tick 1 and took 3. The second man needs 3 more
  // and is out on tick 7.
  sim_.Run(1);
  // The first crewman climbs in; the tractor has one place left.
  EXPECT_EQ(gun->GetCrew().Size(), 1u);
  EXPECT_EQ(tractor->GetPassengers().Size(), 2u);
  sim_.Run(3);
  // The second finds the tractor full and waits beside it.
  EXPECT_TRUE(gun->GetCrew().IsEmpty());
  EXPECT_EQ(tractor->GetPassengers().Size(), 2u);
  // The gun leaves its battle state only once the last crewman is out.
  EXPECT_NE(gun->BattleState, Unit::Battle);
  ASSERT_GT(RunUntilEnded(*pack, 10), 0);
  EXPECT_EQ(pack->State, GameObjectCommand::Done);
  EXPECT_EQ(gun->BattleState, Unit::March);
}

TEST_F(CrewTransportTest, PrepareToBattleDeploysAndTakesTheCrewBackOnePerTick) {
  const UnitPtr gun = Place(L"gun.dsc", {0, 0, 0});
  // Set by hand, so that the gun starts packed up and has to deploy.
  gun->BattleState = Unit::March;
  const UnitPtr tractor = Place(L"tractor.dsc", {-6, 0, 0});
  Seat(*tractor, true);
  // Two passengers, as many as the gun has crew places; the driver seated above is not meant to be
  // taken.
  Seat(*tractor, false);
  Seat(*tractor, false);
  sim_.Start();
  const boost::intrusive_ptr<GameObjectCommand> deploy(new objects::PrepareToBattleCommand(tractor, false));
  Order(gun, deploy.get());
  sim_.Run(1);
  // While the gun deploys and takes its crew, the tractor is held: its mode change flag, bit 2 of
  // its FireState and one suspension are all set, and the mode change and the suspension must be
  // gone again at the end.
  EXPECT_TRUE(tractor->MoveFlags & Unit::ModeChange);
  EXPECT_TRUE(tractor->FireState & 2);
  EXPECT_EQ(tractor->SuspendCount, 1);
  EXPECT_EQ(gun->BattleState, Unit::ToBattle);
  ASSERT_GT(RunUntilEnded(*deploy, 10), 0);
  EXPECT_EQ(gun->GetCrew().Size(), 2u);
  EXPECT_TRUE(tractor->GetPassengers().IsEmpty());
  EXPECT_EQ(tractor->GetCrew().Size(), 1u);
  EXPECT_FALSE(tractor->MoveFlags & Unit::ModeChange);
  EXPECT_EQ(tractor->SuspendCount, 0);
  EXPECT_EQ(gun->BattleState, Unit::Battle);

  // Already crewed: done as soon as the gun is in battle state.
  const boost::intrusive_ptr<GameObjectCommand> again(new objects::PrepareToBattleCommand(tractor, false));
  // A spare passenger shows that a fully crewed gun takes nobody more: he is still aboard at the
  // end.
  Seat(*tractor, false);
  Order(gun, again.get());
  RunUntilStarted(*again);
  EXPECT_EQ(again->State, GameObjectCommand::Running);
  sim_.Run(1);
  EXPECT_EQ(again->State, GameObjectCommand::Done);
  EXPECT_EQ(tractor->GetPassengers().Size(), 1u);
}

// ---- Towing -------------------------------------------------------------------------------------

std::size_t PrepareToBattleOrders(const Unit& gun) {
  // Counts the orders by their type in the gun's state list; this is how the towing tests see
  // whether a released gun was told to deploy.
  return static_cast<std::size_t>(std::count_if(gun.StateCommands.begin(), gun.StateCommands.end(), [](const auto& c) {
    return dynamic_cast<const objects::PrepareToBattleCommand*>(c.get()) != nullptr;
  }));
}

TEST_F(CrewTransportTest, LinkingRelinkingAndReleasingFromEitherSide) {
  const UnitPtr tractor = Place(L"tractor.dsc", {0, 0, 0});
  const UnitPtr first = Place(L"gun.dsc", {-5, 0, 0});
  const UnitPtr second = Place(L"gun.dsc", {0, 0, 8});
  sim_.Start();

  // Hooking up: neither side had a link, so nothing is released and no gun deploys.
  Unit::SetTowedGun(*tractor, first);
  Unit::SetTractor(*first, tractor);
  EXPECT_EQ(tractor->GetTowing(), first);
  EXPECT_EQ(first->GetTowedBy(), tractor);
  EXPECT_EQ(PrepareToBattleOrders(*first), 0u);

  // Another gun: the first is let go and deploys; the second never gets the order.
  Unit::SetTowedGun(*tractor, second);
  Unit::SetTractor(*second, tractor);
  EXPECT_EQ(tractor->GetTowing(), second);
  EXPECT_EQ(second->GetTowedBy(), tractor);
  EXPECT_FALSE(first->IsLinked());
  EXPECT_EQ(PrepareToBattleOrders(*first), 1u);
  EXPECT_EQ(PrepareToBattleOrders(*second), 0u);
  // The gun that was let go is added to the units the tractor lists as nearby.
  EXPECT_TRUE(std::find(tractor->NearbyUnits.begin(), tractor->NearbyUnits.end(), first) != tractor->NearbyUnits.end());

  // Released from the gun's side.
  Unit::ReleaseFromTractor(*second);
  EXPECT_FALSE(tractor->IsLinked());
  EXPECT_FALSE(second->IsLinked());
  EXPECT_EQ(PrepareToBattleOrders(*second), 1u);

  // Released from the tractor's side; releasing again does nothing.
  Unit::SetTowedGun(*tractor, first);
  Unit::SetTractor(*first, tractor);
  // One call from either side undoes both halves of the link, unlike hooking up, which takes two
  // calls.
  Unit::ReleaseTowedGun(*tractor);
  EXPECT_FALSE(tractor->IsLinked());
  EXPECT_FALSE(first->IsLinked());
  Unit::ReleaseTowedGun(*tractor);
  Unit::ReleaseFromTractor(*first);
  EXPECT_FALSE(first->IsLinked());

  // A tractor leaving the game lets its gun go, and the gun deploys.
  Unit::SetTowedGun(*tractor, second);
  Unit::SetTractor(*second, tractor);
  // No tick has run since the links changed, so the earlier order is still on the list; only the
  // increase by one is compared.
  const std::size_t orders = PrepareToBattleOrders(*second);
  tractor->ReleaseLinks();
  EXPECT_FALSE(second->IsLinked());
  EXPECT_EQ(PrepareToBattleOrders(*second), orders + 1);
}

TEST_F(CrewTransportTest, ConnectEndsDoneOrFailedAsTheLinkAllows) {
  const UnitPtr tractor = Place(L"tractor.dsc", {0, 0, 0});
  Seat(*tractor, true);
  const UnitPtr other = Place(L"tractor.dsc", {30, 0, 0});
  const UnitPtr towed = Place(L"gun.dsc", {25, 0, 0});
  const UnitPtr own = Place(L"gun.dsc", {-5, 0, 0});
  const UnitPtr free = Place(L"gun.dsc", {0, 0, 10});
  const UnitPtr tank = Place(L"tank.dsc", {0, 0, -10});
  Unit::SetTowedGun(*other, towed);
  Unit::SetTractor(*towed, other);
  sim_.Start();

  // Sends the tractor a connect order and returns its state as soon as it is no longer New, so an
  // order refused or settled at once is told apart from one that keeps running.
  const auto connect = [&](const GameObjectPtr& target) {
    const boost::intrusive_ptr<GameObjectCommand> command(new objects::ConnectCommand(target, false));
    Order(tractor, command.get());
    RunUntilStarted(*command);
    return command->State;
  };
  // A gun towed by another: done at once, and the tractor lets its own gun go.
  Unit::SetTowedGun(*tractor, own);
  Unit::SetTractor(*own, tractor);
  EXPECT_EQ(connect(towed), GameObjectCommand::Done);
  EXPECT_FALSE(tractor->IsLinked());
  EXPECT_FALSE(own->IsLinked());
  // The gun stays with the tractor that already tows it; being done here does not mean being
  // connected.
  EXPECT_EQ(towed->GetTowedBy(), other);
  // The released gun deploys; meanwhile the tractor is changing mode.
  EXPECT_TRUE(tractor->MoveFlags & Unit::ModeChange);
  // Gives the released gun time to finish deploying, which is what frees the tractor for the next
  // order.
  sim_.Run(4);
  EXPECT_FALSE(tractor->MoveFlags & Unit::ModeChange);
  // Already towing: the new order releases the old gun and is done.
  Unit::SetTowedGun(*tractor, own);
  Unit::SetTractor(*own, tractor);
  EXPECT_EQ(connect(free), GameObjectCommand::Done);
  EXPECT_FALSE(own->IsLinked());
  sim_.Run(4);
  // No towable unit, or a dying gun: failed.
  EXPECT_EQ(connect(tank), GameObjectCommand::Failed);
  // Set by hand to have a dying gun, and cleared again so that the next check fails because of the
  // tank alone.
  free->SetFlags(objects::flags::Dying);
  EXPECT_EQ(connect(free), GameObjectCommand::Failed);
  free->SetFlags(objects::flags::Dying, false);
  // A tractor that is no tractor: failed.
  const boost::intrusive_ptr<GameObjectCommand> wrong(new objects::ConnectCommand(free, false));
  Order(tank, wrong.get());
  RunUntilStarted(*wrong);
  EXPECT_EQ(wrong->State, GameObjectCommand::Failed);
  // Without a target: the release order.
  EXPECT_EQ(connect(nullptr), GameObjectCommand::Done);
}

TEST_F(CrewTransportTest, ATractorHooksUpACrewedGun) {
  struct Case {
    math::vec3 gun;
    float gunYaw;
  };
  // Straight behind, and off to one side at an angle: the tractor drives up, both turn their backs
  // to each other, the crew climbs aboard, and the tractor backs its hook onto the gun's.
  for (const Case& c : {Case{{-12, 0, 0}, 0.0f}, Case{{-20, 0, 4}, 0.7f}, Case{{-16, 0, 0}, -0.5f}, Case{{-20, 0, -9}, 2.0f}}) {
    SCOPED_TRACE(std::to_string(c.gun.x) + "," + std::to_string(c.gun.z));
    // A half turn makes the tractor face the gun with its hook on the far side, so it has to turn
    // round before it can back up.
    const UnitPtr tractor = Place(L"tractor.dsc", {0, 0, 0}, 3.1415927f);
    Seat(*tractor, true);
    const UnitPtr gun = Place(L"gun.dsc", c.gun, c.gunYaw);
    gun->CreateCrew();
    sim_.Start();
    const boost::intrusive_ptr<GameObjectCommand> connect(new objects::ConnectCommand(gun, true));
    Order(tractor, connect.get());
    ASSERT_GT(RunUntilEnded(*connect, 1500), 0);
    EXPECT_EQ(connect->State, GameObjectCommand::Done);
    EXPECT_EQ(tractor->GetTowing(), gun);
    EXPECT_EQ(gun->GetTowedBy(), tractor);
    EXPECT_EQ(gun->BattleState, Unit::March);
    EXPECT_TRUE(gun->GetCrew().IsEmpty());
    // The gun's two crewmen fill both seats of the tractor.
    EXPECT_EQ(tractor->GetPassengers().Size(), 2u);
    EXPECT_FALSE(tractor->MoveFlags & (Unit::ModeChange | Unit::TowPending));
    EXPECT_FALSE(gun->MoveFlags & Unit::ModeChange);
    EXPECT_EQ(tractor->OrderOrigin & 2, 0);
    const math::vec3 hook = tractor->ConnectorPoint(tractor->NextState().Matrix);
    const math::vec3 eye = gun->ConnectorPoint(gun->NextState().Matrix);
    // Compared on the ground plane only, because the hook sits at a height of 0.5 and the gun's
    // connector at 0.3.
    EXPECT_LT(std::hypot(hook.x - eye.x, hook.z - eye.z), 0.15f);

    // Driving off drags the gun along on the hook.
    const boost::intrusive_ptr<GameObjectCommand> drive(
        new objects::MoveToCommand(tractor->NextState().GetPosition() + math::vec3(30, 0, 20), false, 0.0f));
    Order(tractor, drive.get());
    ASSERT_GT(RunUntilEnded(*drive, 600), 0);
    sim_.Run(1);
    const math::vec3 hooked = tractor->ConnectorPoint(tractor->NextState().Matrix);
    const math::vec3 trail = gun->ConnectorPoint(gun->NextState().Matrix);
    // The tolerance is wider than when hooking up, since the gun has been dragged through a whole
    // drive by now.
    EXPECT_LT(std::hypot(hooked.x - trail.x, hooked.z - trail.z), 0.5f);
    EXPECT_GT(math::Length(gun->NextState().GetPosition() - c.gun), 20.0f);
    // Unhooks this pair before the next case places its own.
    tractor->ReleaseLinks();
  }
}

// The tractor faces +X with its hook 2.5 behind; the gun stands behind it, its trail towards the hook.
class TowFollowTest : public CrewTransportTest {
 protected:
  void Link() {
    tractor_ = Place(L"tractor.dsc", {0, 0, 0});
    // Turned half round, the gun has its connector 2.5 ahead along +X, at x = -2.5, exactly where
    // the tractor's hook is.
    gun_ = Place(L"gun.dsc", {-5, 0, 0}, 3.1415927f);
    Unit::SetTowedGun(*tractor_, gun_);
    Unit::SetTractor(*gun_, tractor_);
  }
  // Gives the tractor's next state a new place and heading and lets the gun follow.
  void Drive(const math::vec3& to, float yaw) {
    // Only the next state is written and no tick runs, so the gun's movement comes from TowFollow
    // alone, with the current states still showing where both were before.
    objects::UnitState& next = tractor_->NextUnitStateRef();
    next.Set(next.Normal, yaw, to);
    tractor_->TowFollow();
  }
  UnitPtr tractor_;
  UnitPtr gun_;
};

TEST_F(TowFollowTest, AGentleTurnDragsTheGunLikeATrailer) {
  Link();
  // The hook moves from (-2.5, 0) to about (-1.45, 0.80) on the ground, away from the gun, which
  // has to be pulled along and turned.
  Drive(math::vec3(1.0f, 0, 0.3f), 0.2f);
  const math::vec3 hook = tractor_->ConnectorPoint(tractor_->NextState().Matrix);
  const math::vec3 eye = gun_->ConnectorPoint(gun_->NextState().Matrix);
  EXPECT_LT(std::hypot(hook.x - eye.x, hook.z - eye.z), 0.05f);
  // Its trail points at the hook: a trailer turns about its wheels, not with the tractor.
  const math::vec3 centre = gun_->NextState().GetPosition();
  // 2.5 is the distance from the gun's centre to its connector, so the hook is still at the end of
  // the trail.
  EXPECT_NEAR(std::hypot(hook.x - centre.x, hook.z - centre.z), 2.5f, 0.05f);
  // The turn is normalised because the gun starts at a half turn, where the yaw can jump from one
  // sign to the other.
  EXPECT_LT(std::fabs(objects::NormalizeAngle(gun_->NextState().Yaw - gun_->CurrentState().Yaw)), 0.4f);
  EXPECT_TRUE(gun_->HasFlags(objects::flags::Changed));
  EXPECT_TRUE(gun_->MoveFlags & Unit::PositionChanged);
}

// A tractor jackknifed at 120 degrees to its gun: turning further swings the gun with it.
TEST_F(TowFollowTest, ATurnOfMoreThanFortyFiveDegreesSwingsTheGunRigidly) {
  gun_ = Place(L"gun.dsc", {-5, 0, 0}, 3.1415927f);
  const float yaw = -2.0943951f;
  // This place puts the hook of the turned tractor back at (-2.5, 0): the heading is (-0.5,
  // 0.866), and 2.5 units behind (-3.75, 2.165) lies the gun's connector.
  tractor_ = Place(L"tractor.dsc", {-3.75f, 0, 2.1650635f}, yaw);
  Unit::SetTowedGun(*tractor_, gun_);
  Unit::SetTractor(*gun_, tractor_);
  const math::vec3 hook = tractor_->ConnectorPoint(tractor_->CurrentState().Matrix);
  ASSERT_LT(std::hypot(hook.x + 2.5f, hook.z), 1e-3f);
  // The tractor turns on the spot, which shifts its hook by about 0.25, that is 2.5 times 0.1.
  Drive(tractor_->CurrentState().GetPosition(), yaw + 0.1f);
  // The gun's yaw changes by the same 0.1 as the tractor's, where a trailer would turn by an angle
  // of its own.
  EXPECT_NEAR(objects::NormalizeAngle(gun_->NextState().Yaw - gun_->CurrentState().Yaw), 0.1f, 1e-4f);
  const math::vec3 eye = gun_->ConnectorPoint(gun_->NextState().Matrix);
  const math::vec3 moved = tractor_->ConnectorPoint(tractor_->NextState().Matrix);
  // A looser limit than in the gentle turn: with the gun swung rigidly, hook and connector need
  // only stay close.
  EXPECT_LT(std::hypot(moved.x - eye.x, moved.z - eye.z), 0.6f);
}

}  // namespace unit_crew_tests
