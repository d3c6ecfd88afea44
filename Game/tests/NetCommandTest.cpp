// The game's side of the network session: received and replayed orders reach the mission's units
// through the command executor, checked against the player the session stamped on them.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/common/Exception.h"
#include "Game/GameNetHooks.h"
#include "Game/NetCommandExecutor.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GeneratedMission.h"
#include "Gui/Dialog.h"
#include "Gui/WindowManager.h"
#include "Network/NetPacket.h"

namespace {

using gametest::GeneratedMission;

NetCommand Order(std::int32_t id, const objects::GameObjectPtr& unit, std::int32_t player, std::int32_t parameter = 0) {
  NetCommand command;
  command.id = id;
  command.objectId = unit ? unit->GetId() : 9999;
  command.parameter = parameter;
  command.x = 10.0f;
  command.z = 5.0f;
  command.player = player;
  return command;
}

std::size_t Queued() { return Game::Instance().GetTickDriver().GetQueuedEventCount(); }

TEST(NetCommandExecutor, SessionPlayersStandForTheMissionsPlayers) {
  GeneratedMission mission(1);
  EXPECT_EQ(NetCommandExecutor::PlayerOf(0), mission.players[0]);
  EXPECT_EQ(NetCommandExecutor::PlayerOf(NetCommandExecutor::HostPlayerId), mission.players[0]);
  EXPECT_EQ(NetCommandExecutor::PlayerOf(2), mission.players[1]);
  EXPECT_EQ(NetCommandExecutor::PlayerOf(-1), managers::ObjectManager::Instance().GetNullPlayer());
}

TEST(NetCommandExecutor, EveryUnitOrderIsQueuedForTheNextTick) {
  GeneratedMission mission(2);
  GameNetHooks hooks;
  // Every unit order but the default behaviours (set at once), supply and heal (no target) queues one.
  for (std::int32_t id = NetCommand::StopAll; id <= NetCommand::Heal; ++id) {
    SCOPED_TRACE(id);
    const std::size_t before = Queued();
    hooks.ExecuteCommand(Order(id, mission.own[0], NetCommandExecutor::HostPlayerId, id == NetCommand::UnloadOne ? -1 : 1));
    const bool queues = id != NetCommand::DefaultBehaviours && id != NetCommand::Supply && id != NetCommand::Heal;
    EXPECT_EQ(Queued(), before + (queues ? 1u : 0u));
  }
  // Orders of ids 0 and below, and camera orders without a game window, do nothing.
  const std::size_t before = Queued();
  hooks.ExecuteCommand(Order(0, mission.own[0], 1));
  hooks.ExecuteCommand(Order(NetCommand::CameraZoom, nullptr, 1));
  EXPECT_EQ(Queued(), before);
}

TEST(NetCommandExecutor, TheFirstOrderOfATickReplacesTheSelectionAndLaterOnesAddToIt) {
  GeneratedMission mission(2);
  NetCommandExecutor executor;
  map::GameMap& map = map::GameMap::Instance();
  executor.Execute(Order(NetCommand::StopAll, mission.own[0], 0), 4);
  executor.Execute(Order(NetCommand::StopAll, mission.own[1], 0), 4);
  EXPECT_EQ(map.GetSelection().size(), 2u);
  executor.Execute(Order(NetCommand::StopAll, mission.own[1], 0), 5);
  ASSERT_EQ(map.GetSelection().size(), 1u);
  EXPECT_EQ(map.GetSelection()[0], mission.own[1]);
  // A camera order never changes it.
  int cameraOrders = 0;
  executor.CameraOrders = [&](const NetCommand&) { ++cameraOrders; };
  executor.Execute(Order(NetCommand::CameraMove, nullptr, 0, 4), 6);
  EXPECT_EQ(cameraOrders, 1);
  EXPECT_EQ(map.GetSelection().size(), 1u);
}

TEST(NetCommandExecutor, AnOrderForAUnitItsSenderDoesNotOwnIsRefusedBeforeAnythingIsDone) {
  GeneratedMission mission(1);
  NetCommandExecutor executor;
  struct Case {
    const char* what;
    NetCommand command;
    const char* text;
  };
  const Case cases[] = {
      {"missing unit", Order(NetCommand::MoveTo, nullptr, 1), "not found"},
      {"the host's order for the joiner's unit", Order(NetCommand::MoveTo, mission.enemy[0], 1), "is not the sender's"},
      {"the joiner's order for the host's unit", Order(NetCommand::AttackPlace, mission.own[0], 2), "is not the sender's"},
      {"an unstamped order", Order(NetCommand::StopAll, mission.own[0], -1), "is not the sender's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      executor.Execute(c.command, 1);
      ADD_FAILURE() << "not refused";
    } catch (const common::failure& error) {
      EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
    }
    EXPECT_EQ(Queued(), 0u);
    EXPECT_TRUE(map::GameMap::Instance().GetSelection().empty());
  }
}

TEST(NetCommandExecutor, ARefusedOrderIsSkippedInANetworkGameAndRaisedInAReplay) {
  GeneratedMission mission(1);
  GameNetHooks hooks;
  network::NetGame& session = network::NetGame::Instance();
  session.SetNetworked(true);
  EXPECT_NO_THROW(hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 1)));
  hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 2));
  EXPECT_EQ(Queued(), 1u);
  session.SetNetworked(false);
  session.SetMode(network::NetGame::ModePlayback);
  EXPECT_THROW(hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 0)), common::failure);
}

TEST(GameNetHooks, AnOrderGivenHereRunsNowAloneAndTravelsInANetworkGame) {
  GeneratedMission mission(1);
  network::NetGame& session = network::NetGame::Instance();
  const NetCommand order = Order(NetCommand::StopAll, mission.own[0], -1);
  GameNetHooks::IssueOrder(order);
  EXPECT_EQ(Queued(), 1u);
  EXPECT_TRUE(session.GetLocalCommands().empty());
  // Recording: run now and kept for the coming tick's records.
  session.SetMode(network::NetGame::ModeRecord);
  GameNetHooks::IssueOrder(order);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(session.GetLocalCommands().size(), 1u);
  // Networked: it waits for the tick its packet travels for.
  session.SetMode(network::NetGame::ModeNone);
  session.SetNetworked(true);
  GameNetHooks::IssueOrder(order);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(session.GetLocalCommands().size(), 2u);
}

class EndingDialog : public gui::Dialog {
 public:
  void OnOK() override { ++ended; }
  int ended = 0;
};

TEST(GameNetHooks, TheEndOfAReplayEndsTheScreenInFront) {
  gametest::ResetSessions();
  gui::WindowManager& windows = gui::WindowManager::Instance();
  windows.Reset();
  GameNetHooks hooks;
  hooks.EndReplay();  // nothing in front: nothing to end
  EndingDialog dialog;
  dialog.ModifyStyle(gui::WindowStyle::Child, 0);
  windows.AddTopLevel(&dialog);
  hooks.EndReplay();
  EXPECT_EQ(dialog.ended, 1);
  windows.RemoveTopLevel(&dialog);
  windows.Reset();
}

}  // namespace
