// The sample missions of the sample data tree (built by the target sample_data into ../SampleData,
// seen from this binary's folder), loaded by the session as the program loads them and played for a
// fixed number of ticks: twice, the computer side following the script's orders and the state check
// after every tick the same in both runs; and saved, loaded and saved again along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Game.h"
#include "Game/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Airplane/Airfield.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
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

  // The mission from a fresh session, one tick a step; the check's digest after each tick.
  std::vector<std::uint64_t> Play() {
    if (!Start(L"Sample")) return {};
    std::vector<std::uint64_t> digests;
    while (Game::Instance().GetEpoch() + 1 < SampleTicks) {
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
  // charge and watch, and the fire.
  for (const wchar_t* kind : {L"Soldier", L"Tank", L"Cannon", L"Vehicle", L"Airfield", L"Airplane", L"Tree", L"House",
                              L"Shell", L"Detonation", L"Train", L"Trench", L"Mine", L"Stand", L"Ship", L"Submarine",
                              L"Bridge", L"Demolition", L"Trigger", L"Effect", L"Tracer"}) {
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

// The lake's submarine finds its way as any unit does, through water as deep as the lake: the script's
// order sends it west along the lake.
TEST_F(SampleMissionTest, TheLakesSubmarineSailsWhereTheScriptSendsIt) {
  ASSERT_TRUE(Start(L"Lake"));
  const objects::GameObjectPtr submarine = map::GameMap::Instance().GetObjectByName(L"Enemy submarine");
  ASSERT_NE(submarine->GetId(), 0);
  const math::vec3 start = submarine->CurrentState().GetPosition();
  for (int tick = 0; tick < 150; ++tick) Step();
  EXPECT_LT(submarine->CurrentState().GetPosition().x, start.x - 20.0f);
}

}  // namespace
