// The game's side of the network session: received and replayed orders reach the mission's units
// through the command executor, checked against the player the session stamped on them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <typeinfo>

#include "Foundation/common/Exception.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameNetHooks.h"
#include "Game/Session/LocalOrders.h"
#include "Game/Session/NetCommandExecutor.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GeneratedMission.h"
#include "Gui/Dialog.h"
#include "Gui/WindowManager.h"
#include "Network/NetPacket.h"
#include "support/ScriptTestSupport.h"

namespace {

using gametest::GeneratedMission;

TickDriver& GameDriver() { return Game::Instance().GetTickDriver(); }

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
  // Every unit order but the default behaviours (set at once) queues one; those that name a target
  // name one their kind allows (an enemy's unit to attack, an own one else).
  for (std::int32_t id = NetCommand::StopAll; id <= NetCommand::Heal; ++id) {
    SCOPED_TRACE(id);
    const std::size_t before = Queued();
    std::int32_t parameter = 1;
    if (id == NetCommand::UnloadOne) parameter = -1;
    if (id == NetCommand::AttackObject) parameter = mission.enemy[0]->GetId();
    if (id == NetCommand::Connect || id == NetCommand::Board || id == NetCommand::Load || id == NetCommand::Supply || id == NetCommand::Heal) {
      parameter = mission.own[1]->GetId();
    }
    hooks.ExecuteCommand(Order(id, mission.own[0], NetCommandExecutor::HostPlayerId, parameter));
    EXPECT_EQ(Queued(), before + (id != NetCommand::DefaultBehaviours ? 1u : 0u));
  }
  // Orders of ids 0 and below, and camera orders without a game window, do nothing.
  const std::size_t before = Queued();
  hooks.ExecuteCommand(Order(0, mission.own[0], 1));
  hooks.ExecuteCommand(Order(NetCommand::CameraZoom, nullptr, 1));
  EXPECT_EQ(Queued(), before);
}

// The command of the last order queued.
objects::GameObjectCommandPtr LastQueued(std::int32_t& mode) {
  const auto& events = Game::Instance().GetTickDriver().GetQueuedEvents();
  if (events.empty()) return nullptr;
  mode = events.back()->Mode;
  return events.back()->Command;
}

TEST(NetCommandExecutor, RecordsBuildTheOrdersTheirIssuerGave) {
  GeneratedMission mission(2);
  NetCommandExecutor executor(GameDriver);
  const objects::GameObjectPtr target = mission.own[1];
  const objects::GameObjectPtr enemy = mission.enemy[0];
  // Aboard, to be unloaded.
  static_cast<objects::Unit&>(*mission.own[0]).TakePassenger(target);
  struct Case {
    const char* what;
    std::int32_t id;
    std::int32_t parameter;
    const std::type_info& type;
    std::int32_t mode;
  };
  const Case cases[] = {
      {"a queued move", NetCommand::MoveTo, 1, typeid(objects::MoveToCommand), objects::GameObjectCommand::Append},
      {"a move", NetCommand::MoveTo, 0, typeid(objects::MoveToCommand), objects::GameObjectCommand::Replace},
      {"a context move", NetCommand::MoveTo, -1, typeid(objects::MoveToCommand), objects::GameObjectCommand::Replace},
      {"an attack", NetCommand::AttackObject, enemy->GetId(), typeid(objects::AttackObjectCommand), 0},
      {"an attack on a gone target", NetCommand::AttackObject, 9999, typeid(objects::AttackObjectCommand), 0},
      {"the secondary fire", NetCommand::AttackObject, -1, typeid(objects::SecondaryFireToCommand), 0},
      {"a supply", NetCommand::Supply, target->GetId(), typeid(objects::SupplyCommand), 0},
      {"a heal", NetCommand::Heal, target->GetId(), typeid(objects::HealCommand), 0},
      {"unload all", NetCommand::UnloadOne, -1, typeid(objects::UnloadAllCommand), 0},
      {"unload one", NetCommand::UnloadOne, target->GetId(), typeid(objects::UnloadCommand), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = Queued();
    ASSERT_TRUE(executor.Execute(Order(c.id, mission.own[0], 0, c.parameter), 1));
    ASSERT_EQ(Queued(), before + 1);
    std::int32_t mode = -1;
    const objects::GameObjectCommandPtr command = LastQueued(mode);
    ASSERT_TRUE(command);
    EXPECT_EQ(typeid(*command), c.type);
    EXPECT_EQ(mode, c.mode);
    EXPECT_TRUE(command->IsHuman);
  }
  // The assault's behaviours are set at once, nothing is queued.
  const std::size_t before = Queued();
  auto& unit = static_cast<objects::Unit&>(*mission.own[0]);
  unit.FiringBehaviour = 0;
  EXPECT_TRUE(executor.Execute(Order(NetCommand::DefaultBehaviours, mission.own[0], 0, -1), 1));
  EXPECT_EQ(unit.FiringBehaviour, 2);
  EXPECT_EQ(unit.SoldierBehaviour, 3);
  EXPECT_EQ(Queued(), before);
}

TEST(NetCommandExecutor, OnlyAReplayMovesTheSelectionTheFirstOrderOfATickReplacingIt) {
  GeneratedMission mission(2);
  NetCommandExecutor executor(GameDriver);
  map::GameMap& map = map::GameMap::Instance();
  // A peer's orders leave the player's selection alone.
  network::NetGame::Instance().SetNetworked(true);
  executor.Execute(Order(NetCommand::StopAll, mission.own[0], 1), 3);
  EXPECT_TRUE(map.GetSelection().empty());
  network::NetGame::Instance().SetNetworked(false);
  network::NetGame::Instance().SetMode(network::NetGame::ModePlayback);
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

TEST(NetCommandExecutor, ARecordItCannotRunIsLoggedAndSkippedBeforeAnythingIsDone) {
  GeneratedMission mission(1);
  NetCommandExecutor executor(GameDriver);
  network::NetGame::Instance().SetMode(network::NetGame::ModePlayback);
  int cameraOrders = 0;
  executor.CameraOrders = [&](const NetCommand&) { ++cameraOrders; };
  NetCommand notFinite = Order(NetCommand::MoveTo, mission.own[0], 0);
  notFinite.y = std::numeric_limits<float>::quiet_NaN();
  NetCommand infiniteCamera = Order(NetCommand::CameraLookAt, nullptr, 0);
  infiniteCamera.x = std::numeric_limits<float>::infinity();
  // A house of the sender's: an object, but no unit to take orders.
  mission.Sim().WriteDesc(L"House.dsc", *objects::testing::Simulation::NewDesc(L"House"));
  const objects::GameObjectPtr house = mission.Sim().Place(L"House.dsc", math::vec3(30.0f, 0.0f, 0.0f));
  house->SetPlayer(mission.players[0]);
  struct Case {
    const char* what;
    NetCommand command;
    const char* text;
  };
  const Case cases[] = {
      {"missing unit", Order(NetCommand::MoveTo, nullptr, 1), "NetCmd 14: Object with id 9999 not found"},
      {"a house", Order(NetCommand::MoveTo, house, 1), "is not unit"},
      {"the host's order for the joiner's unit", Order(NetCommand::MoveTo, mission.enemy[0], 1), "is not the sender's"},
      {"the joiner's order for the host's unit", Order(NetCommand::AttackPlace, mission.own[0], 2), "is not the sender's"},
      {"an unstamped order", Order(NetCommand::StopAll, mission.own[0], -1), "is not the sender's"},
      {"a point that is not a number", notFinite, "point not finite"},
      {"a camera point at infinity", infiniteCamera, "point not finite"},
      {"another machine's camera order", Order(NetCommand::CameraLookAt, nullptr, 2), "a camera order acts on its sender's machine alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects::testing::LogCapture log;
    // The first refusal of its player and reason: its line names it.
    NetCommandExecutor first(GameDriver);
    first.CameraOrders = executor.CameraOrders;
    EXPECT_FALSE(first.Execute(c.command, 1));
    bool logged = false;
    for (const std::string& line : log.Lines()) logged = logged || line.find(c.text) != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(Queued(), 0u);
    EXPECT_EQ(cameraOrders, 0);
    EXPECT_TRUE(map::GameMap::Instance().GetSelection().empty());
  }
  // A unit of no player takes anyone's orders.
  mission.enemy[0]->SetPlayer(managers::ObjectManager::Instance().GetNullPlayer());
  EXPECT_TRUE(executor.Execute(Order(NetCommand::StopAll, mission.enemy[0], 1), 2));
  EXPECT_EQ(Queued(), 1u);
}

// How many of the log's lines hold the text.
std::size_t LinesWith(const objects::testing::LogCapture& log, const std::string& text) {
  std::size_t count = 0;
  for (const std::string& line : log.Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// The session's clock, which the executor's log reads, moved by the test alone.
struct TestClock {
  TestClock() {
    network::NetGame::Instance().SetClock([this] { return now; });
  }
  ~TestClock() { network::NetGame::Instance().SetClock(nullptr); }
  network::SteadyTime now{};
};

// Each player's tick carries as many orders as a tick may: the one after is refused, whatever it is,
// while the other player's orders of the same tick go on, and so do its camera orders, up to as many;
// the next tick takes orders again. A replay's tick, a peer's packet and the orders given here alike.
TEST(NetCommandExecutor, APlayersOrdersBeyondWhatATickCarriesAreRefused) {
  GeneratedMission mission(2);
  TestClock clock;
  objects::testing::LogCapture log;
  NetCommandExecutor executor(GameDriver);
  int cameraOrders = 0;
  executor.CameraOrders = [&](const NetCommand&) { ++cameraOrders; };
  constexpr int Tick = 4;
  // Player 0, the single player, whose camera orders this machine runs.
  for (int i = 0; i < network::NetGame::MaxOrdersPerTick; ++i) {
    ASSERT_TRUE(executor.Execute(Order(NetCommand::StopAll, mission.own[static_cast<std::size_t>(i) % 2], 0), Tick)) << i;
  }
  EXPECT_FALSE(executor.Execute(Order(NetCommand::StopAll, mission.own[0], 0), Tick));
  EXPECT_FALSE(executor.Execute(Order(NetCommand::MoveTo, nullptr, 0), Tick));
  EXPECT_TRUE(executor.Execute(Order(NetCommand::StopAll, mission.enemy[0], 2), Tick));
  // Camera orders are counted apart, to the same bound.
  for (int i = 0; i < network::NetGame::MaxOrdersPerTick; ++i) {
    ASSERT_TRUE(executor.Execute(Order(NetCommand::CameraZoom, nullptr, 0), Tick));
  }
  EXPECT_FALSE(executor.Execute(Order(NetCommand::CameraZoom, nullptr, 0), Tick));
  EXPECT_EQ(cameraOrders, network::NetGame::MaxOrdersPerTick);
  EXPECT_EQ(Queued(), static_cast<std::size_t>(network::NetGame::MaxOrdersPerTick) + 1);
  EXPECT_TRUE(executor.Execute(Order(NetCommand::StopAll, mission.own[0], 0), Tick + 1));
  EXPECT_TRUE(executor.Execute(Order(NetCommand::CameraZoom, nullptr, 0), Tick + 1));
  EXPECT_EQ(executor.GetRefusedCount(), 3u);
  EXPECT_EQ(LinesWith(log, "NetCmd"), 2u);
  EXPECT_EQ(LinesWith(log, "gave more than " + std::to_string(network::NetGame::MaxOrdersPerTick) + " camera orders in one tick"), 1u);
  EXPECT_EQ(LinesWith(log, "refused: player 0 gave more than " + std::to_string(network::NetGame::MaxOrdersPerTick) + " orders in one tick"),
            1u);
  // What was done and refused is counted as work.
  const NetCommandExecutor::Work work = executor.GetWork();
  EXPECT_EQ(work.run, 2u * network::NetGame::MaxOrdersPerTick + 3u);
  EXPECT_EQ(work.refused, 3u);
  EXPECT_EQ(work.scriptCalls, 0u);
}

// Camera orders act on the machine that gives them alone: a peer's (which an honest program never
// sends) is refused and counted, and never reaches this machine's camera, in a network game and in a
// replay alike.
TEST(NetCommandExecutor, OnlyThisMachinesOwnCameraOrdersMoveItsCamera) {
  GeneratedMission mission(1);
  TestClock clock;
  objects::testing::LogCapture log;
  NetCommandExecutor executor(GameDriver);
  int cameraOrders = 0;
  executor.CameraOrders = [&](const NetCommand&) { ++cameraOrders; };
  network::NetGame& session = network::NetGame::Instance();
  for (const std::int32_t id : {NetCommand::CameraMove, NetCommand::CameraScroll, NetCommand::CameraZoom, NetCommand::CameraRotate,
                                NetCommand::CameraLookAt, NetCommand::CameraOffset}) {
    SCOPED_TRACE(id);
    session.SetNetworked(false);
    EXPECT_TRUE(executor.Execute(Order(id, nullptr, 0), 1));
    EXPECT_FALSE(executor.Execute(Order(id, nullptr, 2), 1));
    // In a network game this machine's player is the session's own, which no peer's order carries.
    session.SetNetworked(true);
    EXPECT_FALSE(executor.Execute(Order(id, nullptr, NetCommandExecutor::HostPlayerId), 1));
    EXPECT_FALSE(executor.Execute(Order(id, nullptr, 2), 1));
    EXPECT_EQ(NetCommandExecutor::LocalPlayer(), session.GetOwnPlayerId());
    EXPECT_TRUE(executor.Execute(Order(id, nullptr, session.GetOwnPlayerId()), 1));
  }
  EXPECT_EQ(cameraOrders, 12);
  EXPECT_EQ(executor.GetRefusedCount(), 18u);
  EXPECT_EQ(LinesWith(log, "refused: a camera order acts on its sender's machine alone (player 2)"), 1u);
  EXPECT_EQ(LinesWith(log, "refused: a camera order acts on its sender's machine alone (player 1)"), 1u);
  EXPECT_EQ(Queued(), 0u);
}

// A flood of refused orders writes a line for the first of each player and reason, and then only their
// count, once a second at most; the count left at the end of the mission is written too.
TEST(NetCommandExecutor, AFloodOfRefusedOrdersWritesALineASecondForEachPlayerAndReason) {
  GeneratedMission mission(1);
  TestClock clock;
  NetCommandExecutor executor(GameDriver);
  objects::testing::LogCapture log;
  NetCommand notFinite = Order(NetCommand::MoveTo, mission.own[0], 1);
  notFinite.x = std::numeric_limits<float>::infinity();
  constexpr int Floods = 3;
  constexpr int Orders = 2000;
  for (int round = 0; round < Floods; ++round) {
    for (int i = 0; i < Orders; ++i) {
      const int tick = round * Orders + i;
      executor.Execute(Order(NetCommand::MoveTo, nullptr, 1), tick);
      executor.Execute(Order(NetCommand::MoveTo, mission.enemy[0], 1), tick);
      executor.Execute(Order(NetCommand::MoveTo, mission.own[0], 2), tick);
      executor.Execute(notFinite, tick);
      executor.EndTick();
    }
    clock.now += network::NetGame::RefusalLogInterval;
    executor.EndTick();
  }
  EXPECT_EQ(executor.GetRefusedCount(), 4u * Floods * Orders);
  // The first of each kind, then a line of each kind a second.
  EXPECT_EQ(LinesWith(log, "NetCmd"), 4u * (1 + Floods));
  EXPECT_EQ(LinesWith(log, "NetCmd 14: Object with id 9999 not found (player 1)"), 1u);
  EXPECT_EQ(LinesWith(log, "is not the sender's (player 1)"), 1u);
  EXPECT_EQ(LinesWith(log, "is not the sender's (player 2)"), 1u);
  EXPECT_EQ(LinesWith(log, "refused: point not finite (player 1)"), 1u);
  EXPECT_EQ(LinesWith(log, "NetCmd: " + std::to_string(Orders - 1) + " more orders of player 1 refused since the last line: not found"),
            1u);
  EXPECT_EQ(LinesWith(log, "NetCmd: " + std::to_string(Orders) + " more orders of player 2 refused since the last line: is not the sender's"),
            2u);
  // What was refused since the last line is written when the mission ends, however soon.
  executor.Execute(Order(NetCommand::MoveTo, nullptr, 1), 0);
  executor.EndTick();
  EXPECT_EQ(LinesWith(log, "NetCmd"), 4u * (1 + Floods));
  executor.Reset();
  EXPECT_EQ(LinesWith(log, "NetCmd: 1 more orders of player 1 refused since the last line: not found"), 1u);
}

// An order names only what its kind lets its sender's side name (objects::TargetRule): an attack the
// enemy's objects or nobody's, never its own side's nor the unit itself; a hook-up, boarding, loading,
// supply or heal never the enemy's; an unload a member of the unit alone. Any other is refused before
// anything of it is done, counted and named in the log; a unit of no player is held to its sender's
// side. The single player's orders alike.
TEST(NetCommandExecutor, AnOrderWhoseTargetItsSenderMayNotNameIsRefused) {
  GeneratedMission mission(2);
  TestClock clock;
  objects::GameObjectPtr nobodys = mission.enemy[1];
  nobodys->SetPlayer(managers::ObjectManager::Instance().GetNullPlayer());
  const objects::GameObjectPtr host = mission.own[0];
  const objects::GameObjectPtr joiner = mission.enemy[0];
  constexpr std::int32_t Joiner = 2;
  struct Case {
    const char* what;
    std::int32_t id;
    objects::GameObjectPtr unit;
    std::int32_t player;
    std::int32_t target;
    const char* refused;  // the log's words, or null when it is taken
  };
  const Case cases[] = {
      {"an attack on the enemy", NetCommand::AttackObject, joiner, Joiner, host->GetId(), nullptr},
      {"an attack on nobody's", NetCommand::AttackObject, joiner, Joiner, nobodys->GetId(), nullptr},
      {"the secondary fire", NetCommand::AttackObject, joiner, Joiner, -1, nullptr},
      {"an attack on itself", NetCommand::AttackObject, joiner, Joiner, joiner->GetId(), "is itself or of its own side"},
      {"an attack on its own side", NetCommand::AttackObject, host, 0, mission.own[1]->GetId(), "is itself or of its own side"},
      {"a hook-up of the enemy's", NetCommand::Connect, joiner, Joiner, host->GetId(), "is the enemy's"},
      {"a hook-up of nobody's", NetCommand::Connect, joiner, Joiner, nobodys->GetId(), nullptr},
      {"a release", NetCommand::Connect, joiner, Joiner, -1, nullptr},
      {"boarding the enemy's", NetCommand::Board, joiner, Joiner, host->GetId(), "is the enemy's"},
      {"loading the enemy's", NetCommand::Load, joiner, Joiner, host->GetId(), "is the enemy's"},
      {"supplying the enemy's", NetCommand::Supply, joiner, Joiner, host->GetId(), "is the enemy's"},
      {"healing the enemy's", NetCommand::Heal, joiner, Joiner, host->GetId(), "is the enemy's"},
      {"the single player's heal of the enemy's", NetCommand::Heal, host, 0, joiner->GetId(), "is the enemy's"},
      {"unloading what is not aboard", NetCommand::UnloadOne, joiner, Joiner, host->GetId(), "is not aboard it"},
      {"unloading all", NetCommand::UnloadOne, joiner, Joiner, -1, nullptr},
      {"nobody's unit hooking up the joiner's for the host", NetCommand::Connect, nobodys, NetCommandExecutor::HostPlayerId,
       joiner->GetId(), "is the enemy's"},
      {"nobody's unit hooking up the host's for the host", NetCommand::Connect, nobodys, NetCommandExecutor::HostPlayerId,
       mission.own[1]->GetId(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    objects::testing::LogCapture log;
    NetCommandExecutor executor(GameDriver);
    const std::size_t before = Queued();
    EXPECT_EQ(executor.Execute(Order(c.id, c.unit, c.player, c.target), 1), c.refused == nullptr);
    EXPECT_EQ(Queued(), before + (c.refused == nullptr ? 1u : 0u));
    if (!c.refused) continue;
    EXPECT_EQ(executor.GetRefusedCount(), 1u);
    EXPECT_EQ(LinesWith(log, "NetCmd " + std::to_string(c.id) + ": Object with id " + std::to_string(c.unit->GetId()) + " refused: its target " +
                                 std::to_string(c.target) + " " + c.refused + " (player " + std::to_string(c.player) + ")"),
              1u);
  }
}

// An order that would add to a full list is refused when it is posted, as every post is: nothing
// changes, on every machine alike. The executor's orders are counted for their player, the mission's
// own for the mission. An order that replaces the list's is taken whatever its length, the player's
// and the mission's alike: the orders it replaces that never ran go at once.
TEST(NetCommandExecutor, AnOrderThatWouldAddToAFullListIsRefusedAndOneThatReplacesItTaken) {
  GeneratedMission mission(1);
  TestClock clock;
  NetCommandExecutor executor(GameDriver);
  objects::testing::LogCapture log;
  objects::GameObject& unit = *mission.own[0];
  const auto fill = [&unit] {
    while (unit.MoveCommands.size() < objects::GameObjectCommand::MaxListLength) {
      objects::GameObjectCommandPtr(new objects::MoveToCommand(math::vec3(1.0f, 0.0f, 1.0f), false, 0.0f))
          ->Post(unit, objects::GameObjectCommand::Append);
    }
  };
  // The orders queued since the last call posted, as the next tick posts them.
  std::size_t posted = 0;
  const auto post = [&posted] {
    const std::vector<objects::GameObjectEventPtr>& events = GameDriver().GetQueuedEvents();
    for (; posted < events.size(); ++posted) events[posted]->Post();
  };
  fill();
  ASSERT_TRUE(executor.Execute(Order(NetCommand::MoveTo, mission.own[0], 0, 1), 1));
  post();
  EXPECT_EQ(unit.MoveCommands.size(), objects::GameObjectCommand::MaxListLength);
  EXPECT_EQ(LinesWith(log, "NetCmd 14: Object with id " + std::to_string(unit.GetId()) + " refused: its list of orders holds " +
                               std::to_string(objects::GameObjectCommand::MaxListLength) + " already (player 0)"),
            1u);
  ASSERT_TRUE(executor.Execute(Order(NetCommand::MoveTo, mission.own[0], 0, 0), 1));
  post();
  ASSERT_EQ(unit.MoveCommands.size(), 1u);
  EXPECT_TRUE(unit.MoveCommands.front()->IsHuman);
  fill();
  objects::GameObjectCommandPtr(new objects::MoveToCommand(math::vec3(), false, 0.0f))->Post(unit, objects::GameObjectCommand::Append);
  executor.EndTick();
  EXPECT_EQ(LinesWith(log, "NetCmd: an order the mission gave itself refused: its unit's list of orders holds"), 1u);
  EXPECT_EQ(LinesWith(log, "NetCmd"), 2u);
  const objects::GameObjectCommandPtr mission_(new objects::MoveToCommand(math::vec3(), false, 0.0f));
  EXPECT_EQ(mission_->Post(unit, objects::GameObjectCommand::Replace), objects::GameObjectCommand::PostResult::Posted);
  // The player's order before it never ran either: it goes with the rest.
  EXPECT_EQ(unit.MoveCommands.size(), 1u);
  EXPECT_EQ(unit.MoveCommands.back(), mission_);
  fill();
  ASSERT_TRUE(executor.Execute(Order(NetCommand::MoveTo, mission.own[0], 0, 1), 2));
  post();
  clock.now += network::NetGame::RefusalLogInterval;
  executor.EndTick();
  EXPECT_EQ(LinesWith(log, "NetCmd: 1 more orders of player 0 refused since the last line: its unit's list of orders full"), 1u);
  EXPECT_EQ(executor.GetRefusedCount(), 3u);
}

// The debug keys' order runs the object's script function "Debug" at the next tick, as every order
// runs: no order to a unit but the script's own debugging, alike on every machine and in every
// playback. The single player (0) and its replays run any object's; in a network game a player runs
// its own objects' alone, never the other's.
TEST(NetCommandExecutor, TheDebugOrderRunsTheDebugOfTheSendersOwnObjectsAtTheNextTick) {
  GeneratedMission mission(1);
  TestClock clock;
  NetCommandExecutor executor(GameDriver);
  network::NetGame::Instance().SetMode(network::NetGame::ModePlayback);
  mission.Sim().WriteDesc(L"House.dsc", *objects::testing::Simulation::NewDesc(L"House"));
  const wchar_t* const script = L"calls = 0 function Debug() calls = calls + 1 end";
  const objects::GameObjectPtr joiners = mission.Sim().Place(L"House.dsc", math::vec3(30.0f, 0.0f, 0.0f), 0.0f, script);
  joiners->SetPlayer(mission.players[1]);
  const objects::GameObjectPtr nobodys = mission.Sim().Place(L"House.dsc", math::vec3(40.0f, 0.0f, 0.0f), 0.0f, script);
  struct Case {
    const char* what;
    objects::GameObjectPtr object;
    std::int32_t player;
    bool runs;
  };
  const Case cases[] = {
      {"the single player's for the enemy's house", joiners, 0, true},
      {"the single player's for a house of nobody", nobodys, 0, true},
      {"the host's for the joiner's house", joiners, NetCommandExecutor::HostPlayerId, false},
      {"the host's for a house of nobody", nobodys, NetCommandExecutor::HostPlayerId, false},
      {"the joiner's for its own house", joiners, 2, true},
      {"an unstamped one", joiners, -1, false},
  };
  int tick = 0;
  std::uint64_t refused = 0;
  objects::testing::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = objects::testing::Results(*c.object, L"calls");
    // Each case in a tick of its own, where the object's script may be called once.
    EXPECT_EQ(executor.Execute(Order(NetCommand::ScriptDebug, c.object, c.player), ++tick), c.runs);
    EXPECT_EQ(Queued(), c.runs ? 1u : 0u);
    EXPECT_EQ(objects::testing::Results(*c.object, L"calls"), before);
    // A replay's debug order leaves the viewer's selection alone: it orders no unit.
    EXPECT_TRUE(map::GameMap::Instance().GetSelection().empty());
    GameDriver().Update(tick);
    EXPECT_EQ(objects::testing::Results(*c.object, L"calls"), std::to_string(std::stoi(before) + (c.runs ? 1 : 0)));
    EXPECT_EQ(executor.GetRefusedCount(), refused += c.runs ? 0u : 1u);
  }
  // The first refusal of each player has its line.
  EXPECT_EQ(LinesWith(log, "NetCmd 29: Object with id " + std::to_string(joiners->GetId()) + " is not the sender's (player 1)"), 1u);
  // An object that is not there: logged and skipped.
  EXPECT_FALSE(executor.Execute(Order(NetCommand::ScriptDebug, nullptr, 1), ++tick));
  EXPECT_EQ(LinesWith(log, "NetCmd 29: Object with id 9999"), 1u);
  EXPECT_EQ(Queued(), 0u);
}

// An order that calls its object's script at once (the debug order's Debug, the default behaviours'
// setter) calls it at most once a tick for each object, as its Main runs once a tick: a flood of them
// costs what a tick of the player's objects' scripts costs. A repeat in the tick is refused and
// counted; the next tick calls it again.
TEST(NetCommandExecutor, AnOrderCallsItsObjectsScriptAtMostOnceATick) {
  GeneratedMission mission(2);
  TestClock clock;
  objects::testing::LogCapture log;
  NetCommandExecutor executor(GameDriver);
  mission.Sim().WriteDesc(L"House.dsc", *objects::testing::Simulation::NewDesc(L"House"));
  const objects::GameObjectPtr house =
      mission.Sim().Place(L"House.dsc", math::vec3(30.0f, 0.0f, 0.0f), 0.0f, L"calls = 0 function Debug() calls = calls + 1 end");
  house->SetPlayer(mission.players[1]);
  constexpr int Flood = 100;
  for (int tick = 1; tick <= 2; ++tick) {
    for (int i = 0; i < Flood; ++i) {
      executor.Execute(Order(NetCommand::ScriptDebug, house, 2), tick);
      executor.Execute(Order(NetCommand::DefaultBehaviours, mission.enemy[static_cast<std::size_t>(i) % 2], 2), tick);
    }
    // Another kind of order for the same unit is no repeat.
    EXPECT_TRUE(executor.Execute(Order(NetCommand::ScriptDebug, mission.enemy[0], 2), tick));
    GameDriver().Update(tick);
    executor.EndTick();
    EXPECT_EQ(objects::testing::Results(*house, L"calls"), std::to_string(tick));
  }
  const NetCommandExecutor::Work work = executor.GetWork();
  // Each tick: the house's Debug, two units' setters and a unit's Debug.
  EXPECT_EQ(work.scriptCalls, 2u * 4u);
  EXPECT_EQ(work.run, 2u * 4u);
  EXPECT_EQ(work.refused, 2u * (2u * Flood - 3u));
  EXPECT_EQ(LinesWith(log, "refused: its script was called for this order once this tick already (player 2)"), 1u);
}

TEST(NetCommandExecutor, ARefusedOrderIsSkippedInANetworkGameAndInAReplay) {
  GeneratedMission mission(1);
  GameNetHooks hooks;
  network::NetGame& session = network::NetGame::Instance();
  session.SetNetworked(true);
  EXPECT_NO_THROW(hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 1)));
  hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 2));
  EXPECT_EQ(Queued(), 1u);
  session.SetNetworked(false);
  session.SetMode(network::NetGame::ModePlayback);
  EXPECT_NO_THROW(hooks.ExecuteCommand(Order(NetCommand::MoveTo, mission.enemy[0], 0)));
  EXPECT_EQ(Queued(), 1u);
}

TEST(GameNetHooks, AnOrderGivenHereRunsNowAloneAndTravelsInANetworkGame) {
  GeneratedMission mission(1);
  network::NetGame& session = network::NetGame::Instance();
  const NetCommand order = Order(NetCommand::StopAll, mission.own[0], -1);
  IssueOrder(order);
  EXPECT_EQ(Queued(), 1u);
  EXPECT_TRUE(session.GetLocalCommands().empty());
  // Recording: run now and kept for the coming tick's records.
  session.SetMode(network::NetGame::ModeRecord);
  IssueOrder(order);
  EXPECT_EQ(Queued(), 2u);
  EXPECT_EQ(session.GetLocalCommands().size(), 1u);
  // Networked: it waits for the tick its packet travels for.
  session.SetMode(network::NetGame::ModeNone);
  session.SetNetworked(true);
  IssueOrder(order);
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
