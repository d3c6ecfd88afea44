/*
 * Checks how a unit is built from its descriptor and how it then behaves: seats, capabilities,
 * effects, battle state, experience, towing, sight, links and death. Most tests change a
 * descriptor, write it under a name, place it through the simulation and look at the resulting
 * unit, since the setup under test happens while placing. Tests that need time run whole ticks and
 * then read the next state. The fixture supplies the simulation with its stock descriptors and a
 * model whose locators have distinct positions, so that a position tells which locator was used.
 * Players and objects are registered with shared managers, not with the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/Unit/Cannon.h"
#include "GameComponents/GameObjects/Unit/Tank.h"
#include "GameComponents/GameObjects/Unit/Vehicle.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Particles/ParticleSystem.h"
#include "support/Failures.h"
#include "support/Simulation.h"

namespace unit_tests {

using objects::GameObjectPtr;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::LogCapture;
using objects::testing::Simulation;
using objects::testing::EndsWith;
using objects::testing::FailureOf;

// The id is assigned before the player is registered, so the manager never holds one without its
// id.
objects::PlayerPtr NewPlayer(const std::wstring& name) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  const objects::PlayerPtr player(new objects::Player(name));
  player->Id = manager.NewPlayerId();
  manager.AddPlayer(player);
  return player;
}

// Gives a null pointer if the class has no unit descriptor; the test over all kinds checks for
// that before it uses the result.
boost::intrusive_ptr<UnitDesc> NewUnitDesc(const std::wstring& className) {
  return boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(className).get()));
}

// The argument may be a temporary, as the result of Place often is, so the reference is good only
// while the map or a pointer of the test still holds the object.
Unit& AsUnit(const GameObjectPtr& object) { return dynamic_cast<Unit&>(*object); }


// A soldier that keeps an experience of its own, as soldiers will.
class Veteran : public objects::Soldier {
 public:
  Veteran(float experience, std::int32_t id)
      : Soldier(L"Soldier.dsc", id, objects::Transformation()), Experience(experience) {}
  // The two overrides work on a public field, so a test can read what each crew member received
  // and not only the mean reported by the unit.
  float GetExperience() const override { return Experience; }
  void AddExperience(float amount) override { Experience += amount; }
  float Experience;
};

// A tank that notes, in a log shared with others, each tick it really lives.
class Diarist : public objects::Tank {
 public:
  // Keeps a reference to the diary, which therefore has to outlive the unit; the towing test
  // removes its units before its diary goes out of scope.
  Diarist(std::int32_t id, std::vector<std::string>& diary, std::string name)
      : Tank(L"Diarist.dsc", id, objects::Transformation()), diary_(diary), name_(std::move(name)) {}
  void UpdateMovement() override {
    // Written before the base moves the unit, so the order of entries is the order in which the
    // units take their turn. Two entries with one name and tick would mean that it lived twice.
    diary_.push_back(name_ + "@" + std::to_string(NextState().Tick));
    Tank::UpdateMovement();
  }

 private:
  std::vector<std::string>& diary_;
  std::string name_;
};

class UnitTest : public ::testing::Test {
 protected:
  // The stock descriptors, such as the tank, cannon, soldier and trench, are placed by tests that
  // never write them.
  void SetUp() override { sim_.WriteFixtures(); }

  // A model of six object-space locators (0 to 5) and a box of half extent (3, 4, 12).
  void AddUnitModel(const std::wstring& name) {
    models::Model& model = sim_.AddModel(name);
    for (int i = 0; i < 6; ++i) {
      model.Locators.emplace_back();
      model.Locators.back().Name = L"loc" + std::to_wstring(i);
      // Locator i sits at (i, i / 2, 0), so x alone identifies it and y gives a second check:
      // locator 4 is at (4, 2, 0).
      model.Locators.back().Transform = math::mat4x4::Translation(math::vec3(float(i), 0.5f * float(i), 0.0f));
    }
    model.Box = math::box(math::vec3(0.0f, 4.0f, 1.0f), math::vec3(3.0f, 4.0f, 12.0f));
  }

  Simulation sim_;
};

TEST_F(UnitTest, EveryUnitKindIsMadeAndSetUpFromItsDescriptor) {
  // Rail cars stand on a rail line.
  map::GameMap::Instance().GetRails().Set(1, 1, {math::vec3(-9.0f, 0.0f, 0.0f), math::vec3(-3.0f, 0.0f, 0.0f),
                                                  math::vec3(3.0f, 0.0f, 0.0f), math::vec3(9.0f, 0.0f, 0.0f)});
  for (const wchar_t* kind : {L"Airfield", L"Airplane", L"Cannon", L"Ship", L"Soldier", L"Submarine", L"Tank",
                              L"Train", L"Vehicle"}) {
    SCOPED_TRACE(common::WideToNarrow(kind));
    auto desc = NewUnitDesc(kind);
    ASSERT_TRUE(desc);
    // The kinds differ in the terrain they move on, so both entries get a speed and each kind
    // comes out mobile.
    desc->TerrainDescriptors[2].MaxSpeed = 1.0f;
    desc->TerrainDescriptors[1].MaxSpeed = 1.0f;  // a rail car moves only with a speed on rails
    desc->ObstacleExtent = 0.5f;
    desc->Crew = 1;
    desc->CrewLocators = {0};
    desc->Passengers = 2;
    // The second seat has no locator, which is allowed; only the number of entries has to match
    // the number of passengers.
    desc->PassengersLocators = {1, -1};
    desc->UnitBattleState = 0;
    const std::wstring name = std::wstring(kind) + L"Unit.dsc";
    sim_.WriteDesc(name, *desc);
    Unit& unit = AsUnit(sim_.Place(name));
    // The mask leaves out other capability bits, which may differ between the kinds.
    EXPECT_EQ(unit.Capabilities & (Unit::CapMobile | Unit::CapTurnable), Unit::CapMobile | Unit::CapTurnable);
    EXPECT_EQ(unit.GetCrew().GetCapacity(), 1);
    EXPECT_EQ(unit.GetPassengers().GetCapacity(), 2);
    EXPECT_TRUE(unit.HasCrew());
    EXPECT_TRUE(unit.HasPassengers());
    EXPECT_EQ(unit.BattleState, Unit::March);
    // Without a model, the descriptor's default box.
    const math::box box = unit.GetLocalBoundingBox();
    // Without a model the radius is half the length of the box's half extent; with one the factor
    // is 0.85, as the next test shows.
    EXPECT_FLOAT_EQ(unit.GetRadius(), 0.5f * box.half.Length());
    EXPECT_EQ(unit.BoxCentre.y, box.centre.y);
  }
}

TEST_F(UnitTest, CapabilitiesFollowTheDescriptor) {
  AddUnitModel(L"unit.mdl");
  struct Case {
    const char* what;
    const wchar_t* kind;
    float road;    // terrain 2
    float water;   // terrain 9
    float turn;
    int connector;
    int guns;
    std::int32_t expected;
  };
  // A speed on either terrain is enough to be mobile. The same connector setting makes a cannon
  // towable but a vehicle a tractor, so the descriptor's class decides which end of the link the
  // unit can be.
  const Case cases[] = {
      {"nothing", L"Tank", 0.0f, 0.0f, 0.0f, -1, 0, 0},
      {"road speed", L"Tank", 2.0f, 0.0f, 0.0f, -1, 0, Unit::CapMobile},
      {"water speed", L"Ship", 0.0f, 3.0f, 0.0f, -1, 0, Unit::CapMobile},
      {"turning", L"Tank", 0.0f, 0.0f, 0.1f, -1, 0, Unit::CapTurnable},
      {"guns", L"Tank", 0.0f, 0.0f, 0.0f, -1, 2, Unit::CapArmed},
      {"towed cannon", L"Cannon", 0.0f, 0.0f, 0.0f, 3, 0, Unit::CapTowable},
      {"tractor", L"Vehicle", 1.0f, 0.0f, 0.1f, 4, 1,
       Unit::CapMobile | Unit::CapTurnable | Unit::CapTractor | Unit::CapArmed},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto desc = NewUnitDesc(c.kind);
    desc->ModelFile = L"unit.mdl";
    desc->TerrainDescriptors[2].MaxSpeed = c.road;
    desc->TerrainDescriptors[9].MaxSpeed = c.water;
    desc->MaxTurnSpeed = c.turn;
    desc->ConnectorLocator = c.connector;
    desc->Armament.GunDescs.resize(static_cast<std::size_t>(c.guns));
    // Ammunition does not depend on guns: the counts below are expected in the cases without any
    // gun as well.
    desc->Armament.Ammo1 = 30;
    desc->Armament.Ammo2 = 5;
    // Every case writes under a name of its own, so that none can pick up the descriptor of the
    // case before.
    const std::wstring name = L"caps" + std::to_wstring(index++) + L".dsc";
    sim_.WriteDesc(name, *desc);
    Unit& unit = AsUnit(sim_.Place(name));
    // The whole value is compared, without a mask, so a capability too many fails just like a
    // missing one.
    EXPECT_EQ(unit.Capabilities, c.expected);
    EXPECT_EQ(unit.Armament.Guns.size(), static_cast<std::size_t>(c.guns));
    EXPECT_EQ(unit.GetAmmo1(), 30);
    EXPECT_EQ(unit.GetMaxAmmo2(), 5);
    // The half extent (3, 4, 12) has the length 13, the root of 9 + 16 + 144, so the radius is
    // 0.85 times 13, or 11.05.
    EXPECT_FLOAT_EQ(unit.GetRadius(), 0.85f * math::vec3(3.0f, 4.0f, 12.0f).Length());
    EXPECT_EQ(unit.BoxCentre.z, 1.0f);
  }
}

TEST_F(UnitTest, AUnitWithoutModelGetsCompartmentsButNoEffectsOrGuns) {
  auto desc = NewUnitDesc(L"Tank");
  desc->ModelFile = L"missing.mdl";
  desc->Crew = 2;
  // The seats come from the descriptor alone, so they are made even though there is no model in
  // which to look up locators 0 and 1.
  desc->CrewLocators = {0, 1};
  desc->Traces.resize(2);
  desc->Exhausts.resize(1);
  desc->Exhausts[0].ParticleSystem = L"smoke.psy";
  desc->Armament.GunDescs.resize(1);
  sim_.WriteDesc(L"nomodel.dsc", *desc);
  Unit& unit = AsUnit(sim_.Place(L"nomodel.dsc"));
  EXPECT_EQ(unit.GetCrew().GetCapacity(), 2);
  // Traces, exhausts and guns are tied to locators of the model, so without one the requested two
  // traces and one exhaust are dropped without a failure.
  EXPECT_TRUE(unit.Traces.empty());
  EXPECT_TRUE(unit.Exhausts.empty());
  EXPECT_EQ(unit.Capabilities & Unit::CapArmed, 0);
}

TEST_F(UnitTest, SetUpFailuresNameTheDescriptorAndLeaveNothingOnTheMap) {
  AddUnitModel(L"unit.mdl");
  sim_.WriteParticleSystem(L"smoke.psy");
  struct Case {
    const char* what;
    int crew;
    std::vector<int> crewLocators;
    int passengers;
    std::vector<int> passengerLocators;
    int trace;    // a trace's locator; -2 for none
    int exhaust;  // an exhaust's locator; -2 for none
    const char* failure;
  };
  // A seat table must have exactly as many entries as there are seats, neither more nor fewer, and
  // an effect's locator must be one of the model's 0 to 5. The file names count from 0 in the
  // order of the rows, so a row put in between shifts the names expected below it.
  const Case cases[] = {
      {"fitting tables", 2, {0, 1}, 1, {2}, 3, 4, ""},
      {"crew 2, three locators", 2, {0, 1, 2}, 0, {}, -2, -2, "Incorrect CrewLocators size in fail1.dsc"},
      {"crew without locators", 1, {}, 0, {}, -2, -2, "Incorrect CrewLocators size in fail2.dsc"},
      {"passengers", 0, {}, 3, {0}, -2, -2, "Incorrect PassengersLocators size in fail3.dsc"},
      {"trace locator", 0, {}, 0, {}, 9, -2, "Incorrect TraceLocator(9) in fail4.dsc"},
      {"exhaust locator", 0, {}, 0, {}, -2, 17, "Incorrect ExhaustLocator(17) in fail5.dsc"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto desc = NewUnitDesc(L"Vehicle");
    desc->ModelFile = L"unit.mdl";
    desc->Crew = c.crew;
    desc->CrewLocators = c.crewLocators;
    desc->Passengers = c.passengers;
    desc->PassengersLocators = c.passengerLocators;
    // The mark for no trace is -2 because -1 already has a meaning as a locator, that of none.
    if (c.trace != -2) {
      desc->Traces.resize(1);
      desc->Traces[0].Locator = c.trace;
    }
    if (c.exhaust != -2) {
      desc->Exhausts.resize(1);
      desc->Exhausts[0].Locator = c.exhaust;
      desc->Exhausts[0].ParticleSystem = L"smoke.psy";
    }
    const std::wstring name = L"fail" + std::to_wstring(index++) + L".dsc";
    sim_.WriteDesc(name, *desc);
    // Taken anew for each case, since the fitting case leaves its unit on the map.
    const std::size_t before = map::GameMap::Instance().GetObjects().Size();
    // Gives the text of what was thrown, or an empty text if placing went well.
    const std::string message = FailureOf([&] { sim_.Place(name); });
    if (*c.failure == '\0') {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_TRUE(EndsWith(message, c.failure)) << message;
    // A failed setup must not leave a half-built unit behind, so the number of objects stays the
    // same.
    EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), before);
  }
}

TEST_F(UnitTest, AnExhaustThatCannotBeMadeIsLoggedAndSkipped) {
  AddUnitModel(L"unit.mdl");
  sim_.WriteParticleSystem(L"smoke.psy");
  sim_.WriteParticleSystem(L"steam.psy");
  auto desc = NewUnitDesc(L"Tank");
  desc->ModelFile = L"unit.mdl";
  desc->Exhausts.resize(3);
  // The middle system is never written, so exactly that exhaust fails while the ones on both sides
  // of it must survive.
  const wchar_t* systems[] = {L"smoke.psy", L"missing.psy", L"steam.psy"};
  for (int i = 0; i < 3; ++i) {
    desc->Exhausts[i].Locator = i;
    desc->Exhausts[i].ParticleSystem = systems[i];
  }
  // Only the second trace gets a locator; the first keeps the descriptor's default, and that is no
  // failure.
  desc->Traces.resize(2);
  desc->Traces[1].Locator = 5;
  sim_.WriteDesc(L"smoky.dsc", *desc);
  LogCapture log;
  Unit& unit = AsUnit(sim_.Place(L"smoky.dsc"));
  ASSERT_EQ(unit.Exhausts.size(), 2u);
  for (const auto& exhaust : unit.Exhausts) EXPECT_TRUE(exhaust->IsStopped());
  EXPECT_TRUE(log.Contains("Unit::ReinitializeFromDesc(smoky.dsc): Unable to load Exhaust(missing.psy)"));
  // Traces get their slots; movement makes their systems.
  ASSERT_EQ(unit.Traces.size(), 2u);
  // The slot exists but holds no system yet, so code that goes through the traces has to allow for
  // empty ones.
  EXPECT_FALSE(unit.Traces[0]);

  // The kept exhausts are placed at their own locators, in descriptor order, and shown only while the
  // unit is both in a camera view and visible.
  unit.DoUpdateAnimation(1.0f);
  EXPECT_EQ(unit.Exhausts[0]->GetTransform().GetTranslation().x, 0.0f);
  // The second exhaust kept is the descriptor's third, so it sits at locator 2, x = 2. After a
  // skipped one, the position in this list no longer equals the position in the descriptor, and
  // the locator has to be carried along.
  EXPECT_EQ(unit.Exhausts[1]->GetTransform().GetTranslation().x, 2.0f);
  // The unit has not entered a camera view yet, so its exhausts are placed but not shown.
  EXPECT_FALSE(unit.Exhausts[0]->IsEnabled());
  unit.EnterCameraView();
  unit.DoUpdateAnimation(1.0f);
  EXPECT_TRUE(unit.Exhausts[0]->IsEnabled());
}

TEST_F(UnitTest, ABoatGoingBackwardsSwapsAndTurnsItsTwoWakes) {
  AddUnitModel(L"unit.mdl");
  auto desc = NewUnitDesc(L"Ship");
  desc->ModelFile = L"unit.mdl";
  desc->Traces.resize(2);
  desc->Traces[0].Locator = 1;
  desc->Traces[1].Locator = 3;
  sim_.WriteDesc(L"boat.dsc", *desc);
  Unit& boat = AsUnit(sim_.Place(L"boat.dsc"));
  // Movement would normally fill the slots; the test does it by hand to check the placing alone,
  // without a tick.
  for (auto& trace : boat.Traces) trace = new partsys::ParticleSystem;
  boat.DoUpdateAnimation(1.0f);
  EXPECT_EQ(boat.Traces[0]->GetTransform().GetTranslation().x, 1.0f);
  EXPECT_EQ(boat.Traces[0]->GetTransform().m[0][0], 1.0f);

  // Wakes are swapped for a boat that is on the water and going backwards, so both the flag and
  // the move flag are set.
  boat.SetFlags(objects::flags::Water);
  boat.MoveFlags |= Unit::Reversing;
  boat.DoUpdateAnimation(1.0f);
  // Each wake at the other's locator, turned half round and moved 2.5 along its former X axis.
  const math::mat4x4& first = boat.Traces[0]->GetTransform();
  // The first wake now uses locator 3, which is at x = 3 and y = 1.5, and the shift of 2.5 brings
  // it to 5.5. The second goes to locator 1 and ends at 3.5. The X and Z axes change sign and Y
  // does not: a half turn about the vertical.
  EXPECT_EQ(first.GetTranslation().x, 3.0f + 2.5f);
  EXPECT_EQ(first.GetTranslation().y, 1.5f);
  EXPECT_EQ(first.m[0][0], -1.0f);
  EXPECT_EQ(first.m[2][2], -1.0f);
  EXPECT_EQ(first.m[1][1], 1.0f);
  EXPECT_EQ(boat.Traces[1]->GetTransform().GetTranslation().x, 1.0f + 2.5f);
}

TEST_F(UnitTest, AnAmphibianTakesItsWaterlineFromItsLocator) {
  AddUnitModel(L"unit.mdl");
  auto desc = NewUnitDesc(L"Vehicle");
  desc->ModelFile = L"unit.mdl";
  desc->IsAmphibian = true;
  desc->WaterlineLocator = 4;
  sim_.WriteDesc(L"amphibian.dsc", *desc);
  // Locator 4 has the height 0.5 times 4, so the waterline lies at 2.
  EXPECT_EQ(AsUnit(sim_.Place(L"amphibian.dsc")).WaterlineHeight, 2.0f);
}

TEST_F(UnitTest, TheCrewRuleGovernsMovingTurningAndFiring) {
  AddUnitModel(L"unit.mdl");
  auto desc = NewUnitDesc(L"Tank");
  desc->ModelFile = L"unit.mdl";
  desc->Crew = 3;
  // All three seats exist but are empty. That alone stops the tank, which has a speed on its
  // terrain and a gun.
  desc->CrewLocators = {-1, -1, -1};
  desc->TerrainDescriptors[2].MaxSpeed = 1.0f;
  desc->Armament.GunDescs.resize(1);
  sim_.WriteDesc(L"crewed.dsc", *desc);
  Unit& tank = AsUnit(sim_.Place(L"crewed.dsc"));
  EXPECT_FALSE(tank.CanMove());
  EXPECT_FALSE(tank.CanTurn());
  EXPECT_FALSE(tank.CanFire());

  auto soldierDesc = NewUnitDesc(L"Soldier");
  soldierDesc->TerrainDescriptors[2].MaxSpeed = 1.0f;
  // The soldier has an empty seat too and still moves and turns: the crew rule does not apply to
  // it.
  soldierDesc->Crew = 1;
  soldierDesc->CrewLocators = {-1};
  sim_.WriteDesc(L"private.dsc", *soldierDesc);
  Unit& soldier = AsUnit(sim_.Place(L"private.dsc"));
  EXPECT_TRUE(soldier.CanMove());
  EXPECT_TRUE(soldier.CanTurn());

  // One member for three seats is enough; the rule asks for somebody aboard and not for a full
  // crew.
  tank.BoardAsCrew(objects::CreateObject(L"Soldier.dsc", objects::Transformation()), -1);
  EXPECT_TRUE(tank.CanMove());
  EXPECT_TRUE(tank.CanTurn());
  EXPECT_TRUE(tank.CanFire());

  // Sheltered in a trench or house, a unit stays put, crew or not.
  tank.SetHolder(sim_.Place(L"Trench.dsc"));
  EXPECT_FALSE(tank.CanMove());
  EXPECT_TRUE(tank.CanTurn());
}

TEST_F(UnitTest, ExperienceIsTheCrewsMean) {
  auto desc = NewUnitDesc(L"Tank");
  desc->Crew = 2;
  desc->CrewLocators = {-1, -1};
  sim_.WriteDesc(L"crewed.dsc", *desc);
  Unit& tank = AsUnit(sim_.Place(L"crewed.dsc"));
  // With nobody aboard the mean is 0 and nothing is divided by the empty count. Experience added
  // in that state is lost, because the crew keeps it and not the unit.
  EXPECT_EQ(tank.GetExperience(), 0.0f);
  tank.AddExperience(500.0f);
  EXPECT_EQ(tank.GetExperience(), 0.0f);

  const boost::intrusive_ptr<Veteran> first(new Veteran(1000.0f, 90));
  const boost::intrusive_ptr<Veteran> second(new Veteran(3000.0f, 91));
  tank.AddCrewMember(first, -1);
  tank.AddCrewMember(second, -1);
  // The mean of 1000 and 3000. The 600 added next are shared out equally, 300 for each of the two,
  // so the mean rises by 300 and not by 600.
  EXPECT_EQ(tank.GetExperience(), 2000.0f);
  tank.AddExperience(600.0f);
  EXPECT_EQ(first->Experience, 1300.0f);
  EXPECT_EQ(second->Experience, 3300.0f);
  EXPECT_EQ(Unit::MaxExperience, 10000.0f);
}

TEST_F(UnitTest, BattleAndMarchStatesOnlySwitchFromTheirSettledValues) {
  Unit& tank = AsUnit(sim_.Place(L"Tank.dsc"));
  ASSERT_EQ(tank.BattleState, Unit::Battle);
  EXPECT_EQ(tank.EnterBattleState(), Unit::Battle);
  tank.EnterMarchState();
  // The order only starts the change, and repeating it has no effect. The settled March is reached
  // later, which the test skips by setting the state itself.
  EXPECT_EQ(tank.BattleState, Unit::ToMarch);
  tank.EnterMarchState();
  EXPECT_EQ(tank.BattleState, Unit::ToMarch);

  tank.BattleState = Unit::March;
  EXPECT_EQ(tank.EnterBattleState(), Unit::ToBattle);
  tank.EnterMarchState();
  // A change under way is not turned back: the order to march is ignored until the unit has
  // settled in Battle.
  EXPECT_EQ(tank.BattleState, Unit::ToBattle);
  EXPECT_EQ(tank.EnterBattleState(), Unit::ToBattle);
}

TEST_F(UnitTest, MarchingCancelsTheRunningAttack) {
  Unit& tank = AsUnit(sim_.Place(L"Tank.dsc"));
  tank.AttackCommands.push_back(new objects::AttackPlaceCommand(math::vec3(), true));
  // Set by hand, since no tick is run that would start the order. The cancelled order stays in the
  // queue, where the check finds it.
  tank.AttackCommands.front()->State = objects::GameObjectCommand::Running;
  tank.EnterMarchState();
  EXPECT_EQ(tank.AttackCommands.front()->State, objects::GameObjectCommand::Cancelled);
}

TEST_F(UnitTest, ATowedPairLivesOncePerTickTractorFirstInEitherOrder) {
  AddUnitModel(L"unit.mdl");
  auto desc = NewUnitDesc(L"Tank");
  desc->Name = L"Diarist";
  sim_.WriteDesc(L"Diarist.dsc", *desc);
  for (const bool gunFirst : {false, true}) {
    SCOPED_TRACE(gunFirst ? "gun first" : "tractor first");
    std::vector<std::string> diary;
    // The lower id goes to whichever is added first, so in the second round both the id and the
    // order of adding would put the gun first. Only the towing link can then bring the tractor to
    // the front.
    const boost::intrusive_ptr<Diarist> tractor(new Diarist(gunFirst ? 201 : 200, diary, "tractor"));
    const boost::intrusive_ptr<Diarist> gun(new Diarist(gunFirst ? 200 : 201, diary, "gun"));
    // Both ends of the link have to be set, as each unit knows only its own side.
    tractor->Towing = gun;
    gun->TowedBy = tractor;
    map::GameMap& gameMap = map::GameMap::Instance();
    if (gunFirst) {
      gameMap.AddObject(gun);
      gameMap.AddObject(tractor);
    } else {
      gameMap.AddObject(tractor);
      gameMap.AddObject(gun);
    }
    const int first = sim_.GetTick() + 1;
    sim_.Run(2);
    // Two entries per tick: the gun lives right after its tractor and must not live again when its
    // own turn comes.
    const std::vector<std::string> expected = {
        "tractor@" + std::to_string(first), "gun@" + std::to_string(first),
        "tractor@" + std::to_string(first + 1), "gun@" + std::to_string(first + 1)};
    EXPECT_EQ(diary, expected);
    // Both units must be off the map before the next round, which reuses the ids, and before the
    // diary that they write to goes away. The extra tick clears them out.
    tractor->Die();
    gun->Die();
    sim_.Run(1);
  }
}

TEST_F(UnitTest, DeathTakesTheCrewAndPassengersAlong) {
  AddUnitModel(L"unit.mdl");
  auto desc = NewUnitDesc(L"Vehicle");
  desc->ModelFile = L"unit.mdl";
  desc->Crew = 1;
  desc->CrewLocators = {2};
  desc->Passengers = 2;
  desc->PassengersLocators = {3, -1};
  sim_.WriteDesc(L"truck.dsc", *desc);
  // This pointer keeps the truck alive after its death has taken it off the map, since the last
  // check still asks for its id.
  const GameObjectPtr held = sim_.Place(L"truck.dsc", math::vec3(10.0f, 0.0f, 20.0f));
  Unit& truck = AsUnit(held);
  std::vector<GameObjectPtr> members;
  for (int i = 0; i < 3; ++i) members.push_back(objects::CreateObject(L"Soldier.dsc", objects::Transformation()));
  truck.AddCrewMember(members[0], -1);
  truck.AddPassenger(members[1], -1);
  truck.AddPassenger(members[2], -1);
  // The members are only created and not placed; it is the truck's tick that puts them in
  // position.
  sim_.Run(1);
  // Seated members ride at their locators.
  EXPECT_EQ(members[0]->NextState().GetPosition().x, 12.0f);
  // The truck is at x = 10. The crew member is at locator 2, so at 12, the first passenger at
  // locator 3, so at 13, and the second has no locator and stays at the truck's origin.
  EXPECT_EQ(members[1]->NextState().GetPosition().x, 13.0f);
  EXPECT_EQ(members[2]->NextState().GetPosition().x, 10.0f);

  truck.Die();
  EXPECT_TRUE(truck.GetCrew().IsEmpty());
  EXPECT_TRUE(truck.GetPassengers().IsEmpty());
  for (const GameObjectPtr& member : members) EXPECT_TRUE(member->IsDyingOrDead());
  sim_.Run(1);
  // Looking up an id that is gone gives an object with id 0 and not a null pointer, which is why
  // the result can be used without a check.
  EXPECT_EQ(map::GameMap::Instance().GetObjectById(truck.GetId())->GetId(), 0);
}

TEST_F(UnitTest, ALoadedUnitKeepsOnlyTheMembersItsDescriptorNowSeats) {
  auto desc = NewUnitDesc(L"Tank");
  desc->Crew = 3;
  desc->CrewLocators = {-1, -1, -1};
  sim_.WriteDesc(L"big.dsc", *desc);
  Unit& tank = AsUnit(sim_.Place(L"big.dsc"));
  std::vector<GameObjectPtr> crew;
  for (int i = 0; i < 3; ++i) {
    crew.push_back(objects::CreateObject(L"Soldier.dsc", objects::Transformation()));
    tank.AddCrewMember(crew.back(), -1);
  }
  // The lookup gives the same descriptor that the unit uses, so changing it here stands for a game
  // loaded after the descriptor was edited. The seat count and its table are changed together to
  // keep them equal.
  auto smaller = boost::dynamic_pointer_cast<UnitDesc>(descs::FindDesc(L"big.dsc"));
  smaller->Crew = 2;
  smaller->CrewLocators = {-1, -1};
  tank.PostLoad();
  // The third member no longer has a seat and is dropped; the first two keep their places in the
  // same order and are still marked as carried.
  ASSERT_EQ(tank.GetCrew().Size(), 2u);
  EXPECT_EQ(tank.GetCrew()[0], crew[0]);
  EXPECT_EQ(tank.GetCrew()[1], crew[1]);
  EXPECT_TRUE(crew[1]->HasFlags(objects::flags::Cargo));
}

TEST_F(UnitTest, OwnersUnitsObserveTheMapUnlessCarried) {
  const objects::PlayerPtr player = NewPlayer(L"Blue");
  auto desc = NewUnitDesc(L"Tank");
  desc->VisibleRange = 160.0f;
  sim_.WriteDesc(L"scout.dsc", *desc);
  Unit& scout = AsUnit(sim_.Place(L"scout.dsc"));
  map::VisibilityMap& visibility = map::GameMap::Instance().GetVisibilityMap();
  // The map must be set up before the unit gets its owner, because it is the change of owner that
  // adds the observer.
  visibility.Init(1024.0f);
  EXPECT_EQ(visibility.FindObserver(scout.GetId()), nullptr);
  scout.SetPlayer(player);
  const map::VisibilityMap::Observer* observer = visibility.FindObserver(scout.GetId());
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->Slot, visibility.FindPlayerSlot(*player));
  // The sight of 160 becomes a radius of 10 in the map's cells, so one cell stands for 16.
  EXPECT_EQ(observer->Radius, 10);

  // Back to the neutral player: the circle fades, then the observer is forgotten.
  scout.SetPlayer(objects::GetNullPlayer());
  EXPECT_TRUE(visibility.IsFading(scout.GetId()));
  // Losing the owner does not remove the observer at once. It takes two updates: after SetPlayer
  // it is only fading, and by the second it is gone.
  visibility.Update(1);
  visibility.Update(1);
  EXPECT_EQ(visibility.FindObserver(scout.GetId()), nullptr);
  // The flag is set before the owner, so a carried unit never becomes an observer, even with the
  // same player as before.
  scout.SetFlags(objects::flags::Cargo);
  scout.SetPlayer(player);
  EXPECT_EQ(visibility.FindObserver(scout.GetId()), nullptr);
}

TEST_F(UnitTest, StartSetsTheBehavioursByTheOwner) {
  const objects::PlayerPtr human = NewPlayer(L"Human");
  human->IsHumanControlled = true;
  Unit& tank = AsUnit(sim_.Place(L"Tank.dsc", math::vec3(4.0f, 0.0f, 5.0f)));
  tank.SetPlayer(human);
  // Cleared to 0, a value that the start sets for none of them, so the checks below show what
  // Start itself has written.
  tank.MovingBehaviour = tank.FiringBehaviour = tank.SoldierBehaviour = 0;
  tank.Start();
  EXPECT_EQ(tank.MovingBehaviour, 1);
  EXPECT_EQ(tank.FiringBehaviour, 2);
  EXPECT_EQ(tank.SoldierBehaviour, 3);
  // The goal begins at the unit's own place, so a freshly started unit has nowhere to go.
  EXPECT_EQ(tank.NextUnitState().Goal.x, 4.0f);
  tank.SetPlayer(objects::GetNullPlayer());
  tank.Start();
  // Under the neutral player the moving value becomes 2, so a later start overwrites what an
  // earlier one has set.
  EXPECT_EQ(tank.MovingBehaviour, 2);
}

TEST_F(UnitTest, TheUnitBaseRefusesNewMineOrdersOnly) {
  Unit& tank = AsUnit(sim_.Place(L"Tank.dsc"));
  objects::MineSearchCommand fresh(true);
  tank.MineSearch(fresh);
  // A new order has to be answered, so it is marked as failed and does not wait for ever. A
  // running one is left as it is for the kind of unit that carries it out.
  EXPECT_EQ(fresh.State, objects::GameObjectCommand::Failed);
  objects::MineSearchCommand running(true);
  running.State = objects::GameObjectCommand::Running;
  tank.MineSearch(running);
  EXPECT_EQ(running.State, objects::GameObjectCommand::Running);
}

TEST_F(UnitTest, ReleasingAUnitDropsBothEndsOfItsLinks) {
  Unit& tractor = AsUnit(sim_.Place(L"Tank.dsc"));
  Unit& gun = AsUnit(sim_.Place(L"Cannon.dsc"));
  tractor.Towing = &gun;
  gun.TowedBy = &tractor;
  const objects::GroupPtr group(new scripts::Group(L"Guns"));
  gun.SetGroup(group);
  tractor.SetGroup(group);
  EXPECT_EQ(group->GetMembers().size(), 2u);
  gun.ReleaseLinks();
  // Releasing the gun must also clear the tractor's side, or the tractor would go on towing a unit
  // that is no longer there.
  EXPECT_FALSE(gun.IsLinked());
  EXPECT_FALSE(tractor.IsLinked());
  // The gun leaves the group, but the tractor stays: being towed and being in a group are separate
  // links, and only the released unit gives up both.
  EXPECT_EQ(group->GetMembers(), std::vector<objects::GameObjectPtr>{&tractor});
  EXPECT_FALSE(gun.GetGroup());
  // The group holds its members and each member its group, so the test breaks this last circle of
  // references itself.
  tractor.SetGroup(nullptr);
}

}  // namespace unit_tests
