// The sample mission of the sample data tree (built by the target sample_data into ../SampleData,
// seen from this binary's folder), loaded by the session as the program loads it and played for a
// fixed number of ticks, twice: the computer side follows the script's orders, and the state check
// after every tick is the same in both runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Descs/descs/DescCache.h"
#include "Foundation/common/TextConversion.h"
#include "Game/Game.h"
#include "Game/GameFolders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "GameComponents/GameObjects/GameObject/StateWriter.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/WorldStateCheck.h"
#include "GeneratedMission.h"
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

  // The mission from a fresh session, one tick a step; the check's digest after each tick.
  std::vector<std::uint64_t> Play() {
    Clear();
    InitFileSystem(poly::BuiltInMounts(), std::filesystem::absolute(SampleTree).wstring() + L'/');
    descs::DescCache::Instance().Initialize(true);
    Game& game = Game::Instance();
    if (!game.LoadSavedGame(L"Sample")) {
      ADD_FAILURE() << "the sample mission does not load: " << (boxes_.empty() ? "" : common::WideToNarrow(boxes_.back()));
      return {};
    }
    map::GameMap::Instance().LoadGridMap();
    game.StartMission();
    game.SetFixedStep(true);
    std::vector<std::uint64_t> digests;
    while (game.GetEpoch() + 1 < SampleTicks) {
      if (game.GetEpoch() >= 0) game.StepTimers(0.1f);
      const int before = game.GetEpoch();
      game.Update();
      EXPECT_EQ(game.GetEpoch(), before + 1) << "one tick a step";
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

}  // namespace
