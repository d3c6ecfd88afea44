// The sample missions of the sample data tree (built by the target sample_data into ../SampleData,
// seen from this binary's folder), loaded by the session as the program loads them and played for a
// fixed number of ticks: twice, the computer side following the script's orders and the state check
// after every tick the same in both runs; and saved, loaded and saved again along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/NetCommand.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameFolders.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Airplane/Airfield.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/Ship/Ship.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Train/Train.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/MissionObjective.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "Scripts/EventTable.h"
#include "Scripts/LuaState.h"
#include "GameComponents/VisibilityMap/VisibilityMap.h"
#include "GeneratedMission.h"
#include "support/SavedGame.h"
#include "Platform/Debug/Sinks.h"

namespace {

const std::filesystem::path SampleTree = "../SampleData";
constexpr int SampleTicks = 200;

class SampleMissionTest : public ::testing::Test {
 protected:
  SampleMissionTest() : scoped_(clock_) {
    previousBoxes_ = platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& request) {
      boxes_.push_back(request.text);
      return platform::IDOK;
    });
  }
  ~SampleMissionTest() override {
    Clear();
    platform::SetMessageBoxSink(previousBoxes_);
  }

  static void Clear() {
    Game::Instance().Reset();
    objects::testing::ResetSimulationSingletons();
    gametest::ResetSessions();
  }

  // The mission of the sample tree loaded by a fresh session and started, as the program starts it.
  bool Start(const std::wstring& mission) {
    Clear();
    InitFileSystem(poly::BuiltInMounts(), std::filesystem::absolute(SampleTree).wstring() + L'/');
    descs::DescCache::Instance().Initialize(true);
    Game& game = Game::Instance();
    if (!game.LoadSavedGame(mission)) {
      ADD_FAILURE() << "the mission does not load: " << (boxes_.empty() ? "" : common::WideToNarrow(boxes_.back()));
      return false;
    }
    map::GameMap::Instance().LoadGridMap();
    game.StartMission();
    game.SetFixedStep(true);
    return true;
  }

  // One tick of the started mission.
  static void Step() {
    Game& game = Game::Instance();
    if (game.GetEpoch() >= 0) game.StepTimers(0.1f);
    const int before = game.GetEpoch();
    game.Update();
    EXPECT_EQ(game.GetEpoch(), before + 1) << "one tick a step";
  }

  // The lake's player orders its gunboat to fire on the submarine, while both are afloat.
  static void OrderGunboatToFire() {
    const map::GameMap& map = map::GameMap::Instance();
    const objects::GameObjectPtr gunboat = map.GetObjectByName(L"Player gunboat");
    const objects::GameObjectPtr submarine = map.GetObjectByName(L"Enemy submarine");
    if (gunboat->GetId() == 0 || submarine->GetId() == 0 || gunboat->IsDyingOrDead() || submarine->IsDyingOrDead()) return;
    NetCommand attack;
    attack.id = NetCommand::AttackObject;
    attack.objectId = gunboat->GetId();
    attack.parameter = submarine->GetId();
    IssueOrder(attack);
  }

  // The lake's gunboat as the lake's demo commands it, the orders of the coming tick: north across
  // the lake at once, closing on the submarine, and from the first second on, every three seconds,
  // fire on it.
  static void CommandTheGunboat(int tick) {
    const objects::GameObjectPtr gunboat = map::GameMap::Instance().GetObjectByName(L"Player gunboat");
    if (tick == 1 && gunboat->GetId() != 0 && !gunboat->IsDyingOrDead()) {
      NetCommand move;
      move.id = NetCommand::MoveTo;
      move.objectId = gunboat->GetId();
      move.x = 45.0f;
      move.z = 100.0f;
      IssueOrder(move);
    }
    if (tick >= 10 && (tick - 10) % 30 == 0) OrderGunboatToFire();
  }

  // One tick of the lake, its gunboat commanded as its demo commands it.
  static void StepCommanded() {
    CommandTheGunboat(Game::Instance().GetEpoch() + 1);
    Step();
  }

  // A unit's health, 0 for one gone.
  static float HealthOf(const wchar_t* name) {
    const objects::GameObjectPtr object = map::GameMap::Instance().GetObjectByName(name);
    return object->GetId() == 0 || object->IsDyingOrDead() ? 0.0f : object->GetHealth();
  }

  // The mission from a fresh session, one tick a step (the orders, if any, given before each); the
  // check's digest after each tick.
  std::vector<std::uint64_t> Play(const std::wstring& mission = L"Sample", void (*orders)(int) = nullptr) {
    if (!Start(mission)) return {};
    std::vector<std::uint64_t> digests;
    while (Game::Instance().GetEpoch() + 1 < SampleTicks) {
      if (orders != nullptr) orders(Game::Instance().GetEpoch() + 1);
      Step();
      objects::StateWriter out;
      objects::WriteWorldStateCheck(out);
      digests.push_back(out.Digest());
    }
    return digests;
  }

 private:
  platform::ManualClock clock_;
  platform::ScopedClock scoped_;
  platform::MessageBoxSink previousBoxes_;
  std::vector<std::wstring> boxes_;
};

// What is above the ground or the water under it flies, falls or went off there: each tick, every
// object on the map more than a unit over the surface is an aircraft, a burst, or something that has
// moved since the tick before (a shot in flight, a plane coming down). Where a bridge's deck carries a
// road, the surface is the deck's.
class AirWatch {
 public:
  void Look(int tick) {
    std::map<std::int32_t, math::vec3> now;
    for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
      const math::vec3 at = object->CurrentState().GetPosition();
      now[object->GetId()] = at;
      float surface = 0.0f;
      if (!map::GameMap::Instance().GetSurfaceHeight(at, surface) || at.y <= surface + 1.0f) continue;
      if ((object->GetFlags() & objects::flags::Aerial) || object->GetObjectTypeName() == L"Detonation") continue;
      const auto before = last_.find(object->GetId());
      if (before == last_.end() || math::Length(at - before->second) > 0.01f) continue;
      ADD_FAILURE() << common::WideToNarrow(object->GetObjectTypeName()) << " \"" << common::WideToNarrow(object->Name)
                    << "\" stands still " << at.y - surface << " over the surface at (" << at.x << ", " << at.z
                    << "), tick " << tick;
    }
    last_.swap(now);
  }

 private:
  std::map<std::int32_t, math::vec3> last_;
};

// Whether the two objects' bounding boxes overlap where their current states put them.
bool BoxesOverlap(const objects::GameObject& a, const objects::GameObject& b) {
  return a.GetLocalBoundingBox().TestTransformedBox(b.GetLocalBoundingBox(),
                                                    b.CurrentState().Matrix * a.CurrentState().Inverse);
}

// A coupler's place in the world, where the car's current state puts it.
math::vec3 CouplerAt(const objects::Train& car, std::int32_t locator) {
  math::vec3 local;
  car.GetModel().GetLocatorPosition(local, locator);
  return math::Transform(local, car.CurrentState().Matrix);
}

TEST_F(SampleMissionTest, TwoPlaysOfTheSampleMissionCheckAlikeAfterEveryTick) {
  ASSERT_TRUE(std::filesystem::is_regular_file(SampleTree / "Media/Games/Sample/Game.dat"))
      << "no sample data tree: build the target sample_data";
  const std::vector<std::uint64_t> first = Play();
  // Both sides' units are on the map: six each, as the mission script places them.
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  for (const wchar_t* name : {L"Player", L"Enemy"}) {
    const objects::PlayerPtr player = manager.FindPlayerByName(name);
    ASSERT_NE(player, manager.GetNullPlayer());
    EXPECT_GE(player->Units.size(), 6u) << common::WideToNarrow(name);
  }
  // The computer side was ordered west, towards the lake: its units have left the east edge.
  const objects::PlayerPtr enemy = manager.FindPlayerByName(L"Enemy");
  int advanced = 0;
  for (const objects::GameObjectPtr& unit : enemy->Units) {
    if (unit->CurrentState().GetPosition().x < 290.0f) ++advanced;
  }
  EXPECT_GT(advanced, 0);
  const std::vector<std::uint64_t> second = Play();
  ASSERT_EQ(first.size(), static_cast<std::size_t>(SampleTicks));
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t tick = 0; tick < first.size(); ++tick) {
    ASSERT_EQ(first[tick], second[tick]) << "the runs part at tick " << tick;
  }
  // The mission changes as it runs: not every tick leaves the same state.
  EXPECT_NE(first.front(), first.back());
}

// So does the lake, its gunboat and the submarine fighting: hits, the torpedo and the submarine's
// answers come alike in both plays.
TEST_F(SampleMissionTest, TwoPlaysOfTheLakeFoughtCheckAlikeAfterEveryTick) {
  const std::vector<std::uint64_t> first = Play(L"Lake", &CommandTheGunboat);
  EXPECT_LT(HealthOf(L"Enemy submarine"), 900.0f) << "the gunboat never hit the submarine";
  const std::vector<std::uint64_t> second = Play(L"Lake", &CommandTheGunboat);
  ASSERT_EQ(first.size(), static_cast<std::size_t>(SampleTicks));
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t tick = 0; tick < first.size(); ++tick) {
    ASSERT_EQ(first[tick], second[tick]) << "the runs part at tick " << tick;
  }
}

// Every mission of the sample tree, saved as it starts and whenever its play brings a kind of object
// onto the map that no save held yet (airplanes in the air, shells flying, explosions burning, ...),
// loads back and saves again into the same bytes, binary and XML. A loaded game is not started again
// (its units would stand idle), so after each save the mission plays afresh from its start.
TEST_F(SampleMissionTest, EveryMissionsObjectsSaveLoadAndSaveAgainAlike) {
  std::vector<std::wstring> missions;
  for (const auto& entry : std::filesystem::directory_iterator(SampleTree / "Media/Games")) {
    if (std::filesystem::is_regular_file(entry.path() / "Game.dat")) missions.push_back(entry.path().filename().wstring());
  }
  ASSERT_FALSE(missions.empty()) << "no sample data tree: build the target sample_data";
  std::sort(missions.begin(), missions.end());
  // Long enough for the sample's airplanes to drop their bombs.
  constexpr int Ticks = 1000;
  std::set<std::wstring> saved;
  for (const std::wstring& mission : missions) {
    SCOPED_TRACE(common::WideToNarrow(mission));
    for (int from = 0; from < Ticks;) {
      ASSERT_TRUE(Start(mission));
      int tick = 0;
      for (; tick < Ticks; ++tick) {
        // The lake's gunboat sails and fires on its player's orders alone: the test gives them as
        // the lake's demo does.
        if (mission == L"Lake") CommandTheGunboat(tick + 1);
        Step();
        std::set<std::wstring> kinds;
        for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
          kinds.insert(object->GetObjectTypeName());
        }
        if (tick < from) continue;
        if (tick > 0 && std::includes(saved.begin(), saved.end(), kinds.begin(), kinds.end())) continue;
        saved.insert(kinds.begin(), kinds.end());
        break;
      }
      if (tick == Ticks) break;
      SCOPED_TRACE(tick);
      for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        const std::string bytes = objects::testing::SaveGame(xml);
        // The players' sight starts afresh with the loaded players.
        map::VisibilityMap& sight = map::GameMap::Instance().GetVisibilityMap();
        sight.Clear();
        ASSERT_EQ(objects::testing::LoadGame(bytes, xml), 0);
        sight.Reset();
        const std::string again = objects::testing::SaveGame(xml);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_TRUE(again == bytes) << "first difference at byte "
                                    << std::distance(bytes.begin(), std::mismatch(bytes.begin(), bytes.end(),
                                                                                  again.begin()).first);
      }
      from = tick + 1;
    }
  }
  // The kinds the sample missions hold, and those their play makes: the valley's fight with its rail
  // cars, trenches, mines and signals; the lake's boats with the gunboat's tracers, the bridge, its
  // charge and watch, the submarine's torpedo, and the fire.
  for (const wchar_t* kind : {L"Soldier", L"Tank", L"Cannon", L"Vehicle", L"Airfield", L"Airplane", L"Tree", L"House",
                              L"Shell", L"Detonation", L"Train", L"Trench", L"Mine", L"Stand", L"Ship", L"Submarine",
                              L"Bridge", L"Demolition", L"Trigger", L"Effect", L"Tracer", L"Torpedo"}) {
    EXPECT_EQ(saved.count(kind), 1u) << common::WideToNarrow(kind);
  }
}

// Nobody orders the player's airplanes: their airfield sends them on the sortie the mission's script
// orders, out along the runway, up into the air, on the bombing run, back to land and park.
TEST_F(SampleMissionTest, ThePlayersAirplanesFlyTheirSortieThroughTheirAirfield) {
  ASSERT_TRUE(Start(L"Sample"));
  std::map<std::int32_t, std::vector<std::int32_t>> flights;  // each plane's modes in their order
  for (int tick = 0; tick < 3000; ++tick) {
    Step();
    std::vector<const objects::Airplane*> planes;
    for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
      if (const auto* airfield = dynamic_cast<const objects::Airfield*>(object.get())) {
        for (const objects::GameObjectPtr& parked : airfield->GetPassengers().Members()) {
          if (const auto* plane = dynamic_cast<const objects::Airplane*>(parked.get())) planes.push_back(plane);
        }
      }
      if (const auto* plane = dynamic_cast<const objects::Airplane*>(object.get())) planes.push_back(plane);
    }
    for (const objects::Airplane* plane : planes) {
      if (plane->GetOwnerPlayer()->Name != L"Player") continue;
      EXPECT_FALSE(plane->GetOptions() & objects::options::Controllable);
      std::vector<std::int32_t>& modes = flights[plane->GetId()];
      if (modes.empty() || modes.back() != plane->Current().Mode) modes.push_back(plane->Current().Mode);
    }
  }
  const std::vector<std::int32_t> sortie = {objects::Parked,     objects::TaxiToStart, objects::TakeOffRun,
                                            objects::Climb,      objects::Flying,      objects::AttackRun,
                                            objects::Flying,     objects::Approach,    objects::Descent,
                                            objects::LandingRun, objects::TaxiToParking, objects::Parked};
  ASSERT_EQ(flights.size(), 2u);
  for (const auto& [id, modes] : flights) EXPECT_EQ(modes, sortie) << "airplane " << id;
}

// The sample ends as its objectives promise, as a state of the game that every machine reaches alike:
// "Player" holds the west side of the valley for five minutes (its objective "Hold" completed, the
// other side's "Break through" failed, the mission's "Win" naming "Player"), unless its line falls
// before (the riflemen of the line, the field gun and the light tank dead: "Hold" failed, "Break
// through" completed, "Defeat" naming "Player"). Until then both objectives stay active and nothing
// tells the game screens the mission is over.
TEST_F(SampleMissionTest, TheSampleIsWonByHoldingFiveMinutesAndLostWhenTheLineFalls) {
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  scripts::EventTable& events = scripts::EventTable::Instance();
  const auto objective = [&manager](const wchar_t* player) {
    const objects::PlayerPtr side = manager.FindPlayerByName(player);
    EXPECT_EQ(side->MissionObjectives.size(), 1u) << common::WideToNarrow(player);
    return side->MissionObjectives.empty() ? scripts::MissionObjectivePtr() : side->MissionObjectives.front();
  };
  const auto expectOutcome = [&](std::int32_t hold, std::int32_t breakThrough, const wchar_t* event) {
    EXPECT_EQ(objective(L"Player")->State, hold);
    EXPECT_EQ(objective(L"Enemy")->State, breakThrough);
    // Set aside for the game screens at the end of the tick the objective set it in.
    EXPECT_FALSE(events.IsPresent(event));
    scripts::EventPtr end;
    ASSERT_TRUE(events.TakeAside(event, end)) << "no " << common::WideToNarrow(event);
    ASSERT_TRUE(end) << "no " << common::WideToNarrow(event);
    ASSERT_NE(end->Value.Get<std::wstring>(), nullptr);
    EXPECT_EQ(*end->Value.Get<std::wstring>(), L"Player");
  };
  // A former game's end, which the mission clears as it starts.
  events.Set(L"Defeat", nullptr);
  {
    SCOPED_TRACE("held");
    ASSERT_TRUE(Start(L"Sample"));
    EXPECT_FALSE(events.IsPresent(L"Defeat"));
    EXPECT_EQ(objective(L"Player")->Name, L"Hold");
    EXPECT_EQ(objective(L"Enemy")->Name, L"Break through");
    EXPECT_FALSE(objective(L"Enemy")->BriefText.empty());
    while (Game::Instance().GetEpoch() < 2990) Step();
    EXPECT_EQ(objective(L"Player")->State, scripts::MissionObjective::Active);
    EXPECT_EQ(objective(L"Enemy")->State, scripts::MissionObjective::Active);
    EXPECT_FALSE(events.IsPresent(L"Win"));
    EXPECT_FALSE(events.IsPresent(L"Defeat"));
    while (Game::Instance().GetEpoch() < 3010) Step();
    expectOutcome(scripts::MissionObjective::Completed, scripts::MissionObjective::Failed, L"Win");
    EXPECT_FALSE(events.IsPresent(L"Defeat"));
    events.Clear(L"Win");
  }
  {
    SCOPED_TRACE("the line fell");
    ASSERT_TRUE(Start(L"Sample"));
    while (Game::Instance().GetEpoch() < 100) Step();
    // The line as the objective's script holds it (the sample's Record/Front.lua): its global "line".
    std::vector<std::wstring> line;
    scripts::LuaState& script = objective(L"Player")->ScriptState;
    const int top = script.GetTop();
    script.GetGlobal("line");
    for (int i = 1; script.RawGetI(-1, i) == 1 && script.IsString(-1); script.Pop(), ++i) line.push_back(script.ToString(-1));
    script.SetTop(top);
    ASSERT_EQ(line.size(), 8u);
    // All but one: the line stands while one of it does.
    for (auto name = line.begin(); name + 1 != line.end(); ++name) {
      const objects::GameObjectPtr unit = map::GameMap::Instance().GetObjectByName(*name);
      ASSERT_NE(unit->GetId(), 0) << common::WideToNarrow(*name);
      unit->SetHealth(0.0f);
      unit->Die();
    }
    while (Game::Instance().GetEpoch() < 200) Step();
    EXPECT_EQ(objective(L"Player")->State, scripts::MissionObjective::Active);
    EXPECT_FALSE(events.IsPresent(L"Defeat"));
    const objects::GameObjectPtr last = map::GameMap::Instance().GetObjectByName(line.back());
    last->SetHealth(0.0f);
    last->Die();
    while (Game::Instance().GetEpoch() < 230) Step();
    expectOutcome(scripts::MissionObjective::Failed, scripts::MissionObjective::Completed, L"Defeat");
    EXPECT_FALSE(events.IsPresent(L"Win"));
    events.Clear(L"Defeat");
  }
}

// The lake's ends, told by its objective "Cross" as the sample's are by "Hold", and each the player's
// doing. Left alone, the submarine makes for the river's mouth and shells the truck waiting at the
// bridge until it is destroyed: lost. The gunboat commanded against it (sailing north towards it and
// firing every three seconds, as the demo does) brings it down to half its health, it breaks off, the
// truck crosses and the mission is won. The truck destroyed otherwise loses it as well. Each end's
// event names the player's side.
TEST_F(SampleMissionTest, TheLakeIsLostToTheSubmarineLeftAloneAndWonByTheGunboatDrivingItOff) {
  scripts::EventTable& events = scripts::EventTable::Instance();
  const auto cross = [] {
    const objects::PlayerPtr player = managers::ObjectManager::Instance().FindPlayerByName(L"Player");
    EXPECT_EQ(player->MissionObjectives.size(), 1u);
    return player->MissionObjectives.empty() ? scripts::MissionObjectivePtr() : player->MissionObjectives.front();
  };
  // The end is set aside for the game screens at the end of the tick the objective set it in.
  scripts::EventPtr end;
  const auto ended = [&](const wchar_t* event) { return events.TakeAside(event, end); };
  const auto expectEnd = [&](std::int32_t state, const wchar_t* event, const wchar_t* other) {
    EXPECT_EQ(cross()->State, state);
    ASSERT_TRUE(end) << "no " << common::WideToNarrow(event);
    ASSERT_NE(end->Value.Get<std::wstring>(), nullptr);
    EXPECT_EQ(*end->Value.Get<std::wstring>(), L"Player");
    EXPECT_FALSE(events.IsPresent(event));
    scripts::EventPtr none;
    EXPECT_FALSE(events.IsPresent(other) || events.TakeAside(other, none));
    end.reset();
  };
  const auto truckX = [] {
    const objects::GameObjectPtr truck = map::GameMap::Instance().GetObjectByName(L"Player truck");
    return truck->GetId() == 0 ? 0.0f : truck->CurrentState().GetPosition().x;
  };
  // A former game's end and its blown bridge, which the mission clears as it starts.
  events.Set(L"Win", nullptr);
  events.Set(L"BlowBridge", nullptr);
  {
    SCOPED_TRACE("left alone");
    ASSERT_TRUE(Start(L"Lake"));
    EXPECT_FALSE(events.IsPresent(L"Win"));
    EXPECT_FALSE(events.IsPresent(L"BlowBridge"));
    EXPECT_EQ(cross()->Name, L"Cross");
    auto* gunboat = map::GameMap::Instance().GetObjectByName(L"Player gunboat")->AsUnit();
    ASSERT_NE(gunboat, nullptr);
    const std::int32_t rounds = gunboat->GetAmmo1() + gunboat->GetAmmo2();
    // The truck's health as the shells take it, hit by hit.
    std::vector<float> truck = {HealthOf(L"Player truck")};
    float farthest = truckX();
    while (!ended(L"Defeat") && Game::Instance().GetEpoch() < 1200) {
      Step();
      if (HealthOf(L"Player truck") != truck.back()) truck.push_back(HealthOf(L"Player truck"));
      farthest = std::max(farthest, truckX());
    }
    expectEnd(scripts::MissionObjective::Failed, L"Defeat", L"Win");
    EXPECT_EQ(truck.front(), 150.0f);
    EXPECT_GE(truck.size(), 3u) << "the truck was not shot to pieces";
    EXPECT_EQ(truck.back(), 0.0f);
    EXPECT_LT(farthest, 40.0f) << "the truck went over the bridge";
    EXPECT_EQ(HealthOf(L"Enemy submarine"), 900.0f);
    EXPECT_EQ(gunboat->GetAmmo1() + gunboat->GetAmmo2(), rounds) << "the gunboat fired unordered";
    // The submarine shelled it from the river's mouth, where it lies.
    const math::vec3 at = map::GameMap::Instance().GetObjectByName(L"Enemy submarine")->CurrentState().GetPosition();
    EXPECT_LT(math::Length(math::vec3(at.x - 62.0f, 0.0f, at.z - 150.0f)), 12.0f);
  }
  {
    SCOPED_TRACE("driven off");
    ASSERT_TRUE(Start(L"Lake"));
    // The objective looks once a second (its record's period of ten ticks).
    int crossed = -1;
    float lowest = HealthOf(L"Enemy submarine");
    float healthAtCrossing = -1.0f;
    while (!ended(L"Win") && Game::Instance().GetEpoch() < 900) {
      if (crossed < 0 && truckX() > 150.0f) {
        crossed = Game::Instance().GetEpoch();
        healthAtCrossing = HealthOf(L"Enemy submarine");
      }
      lowest = std::min(lowest, HealthOf(L"Enemy submarine"));
      StepCommanded();
    }
    ASSERT_GE(crossed, 0) << "won before the truck crossed, or it never crossed";
    EXPECT_LE(Game::Instance().GetEpoch(), crossed + 11) << "the win came late";
    expectEnd(scripts::MissionObjective::Completed, L"Win", L"Defeat");
    // Only once the gunboat had brought the submarine down to half its health did the truck cross.
    EXPECT_LE(healthAtCrossing, 450.0f);
    EXPECT_LE(lowest, 450.0f);
    EXPECT_GT(HealthOf(L"Player truck"), 0.0f);
  }
  {
    SCOPED_TRACE("the truck lost");
    ASSERT_TRUE(Start(L"Lake"));
    while (Game::Instance().GetEpoch() < 50) Step();
    const objects::GameObjectPtr truck = map::GameMap::Instance().GetObjectByName(L"Player truck");
    truck->SetHealth(0.0f);
    truck->Die();
    while (!ended(L"Defeat") && Game::Instance().GetEpoch() < 80) Step();
    expectEnd(scripts::MissionObjective::Failed, L"Defeat", L"Win");
  }
}

// The lake's gunboat is the player's to command, as its briefing says: the mission gives the ship to
// its side (a ship takes no player's orders otherwise). It is selected as a click selects, offers a
// ship's order buttons, sails where its player sends it and fires its turrets at the submarine on
// its player's order; nothing else orders it.
TEST_F(SampleMissionTest, TheLakesGunboatAnswersItsPlayersOrders) {
  ASSERT_TRUE(Start(L"Lake"));
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr gunboat = map.GetObjectByName(L"Player gunboat");
  const objects::GameObjectPtr submarine = map.GetObjectByName(L"Enemy submarine");
  ASSERT_NE(gunboat->GetId(), 0);
  ASSERT_NE(submarine->GetId(), 0);
  EXPECT_TRUE(GameWindow::IsSelectable(*gunboat));
  std::vector<objects::GameObjectOrderCommandDescPtr> buttons;
  gunboat->GetOrderCommands(buttons);
  std::set<std::int32_t> offered;
  for (const objects::GameObjectOrderCommandDescPtr& button : buttons) offered.insert(button->CommandId);
  for (const std::int32_t id : {NetCommand::MoveTo, NetCommand::AttackObject, NetCommand::AttackPlace, NetCommand::StopAll}) {
    EXPECT_EQ(offered.count(id), 1u) << "no order button " << id;
  }

  // Left alone it stays where the mission put it, floating: its height is the sea level's, as the
  // submarine's is.
  const auto flat = [](const math::vec3& at) { return math::vec3(at.x, 0.0f, at.z); };
  const math::vec3 start = flat(gunboat->CurrentState().GetPosition());
  const float sea = map::MapInfoData::Instance().SeaLevel;
  for (const objects::GameObjectPtr& boat : {gunboat, submarine}) {
    EXPECT_NEAR(boat->CurrentState().GetPosition().y, sea, 0.05f) << common::WideToNarrow(boat->Name);
  }
  while (Game::Instance().GetEpoch() < 60) Step();
  EXPECT_LT(math::Length(flat(gunboat->CurrentState().GetPosition()) - start), 1.0f) << "something else moved the gunboat";
  EXPECT_NEAR(gunboat->CurrentState().GetPosition().y, sea, 0.05f);

  NetCommand move;
  move.id = NetCommand::MoveTo;
  move.objectId = gunboat->GetId();
  move.x = 40.0f;
  move.z = -20.0f;
  IssueOrder(move);
  const math::vec3 goal(40.0f, 0.0f, -20.0f);
  const float before = math::Length(goal - start);
  while (Game::Instance().GetEpoch() < 260) Step();
  EXPECT_LT(math::Length(goal - flat(gunboat->CurrentState().GetPosition())), before - 20.0f) << "the gunboat did not sail";

  // The turrets' rounds, which they spend on nothing but their player's fire orders.
  auto* ship = gunboat->AsUnit();
  ASSERT_NE(ship, nullptr);
  const std::int32_t rounds = ship->GetAmmo1() + ship->GetAmmo2();
  while (Game::Instance().GetEpoch() < 320) Step();
  EXPECT_EQ(ship->GetAmmo1() + ship->GetAmmo2(), rounds) << "the turrets fired unordered";
  OrderGunboatToFire();
  // The turrets come about first, then fire their burst.
  const int ordered = Game::Instance().GetEpoch();
  while (ship->GetAmmo1() + ship->GetAmmo2() == rounds && Game::Instance().GetEpoch() < ordered + 150) Step();
  EXPECT_LT(ship->GetAmmo1() + ship->GetAmmo2(), rounds) << "the turrets did not fire on the submarine";
}

// The gunboat's turrets are units of their own seated on its deck, within the boat's box: their shots
// leave from outside its hull and deckhouse, the zones where the boats take hits, and the gun's go to
// the submarine. Fired every three seconds from where the gunboat lies, they hit the submarine, and
// none of them hurts the gunboat or its turrets.
TEST_F(SampleMissionTest, TheLakesGunboatHitsTheSubmarineAndNeverItself) {
  ASSERT_TRUE(Start(L"Lake"));
  auto* gunboat = dynamic_cast<objects::Ship*>(map::GameMap::Instance().GetObjectByName(L"Player gunboat").get());
  ASSERT_NE(gunboat, nullptr);
  ASSERT_EQ(gunboat->Turrets.Size(), 2u);
  const auto whole = [gunboat] {
    float health = gunboat->GetHealth();
    for (const objects::GameObjectPtr& turret : gunboat->Turrets.Members()) {
      health += turret->GetHealth();
    }
    return health;
  };
  const float full = whole();
  const std::int32_t rounds = gunboat->GetAmmo1() + gunboat->GetAmmo2();
  while (HealthOf(L"Enemy submarine") == 900.0f && Game::Instance().GetEpoch() < 300) {
    if (Game::Instance().GetEpoch() % 30 == 0) OrderGunboatToFire();
    Step();
    ASSERT_EQ(whole(), full) << "the gunboat hit itself, tick " << Game::Instance().GetEpoch();
  }
  EXPECT_LT(HealthOf(L"Enemy submarine"), 900.0f) << "the gunboat never hit the submarine";
  EXPECT_LT(gunboat->GetAmmo1() + gunboat->GetAmmo2(), rounds);
}

// The lake's submarine finds its way as any unit does, through water as deep as the lake, on the
// water alone (its terrain table gives it no speed on land): the script's order sends it north over
// the lake to the river's mouth, where it lies.
TEST_F(SampleMissionTest, TheLakesSubmarineSailsOverTheWaterToTheRiversMouth) {
  ASSERT_TRUE(Start(L"Lake"));
  const objects::GameObjectPtr submarine = map::GameMap::Instance().GetObjectByName(L"Enemy submarine");
  ASSERT_NE(submarine->GetId(), 0);
  const math::vec3 start = submarine->CurrentState().GetPosition();
  map::GridMap& grid = map::GameMap::Instance().GetGridMap();
  for (int tick = 0; tick < 400; ++tick) {
    Step();
    const math::vec3 at = submarine->CurrentState().GetPosition();
    const map::CellPtr cell = grid.GetCell(at);
    ASSERT_TRUE(cell) << "tick " << tick;
    EXPECT_GT(cell->WaterDepth, 0.0f) << "on land at (" << at.x << ", " << at.z << "), tick " << tick;
  }
  const math::vec3 at = submarine->CurrentState().GetPosition();
  EXPECT_LT(math::Length(math::vec3(at.x - 62.0f, 0.0f, at.z - 150.0f)), 12.0f) << "not at the river's mouth";
  EXPECT_GT(at.z, start.z + 60.0f);
}

// Hit by the gunboat, the lake's submarine answers it: it turns its bow on the gunboat when the
// script orders its tube to fire at the gunboat's place, and the torpedo leaves the bow, runs level
// on the water towards the gunboat and ends there, on the gunboat or the shore, or runs out within
// the mission's first minute.
TEST_F(SampleMissionTest, TheLakesSubmarineLoosesATorpedoThatRunsUntilItEnds) {
  ASSERT_TRUE(Start(L"Lake"));
  const objects::GameObjectPtr submarine = map::GameMap::Instance().GetObjectByName(L"Enemy submarine");
  ASSERT_NE(submarine->GetId(), 0);
  objects::GameObjectPtr torpedo;
  std::vector<math::vec3> run;
  int ended = -1;
  for (int tick = 0; tick < 600 && ended < 0; ++tick) {
    StepCommanded();
    if (!torpedo) {
      for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetObjects()) {
        if (object->GetObjectTypeName() == L"Torpedo") torpedo = object;
      }
      if (!torpedo) continue;
    }
    const auto& objects = map::GameMap::Instance().GetObjects();
    if (torpedo->IsDyingOrDead() || std::find(objects.begin(), objects.end(), torpedo) == objects.end()) {
      ended = tick;
    } else {
      run.push_back(torpedo->CurrentState().GetPosition());
    }
  }
  ASSERT_TRUE(torpedo) << "no torpedo left the tube";
  EXPECT_GE(ended, 0) << "the torpedo still runs";
  ASSERT_GE(run.size(), 2u) << "the torpedo was never seen in flight";
  const float sea = map::MapInfoData::Instance().SeaLevel;
  for (const math::vec3& at : run) EXPECT_NEAR(at.y, sea, 0.05f);
  // It ran towards the gunboat, west of the submarine.
  EXPECT_LT(run.back().x, run.front().x - 1.0f);
}

// The sample's train as the script drives it: the locomotive runs north into its two wagons, couples
// them and pushes them on. Every car stands along its rail from the start; once coupled, each
// coupling's two couplers meet and no two cars' boxes overlap, tick after tick, as the train runs on.
// Nothing on the valley stands still in the air meanwhile (the airplanes take off and bomb).
TEST_F(SampleMissionTest, TheSamplesTrainStandsOnItsRailAndRunsCoupledEndToEnd) {
  ASSERT_TRUE(Start(L"Sample"));
  std::vector<const objects::Train*> cars;
  for (const wchar_t* name : {L"Player locomotive", L"Player wagon 1", L"Player wagon 2"}) {
    cars.push_back(dynamic_cast<const objects::Train*>(map::GameMap::Instance().GetObjectByName(name).get()));
    ASSERT_NE(cars.back(), nullptr) << common::WideToNarrow(name);
  }
  AirWatch air;
  int coupled = -1;
  math::vec3 coupledAt;
  for (int tick = 0; tick < 600; ++tick) {
    Step();
    air.Look(tick);
    SCOPED_TRACE(tick);
    for (const objects::Train* car : cars) {
      const math::vec3 forward = math::TransformNormal(math::AxisX, car->CurrentState().Matrix);
      const math::vec3 rail = math::Normalize(car->RailSegment(car->Current().RailIndex));
      EXPECT_GT(std::fabs(math::Dot(forward, rail)), 0.99f) << common::WideToNarrow(car->Name) << " stands across its rail";
    }
    int linked = 0;
    for (const objects::Train* car : cars) {
      const objects::Train* back = car->BackCar();
      if (back == nullptr) continue;
      ++linked;
      // A car's back link is the car at its local back: its back coupler meets that car's front one.
      const float gap = math::Length(CouplerAt(*car, car->GetLeafDesc().ConnectorBack) -
                                     CouplerAt(*back, back->GetLeafDesc().ConnectorFront));
      if (coupled >= 0 && tick > coupled) {
        EXPECT_LT(gap, 0.15f) << common::WideToNarrow(car->Name) << " and " << common::WideToNarrow(back->Name);
      }
    }
    if (linked == 2 && coupled < 0) {
      coupled = tick;
      coupledAt = cars[0]->CurrentState().GetPosition();
    }
    // Coupled on contact, the cars touched in the tick of the coupling; the gap closes in the next.
    if (coupled < 0 || tick == coupled) continue;
    for (const objects::Train* a : cars) {
      for (const objects::Train* b : cars) {
        if (a != b) {
          EXPECT_FALSE(BoxesOverlap(*a, *b)) << common::WideToNarrow(a->Name) << " in " << common::WideToNarrow(b->Name);
        }
      }
    }
  }
  ASSERT_GE(coupled, 0) << "the locomotive never coupled both wagons";
  EXPECT_GT(cars[0]->CurrentState().GetPosition().z, coupledAt.z + 100.0f) << "the train did not run on";
}

// The lake's bridge carries the north road over the river: its deck runs along the road the truck
// takes, spans the river from bank to bank, and the truck crosses at the deck's height (once the
// gunboat, commanded as in the demo, has driven the submarine off). The charge then brings it down:
// it leaves its ruin with the broken deck hanging into the river, and smoke. Nothing on the lake
// stands still in the air meanwhile.
TEST_F(SampleMissionTest, TheLakesBridgeCarriesTheRoadOverTheRiverUntilItIsBlown) {
  ASSERT_TRUE(Start(L"Lake"));
  map::GameMap& map = map::GameMap::Instance();
  const objects::GameObjectPtr bridge = map.GetObjectByName(L"Bridge");
  const objects::GameObjectPtr truck = map.GetObjectByName(L"Player truck");
  ASSERT_NE(bridge->GetId(), 0);
  ASSERT_NE(truck->GetId(), 0);
  // The deck: the model's long horizontal axis, its top the box's.
  const math::box box = bridge->GetLocalBoundingBox();
  ASSERT_GT(box.half.x, 2.0f * box.half.z) << "the deck runs along the model's x";
  const math::mat4x4 placed = bridge->CurrentState().Matrix;
  const math::vec3 centre = placed.GetTranslation();
  const math::vec3 along = math::Normalize(math::TransformNormal(math::AxisX, placed));
  const float deckTop = centre.y + box.centre.y + box.half.y;
  const float sea = map::MapInfoData::Instance().SeaLevel;
  // The river under its middle, the banks under both its ends.
  const auto groundAt = [&map](const math::vec3& point) {
    float height = 0.0f;
    EXPECT_TRUE(map.GetBaseHeight(point, height, map::GameMap::BaseGround));
    return height;
  };
  EXPECT_LT(groundAt(centre), sea) << "no river under the bridge";
  for (const float end : {-1.0f, 1.0f}) {
    EXPECT_GT(groundAt(centre + along * (end * (box.half.x - 2.0f))), sea) << "an end of the deck stands in the river";
  }

  AirWatch air;
  const math::mat4x4 toBridge = bridge->CurrentState().Inverse;
  int onDeck = 0;
  float firstSide = 0.0f;
  float lastSide = 0.0f;
  math::vec3 before = truck->CurrentState().GetPosition();
  objects::GameObjectPtr ruin;
  for (int tick = 0; tick < 600; ++tick) {
    StepCommanded();
    air.Look(tick);
    SCOPED_TRACE(tick);
    const math::vec3 at = truck->CurrentState().GetPosition();
    const math::vec3 local = math::Transform(at, toBridge);
    if (std::fabs(local.x) > box.half.x && std::fabs(local.z) < box.half.z + 4.0f) {
      if (firstSide == 0.0f) firstSide = local.x;
      lastSide = local.x;
    }
    // Over the span, where the deck stands above the ground under it (its ends lie on the banks).
    if (std::fabs(local.x) < box.half.x && std::fabs(local.z) < box.half.z && groundAt(at) < deckTop - 0.5f) {
      ++onDeck;
      // Its height is its path cell's: the deck's, within the half unit a cell's heights span.
      EXPECT_NEAR(at.y, deckTop, 0.5f) << "the truck is not on the deck";
      const math::vec3 step = at - before;
      if (math::Length(step) > 0.1f) {
        EXPECT_GT(std::fabs(math::Dot(math::Normalize(step), along)), 0.9f) << "it drives across the deck";
      }
    }
    before = at;
    for (const objects::GameObjectPtr& object : map.GetObjects()) {
      if (object->GetObjectTypeName() == L"Ruine" && math::Length(object->CurrentState().GetPosition() - centre) < 1.0f) {
        ruin = object;
      }
    }
  }
  EXPECT_GT(onDeck, 5) << "the truck never drove over the deck";
  EXPECT_LT(firstSide * lastSide, 0.0f) << "the truck did not cross from one end to the other";
  // Blown: the bridge is gone, its ruin shows the deck broken into the river.
  EXPECT_TRUE(bridge->IsDyingOrDead());
  ASSERT_TRUE(ruin) << "the bridge left no ruin";
  const objects::ModelInstance& model = ruin->GetModel();
  EXPECT_FALSE(model.GetGroupVisible(model.GetFrameGroupId(L"Deck")));
  EXPECT_TRUE(model.GetGroupVisible(model.GetFrameGroupId(L"Fallen")));
  // The fallen deck lies on or beside the piers, never through them: no piece of it overlaps a pier
  // (their boxes a hundredth of a unit in from their faces, where the ruin's pose puts them), and just
  // over the middle of each pier's top lies a piece of it, which the pier carries.
  struct Piece {
    std::string name;
    math::box box;
    math::mat4x4 toObject;
    math::mat4x4 fromObject;
  };
  const models::Model& shared = *model.GetModel();
  const std::vector<models::SimBoneState>& pose = shared.SimPose(model.GetState());
  const std::vector<std::int32_t>& fallenFrames = shared.GetFrameGroup(model.GetFrameGroupId(L"Fallen")).SubFrames;
  std::vector<Piece> fallen;
  std::vector<Piece> piers;
  for (std::size_t f = 0; f < shared.Frames.size(); ++f) {
    const models::Frame& frame = shared.Frames[f];
    Piece piece{common::WideToNarrow(frame.FrameName), frame.Box, pose[frame.BoneId].Transform,
                shared.SimInverse(model.GetState(), static_cast<std::size_t>(frame.BoneId))};
    if (frame.FrameName.rfind(L"pier", 0) == 0) {
      piers.push_back(piece);
    } else if (std::find(fallenFrames.begin(), fallenFrames.end(), static_cast<std::int32_t>(f)) != fallenFrames.end()) {
      fallen.push_back(piece);
    }
  }
  ASSERT_EQ(piers.size(), 2u);
  ASSERT_FALSE(fallen.empty());
  const auto inner = [](math::box box) {
    box.half = box.half - math::vec3(0.01f, 0.01f, 0.01f);
    return box;
  };
  for (const Piece& pier : piers) {
    bool carried = false;
    const math::vec3 top = math::Transform(pier.box.centre + math::vec3(0.0f, pier.box.half.y + 0.05f, 0.0f), pier.toObject);
    for (const Piece& piece : fallen) {
      EXPECT_FALSE(inner(pier.box).TestTransformedBox(inner(piece.box), piece.toObject * pier.fromObject))
          << piece.name << " passes through " << pier.name;
      carried = carried || piece.box.Contains(math::Transform(top, piece.fromObject));
    }
    EXPECT_TRUE(carried) << "nothing of the fallen deck lies on " << pier.name;
  }
  bool smoke = false;
  for (const objects::GameObjectPtr& object : map.GetObjects()) {
    smoke = smoke || (object->GetObjectTypeName() == L"Effect" && std::fabs(object->CurrentState().GetPosition().x - centre.x) < box.half.x &&
                      std::fabs(object->CurrentState().GetPosition().z - centre.z) < box.half.z);
  }
  EXPECT_TRUE(smoke) << "no smoke rises from the wreck";
}

}  // namespace
