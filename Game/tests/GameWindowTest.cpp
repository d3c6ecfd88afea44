// The game screen on the null renderer over a small generated mission: orders given through the
// issuing operations with recording off, on and networked, the records they leave, the received
// records it executes, and the per-frame part of the game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <typeinfo>
#include <vector>

#include "Engine/sound/SoundManager.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/MissionResultDialog.h"
#include "Game/Screens/StartDialog.h"
#include "Game/Session/Game.h"
#include "Game/Session/GameNetHooks.h"
#include "GameComponents/GameMap/CameraCommand.h"
#include "GameComponents/GameMap/MapCamera.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GameWindowProbes.h"
#include "GeneratedMission.h"
#include "Gui/MessageMap.h"
#include "Gui/WindowManager.h"
#include "Network/NetPacket.h"
#include "Scripts/EventTable.h"

namespace {

using gametest::GeneratedMission;

// Stands in for the menu: keeps the commands the game screen sends it.
class OwnerWindow : public gui::Window {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnCommand(const gui::Message& message) { commands.push_back(message.code); }
  std::vector<std::int32_t> commands;
};

GUI_BEGIN_MESSAGE_MAP(OwnerWindow, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandMenu, 0, OwnerWindow, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandResultClosed, 0, OwnerWindow, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandGameLoaded, 0, OwnerWindow, OnCommand)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandPanelsCreated, 0, OwnerWindow, OnCommand)
  // From a game screen of its own, as the menu makes it.
  GUI_MESSAGE_ENTRY(gui::MsgCommand, GameWindow::CommandResultClosed, GameWindow::MenuControlId, OwnerWindow, OnCommand)
GUI_END_MESSAGE_MAP()

class GameWindowTest : public ::testing::Test, public gametest::GameWindowProbes {
 protected:
  GameWindowTest() {
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    GameWindow::ResetFrameTimes();
    Game::Instance().RegisterMapView();
    Game::Instance().ResetCamera(true);
    window = std::make_unique<GameWindow>(GameApplication::Instance(), &owner);
  }
  ~GameWindowTest() override {
    window.reset();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
  }

  template <class Command>
  static const Command& CommandOf(const objects::GameObjectEventPtr& event) {
    EXPECT_EQ(typeid(*event->Command), typeid(Command));
    return static_cast<const Command&>(*event->Command);
  }

  GeneratedMission mission{3};
  OwnerWindow owner;
  std::unique_ptr<GameWindow> window;
};

TEST_F(GameWindowTest, AGroupMoveKeepsTheFormationAlonePostedAtOnceAndNotRecorded) {
  Select({mission.own[0], mission.own[1], mission.own[2]});
  math::vec3 centroid;
  for (int i = 0; i < 3; ++i) centroid = centroid + PositionOf(mission.own[i]);
  centroid = centroid * (1.0f / 3.0f);
  const math::vec3 target(20.0f, 5.0f, 30.0f);
  window->SetCursorPoint(target, true);
  window->IssueGroupMove(false, target);
  ASSERT_EQ(Events().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Events()[i]->Object, mission.own[i]);
    EXPECT_EQ(Events()[i]->Mode, objects::GameObjectCommand::Replace);
    const auto& move = CommandOf<objects::MoveToCommand>(Events()[i]);
    const math::vec3 expected = PositionOf(mission.own[i]) + (target - centroid);
    EXPECT_NEAR(move.Point.x, expected.x, 1e-4f);
    EXPECT_NEAR(move.Point.z, expected.z, 1e-4f);
    EXPECT_TRUE(move.IsHuman);
  }
  EXPECT_TRUE(Records().empty());
  // The queue modifier appends.
  window->IssueGroupMove(true, target);
  ASSERT_EQ(Events().size(), 6u);
  EXPECT_EQ(Events()[5]->Mode, objects::GameObjectCommand::Append);
}

TEST_F(GameWindowTest, RecordingKeepsEveryOrdersRecordAndANetworkGameOnlySendsThem) {
  network::NetGame& session = network::NetGame::Instance();
  Select({mission.own[0]});
  const math::vec3 target(10.0f, 5.0f, 12.0f);
  window->SetCursorPoint(target, true);
  session.SetMode(network::NetGame::ModeRecord);
  window->IssueGroupMove(true, target);
  window->IssueTurnTo();
  ASSERT_EQ(Events().size(), 2u);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[0].id, NetCommand::MoveTo);
  EXPECT_EQ(Records()[0].objectId, mission.own[0]->GetId());
  EXPECT_EQ(Records()[0].parameter, 1);
  EXPECT_EQ(Records()[0].x, target.x);
  EXPECT_EQ(Records()[0].z, target.z);
  EXPECT_EQ(Records()[1].id, NetCommand::TurnTo);
  EXPECT_EQ(Records()[1].parameter, 0);

  // Networked: nothing runs at the click; the records wait for the tick of their packet.
  session.SetMode(network::NetGame::ModeNone);
  session.SetNetworked(true);
  window->IssueGroupMove(false, target);
  EXPECT_EQ(Events().size(), 2u);
  ASSERT_EQ(Records().size(), 3u);
  EXPECT_EQ(Records()[2].parameter, 0);
}

TEST_F(GameWindowTest, TheAssaultsBehavioursTakeEffectWithTheOrdersOfItsPacket) {
  auto& unit = static_cast<objects::Unit&>(*mission.own[0]);
  Select({mission.own[0]});
  window->SetCursorPoint(math::vec3(0.0f, 5.0f, 0.0f), true);
  network::NetGame::Instance().SetNetworked(true);
  unit.FiringBehaviour = 0;
  window->SetOrderMode(GameWindow::ModeAssault);
  window->ExecuteOrderMode(window->GetCursorPoint());
  EXPECT_EQ(unit.FiringBehaviour, 0);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1].id, NetCommand::DefaultBehaviours);
  EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeNone);
  // Alone, they are set at once.
  network::NetGame::Instance().SetNetworked(false);
  window->SetOrderMode(GameWindow::ModeAssault);
  window->ExecuteOrderMode(window->GetCursorPoint());
  EXPECT_EQ(unit.FiringBehaviour, 2);
  EXPECT_EQ(unit.SoldierBehaviour, 3);
}

TEST_F(GameWindowTest, OrdersThatNeedTheCursorPointOrAFreeInputIssueNothingWithout) {
  Select({mission.own[0], mission.own[1]});
  window->SetCursorPoint(math::vec3(0.0f, 5.0f, 0.0f), false);
  window->IssueAttackPlace(math::vec3(), false);
  window->IssueTurnTo();
  window->IssueMine();
  window->IssueSupply();
  window->IssueHeal();
  window->IssueAttackObject(false);
  EXPECT_TRUE(Events().empty());
  // A blocked move and a scripted movie stop the group move.
  window->SetCursorPoint(math::vec3(0.0f, 5.0f, 0.0f), true);
  window->SetMoveBlocked(true);
  window->IssueGroupMove(false, math::vec3());
  window->SetMoveBlocked(false);
  Signal(L"StartMovie");
  window->CheckMovieEvents();
  EXPECT_TRUE(window->IsInputLocked());
  window->IssueGroupMove(false, math::vec3());
  window->SetOrderMode(GameWindow::ModeMove);
  window->ExecuteOrderMode(math::vec3());
  window->TogglePause();
  EXPECT_FALSE(window->IsPaused());
  EXPECT_TRUE(Events().empty());
  Signal(L"EndMovie");
  window->CheckMovieEvents();
  EXPECT_FALSE(window->IsInputLocked());
  // Taken once: the next frame finds neither again.
  scripts::EventPtr taken;
  EXPECT_FALSE(scripts::EventTable::Instance().TakeAside(L"StartMovie", taken));
  EXPECT_FALSE(scripts::EventTable::Instance().TakeAside(L"EndMovie", taken));
  // An empty selection issues nothing either.
  Select({});
  window->IssueGroupMove(false, math::vec3());
  EXPECT_TRUE(Events().empty());
}

TEST_F(GameWindowTest, CameraOrdersActHereAndAreOnlyRecorded) {
  network::NetGame& session = network::NetGame::Instance();
  session.SetMode(network::NetGame::ModeRecord);
  window->StartCameraMove(4);
  window->StopCameraMove(4);
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_NE(dynamic_cast<map::CameraEvent*>(Events()[0].get()), nullptr);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[0].id, NetCommand::CameraMove);
  EXPECT_EQ(Records()[0].objectId, 4);
  EXPECT_EQ(Records()[0].parameter, 1);
  EXPECT_EQ(Records()[1].parameter, 0);
  // A network game does not carry them.
  session.SetMode(network::NetGame::ModeNone);
  session.SetNetworked(true);
  window->StartCameraMove(8);
  EXPECT_EQ(Records().size(), 2u);
}

TEST_F(GameWindowTest, ReceivedRecordsRunAsTheirIssuersOrdersAndCameraRecordsMoveTheCamera) {
  Game& game = Game::Instance();
  NetCommand move;
  move.id = NetCommand::MoveTo;
  move.objectId = mission.own[1]->GetId();
  move.parameter = 1;
  move.x = 3.0f;
  move.player = 0;
  window->ExecuteNetCommand(move);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0]->Object, mission.own[1]);
  EXPECT_EQ(Events()[0]->Mode, objects::GameObjectCommand::Append);

  NetCommand look;
  look.id = NetCommand::CameraLookAt;
  look.x = 10.0f;
  look.y = 5.0f;
  look.z = 10.0f;
  look.player = 0;
  window->ExecuteNetCommand(look);
  const math::vec3 centre = game.GetViewCenter();
  EXPECT_NEAR(centre.x, 10.0f, 1.0f);
  EXPECT_NEAR(centre.z, 10.0f, 1.0f);
  // Another machine's camera record moves nothing here.
  NetCommand peers = look;
  peers.x = 60.0f;
  peers.player = 2;
  window->ExecuteNetCommand(peers);
  EXPECT_NEAR(game.GetViewCenter().x, 10.0f, 1.0f);
  NetCommand start;
  start.id = NetCommand::CameraMove;
  start.objectId = 4;
  start.parameter = 1;
  start.player = 0;
  window->ExecuteNetCommand(start);
  EXPECT_EQ(Events().size(), 2u);
  EXPECT_TRUE(map::GameMap::Instance().GetSelection().empty());
}

// A replay's camera records hold whatever its bytes say: a zoom of INT_MIN steps (negating it was
// undefined), factors, amounts and points that are not numbers or are beyond any map. Each either
// moves the camera within its bounds or moves nothing, and the camera stays where a camera can be.
TEST_F(GameWindowTest, CameraRecordsOfAnyValueLeaveTheCameraWhereACameraCanBe) {
  Game& game = Game::Instance();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto record = [](std::int32_t id, std::int32_t objectId, std::int32_t parameter, float x, float y = 0.0f, float z = 0.0f) {
    NetCommand command;
    command.id = id;
    command.objectId = objectId;
    command.parameter = parameter;
    command.x = x;
    command.y = y;
    command.z = z;
    command.player = 0;
    return command;
  };
  struct Case {
    const char* what;
    NetCommand command;
    bool moves;
  };
  const std::int32_t least = std::numeric_limits<std::int32_t>::min();
  const std::int32_t most = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {"zoom of INT_MIN steps", record(NetCommand::CameraZoom, 0, least, 0.025f), true},
      {"zoom of INT_MAX steps", record(NetCommand::CameraZoom, 0, most, 0.025f), true},
      {"zoom by NaN", record(NetCommand::CameraZoom, 0, 3, nan), false},
      {"zoom by a negative factor", record(NetCommand::CameraZoom, 0, 3, -1.0f), false},
      {"zoom by 1e30", record(NetCommand::CameraZoom, 0, 3, 1e30f), false},
      {"rotation of INT_MIN by infinity", record(NetCommand::CameraRotate, least, least, inf), false},
      {"rotation by NaN", record(NetCommand::CameraRotate, 1, 1, nan), false},
      {"scroll by 3e38", record(NetCommand::CameraScroll, most, least, 3e38f), false},
      {"look at NaN", record(NetCommand::CameraLookAt, 0, 0, nan, 0.0f, 0.0f), false},
      {"look at infinity", record(NetCommand::CameraLookAt, 0, 0, 0.0f, inf, 0.0f), false},
      {"look at 3e38", record(NetCommand::CameraLookAt, 0, 0, 3e38f, 0.0f, -3e38f), false},
      {"offset by 3e38", record(NetCommand::CameraOffset, 0, 0, 3e38f, 3e38f, 3e38f), false},
      {"offset by NaN", record(NetCommand::CameraOffset, 0, 0, 1.0f, nan, 1.0f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game.ResetCamera(true);
    const math::vec3 eye = game.GetCamera().eye;
    window->ExecuteNetCommand(c.command);
    const math::vec3 after = game.GetCamera().eye;
    for (float value : {after.x, after.y, after.z}) EXPECT_TRUE(std::isfinite(value));
    if (c.moves) {
      // A hundred notches at most: no farther than a hundred single ones.
      EXPECT_LT(math::Distance(after, eye), 1.0e4f);
    } else {
      EXPECT_EQ(after, eye);
    }
  }
}

// The mission's end is judged after each tick that is a multiple of 30 from tick 60 on, on the state
// of that tick, whatever else the frame runs: the result it finds is shown after the frame's ticks
// (ShowFoundResult), or at the next frame's update, once.
TEST_F(GameWindowTest, TheMissionEndIsJudgedAfterEveryThirtiethTickFromTick60) {
  // A script's "Win", set aside for the screen: not looked at after tick 30, nor between checks.
  Signal(L"Win");
  for (int tick = 0; tick < 60; ++tick) window->AfterTick(tick);
  EXPECT_TRUE(window->IsMissionEndCheckEnabled());
  EXPECT_EQ(window->GetResultTick(), -1);
  EXPECT_FALSE(window->ShowFoundResult());
  // Found after tick 60, and shown only once the frame's ticks are over: the later ticks of the frame
  // change nothing of it.
  window->AfterTick(60);
  Signal(L"Defeat");
  for (int tick = 61; tick <= 90; ++tick) window->AfterTick(tick);
  EXPECT_EQ(window->GetResultTick(), 60);
  EXPECT_EQ(window->GetResultDialog(), nullptr);
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_TRUE(window->ShowFoundResult());
  EXPECT_FALSE(window->IsMissionEndCheckEnabled());
  ASSERT_NE(window->GetResultDialog(), nullptr);
  EXPECT_EQ(window->GetResultDialog()->GetOutcome(), MissionResultDialog::Win);
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandResultClosed});
  // Once a result was shown the check never runs again.
  EXPECT_FALSE(window->ShowFoundResult());
  window->AfterTick(120);
  window->UpdateGame();
  EXPECT_EQ(window->GetResultTick(), 60);
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandResultClosed});
}

// A late frame runs several ticks: what each of them signals is judged at its own tick. An end that
// comes a tick after a check waits for the next check (not brought forward by the frame that ran it),
// one set before a check is found there (not hidden by the ticks after it); a result found and not yet
// shown is shown by the next frame's update, which goes no further; a movie that ends and another that
// starts within the frame leave the input locked.
TEST_F(GameWindowTest, EachTickOfALateFrameIsJudgedOnItsOwnState) {
  for (int tick = 55; tick <= 60; ++tick) window->AfterTick(tick);
  Signal(L"Defeat");
  for (int tick = 61; tick <= 89; ++tick) window->AfterTick(tick);
  EXPECT_EQ(window->GetResultTick(), -1);
  window->AfterTick(90);
  EXPECT_EQ(window->GetResultTick(), 90);
  EXPECT_TRUE(owner.commands.empty());
  window->UpdateGame();
  ASSERT_NE(window->GetResultDialog(), nullptr);
  EXPECT_EQ(window->GetResultDialog()->GetOutcome(), MissionResultDialog::Defeat);
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandResultClosed});

  Signal(L"StartMovie");
  window->AfterTick(91);
  Signal(L"EndMovie");
  window->AfterTick(92);
  EXPECT_FALSE(window->IsInputLocked());
  Signal(L"StartMovie");
  window->AfterTick(93);
  EXPECT_TRUE(window->IsInputLocked());
  window->UpdateGame();
  EXPECT_TRUE(window->IsInputLocked());
}

// The end of a replayed demo closes the game screen in front, as the mission-result screen's closing
// does: its owner, the menu, takes it down and comes back, and the watcher sees the demo is over.
TEST_F(GameWindowTest, TheEndOfAReplayClosesTheScreenBackToItsOwner) {
  window.reset();
  GameWindow screen(GameApplication::Instance(), &owner, gui::CreateParams{gui::WindowStyle::Overlapped | gui::WindowStyle::Visible,
                                              gui::Rect{0, 0, 320, 240}, nullptr, GameWindow::MenuControlId});
  ASSERT_FALSE(gui::WindowManager::Instance().GetTopLevel().empty());
  ASSERT_EQ(gui::WindowManager::Instance().GetTopLevel().front(), &screen);
  GameNetHooks().EndReplay();
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandResultClosed});
}

// A script's "Win" or "Defeat" that names a side (by name or id) is that side's outcome: each
// machine's player sees it as it is when it plays that side or an ally of it, turned round when it
// plays the other side; without a side in it, it is the player's own, as the check's own events are.
TEST_F(GameWindowTest, AScriptsOutcomeThatNamesASideShowsEachPlayerItsOwnResult) {
  struct Case {
    const wchar_t* event;
    scripts::LuaValue value;
    int current;  // index of this machine's player in the mission's players
    bool allied;  // the two players made allies
    MissionResultDialog::Outcome shown;
  };
  const double enemyId = mission.players[1]->Id;
  const Case cases[] = {
      {L"Win", std::wstring(L"Player"), 0, false, MissionResultDialog::Win},
      {L"Win", std::wstring(L"Player"), 1, false, MissionResultDialog::Defeat},
      {L"Win", std::wstring(L"Player"), 1, true, MissionResultDialog::Win},
      {L"Defeat", std::wstring(L"Player"), 0, false, MissionResultDialog::Defeat},
      {L"Defeat", std::wstring(L"Player"), 1, false, MissionResultDialog::Win},
      {L"Win", enemyId, 0, false, MissionResultDialog::Defeat},
      {L"Defeat", enemyId, 0, false, MissionResultDialog::Win},
      // No side in it: the player's own, whoever it plays.
      {L"Win", true, 1, false, MissionResultDialog::Win},
      {L"Defeat", scripts::LuaValue(), 1, false, MissionResultDialog::Defeat},
      {L"Win", std::wstring(L"Nobody"), 1, false, MissionResultDialog::Win},
      {L"Defeat", 0.5, 0, false, MissionResultDialog::Defeat},
  };
  managers::ObjectManager& manager = managers::ObjectManager::Instance();
  scripts::EventTable& events = scripts::EventTable::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << common::WideToNarrow(c.event) << " for player " << c.current
                                    << (c.allied ? ", allied" : ""));
    manager.SetCurrentPlayer(mission.players[c.current]);
    mission.players[1]->AllianceId = c.allied ? mission.players[0]->AllianceId : mission.players[0]->AllianceId + 1;
    Signal(c.event, new scripts::Event(c.value));
    ASSERT_TRUE(window->CheckMissionEnd());
    ASSERT_NE(window->GetResultDialog(), nullptr);
    EXPECT_EQ(window->GetResultDialog()->GetOutcome(), c.shown);
    scripts::EventPtr taken;
    EXPECT_FALSE(events.TakeAside(c.event, taken));
  }
}

// What this machine's player sees of the end is never written where the scripts read: the other
// machine, whose player did not win, would read otherwise.
TEST_F(GameWindowTest, APlayerWithEnemiesLeftNeitherWinsNorLosesAndItsOwnEndIsNoEvent) {
  scripts::EventTable& events = scripts::EventTable::Instance();
  const std::uint64_t digest = events.Digest();
  EXPECT_FALSE(window->CheckMissionEnd());
  // With the enemy in the player's alliance there is nobody left to beat.
  mission.players[1]->AllianceId = mission.players[0]->AllianceId;
  EXPECT_TRUE(window->CheckMissionEnd());
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandResultClosed});
  ASSERT_NE(window->GetResultDialog(), nullptr);
  EXPECT_EQ(window->GetResultDialog()->GetOutcome(), MissionResultDialog::Win);
  EXPECT_FALSE(events.IsPresent(L"Win"));
  EXPECT_EQ(events.Digest(), digest);
}

TEST_F(GameWindowTest, PauseHoldsTheGameClockAndTheSoundAndTheMenuRequestGoesToTheOwner) {
  common::Timer& clock = managers::TimeManager::Instance().Clock();
  clock.Start();
  sound::SoundManager& sound = sound::SoundManager::Instance();
  const int held = sound.GetPauseCount();
  window->TogglePause();
  EXPECT_TRUE(window->IsPaused());
  EXPECT_EQ(clock.GetState(), common::Timer::Paused);
  EXPECT_EQ(sound.GetPauseCount(), held + 1);
  window->TogglePause();
  EXPECT_FALSE(window->IsPaused());
  EXPECT_EQ(clock.GetState(), common::Timer::Running);
  EXPECT_EQ(sound.GetPauseCount(), held);
  window->RequestMenu();
  EXPECT_EQ(owner.commands, std::vector<std::int32_t>{GameWindow::CommandMenu});
}

TEST_F(GameWindowTest, TheFrameTimeAverageAlwaysDividesByForty) {
  Game& game = Game::Instance();
  mission.Start();
  game.SetFixedStep(true);
  game.StepTimers(0.4f);
  window->UpdateGame();
  EXPECT_NEAR(window->GetAverageFrameTime(), 0.4f / 40.0f, 1e-6f);
  // Posted events run once the tick moved on.
  EXPECT_EQ(window->GetLastRunTick(), 4);
}

// Each frame the window runs the session's camera sequence: the camera's own motion (a flight here)
// moves on by the averaged frame time, except while an input replay drives the camera.
TEST_F(GameWindowTest, TheFrameRunsTheCamerasOwnMotionUnlessAnInputReplayDrivesIt) {
  Game& game = Game::Instance();
  mission.Start();
  game.SetFixedStep(true);
  for (const bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "input replay" : "play");
    window->SetInputReplay(replay);
    map::MapCamera& camera = game.GetCamera();
    const math::vec3 from = camera.eye;
    camera.FlyTo(from + math::vec3(20.0f, 0.0f, 10.0f), camera.dir, camera.up, 0.5f);
    for (int frame = 0; frame < 3; ++frame) {
      game.StepTimers(0.4f);
      window->UpdateGame();
    }
    EXPECT_EQ(math::Distance(camera.eye, from) > 0.1f, !replay);
    EXPECT_EQ(camera.GetFlightState(), map::MapCamera::Flying);
    camera.JumpTo(from, camera.dir, camera.up);
  }
  window->SetInputReplay(false);
}

TEST_F(GameWindowTest, OrderCirclesMarkTheUnitsThatShowThemAndExpire) {
  mission.Start();
  mission.own[0]->SetOptions(GameWindow::OptionShowsOrders, true);
  mission.own[1]->SetOptions(GameWindow::OptionShowsOrders, false);
  Select({mission.own[0], mission.own[1]});
  window->SetCursorPoint(math::vec3(0.0f, 5.0f, 0.0f), true);
  window->IssueGroupMove(false, math::vec3(0.0f, 5.0f, 0.0f));
  ASSERT_EQ(window->GetOrderCircles().GetCircles().size(), 1u);
  EXPECT_EQ(window->GetOrderCircles().GetCircles()[0].Colour, OrderCircles::Green);
  Game& game = Game::Instance();
  game.SetFixedStep(true);
  game.StepTimers(OrderCircles::Lifetime + 0.5f);
  window->UpdateGame();
  EXPECT_TRUE(window->GetOrderCircles().GetCircles().empty());
}

}  // namespace

namespace {

TEST_F(GameWindowTest, OrdersAtAnObjectIssueNothingWhenTheCursorHitsNone) {
  mission.Start();
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  Select({mission.own[0]});
  window->SetCursorPoint(math::vec3(200.0f, 5.0f, 200.0f), true);
  window->IssueSupply();
  window->IssueHeal();
  window->IssueAttackObject(false);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Records().empty());
}

}  // namespace

namespace {

TEST_F(GameWindowTest, TheFrameMovesTheDrawnObjectsBetweenTicks) {
  mission.Start();
  Select({mission.own[0]});
  window->SetCursorPoint(math::vec3(-80.0f, 0.0f, 0.0f), true);
  window->IssueGroupMove(false, math::vec3(-80.0f, 0.0f, 0.0f));
  for (int frame = 0; frame < 10; ++frame) mission.Frame(0.1);
  const objects::GameObjectPtr& unit = mission.own[0];
  ASSERT_NE(PositionOf(unit), unit->NextState().GetPosition()) << "the unit should be on its way";
  const math::vec3 drawnBefore = unit->GetRenderTransform().GetTranslation();
  window->UpdateGame();
  const math::vec3 drawn = unit->GetRenderTransform().GetTranslation();
  EXPECT_NE(drawn, drawnBefore);
  // Between where the last tick left it and where the next one takes it.
  const math::vec3 from = PositionOf(unit);
  const math::vec3 to = unit->NextState().GetPosition();
  EXPECT_LE((drawn - from).Length(), (to - from).Length() + 1e-3f);
  EXPECT_LE((drawn - to).Length(), (to - from).Length() + 1e-3f);
}

}  // namespace
