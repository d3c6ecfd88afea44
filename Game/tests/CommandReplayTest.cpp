// Command-stream replays of a generated mission: recorded through the game's own order path, saved,
// loaded and played back into the same ticks with every check verified.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/GameFolders.h"
#include "Game/GameNetHooks.h"
#include "GeneratedMission.h"
#include "Network/NetPacket.h"

namespace {

using gametest::GeneratedMission;
using network::NetGame;

constexpr int Ticks = 60;

// The orders of a tick: moves, fire at the enemy, behaviours, as a player's clicks would give them.
void GiveOrders(GeneratedMission& mission, int tick) {
  if (tick % 4 != 2) return;
  const auto& unit = mission.own[static_cast<std::size_t>(tick / 4) % mission.own.size()];
  NetCommand order;
  order.objectId = unit->GetId();
  order.id = tick % 12 == 2 ? NetCommand::AttackObject : NetCommand::MoveTo;
  order.parameter = order.id == NetCommand::AttackObject ? mission.enemy[0]->GetId() : 0;
  order.x = float(tick % 30) - 15.0f;
  order.z = float(tick % 17);
  GameNetHooks::IssueOrder(order);
  if (tick % 8 == 2) {
    NetCommand camera;
    camera.id = NetCommand::CameraZoom;
    GameNetHooks::IssueOrder(camera);
  }
}

class CommandReplay : public ::testing::Test {
 protected:
  // A new mission with the game's hooks on the session, in the mode, with "Replays/" mounted.
  std::unique_ptr<GeneratedMission> NewMission(int mode) {
    auto mission = std::make_unique<GeneratedMission>();
    MountFolder(L"Replays/", replays.Root());
    NetGame& session = NetGame::Instance();
    session.SetHooks(std::make_unique<GameNetHooks>());
    session.SetMode(mode);
    return mission;
  }

  // Records the mission and saves the stream; the state after every tick is kept.
  void Record() {
    auto mission = NewMission(NetGame::ModeRecord);
    mission->Start();
    for (int tick = 0; tick < Ticks; ++tick) {
      GiveOrders(*mission, tick);
      mission->Frame(tick == 0 ? 0.0 : 0.1);
      ASSERT_EQ(Game::Instance().GetEpoch(), tick);
      recorded.push_back(mission->Check());
    }
    NetGame::Instance().SaveReplay(L"mission.replay");
  }

  testing_support::TempFolder replays;
  std::vector<std::vector<std::uint8_t>> recorded;
};

TEST_F(CommandReplay, PlaybackReproducesEveryTickOfTheRecordedMission) {
  Record();
  ASSERT_EQ(recorded.size(), static_cast<std::size_t>(Ticks));
  // The orders changed the mission: it does not stand still.
  EXPECT_NE(recorded.front(), recorded.back());

  auto mission = NewMission(NetGame::ModePlayback);
  NetGame& session = NetGame::Instance();
  session.LoadReplay(L"mission.replay");
  mission->Start();
  for (int tick = 0; tick < Ticks; ++tick) {
    mission->Frame(tick == 0 ? 0.0 : 0.1);
    ASSERT_EQ(Game::Instance().GetEpoch(), tick);
    ASSERT_EQ(mission->Check(), recorded[static_cast<std::size_t>(tick)]) << "tick " << tick;
  }
  // The tick after the last recorded one finds the end of the data and still runs; the next step
  // ends the playback, and the game goes on.
  mission->Frame(0.1);
  EXPECT_EQ(session.GetMode(), NetGame::ModePlayback);
  mission->Frame(0.1);
  EXPECT_EQ(session.GetMode(), NetGame::ModeNone);
  mission->Frame(0.1);
  EXPECT_EQ(Game::Instance().GetEpoch(), Ticks + 2);
}

TEST_F(CommandReplay, AChangedSimulationStopsAtTheFirstTickThatDiffers) {
  Record();
  auto mission = NewMission(NetGame::ModePlayback);
  NetGame::Instance().LoadReplay(L"mission.replay");
  mission->Start();
  constexpr int Changed = 23;
  for (int tick = 0; tick < Changed; ++tick) mission->Frame(tick == 0 ? 0.0 : 0.1);
  // One more draw of the deterministic generator than when it was recorded.
  math::Random(5);
  try {
    mission->Frame(0.1);
    ADD_FAILURE() << "the playback went on";
  } catch (const common::failure& error) {
    EXPECT_NE(std::wstring(error.message()).find(L"Sync random check failed"), std::wstring::npos);
  }
  EXPECT_EQ(Game::Instance().GetEpoch(), Changed - 1);
}

TEST_F(CommandReplay, TheCameraIsCorrectedOnlyAfterTheOpeningAndWhenItDrifted) {
  Record();
  auto mission = NewMission(NetGame::ModePlayback);
  NetGame::Instance().LoadReplay(L"mission.replay");
  mission->Start();
  map::MapCamera& camera = Game::Instance().GetCamera();
  const math::vec3 recordedEye = camera.eye;
  const math::vec3 away = recordedEye + math::vec3(0.0f, 0.0f, 50.0f);
  const math::vec3 near = recordedEye + math::vec3(0.0f, 0.0f, 5.0f);
  struct Step {
    int moveAt;       // the camera is moved before this tick
    math::vec3 to;
    int checkAfter;   // and looked at after this one
    math::vec3 expected;
  };
  const Step steps[] = {
      {5, away, 30, away},               // the records of ticks 10 to 30 come before epoch 31
      {35, away, 40, recordedEye},       // beyond 10 units: put back at the record of tick 40
      {45, near, 50, near},              // within 10 units: left alone
  };
  int tick = 0;
  for (const Step& step : steps) {
    for (; tick <= step.checkAfter; ++tick) {
      if (tick == step.moveAt) camera.JumpTo(step.to, camera.dir, camera.up);
      mission->Frame(tick == 0 ? 0.0 : 0.1);
    }
    EXPECT_NEAR((camera.eye - step.expected).Length(), 0.0f, 1e-3f) << "after tick " << step.checkAfter;
  }
}

TEST(CommandReplayFile, ASessionThatIsNotRecordingSavesNothing) {
  testing_support::TempFolder replays;
  GeneratedMission mission(1);
  MountFolder(L"Replays/", replays.Root());
  NetGame::Instance().SaveReplay(L"none.replay");
  EXPECT_FALSE(std::filesystem::exists(replays / "none.replay"));
}

}  // namespace
