// Soldiers on a flat map: their animation states and stances, death after a short random delay,
// shelter in trenches, houses and vehicles, mine laying, search and removal, healing and supply, the
// order buttons and context orders, and the script table "soldier".
#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Descs/objects/ArmamentDesc.h"
#include "Descs/objects/HouseDesc.h"
#include "Descs/objects/MineDesc.h"
#include "Descs/objects/SoldierDesc.h"
#include "Descs/objects/UnitDesc.h"
#include "Foundation/common/Exception.h"
#include "Foundation/common/TextConversion.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Mine/Mine.h"
#include "GameComponents/GameObjects/Soldier/Soldier.h"
#include "GameComponents/GameObjects/SpecialObject/Trench.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "support/GridFixtures.h"
#include "support/MapFixtures.h"
#include "support/Players.h"
#include "support/ScriptTestSupport.h"
#include "support/Simulation.h"

namespace soldier_tests {

using map::Cell;
using objects::GameObject;
using objects::GameObjectCommand;
using objects::GameObjectPtr;
using objects::Soldier;
using objects::SoldierDesc;
using objects::Unit;
using objects::UnitDesc;
using objects::testing::AddPlayer;
using objects::testing::LogCapture;
using objects::testing::Results;
using objects::testing::Simulation;
using SoldierPtr = boost::intrusive_ptr<Soldier>;
using UnitPtr = boost::intrusive_ptr<Unit>;
using CommandPtr = boost::intrusive_ptr<GameObjectCommand>;

// Every one-shot animation lasts 0.35 s: four ticks.
constexpr float OnceSeconds = 0.35f;
// Change this together with OnceSeconds. The death test counts ticks and adds one to this value
// for the soldier's removal.
constexpr int OnceTicks = 4;

// The suffixes stand in the order of the stance numbers 0 to 3, Slowly, Running, Sitting and
// Crawling. They are joined to an action prefix, so "fire_" and the last entry give
// "fire_crawling".
const wchar_t* const StanceSuffix[] = {L"walking", L"running", L"sitting", L"crawling"};

// Looping tracks get the same length as one-shot ones, so only the loop flag tells whether an
// animation comes to an end.
void AddTrack(models::Model& model, const std::wstring& name, bool loop) {
  models::AnimationTrack track;
  track.Name = name;
  track.TrackTime = OnceSeconds;
  track.Loop = loop;
  model.Animation.Tracks.push_back(track);
}

// Failure counts as an end too, so a caller that cares which one it was must still look at State.
bool IsEnded(const GameObjectCommand& command) {
  return command.State == GameObjectCommand::Done || command.State == GameObjectCommand::Failed;
}

// Soldiers of every kind, a vehicle with seats inside, a house, a trench and both kinds of mine on a
// flat, dry map of 128 by 128 cells of 4 units.
class SoldierTest : public ::testing::Test {
 protected:
  // The data is written by a function of its own because Restart has to write it again for a new
  // simulation.
  void SetUp() override { WriteData(); }

  // Writes models and descriptors only and places nothing, so that each test starts on an empty
  // map and the first object it places gets the id 1 that the log checks expect.
  void WriteData() {
    sim_->WriteFixtures();
    // Four times 32 cells make the side of 128, and at 4 units a cell the map is 512 units wide.
    // The empty callback changes no cell, which leaves the ground flat.
    map::testing::BuildGrid(map::GameMap::Instance().GetGridMap(), 4, 32, 4, [](std::int32_t, std::int32_t, Cell&) {});
    AddSoldierModel(L"soldier.mdl", true);
    AddSoldierModel(L"nodeath.mdl", false);
    // Has the standing zone but neither of the other two, for the test that expects such a model
    // to be refused.
    sim_->AddModel(L"onezone.mdl").DamageZones.push_back({L"damagezone_stand", math::box(), -1});
    sim_->AddModel(L"truck.mdl").Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(3.0f, 1.0f, 1.5f));
    sim_->AddModel(L"house.mdl").Box = math::box(math::vec3(0.0f, 4.0f, 0.0f), math::vec3(5.0f, 4.0f, 5.0f));

    // The repair cost is what one healing step takes from the medic: 4 units of medicine, and at
    // the medic's rate of 2 a wait of 4 / 2 = 2 ticks.
    WriteSoldier(L"rifleman.dsc", [](SoldierDesc& desc) { desc.SupplyRepairCost = 4; });
    WriteSoldier(L"nodeath.dsc", [](SoldierDesc& desc) { desc.ModelFile = L"nodeath.mdl"; });
    WriteSoldier(L"sapper.dsc", [](SoldierDesc& desc) {
      // A soldier's walk may end a little past its goal.
      desc.DistanceToDestination = 2.0f;
      desc.SapperDesc.SetMineTime = 5;
      desc.SapperDesc.MineScanTime = 4;
      desc.SapperDesc.MineScanRadius = 10.0f;
      // Index 1 means the second ammunition counter, so laying and clearing mines change
      // Armament.Ammo2, the field the mine tests set and read. An index of 2 is already out of
      // range and makes the soldier fail to set up.
      desc.SapperDesc.MineAmmoIndex = 1;
      desc.SapperDesc.MineAmmoAmount = 1;
      desc.SapperDesc.MineDescName = L"ap_mine.dsc";
      // With both chances at 1 the removal test does not hang on a random draw, whichever type of
      // mine the sapper works on.
      desc.SapperDesc.MineDisarmChance.TankDisarmChance = 1.0f;
      desc.SapperDesc.MineDisarmChance.PersonalDisarmChance = 1.0f;
      // This is the starting amount and also the ceiling when a cleared mine gives its ammunition
      // back. The tests overwrite the soldier's own counter with less where they need an empty or
      // a part-filled stock.
      desc.Armament.Ammo2 = 3;
      desc.AcknowledgeSound.OutOfAmmo = L"no_mines";
    });
    WriteSoldier(L"medic.dsc", [](SoldierDesc& desc) {
      // The type decides the kind of help: 4 gives this soldier the healing order (button 28),
      // while the supplier's 3 gives the supply order (button 27).
      desc.SupplyType = 4;
      desc.SupplyingRate = 2.0f;
      desc.Ammo = 5;
      // Healing spends this counter. It holds exactly one step for a patient who costs 4, so the
      // second step finds nothing left.
      desc.Armament.Ammo2 = 4;
      desc.AcknowledgeSound.OutOfAmmo = L"no_medicine";
    });
    WriteSoldier(L"supplier.dsc", [](SoldierDesc& desc) {
      desc.SupplyType = 3;
      // A step lasts cost over rate, so a rate of zero has no valid length. A supply order from
      // this soldier is expected to finish without giving anything.
      desc.SupplyingRate = 0.0f;
      desc.Ammo = 1;
    });
    // Guns by what they reach: a rifle aims at what it sees, a mortar lobs, a grenadier's rifle
    // cannot reach near points (its dead zone) but its grenades can.
    WriteArmed(L"armed.dsc", {{true, false, 0.0f}});
    WriteArmed(L"mortar.dsc", {{false, true, 0.0f}});
    // The first gun has a dead zone of 500 units, far more than the distances in the context order
    // test, so only the second, lobbing one can answer there.
    WriteArmed(L"grenadier.dsc", {{true, false, 500.0f}, {false, true, 0.0f}});
    // Type 0 lets soldiers pass and goes off under a vehicle, while type 1 goes off under both.
    // MinesGoOffByTheirTypeAndExplodeIntoADetonation checks all four pairings.
    WriteMine(L"at_mine.dsc", 0);
    WriteMine(L"ap_mine.dsc", 1);

    // NewDesc hands back a pointer to the base type in a temporary. That temporary lives to the
    // end of the statement, so the new holder takes its own reference before the old one is
    // dropped.
    auto truck = boost::intrusive_ptr<UnitDesc>(dynamic_cast<UnitDesc*>(Simulation::NewDesc(L"Vehicle").get()));
    truck->ModelFile = L"truck.mdl";
    truck->Crew = 1;
    // A locator of -1 makes a seat inside the vehicle: whoever sits there has the truck's own
    // position instead of a point on its model. The one crew seat and both passenger seats are of
    // this kind.
    truck->CrewLocators = {-1};
    truck->Passengers = 2;
    truck->PassengersLocators = {-1, -1};
    truck->TerrainDescriptors[2] = {1.0f, 0.25f, 0.0f, 0.0f};
    truck->SupplyRepairCost = 4;
    sim_->WriteDesc(L"truck.dsc", *truck);

    auto house = boost::intrusive_ptr<objects::HouseDesc>(
        dynamic_cast<objects::HouseDesc*>(Simulation::NewDesc(L"House").get()));
    house->ModelFile = L"house.mdl";
    // Room for one soldier only, so the boarding test can fill the house with its first visitor
    // and see the second refused.
    house->Garrison = 1;
    sim_->WriteDesc(L"house.dsc", *house);
  }

  // The three zones; every animation of every stance, or all but the death ones; idle sets with a
  // gap in "sitting" and none for "crawling".
  void AddSoldierModel(const std::wstring& name, bool deaths) {
    // The box is only the model's outer one. The damage zones that hits and stances use come from
    // the simulation's own helper, not from the tracks added below.
    models::Model& model =
        sim_->AddSoldierModel(name, math::box(math::vec3(0.0f, 0.9f, 0.0f), math::vec3(0.3f, 0.9f, 0.3f)));
    for (const wchar_t* stance : StanceSuffix) {
      for (const wchar_t* action : {L"move_", L"movetoidle_", L"aim_", L"fire_", L"death_"}) {
        // A missing death track leaves the soldier with animation -1 when it dies, and it then
        // leaves the map sooner.
        if (!deaths && std::wstring(action) == L"death_") continue;
        // Of the stance actions only the walk loops. The others must run out, since a death, for
        // one, is timed by the end of its track.
        AddTrack(model, action + std::wstring(stance), std::wstring(action) == L"move_");
      }
      // The secondary shot is split into two tracks. Entering the state starts the "_first" one,
      // which is what the state table test looks for.
      AddTrack(model, L"firesecondary_" + std::wstring(stance) + L"_first", false);
      AddTrack(model, L"firesecondary_" + std::wstring(stance) + L"_second", false);
    }
    // Idle tracks are numbered from 01 and counted up to the first missing number.
    // "sitting_idle_03" is there on purpose: with 02 absent the count for that stance must be 1,
    // not 2. The Slowly stance uses the "standing" names.
    for (const wchar_t* idle : {L"standing_idle_01", L"standing_idle_02", L"running_idle_01", L"running_idle_02",
                                L"running_idle_03", L"sitting_idle_01", L"sitting_idle_03"}) {
      AddTrack(model, idle, true);
    }
    AddTrack(model, L"mine_sitting", false);
    AddTrack(model, L"mine_crawling", false);
    AddTrack(model, L"idle_gunner", true);
  }

  // The common values are set first and the caller's change runs last, so a test can override any
  // of them. The descriptor is written only after that, and later changes to the object would not
  // be part of what was written.
  template <class F>
  void WriteSoldier(const std::wstring& name, F change) {
    auto desc = boost::intrusive_ptr<SoldierDesc>(dynamic_cast<SoldierDesc*>(Simulation::NewDesc(L"Soldier").get()));
    // Cuts the four characters of ".dsc", so "rifleman.dsc" becomes "rifleman", the name the log
    // lines show. The file name must therefore end in an extension of that length.
    desc->Name = name.substr(0, name.size() - 4);
    desc->ModelFile = L"soldier.mdl";
    // All terrain entries get the same values, so a soldier's walk does not depend on the kind of
    // ground under it.
    for (auto& terrain : desc->TerrainDescriptors) terrain = {0.5f, 0.2f, 0.0f, 0.0f};
    desc->MaxTurnSpeed = 0.5f;
    desc->TurnAcceleration = 0.2f;
    desc->DistanceToDestination = 1.0f;
    desc->CanBeCrew = true;
    desc->AcknowledgeSound.HealthIsFull = L"healthy";
    change(*desc);
    sim_->WriteDesc(name, *desc);
  }

  // The fields are filled by position from the braces in WriteData: {true, false, 500.0f} is a gun
  // with direct fire only that cannot reach points nearer than 500 units.
  struct GunKind {
    bool direct;
    bool ballistic;
    float deadZone;
  };
  void WriteArmed(const std::wstring& name, const std::vector<GunKind>& guns) {
    // The lambda may capture the gun list by reference because WriteSoldier calls it before
    // returning and does not keep it.
    WriteSoldier(name, [&](SoldierDesc& desc) {
      objects::ArmamentDesc& armament = desc.Armament;
      for (const GunKind& kind : guns) {
        armament.GunDescs.emplace_back();
        objects::ArmamentDesc::GunDescriptor& gun = armament.GunDescs.back();
        gun.CanFireDirect = kind.direct;
        gun.CanFireBallistic = kind.ballistic;
        gun.DirectDeadZone = kind.deadZone;
        gun.BallisticDeadZone = 0.0f;
        // The reach of 600 units is greater than the 512 units of the map's side, so range does
        // not decide which order a target near the soldier gets.
        gun.DirectMaxRadius = 600.0f;
        gun.BallisticMaxRadius = 600.0f;
        gun.DetonationDesc = L"Detonation.dsc";
        if (kind.ballistic) gun.ShellDesc = L"Shell.dsc";
      }
      // One column for each gun and the same weight everywhere, so the table itself prefers no
      // gun. The column count has to follow the gun list.
      armament.PriorityTable.assign(objects::ArmamentDesc::PriorityRows, std::vector<float>(guns.size(), 1.0f));
      armament.Ammo1 = 100;
      armament.Ammo2 = 100;
    });
  }

  void WriteMine(const std::wstring& name, int type) {
    auto desc = boost::intrusive_ptr<objects::MineDesc>(
        dynamic_cast<objects::MineDesc*>(Simulation::NewDesc(L"Mine").get()));
    desc->Name = name;
    // A mine cannot be placed without the name of its detonation, as the end of the mine type test
    // shows.
    desc->DetonationDescName = L"Detonation.dsc";
    desc->Type = type;
    sim_->WriteDesc(name, *desc);
  }

  SoldierPtr PlaceSoldier(const std::wstring& desc, const math::vec3& at) {
    // The descriptor has to be a soldier's. For any other object the cast gives null, and the next
    // line uses the pointer.
    SoldierPtr soldier(dynamic_cast<Soldier*>(sim_->Place(desc, at).get()));
    soldier->SetScanPosition(at);
    return soldier;
  }

  template <class T>
  boost::intrusive_ptr<T> PlaceAs(const std::wstring& desc, const math::vec3& at) {
    // Gives an empty pointer when the placed object is of another type, so T has to match the
    // descriptor.
    return boost::intrusive_ptr<T>(dynamic_cast<T*>(sim_->Place(desc, at).get()));
  }

  int AnimationId(const Soldier& soldier) const { return soldier.GetModel().GetState().AnimationId; }

  CommandPtr Order(const GameObjectPtr& object, GameObjectCommand* command) {
    // The reference is taken before the command is queued. The object's list drops a command once
    // it has ended, and without this holder the command would be deleted before the test could
    // read its State.
    const CommandPtr held(command);
    sim_->Queue(object, command, GameObjectCommand::Replace);
    return held;
  }

  // Ticks until the command ended, at most `limit`; the ticks run, or -1.
  int RunUntilEnded(const GameObjectCommand& command, int limit) {
    // The state is looked at only after a tick has run, so the smallest result is 1, even for a
    // command that ends at once.
    for (int i = 1; i <= limit; ++i) {
      sim_->Run(1);
      if (IsEnded(command)) return i;
    }
    return -1;
  }

  static bool OnMap(const GameObject& object) {
    // Compares the address and not just the presence of the id, so a different object found under
    // that id would not count as this one.
    return map::GameMap::Instance().GetObjectById(object.GetId()).get() == &object;
  }

  // A fresh session with the same data, for a second run of a scenario.
  void Restart() {
    // The old simulation has to be gone before the new one is built. Assigning straight away would
    // construct the second while the first still lives, and both work on the single
    // GameMap::Instance().
    sim_.reset();
    sim_ = std::make_unique<Simulation>();
    WriteData();
  }

  // The test library builds a new fixture for each test, so this simulation is fresh every time.
  // Objects held by a test's local variables are released before it is destroyed.
  std::unique_ptr<Simulation> sim_ = std::make_unique<Simulation>();
};

// The model's track ids, read from the soldier made of it.
int TrackOf(const Soldier& soldier, const std::wstring& name) {
  return soldier.GetModel().GetModel()->GetAnimationId(name);
}

// ---- States, stances and animations ----------------------------------------------------------------------

TEST_F(SoldierTest, EachStatePlaysItsAnimationOfTheStance) {
  struct Case {
    std::int32_t state;
    std::int32_t stance;
    const wchar_t* track;
  };
  // Two states do not follow the pattern of action plus stance. StateMine has only two tracks,
  // with the upright stances sharing "mine_sitting" and the low ones "mine_crawling", and
  // StateCrew plays "idle_gunner" whatever the stance.
  const Case cases[] = {
      {Soldier::StateMove, Soldier::Slowly, L"move_walking"},
      {Soldier::StateMoveToIdle, Soldier::Running, L"movetoidle_running"},
      {Soldier::StateAim, Soldier::Sitting, L"aim_sitting"},
      {Soldier::StateFire, Soldier::Crawling, L"fire_crawling"},
      {Soldier::StateDeath, Soldier::Running, L"death_running"},
      {Soldier::StateFireSecondary, Soldier::Sitting, L"firesecondary_sitting_first"},
      {Soldier::StateMine, Soldier::Slowly, L"mine_sitting"},
      {Soldier::StateMine, Soldier::Running, L"mine_sitting"},
      {Soldier::StateMine, Soldier::Sitting, L"mine_crawling"},
      {Soldier::StateMine, Soldier::Crawling, L"mine_crawling"},
      {Soldier::StateCrew, Soldier::Crawling, L"idle_gunner"},
  };
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.track));
    soldier->SetMovementMode(c.stance);
    // A stance change can leave a request to replay the animation. Clearing it makes sure that the
    // track seen below was started by SetState alone.
    soldier->ForceState = 0;
    soldier->SetState(c.state);
    EXPECT_EQ(soldier->State, c.state);
    EXPECT_EQ(AnimationId(*soldier), TrackOf(*soldier, c.track));
    // Entering the state a soldier is already in plays nothing, and the table has four StateMine
    // rows in a row. Going back to StateNone makes each row a real change of state.
    soldier->SetState(Soldier::StateNone);
  }
}

TEST_F(SoldierTest, TheSameStateReplaysOnlyAfterAStanceChange) {
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  sim_->Start();
  soldier->SetState(Soldier::StateFire);
  // A newly placed soldier has the Running stance, hence the running variant.
  ASSERT_EQ(AnimationId(*soldier), TrackOf(*soldier, L"fire_running"));
  // Removing the animation serves as a probe: if the second SetState started the track again, the
  // id would no longer be -1.
  soldier->GetModel().SetAnimation(-1);
  soldier->SetState(Soldier::StateFire);
  EXPECT_EQ(AnimationId(*soldier), -1);

  // A stance change while firing: the next tick replays the fire animation of the new stance.
  soldier->SetMovementMode(Soldier::Crawling);
  // The stance change only marks the state for replay. The animation stays untouched until the
  // next tick, which plays it and clears the mark.
  EXPECT_EQ(soldier->ForceState, 1);
  EXPECT_EQ(AnimationId(*soldier), -1);
  sim_->Run(1);
  EXPECT_EQ(soldier->State, Soldier::StateFire);
  EXPECT_EQ(soldier->ForceState, 0);
  EXPECT_EQ(AnimationId(*soldier), TrackOf(*soldier, L"fire_crawling"));
}

TEST_F(SoldierTest, StancesChooseZoneAndSpeedAndBadValuesAreLogged) {
  struct Case {
    std::int32_t stance;
    const wchar_t* zone;
    float speed;
    const char* line;
  };
  // Four stances share three zones, because walking and running are both upright. The speed factor
  // still differs: on the same ground a walker goes at 0.75 of the runner's pace and a crawler at
  // 0.3.
  const Case cases[] = {
      {0, L"damagezone_stand", 0.75f, "Slowly"},
      {1, L"damagezone_stand", 1.0f, "Running"},
      {2, L"damagezone_crouch", 0.5f, "Sitting"},
      {3, L"damagezone_prone", 0.3f, "Crawling"},
  };
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  // The log lines below are written for objects that carry this flag.
  soldier->SetFlags(objects::flags::Logged);
  const LogCapture log;
  // A reference into the live model state, not a copy, so each pass of the loop sees the zones as
  // the last stance change left them.
  const std::vector<std::uint8_t>& active = soldier->GetModel().GetState().ZoneActive;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    soldier->SetMovementMode(c.stance);
    const int zone = soldier->GetModel().GetDamageZoneId(c.zone);
    EXPECT_EQ(soldier->ActiveZone, zone);
    // Exactly one zone may be active. One left over from the previous stance would let hits land
    // where the soldier no longer is.
    for (std::size_t z = 0; z < active.size(); ++z) EXPECT_EQ(active[z], static_cast<int>(z) == zone ? 1 : 0);
    EXPECT_FLOAT_EQ(soldier->SpeedFactor, c.speed);
    const math::box& box = soldier->GetModel().GetModel()->GetDamageZone(zone).Box;
    EXPECT_TRUE(soldier->GetBoundingCenter().Equals(box.centre, 1e-6f));
    EXPECT_TRUE(log.Contains("Soldier::MovementState(1, \"rifleman\"): " + std::string(c.line)));
  }
  // Both values lie just outside what is accepted. They are logged and otherwise ignored, so the
  // stance stays at 3 from the last row and the state stays idle.
  soldier->SetMovementMode(4);
  soldier->SetState(12);
  EXPECT_EQ(soldier->MovementMode, 3);
  EXPECT_EQ(soldier->State, Soldier::StateIdle);
  EXPECT_TRUE(log.Contains("Soldier::MovementState(1, \"rifleman\"): Unknown(4)"));
  EXPECT_TRUE(log.Contains("Soldier::State(1, \"rifleman\") : Unknown(12)"));
}

TEST_F(SoldierTest, IdleAnimationsComeFromTheStanceSetAndAnEmptySetKeepsThePrevious) {
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  const auto& desc = soldier->GetLeafDesc();
  // The gap in "sitting" ends the set after its first entry; "crawling" has none.
  EXPECT_EQ(desc.Animations.IdleCount[0], 2);
  EXPECT_EQ(desc.Animations.IdleCount[1], 3);
  EXPECT_EQ(desc.Animations.IdleCount[2], 1);
  EXPECT_EQ(desc.Animations.IdleCount[3], 0);
  const std::wstring running[] = {L"running_idle_01", L"running_idle_02", L"running_idle_03"};
  for (int i = 0; i < 8; ++i) {
    soldier->PickIdleAnimation();
    // The countdown to the next idle animation is drawn from 300 up to, but not including, 600
    // ticks. Repeating the pick eight times gives several draws to check against the range and the
    // set.
    EXPECT_GE(soldier->IdleCountdown, 300);
    EXPECT_LT(soldier->IdleCountdown, 600);
    const int id = AnimationId(*soldier);
    EXPECT_TRUE(id == TrackOf(*soldier, running[0]) || id == TrackOf(*soldier, running[1]) ||
                id == TrackOf(*soldier, running[2]));
  }
  soldier->SetMovementMode(Soldier::Crawling);
  const int before = AnimationId(*soldier);
  const std::uint32_t draws = soldier->GetRandomGenerator().GetCalls();
  soldier->PickIdleAnimation();
  EXPECT_EQ(AnimationId(*soldier), before);
  // Exactly one draw is still made although there is no animation to choose. The number matters
  // because an extra or missing draw would shift every later random result of this soldier.
  EXPECT_EQ(soldier->GetRandomGenerator().GetCalls(), draws + 1);
}

TEST_F(SoldierTest, AModelWithoutAStanceZoneIsRefusedWhole) {
  WriteSoldier(L"onezone.dsc", [](SoldierDesc& desc) { desc.ModelFile = L"onezone.mdl"; });
  // The count is compared again after the failure, to show that the half-made soldier did not stay
  // on the map.
  const std::size_t before = map::GameMap::Instance().GetObjects().Size();
  try {
    sim_->Place(L"onezone.dsc", {20, 0, 20});
    FAIL() << "made";
  } catch (const common::failure& error) {
    EXPECT_NE(std::string(error.what()).find("Incorrect DamageZone(\"damagezone_crouch\") in onezone.dsc"),
              std::string::npos);
  }
  EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), before);
}

TEST_F(SoldierTest, HitsTakeTheActiveZoneOnly) {
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  sim_->Start();
  sim_->Run(1);
  // A ray at knee height meets the lying soldier's zone, a ray at chest height only the standing one.
  math::ray chest;
  // Both rays run along z = 20 towards the soldier at x = 20. The lying zone ends 0.45 above the
  // soldier's position, so the ray at 0.3 meets it and the one at 1.5 passes over.
  chest.origin = math::vec3(10.0f, 1.5f, 20.0f);
  chest.direction = math::vec3(1.0f, 0.0f, 0.0f);
  math::ray knee = chest;
  knee.origin.y = 0.3f;
  EXPECT_TRUE(soldier->IsHitByRay(chest));
  EXPECT_TRUE(soldier->IsHitByRay(knee));
  soldier->SetMovementMode(Soldier::Crawling);
  sim_->Run(1);
  EXPECT_FALSE(soldier->IsHitByRay(chest));
  EXPECT_TRUE(soldier->IsHitByRay(knee));
  // The top point is the zone's full height over the drawn position.
  EXPECT_NEAR(soldier->GetTopPoint().y - soldier->GetRenderTransform().GetTranslation().y, 0.45f, 1e-5f);
}

// ---- Death -------------------------------------------------------------------------------------------

TEST_F(SoldierTest, ADeadSoldierWaitsItsDelayPlaysItsDeathAndLeavesOnce) {
  struct Case {
    const wchar_t* desc;
    bool animation;
  };
  // Both soldiers use the same simulation and the same spot. That works because the loop does not
  // go on before the first one has left the map.
  for (const Case& c : {Case{L"rifleman.dsc", true}, Case{L"nodeath.dsc", false}}) {
    SCOPED_TRACE(common::WideToNarrow(c.desc));
    const SoldierPtr soldier = PlaceSoldier(c.desc, {20, 0, 20});
    soldier->SetFlags(objects::flags::Logged);
    sim_->Start();
    sim_->Run(1);
    const float yaw = soldier->NextState().Yaw;
    const LogCapture log;
    soldier->Die();
    // The turn of the falling body is written by Die itself, before any tick, so it can be
    // compared directly after the second call.
    const float turned = soldier->NextState().Yaw;
    const std::int32_t delay = soldier->DeathDelay;
    EXPECT_GE(delay, 0);
    EXPECT_LT(delay, 10);
    EXPECT_TRUE(soldier->HasFlags(objects::flags::Dead));
    // Killed twice: logged again, turned once.
    soldier->Die();
    EXPECT_EQ(soldier->NextState().Yaw, turned);
    EXPECT_EQ(soldier->DeathDelay, delay);
    int lines = 0;
    for (const std::string& line : log.Lines()) lines += line.find("Soldier::Die(") != std::string::npos;
    EXPECT_EQ(lines, 2);
    (void)yaw;

    int ticks = 0;
    while (soldier->State != Soldier::StateDeath && ticks < 20) {
      sim_->Run(1);
      ++ticks;
    }
    // The state changes only during a tick, so a delay of 0 still takes one: delays 0 and 1 both
    // give 1, and a delay of 7 gives 7.
    EXPECT_EQ(ticks, std::max(delay, 1));
    EXPECT_EQ(AnimationId(*soldier), c.animation ? TrackOf(*soldier, L"death_running") : -1);
    // Counts the ticks from the death state to the removal: 4 for the track and 1 more make 5,
    // against 2 without a track. The limit of 20 only keeps a failing test from looping for ever.
    int more = 0;
    while (OnMap(*soldier) && more < 20) {
      sim_->Run(1);
      ++more;
    }
    EXPECT_FALSE(OnMap(*soldier));
    // With an animation it plays to its end; without one the soldier goes at once.
    EXPECT_EQ(more, c.animation ? OnceTicks + 1 : 2);
  }
}

// ---- Shelter -------------------------------------------------------------------------------------------------

TEST_F(SoldierTest, AtStartASoldierTakesAFreeTrenchNearItOnly) {
  const auto trench = PlaceAs<objects::Trench>(L"Trench.dsc", {20, 0, 20});
  const auto taken = PlaceAs<objects::Trench>(L"Trench.dsc", {40, 0, 20});
  // This soldier and the one called second both stand 1 unit from the same trench. The one placed
  // earlier gets it, and the later one stays outside instead of replacing him.
  const SoldierPtr first = PlaceSoldier(L"rifleman.dsc", {40, 0, 21});
  const SoldierPtr near = PlaceSoldier(L"rifleman.dsc", {21, 0, 20});
  const SoldierPtr second = PlaceSoldier(L"rifleman.dsc", {41, 0, 20});
  // Two units from its trench, while the soldiers that find shelter are 1 unit away. The trench is
  // free, so only the distance keeps him out.
  const SoldierPtr far = PlaceSoldier(L"rifleman.dsc", {60, 0, 20});
  const auto farTrench = PlaceAs<objects::Trench>(L"Trench.dsc", {62, 0, 20});
  sim_->Start();
  EXPECT_EQ(trench->GetOccupant(), GameObjectPtr(near));
  EXPECT_TRUE(near->IsInTrench());
  EXPECT_NEAR(near->NextState().GetPosition().y, trench->CurrentState().GetPosition().y - 0.8f, 1e-5f);
  EXPECT_EQ(taken->GetOccupant(), GameObjectPtr(first));
  EXPECT_FALSE(second->IsInTrench());
  EXPECT_FALSE(far->IsInTrench());
  EXPECT_EQ(farTrench->GetOccupied(), 0);
}

// A trench that dies lets its soldier out: no longer in a trench, back on the ground and placed by it
// again, without waiting for an order.
TEST_F(SoldierTest, ADyingTrenchLetsItsSoldierOutOntoTheGround) {
  const auto trench = PlaceAs<objects::Trench>(L"Trench.dsc", {20, 0, 20});
  const SoldierPtr man = PlaceSoldier(L"rifleman.dsc", {21, 0, 20});
  sim_->Start();
  ASSERT_TRUE(man->IsInTrench());
  float ground = 0.0f;
  ASSERT_TRUE(map::GameMap::Instance().GetGridHeight(man->NextState().GetPosition(), ground));
  // Makes sure that he really stands below the ground first. Otherwise the height check after the
  // trench's death would pass without anything having moved.
  ASSERT_LT(man->NextState().GetPosition().y, ground - 0.5f);
  trench->Die();
  EXPECT_FALSE(man->IsInTrench());
  EXPECT_FALSE(man->GetHolder());
  EXPECT_EQ(trench->GetOccupied(), 0);
  // The next state has the ground height straight after Die, with no tick run. The two ticks that
  // follow show that the height reaches the current state and is not pulled down again.
  EXPECT_NEAR(man->NextState().GetPosition().y, ground, 1e-4f);
  sim_->Run(2);
  EXPECT_NEAR(man->CurrentState().GetPosition().y, ground, 1e-4f);
  EXPECT_TRUE(OnMap(*man));
}

TEST_F(SoldierTest, BoardingTakesTrenchesHousesAndVehiclesAndOwnerlessOnesChangeSides) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const auto trench = PlaceAs<objects::Trench>(L"Trench.dsc", {30, 0, 20});
  const auto house = PlaceAs<objects::House>(L"house.dsc", {30, 0, 60});
  const UnitPtr truck = PlaceAs<Unit>(L"truck.dsc", {60, 0, 20});
  std::vector<SoldierPtr> soldiers;
  for (int i = 0; i < 6; ++i) {
    soldiers.push_back(PlaceSoldier(L"rifleman.dsc", {20.0f + 2.0f * static_cast<float>(i), 0, 30}));
    // Only the soldiers get an owner. The house and the truck start without one and must belong to
    // the player once somebody is inside.
    soldiers.back()->SetPlayer(red);
  }
  sim_->Start();
  struct Case {
    std::size_t soldier;
    GameObjectPtr target;
    std::int32_t end;
  };
  // The order of the rows matters. Soldier 0 fills the trench and so 1 fails, 2 takes the only
  // place in the house and so 3 fails, and 4 takes the truck's crew seat, which leaves 5 a
  // passenger seat.
  const Case cases[] = {
      {0, trench, GameObjectCommand::Done},  {1, trench, GameObjectCommand::Failed},
      {2, house, GameObjectCommand::Done},   {3, house, GameObjectCommand::Failed},
      {4, truck, GameObjectCommand::Done},   {5, truck, GameObjectCommand::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soldier);
    const CommandPtr board = Order(soldiers[c.soldier], new objects::BoardCommand(c.target, true));
    // Each order is run to its end before the next is given, so two soldiers do not compete for
    // one place.
    ASSERT_GT(RunUntilEnded(*board, 600), 0);
    EXPECT_EQ(board->State, c.end);
  }
  EXPECT_EQ(trench->GetOccupant(), GameObjectPtr(soldiers[0]));
  EXPECT_TRUE(soldiers[0]->IsInTrench());
  EXPECT_EQ(house->GetGarrisonSize(), 1);
  EXPECT_EQ(house->GetOwnerId(), red->Id);
  EXPECT_EQ(truck->GetOwnerId(), red->Id);
  ASSERT_EQ(truck->GetCrew().Size(), 1u);
  ASSERT_EQ(truck->GetPassengers().Size(), 1u);
  // Inside seats are the carrier's own place, and a seated soldier shows the crew animation.
  for (const SoldierPtr& seated : {soldiers[4], soldiers[5]}) {
    EXPECT_EQ(seated->State, Soldier::StateCrew);
    EXPECT_EQ(AnimationId(*seated), TrackOf(*seated, L"idle_gunner"));
    EXPECT_TRUE(seated->NextState().GetPosition().Equals(truck->CurrentState().GetPosition(), 1e-4f));
  }
  // Out again: idle, with a fresh idle animation.
  const CommandPtr unload = Order(truck, new objects::UnloadCommand(soldiers[5], false));
  ASSERT_GT(RunUntilEnded(*unload, 60), 0);
  EXPECT_EQ(soldiers[5]->State, Soldier::StateIdle);
  EXPECT_EQ(AnimationId(*soldiers[5]) >= TrackOf(*soldiers[5], L"running_idle_01"), true);
}

TEST_F(SoldierTest, AMoveOrderFailsInsideACarrier) {
  const UnitPtr truck = PlaceAs<Unit>(L"truck.dsc", {60, 0, 20});
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {56, 0, 20});
  sim_->Start();
  const CommandPtr board = Order(soldier, new objects::BoardCommand(truck, false));
  ASSERT_GT(RunUntilEnded(*board, 300), 0);
  ASSERT_TRUE(soldier->HasFlags(objects::flags::Cargo));
  // A member on an inside seat does not live its ticks: the handler is asked directly.
  for (const bool human : {true, false}) {
    // This command lives on the stack while others are reference counted, so it may only be handed
    // to the handler directly and must not be queued.
    objects::MoveToCommand move(math::vec3(80, 0, 80), human, 0.0f);
    soldier->MoveTo(move, move.Point, 0.0f);
    EXPECT_EQ(move.State, GameObjectCommand::Failed);
  }
}

// ---- Mines ---------------------------------------------------------------------------------------------------------

TEST_F(SoldierTest, SetUpRefusesBadSapperRecords) {
  struct Case {
    const char* what;
    // A plain function pointer is enough since the changes capture nothing.
    void (*change)(SoldierDesc&);
    const char* message;
  };
  const Case cases[] = {
      {"empty", [](SoldierDesc& d) { d.SapperDesc.MineDescName.clear(); }, "Empty MineDesc in bad.dsc"},
      {"not a mine", [](SoldierDesc& d) { d.SapperDesc.MineDescName = L"truck.dsc"; }, "Incorrect MineDesc truck.dsc"},
      {"missing", [](SoldierDesc& d) { d.SapperDesc.MineDescName = L"none.dsc"; }, "Incorrect MineDesc none.dsc"},
      {"counter", [](SoldierDesc& d) { d.SapperDesc.MineAmmoIndex = 2; }, "Incorrect MineAmmoIndex(2) in bad.dsc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a record that is correct and then applies the one change, so that each refusal
    // can be traced to a single bad value.
    WriteSoldier(L"bad.dsc", [&](SoldierDesc& desc) {
      desc.SapperDesc.SetMineTime = 5;
      desc.SapperDesc.MineAmmoIndex = 1;
      desc.SapperDesc.MineDescName = L"ap_mine.dsc";
      c.change(desc);
    });
    // Every case writes the same file name. Without the release the cache could hand out the
    // descriptor of the case before.
    descs::DescCache::Instance().Release(L"bad.dsc");
    const std::size_t before = map::GameMap::Instance().GetObjects().Size();
    try {
      sim_->Place(L"bad.dsc", {20, 0, 20});
      // Records the failure without leaving the function, unlike FAIL, so the remaining cases
      // still run.
      ADD_FAILURE() << "made";
    } catch (const common::failure& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), before);
  }
  const SoldierPtr sapper = PlaceSoldier(L"sapper.dsc", {20, 0, 20});
  const SoldierPtr rifleman = PlaceSoldier(L"rifleman.dsc", {24, 0, 20});
  EXPECT_TRUE(sapper->CanMine());
  EXPECT_TRUE(sapper->CanDemine());
  EXPECT_EQ(sapper->Capabilities & (Unit::CapMineLayer | Unit::CapDeminer), Unit::CapMineLayer | Unit::CapDeminer);
  EXPECT_FALSE(rifleman->CanMine());
  EXPECT_FALSE(rifleman->CanDemine());
}

TEST_F(SoldierTest, ASapperLaysMinesUntilItsAmmunitionRunsOut) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const SoldierPtr sapper = PlaceSoldier(L"sapper.dsc", {20, 0, 20});
  sapper->SetPlayer(red);
  // One mine in stock, so the first order uses up the ammunition and the second must be refused.
  sapper->Armament.Ammo2 = 1;
  sim_->Start();
  const CommandPtr lay = Order(sapper, new objects::MineCommand(math::vec3(30, 0, 20), true));
  ASSERT_GT(RunUntilEnded(*lay, 400), 0);
  EXPECT_EQ(lay->State, GameObjectCommand::Done);
  EXPECT_EQ(sapper->Armament.Ammo2, 0);
  EXPECT_EQ(sapper->State, Soldier::StateIdle);
  // The query ball has a radius of 1, so this also checks that the mine lies where it was ordered
  // and not where the sapper happened to stop.
  const std::vector<GameObjectPtr> ground = Soldier::QueryGroundObjects(math::sphere(math::vec3(30, 0, 20), 1.0f));
  ASSERT_EQ(ground.size(), 1u);
  ASSERT_EQ(red->Mines.size(), 1u);
  EXPECT_EQ(red->Mines[0], ground[0]);
  EXPECT_EQ(ground[0]->GetLeafId(), objects::Mine::Id);
  EXPECT_EQ(ground[0]->GetOwnerId(), red->Id);
  EXPECT_TRUE(static_cast<objects::Mine&>(*ground[0]).IsTriggeredBySoldiers());

  // Without ammunition: refused at once, with the sound for a player's order.
  const CommandPtr again = Order(sapper, new objects::MineCommand(math::vec3(40, 0, 20), true));
  ASSERT_GT(RunUntilEnded(*again, 3), 0);
  EXPECT_EQ(again->State, GameObjectCommand::Failed);
}

TEST_F(SoldierTest, SearchTakesOverEnemyMinesAndRemovalClearsThemWithinTheStock) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const objects::PlayerPtr blue = AddPlayer(L"Blue", 2);
  const SoldierPtr sapper = PlaceSoldier(L"sapper.dsc", {20, 0, 20});
  sapper->SetPlayer(red);
  // One below the descriptor's 3, which leaves room to see the ammunition of one cleared mine come
  // back: 2 + 1 = 3.
  sapper->Armament.Ammo2 = 2;
  const GameObjectPtr near = sim_->Place(L"at_mine.dsc", {24, 0, 20});
  const GameObjectPtr other = sim_->Place(L"ap_mine.dsc", {20, 0, 26});
  // The scan reaches 10 units. The first two mines lie 4 and 6 units from the sapper and this one
  // 40, so it must keep its owner.
  const GameObjectPtr far = sim_->Place(L"at_mine.dsc", {60, 0, 20});
  for (const GameObjectPtr& mine : {near, other, far}) {
    mine->SetPlayer(blue);
    // Setting the owner and entering the mine in the player's list are two steps here, and the
    // checks below read both.
    blue->AddMine(*mine);
  }
  sim_->Start();
  // Two enemy mines lie within reach, yet the answer is no. It turns to yes only after the search
  // has made them the player's own.
  EXPECT_FALSE(sapper->IsMineNearby());

  const CommandPtr search = Order(sapper, new objects::MineSearchCommand(true));
  ASSERT_GT(RunUntilEnded(*search, 20), 0);
  EXPECT_EQ(search->State, GameObjectCommand::Done);
  ASSERT_EQ(red->Mines.size(), 2u);
  EXPECT_EQ(near->GetOwnerId(), red->Id);
  EXPECT_EQ(far->GetOwnerId(), blue->Id);
  EXPECT_TRUE(sapper->IsMineNearby());

  // The mine being worked on is set off by something else meanwhile: the next one is taken. (The
  // finished search leaves the list first, the new order starts, then it picks its mine.)
  const CommandPtr clear = Order(sapper, new objects::DemineCommand(true));
  sim_->Run(3);
  ASSERT_EQ(sapper->CurrentMine, near);
  static_cast<objects::Mine&>(*near).Explode();
  sim_->Run(1);
  EXPECT_EQ(sapper->CurrentMine, other);
  ASSERT_GT(RunUntilEnded(*clear, 600), 0);
  EXPECT_EQ(clear->State, GameObjectCommand::Done);
  EXPECT_TRUE(other->IsDyingOrDead());
  EXPECT_TRUE(red->Mines.empty());
  // One mine cleared: its ammunition back, never above the stock of 3.
  EXPECT_EQ(sapper->Armament.Ammo2, 3);
  EXPECT_FALSE(sapper->CurrentMine);
  EXPECT_FALSE(sapper->IsMineNearby());

  // Nothing left in reach: a new removal order ends at once.
  const CommandPtr nothing = Order(sapper, new objects::DemineCommand(true));
  // These are the same three ticks as above: the finished order leaves the list, the new one
  // starts, and then it finds no mine to pick.
  EXPECT_EQ(RunUntilEnded(*nothing, 4), 3);
  EXPECT_EQ(nothing->State, GameObjectCommand::Done);
}

TEST_F(SoldierTest, MinesGoOffByTheirTypeAndExplodeIntoADetonation) {
  struct Case {
    const wchar_t* mine;
    bool soldier;
    bool explodes;
  };
  const Case cases[] = {
      {L"at_mine.dsc", true, false},
      {L"at_mine.dsc", false, true},
      {L"ap_mine.dsc", true, true},
      {L"ap_mine.dsc", false, true},
  };
  // Neither one stands near the mine. The collision is reported by a direct call below, so
  // positions play no part.
  const SoldierPtr soldier = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  const UnitPtr truck = PlaceAs<Unit>(L"truck.dsc", {60, 0, 20});
  for (const Case& c : cases) {
    SCOPED_TRACE(common::WideToNarrow(c.mine) + (c.soldier ? " soldier" : " truck"));
    const auto mine = PlaceAs<objects::Mine>(c.mine, {40, 0, 40});
    // Counted again in every row, after the mine is placed, because a mine that did not go off
    // stays on the map. An explosion then adds one object, the detonation, while the mine itself
    // is still there until the next tick.
    const std::size_t before = map::GameMap::Instance().GetObjects().Size();
    mine->CheckCollision(c.soldier ? static_cast<GameObject&>(*soldier) : static_cast<GameObject&>(*truck));
    EXPECT_EQ(mine->IsDyingOrDead(), c.explodes);
    if (c.explodes) {
      bool detonation = false;
      for (const GameObjectPtr& object : map::GameMap::Instance().GetObjects()) detonation |= object->GetLeafId() == 6;
      EXPECT_TRUE(detonation);
      EXPECT_EQ(map::GameMap::Instance().GetObjects().Size(), before + 1);
    }
    sim_->Run(1);
  }
  // A mine whose descriptor names no detonation is refused.
  WriteMine(L"dud.dsc", 0);
  // Overwrites the file with a descriptor whose detonation name was left unset. Releasing the
  // cached copy makes the next placement read this one.
  auto dud = boost::intrusive_ptr<objects::MineDesc>(dynamic_cast<objects::MineDesc*>(Simulation::NewDesc(L"Mine").get()));
  sim_->WriteDesc(L"dud.dsc", *dud);
  descs::DescCache::Instance().Release(L"dud.dsc");
  EXPECT_THROW(sim_->Place(L"dud.dsc", {40, 0, 40}), common::failure);
}

// ---- Healing and supply -----------------------------------------------------------------------------------

TEST_F(SoldierTest, AMedicHealsStepByStepUntilFullOrOutOfMedicine) {
  const SoldierPtr medic = PlaceSoldier(L"medic.dsc", {20, 0, 20});
  const SoldierPtr wounded = PlaceSoldier(L"rifleman.dsc", {23, 0, 20});
  const SoldierPtr healthy = PlaceSoldier(L"rifleman.dsc", {20, 0, 23});
  sim_->Start();
  // At full health: done at once with the target's acknowledgement.
  const CommandPtr none = Order(medic, new objects::HealCommand(healthy, true));
  EXPECT_EQ(RunUntilEnded(*none, 3), 1);
  EXPECT_EQ(none->State, GameObjectCommand::Done);

  // Each step costs 4 of the medic's 4 units of medicine and 2 ticks; the second step runs out.
  wounded->SetHealth(95.0f);
  const CommandPtr heal = Order(medic, new objects::HealCommand(wounded, true));
  ASSERT_GT(RunUntilEnded(*heal, 200), 0);
  EXPECT_EQ(heal->State, GameObjectCommand::Done);
  EXPECT_FLOAT_EQ(wounded->GetHealth(), 96.0f);
  EXPECT_EQ(medic->Armament.Ammo2, 0);
  EXPECT_FALSE(medic->Leader);

  // A supplier without a rate completes at once without supplying.
  const SoldierPtr supplier = PlaceSoldier(L"supplier.dsc", {24, 0, 24});
  // Placed after the simulation was started, so this soldier has to be started by hand.
  supplier->Start();
  const CommandPtr supply = Order(supplier, new objects::SupplyCommand(wounded, true));
  ASSERT_GT(RunUntilEnded(*supply, 200), 0);
  EXPECT_EQ(supply->State, GameObjectCommand::Done);
  EXPECT_FLOAT_EQ(wounded->GetHealth(), 96.0f);
}

// A medic's rate and a patient's cost are data and may be anything: the step's ticks (cost over rate)
// and the medicine it takes stay within the integer range (the sanitizer build checks them): the
// dearest patient waits for ever, a negative cost gives its step at once (and a rate of 1e-38 heals
// nothing).
TEST_F(SoldierTest, ExtremeHealingRatesAndCostsStayWithinTheRange) {
  WriteSoldier(L"slow_medic.dsc", [](SoldierDesc& desc) {
    desc.SupplyType = 4;
    // The largest cost, 2147483647, over this rate is about 2e47, beyond even a float's range, and
    // the smallest cost gives the same with a minus sign. Converting such a value to an integer is
    // undefined, so the step length has to be limited first.
    desc.SupplyingRate = 1.0e-38f;
    desc.Armament.Ammo2 = 4;
  });
  WriteSoldier(L"dear_patient.dsc", [](SoldierDesc& desc) { desc.SupplyRepairCost = std::numeric_limits<int>::max(); });
  WriteSoldier(L"paying_patient.dsc", [](SoldierDesc& desc) { desc.SupplyRepairCost = std::numeric_limits<int>::min(); });
  const struct {
    SoldierPtr medic;
    SoldierPtr wounded;
  } pairs[] = {{PlaceSoldier(L"slow_medic.dsc", {20, 0, 20}), PlaceSoldier(L"dear_patient.dsc", {23, 0, 20})},
               {PlaceSoldier(L"slow_medic.dsc", {40, 0, 40}), PlaceSoldier(L"paying_patient.dsc", {43, 0, 40})}};
  sim_->Start();
  for (const auto& pair : pairs) {
    SCOPED_TRACE(common::WideToNarrow(pair.wounded->GetDesc()->Name));
    pair.wounded->SetHealth(50.0f);
    const CommandPtr heal = Order(pair.medic, new objects::HealCommand(pair.wounded, true));
    // The result is ignored on purpose, since the order for the dearest patient is not expected to
    // end at all. Only the amounts left afterwards are checked.
    RunUntilEnded(*heal, 20);
    // A cost taken off without limits could push the stock below zero.
    EXPECT_GE(pair.medic->Armament.Ammo2, 0);
    EXPECT_FLOAT_EQ(pair.wounded->GetHealth(), 50.0f);
  }
}

// ---- Orders --------------------------------------------------------------------------------------------------

std::vector<std::int32_t> ButtonIds(Soldier& soldier, std::vector<bool>* enabled = nullptr) {
  std::vector<objects::GameObjectOrderCommandDescPtr> buttons;
  soldier.GetOrderCommands(buttons);
  std::vector<std::int32_t> ids;
  for (const auto& button : buttons) {
    ids.push_back(button->CommandId);
    // Values are added to the caller's list without emptying it, so a list that is used a second
    // time has to be cleared first.
    if (enabled) enabled->push_back(button->Enabled);
  }
  return ids;
}

TEST_F(SoldierTest, OrderButtonsFollowTheSoldiersAbilities) {
  const SoldierPtr rifleman = PlaceSoldier(L"rifleman.dsc", {20, 0, 20});
  const SoldierPtr sapper = PlaceSoldier(L"sapper.dsc", {24, 0, 20});
  const SoldierPtr medic = PlaceSoldier(L"medic.dsc", {28, 0, 20});
  const SoldierPtr supplier = PlaceSoldier(L"supplier.dsc", {32, 0, 20});
  // Every soldier here has 14 and 15 in front and 7 at the end. Special abilities go in between,
  // so the first special button is at index 2.
  EXPECT_EQ(ButtonIds(*rifleman), (std::vector<std::int32_t>{14, 15, 7}));
  EXPECT_EQ(ButtonIds(*sapper), (std::vector<std::int32_t>{14, 15, 24, 25, 7}));
  EXPECT_EQ(ButtonIds(*supplier), (std::vector<std::int32_t>{14, 15, 27, 7}));
  std::vector<bool> enabled;
  EXPECT_EQ(ButtonIds(*medic, &enabled), (std::vector<std::int32_t>{14, 15, 28, 7}));
  EXPECT_TRUE(enabled[2]);
  // Without ammunition the healing button stays in the list but is disabled, so the layout of the
  // buttons does not change.
  medic->ConsumeAmmo(medic->GetAmmo());
  enabled.clear();
  ButtonIds(*medic, &enabled);
  EXPECT_FALSE(enabled[2]);
}

TEST_F(SoldierTest, ContextOrdersOverAlliesEnemiesAndNeutralObjects) {
  const objects::PlayerPtr red = AddPlayer(L"Red", 1);
  const objects::PlayerPtr blue = AddPlayer(L"Blue", 2);
  const SoldierPtr medic = PlaceSoldier(L"medic.dsc", {20, 0, 20});
  const SoldierPtr rifleman = PlaceSoldier(L"rifleman.dsc", {20, 0, 30});
  const SoldierPtr ally = PlaceSoldier(L"rifleman.dsc", {24, 0, 20});
  const SoldierPtr enemy = PlaceSoldier(L"rifleman.dsc", {28, 0, 20});
  const UnitPtr ownTruck = PlaceAs<Unit>(L"truck.dsc", {40, 0, 20});
  const UnitPtr emptyTruck = PlaceAs<Unit>(L"truck.dsc", {40, 0, 40});
  const auto trench = PlaceAs<objects::Trench>(L"Trench.dsc", {60, 0, 20});
  const auto house = PlaceAs<objects::House>(L"house.dsc", {60, 0, 60});
  const SoldierPtr armed = PlaceSoldier(L"armed.dsc", {20, 0, 34});
  const SoldierPtr mortar = PlaceSoldier(L"mortar.dsc", {20, 0, 38});
  const SoldierPtr grenadier = PlaceSoldier(L"grenadier.dsc", {20, 0, 42});
  for (const GameObjectPtr& own : {GameObjectPtr(medic), GameObjectPtr(rifleman), GameObjectPtr(ally), GameObjectPtr(ownTruck),
                                   GameObjectPtr(armed), GameObjectPtr(mortar), GameObjectPtr(grenadier)}) {
    own->SetPlayer(red);
  }
  enemy->SetPlayer(blue);
  struct Case {
    const char* what;
    Soldier* soldier;
    GameObject* pointed;
    std::int32_t id;  // -1: none
    std::int32_t priority;
  };
  // The enemy stands about 23 units from the grenadier, inside the rifle's dead zone of 500, so
  // the grenade answers: the same order 16 as for a rifle, but with priority 9. A gun that can
  // only lob gives order 17. Pointing at an ally yields the plain move 14, with 9 instead of the
  // 10 that bare ground gives.
  const Case cases[] = {
      {"itself", medic.get(), medic.get(), -1, 0},
      {"the ground", medic.get(), nullptr, 14, 10},
      {"an allied soldier to a medic", medic.get(), ally.get(), 28, 10},
      {"an allied soldier to a rifleman", rifleman.get(), ally.get(), 14, 9},
      {"an own truck", rifleman.get(), ownTruck.get(), 20, 10},
      {"an enemy without a gun", rifleman.get(), enemy.get(), -1, 0},
      {"an enemy to a rifle", armed.get(), enemy.get(), 16, 10},
      {"an enemy to a mortar", mortar.get(), enemy.get(), 17, 10},
      {"an enemy to a grenade", grenadier.get(), enemy.get(), 16, 9},
      {"an ownerless truck", rifleman.get(), emptyTruck.get(), 20, 10},
      {"a free trench", rifleman.get(), trench.get(), 20, 10},
      {"a house", rifleman.get(), house.get(), 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const objects::GameObjectContextCommandDescPtr order =
        c.soldier->GetContextCommand(c.pointed, math::vec3(24, 1, 20), math::vec3(26, 1, 20));
    if (c.id < 0) {
      EXPECT_FALSE(order);
      // There is no order to look at, and reading its fields would go through a null pointer.
      continue;
    }
    ASSERT_TRUE(order);
    EXPECT_EQ(order->CommandId, c.id);
    EXPECT_EQ(order->Priority, c.priority);
  }
}

// ---- The script table -----------------------------------------------------------------------------------------

TEST_F(SoldierTest, TheSoldierTableSetsStancesAndOrdersMines) {
  sim_->WriteScript(L"soldier.lua", "function Main() end");
  WriteSoldier(L"scripted.dsc", [](SoldierDesc& desc) {
    desc.LuaScriptName = L"soldier.lua";
    desc.SapperDesc.SetMineTime = 5;
    desc.SapperDesc.MineAmmoIndex = 1;
    desc.SapperDesc.MineDescName = L"ap_mine.dsc";
  });
  map::testing::BuildLevelMap(map::GameMap::Instance());
  const SoldierPtr soldier = PlaceSoldier(L"scripted.dsc", {20, 0, 20});
  // The script numbers run opposite to the stances: Stand is 3 for stance 1, Crouch is 2 for
  // stance 2 and Prone is 1 for stance 3. Any other number, such as 0, 5 or -1, makes the soldier
  // stand, which is stance 1.
  EXPECT_EQ(Results(*soldier, L"soldier.Stand, soldier.Crouch, soldier.Prone"), "3,2,1");
  struct Case {
    const wchar_t* argument;
    std::int32_t stance;
  };
  for (const Case& c : {Case{L"soldier.Prone", 3}, Case{L"soldier.Crouch", 2}, Case{L"soldier.Stand", 1},
                        Case{L"0", 1}, Case{L"5", 1}, Case{L"-1", 1}, Case{L"1", 3}}) {
    SCOPED_TRACE(common::WideToNarrow(c.argument));
    // No row expects the Slowly stance, so a call that changed nothing would show up as a failure.
    soldier->SetMovementMode(Soldier::Slowly);
    Results(*soldier, std::wstring(L"soldier.SetMovementMode(") + c.argument + L")");
    EXPECT_EQ(soldier->MovementMode, c.stance);
  }
  // The first six characters are enough: pcall returns false and then an error text whose wording
  // is not checked. A wrong argument type must raise a script error and not be converted.
  EXPECT_EQ(Results(*soldier, L"pcall(soldier.SetMovementMode, 'x')").substr(0, 6), "false,");
  EXPECT_EQ(Results(*soldier, L"pcall(soldier.SetUnconsciousState, 1)").substr(0, 6), "false,");
  EXPECT_EQ(Results(*soldier, L"soldier.GetPlayerMovementMode()"), "3");
  EXPECT_EQ(Results(*soldier, L"soldier.IsInTrench()"), "false");

  Results(*soldier, L"soldier.SetUnconsciousState(true)");
  EXPECT_EQ(soldier->Unconscious, 1);
  Results(*soldier, L"soldier.SetUnconsciousState(false)");
  EXPECT_EQ(soldier->Unconscious, 0);

  // A point outside the map posts nothing; inside it a script's mine order.
  Results(*soldier, L"soldier.Mine({5000, 0, 5000})");
  // The map is far smaller than 5000 units, so the point lies outside and the order is dropped
  // before it reaches the list.
  EXPECT_TRUE(soldier->AttackCommands.empty());
  Results(*soldier, L"soldier.Mine({30, 0, 20})");
  ASSERT_EQ(soldier->AttackCommands.size(), 1u);
  EXPECT_FALSE(soldier->AttackCommands.front()->IsHuman);
}

// ---- Determinism ---------------------------------------------------------------------------------------------------

TEST_F(SoldierTest, TwoRunsOfSoldiersAtWorkGiveTheSameStates) {
  std::vector<std::vector<std::uint8_t>> runs[2];
  for (auto& run : runs) {
    // The first run restarts as well, so that both begin with a new simulation and the data
    // written in the same way.
    Restart();
    const objects::PlayerPtr red = AddPlayer(L"Red", 1);
    const SoldierPtr sapper = PlaceSoldier(L"sapper.dsc", {20, 0, 20});
    const SoldierPtr medic = PlaceSoldier(L"medic.dsc", {24, 0, 24});
    const SoldierPtr walker = PlaceSoldier(L"rifleman.dsc", {30, 0, 20});
    for (const SoldierPtr& soldier : {sapper, medic, walker}) soldier->SetPlayer(red);
    walker->SetHealth(90.0f);
    sim_->Start();
    Order(sapper, new objects::MineCommand(math::vec3(28, 0, 28), true));
    // The patient is given a walk of his own at the same time, so the medic has to deal with a
    // moving target.
    Order(medic, new objects::HealCommand(walker, true));
    Order(walker, new objects::MoveToCommand(math::vec3(50, 0, 40), true, 0.0f));
    sim_->Run(30);
    walker->SetMovementMode(Soldier::Crawling);
    // Dying brings in the random delay and turn, which must come out alike in both runs. The delay
    // of at most 9 ticks and the death track fit into the 30 ticks that follow.
    walker->Die();
    sim_->Run(30);
    run = sim_->Checks();
  }
  // The sizes must agree before the loop, which uses one index for both runs. The first tick
  // reported there is where the two runs part.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t i = 0; i < runs[0].size(); ++i) EXPECT_EQ(runs[0][i], runs[1][i]) << "tick " << i;
}

}  // namespace soldier_tests
