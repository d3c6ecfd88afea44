// The player's input on the game screen: the action table, the cursor point, hover and cursor shape,
// clicks, groups with their double press, bookmarks and edge scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

#include "GameComponents/GameMap/CameraCommand.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GameWindowInputFixture.h"
#include "GameWindowProbes.h"
#include "Gui/Dialog.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Input/Bindings.h"
#include "Input/UserInput.h"
#include "Input/tests/ScriptedDesk.h"
#include "Platform/Window/Messages.h"
#include "Network/NetGame.h"
#include "Network/NetPacket.h"

namespace {

using gametest::GameWindowInputTest;

const std::vector<objects::GameObjectEventPtr>& Events() { return Game::Instance().GetTickDriver().GetQueuedEvents(); }

// Where the queued events stood when a test step began.
std::size_t mark = 0;
void Mark() { mark = Events().size(); }

// The camera moves and stops the window queued since the mark, as (+bits) for a start and (-bits) for
// a stop.
std::vector<int> CameraMoves() {
  std::vector<int> moves;
  for (std::size_t i = mark; i < Events().size(); ++i) {
    const objects::GameObjectEventPtr& event = Events()[i];
    auto* camera = dynamic_cast<map::CameraEvent*>(event.get());
    if (camera == nullptr) continue;
    const auto& command = static_cast<const map::CameraBaseMoveCommand&>(*camera->Command);
    moves.push_back(typeid(*camera->Command) == typeid(map::CameraMoveCommand) ? command.Mask : -command.Mask);
  }
  return moves;
}

TEST_F(GameWindowInputTest, TheWindowTakesTheActionsOfItsTableAndLeavesTheOthers) {
  EXPECT_EQ(Feed({99, 105, 117, 119, 121, 178, 179, 185, 188, 193, 202, 206}),
            (std::vector<std::int16_t>{99, 105, 117, 121, 178, 179, 185, 188, 202, 206}));
  EXPECT_TRUE(window->ShowsGridOverlay());
  // Taken also when their condition fails: a group key with an order mode active.
  window->SetOrderMode(GameWindow::ModeMove);
  EXPECT_TRUE(Feed({133, 143, 163, 176}).empty());
  EXPECT_FALSE(window->GetBookmark(1).Set);
}

// Hidden (the menu or the strategic map in its place) or under a modal screen's loop (the mission's
// result, a message box), the window takes the actions of its table and acts on none: a key read just
// before such a screen came never pauses the game or brings the menu behind it, and a click never
// takes the mouse from it; a drag of the selection frame under way as it came ends there.
TEST_F(GameWindowInputTest, HiddenOrUnderAModalScreenTheWindowTakesItsActionsAndActsOnNone) {
  constexpr std::int16_t Pause = 118;
  constexpr std::int16_t FrameBegin = 110;
  MouseTo(ScreenOf(mission.own[1]));
  window->SetVisible(false);
  EXPECT_TRUE(Feed({Pause, FrameBegin}).empty());
  EXPECT_FALSE(window->IsPaused());
  window->SetVisible(true);

  class Screen : public gui::Dialog {
   public:
    Screen() { SetCreated(true); }
  } screen;
  class Frame : public gui::FrameUpdateFunctor {
   public:
    void operator()() override { run(); }
    std::function<void()> run;
  } frame;
  std::vector<std::int16_t> left = {-1};
  frame.run = [&] {
    left = Feed({Pause, FrameBegin});
    screen.SetResult(gui::ResultOk);
  };
  gui::WindowManager& windows = gui::WindowManager::Instance();
  // A drag of the selection frame is under way as the screen comes: it ends where it is.
  EXPECT_TRUE(Feed({FrameBegin}).empty());
  ASSERT_TRUE(window->GetSelectionFrame().IsDragging());
  ASSERT_EQ(windows.GetCaptureWindow(), window.get());
  windows.SetFrameUpdate(&frame);
  screen.RunModalLoop();
  windows.SetFrameUpdate(nullptr);
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(window->IsPaused());
  EXPECT_FALSE(window->GetSelectionFrame().IsDragging());
  EXPECT_EQ(windows.GetCaptureWindow(), nullptr);

  // Shown, with no modal screen, it acts.
  EXPECT_TRUE(Feed({Pause}).empty());
  EXPECT_TRUE(window->IsPaused());
  window->TogglePause();
}

TEST_F(GameWindowInputTest, InReplayPlaybackOnlyPauseOverlaysAndMenuAct) {
  network::NetGame::Instance().SetMode(network::NetGame::ModePlayback);
  Select({mission.own[0]});
  MouseTo(ScreenOf(mission.own[1]));
  EXPECT_EQ(Feed({108, 115, 118, 119, 120, 123}), (std::vector<std::int16_t>{108, 115, 119, 123}));
  EXPECT_TRUE(window->IsPaused());
  EXPECT_TRUE(window->ShowsObjectOverlays());
  EXPECT_FALSE(window->ShowsGridOverlay());
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[0]);
  EXPECT_TRUE(window->GetGroup(1).Members.empty());
  // The cursor of a replay is always the plain one.
  EXPECT_EQ(Cursor(), GameWindow::CursorStandard);
  network::NetGame::Instance().SetMode(network::NetGame::ModeNone);
  window->TogglePause();
}

TEST_F(GameWindowInputTest, WithAnOrderModeALeftClickCancelsItAndARightClickExecutesIt) {
  Select({mission.own[0]});
  MouseTo(ScreenOf(PositionOf(mission.own[1]) + math::vec3(0.0f, 0.0f, 8.0f)));
  // The mission has no path grid: no unit may stand anywhere, so moves are blocked.
  EXPECT_TRUE(window->IsMoveBlocked());
  // A unit of the water goes anywhere (a click judges it where it was read).
  mission.own[0]->SetFlags(objects::flags::Water, true);
  window->UpdateCursorPoint();
  ASSERT_FALSE(window->IsMoveBlocked());
  window->SetOrderMode(GameWindow::ModeMove);
  Feed({108});
  EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeNone);
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[0]);
  EXPECT_TRUE(Events().empty());

  window->SetOrderMode(GameWindow::ModeMove);
  Feed({115});
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0]->Object, mission.own[0]);
  // A queued move keeps the mode.
  EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeMove);
}

TEST_F(GameWindowInputTest, SupplyAndHealModesOrderTheSelectionToTheObjectUnderTheCursorByItsId) {
  // A hurt unit with a body the cursor's ray can hit (standing out of the ground), beside the player's.
  objects::testing::Simulation& sim = mission.Sim();
  sim.AddModel(L"hurt.mdl").Box = math::box(math::vec3(0.0f, 5.0f, 0.0f), math::vec3(1.0f, 5.0f, 1.0f));
  boost::intrusive_ptr<objects::testing::WalkerDesc> desc(new objects::testing::WalkerDesc);
  desc->ModelFile = L"hurt.mdl";
  sim.WriteDesc(L"hurt.dsc", *desc);
  const objects::GameObjectPtr hurt = sim.Place(L"hurt.dsc", PositionOf(mission.own[1]) + math::vec3(6.0f, 0.0f, 0.0f));
  hurt->SetPlayer(mission.players[0]);
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  Select({mission.own[0], mission.own[2]});
  MouseTo(ScreenOf(PositionOf(hurt) + math::vec3(0.0f, 8.0f, 0.0f)));
  ASSERT_TRUE(window->IsCursorPointValid());
  const math::vec3 point = window->GetCursorPoint();
  const auto& Events = gametest::GameWindowProbes::Events;
  const auto& Records = gametest::GameWindowProbes::Records;
  struct Case {
    std::int32_t mode;
    std::int32_t id;
    const std::type_info& command;
  };
  const Case cases[] = {{GameWindow::ModeSupply, NetCommand::Supply, typeid(objects::SupplyCommand)},
                        {GameWindow::ModeHeal, NetCommand::Heal, typeid(objects::HealCommand)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::size_t events = Events().size();
    const std::size_t records = Records().size();
    window->SetOrderMode(c.mode);
    Feed({114});
    EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeNone);
    ASSERT_EQ(Events().size(), events + 2);
    ASSERT_EQ(Records().size(), records + 2);
    for (std::size_t i = 0; i < 2; ++i) {
      const objects::GameObjectEventPtr& event = Events()[events + i];
      const NetCommand& record = Records()[records + i];
      EXPECT_EQ(event->Object, Selection()[i]);
      EXPECT_EQ(typeid(*event->Command), c.command);
      // The target travels in the record, so every machine supplies or heals the same object.
      EXPECT_EQ(record.id, c.id);
      EXPECT_EQ(record.objectId, Selection()[i]->GetId());
      EXPECT_EQ(record.parameter, hurt->GetId());
      EXPECT_EQ(math::vec3(record.x, record.y, record.z), point);
    }
  }
  network::NetGame::Instance().SetMode(network::NetGame::ModeNone);
}

// The debug keys run the shared game's scripts: they are orders, recorded and sent as every order is,
// and run where every order runs (at the next tick), never at once on this machine alone. Ctrl+C
// (204): the highlighted object's "Debug"; Ctrl+V (205): every selected object's.
TEST_F(GameWindowInputTest, TheDebugKeysAreOrdersForTheHighlightedAndTheSelectedObjects) {
  const auto& Records = gametest::GameWindowProbes::Records;
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  MouseTo(ScreenOf(mission.own[1]));
  ASSERT_EQ(window->GetHighlighted(), mission.own[1]);
  Select({mission.own[0], mission.own[2]});
  EXPECT_TRUE(Feed({204, 205}).empty());
  const std::vector<objects::GameObjectPtr> ordered = {mission.own[1], mission.own[0], mission.own[2]};
  ASSERT_EQ(Records().size(), ordered.size());
  ASSERT_EQ(Events().size(), ordered.size());
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_EQ(Records()[i].id, NetCommand::ScriptDebug);
    EXPECT_EQ(Records()[i].objectId, ordered[i]->GetId());
    EXPECT_EQ(Events()[i]->Object, ordered[i]);
    EXPECT_EQ(Events()[i]->Command, nullptr);
  }
  // Nothing highlighted, nothing selected: no order.
  MouseTo(gui::Point{0, 0});
  Select({});
  Feed({204, 205});
  EXPECT_EQ(Records().size(), ordered.size());
  network::NetGame::Instance().SetMode(network::NetGame::ModeNone);
}

TEST_F(GameWindowInputTest, ClicksSelectOwnUnitsLeaveOthersAndClearOnTheGround) {
  MouseTo(ScreenOf(mission.own[1]));
  ASSERT_TRUE(window->IsCursorPointValid());
  EXPECT_EQ(window->GetHighlighted(), mission.own[1]);
  EXPECT_EQ(window->GetObjectUnderCursor(), mission.own[1]);
  EXPECT_TRUE(mission.own[1]->GetFlags() & objects::flags::Hovered);
  Feed({108});
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]);
  // Shift adds and takes away again.
  MouseTo(ScreenOf(mission.own[0]));
  EXPECT_FALSE(mission.own[1]->GetFlags() & objects::flags::Hovered);
  Feed({109});
  EXPECT_EQ(Selection().size(), 2u);
  Feed({109});
  EXPECT_EQ(Selection().size(), 1u);

  // Another player's selectable unit changes nothing.
  mission.enemy[0]->SetFlags(objects::flags::OwnControlled, true);
  LookAt(mission.enemy[0]);
  MouseTo(ScreenOf(mission.enemy[0]));
  ASSERT_EQ(window->GetHighlighted(), mission.enemy[0]);
  Feed({108, 109});
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]);

  // The ground clears the selection.
  MouseTo(ScreenOf(PositionOf(mission.enemy[0]) + math::vec3(0.0f, 0.0f, -15.0f)));
  ASSERT_TRUE(window->IsCursorPointValid());
  EXPECT_EQ(window->GetHighlighted()->GetId(), 0);
  Feed({108});
  EXPECT_TRUE(Selection().empty());

  // Locked input keeps it.
  Select({mission.own[0]});
  window->SetInputLocked(true);
  window->ClickSelect();
  EXPECT_EQ(Selection().size(), 1u);
}

// A click of the mouse table acts where the pointer was when the click was read: the moves of the
// same frame reach the window only after its actions, so on a busy machine the window's own record
// of the pointer is a frame old. A press read with the move that took the pointer onto a panel is the
// panel's (the bindings follow the hover a frame late): the battlefield neither selects nor takes the
// mouse there, unless a drag of its own holds the mouse.
TEST_F(GameWindowInputTest, AClickActsWhereThePointerWasWhenItWasReadAndNeverThroughAPanel) {
  constexpr std::int16_t LeftClick = 108;
  constexpr std::int16_t FrameBegin = 110;
  constexpr std::int16_t DragEnd = 112;
  const auto at = [](std::int16_t id, const gui::Point& point) {
    input::GameAction action;
    action.ID = id;
    action.MPosX = point.x;
    action.MPosY = point.y;
    return action;
  };
  gui::WindowManager& windows = gui::WindowManager::Instance();
  // The window's last routed move left the pointer on the ground; the click came on a unit.
  MouseTo(ScreenOf(PositionOf(mission.own[1]) + math::vec3(0.0f, 0.0f, -15.0f)));
  ASSERT_EQ(window->GetHighlighted()->GetId(), 0);
  const gui::Point unit = ScreenOf(mission.own[1]);
  input::GameActions actions{at(LeftClick, unit)};
  window->OnGameActions(actions);
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]);
  EXPECT_EQ(window->GetMousePosition().x, unit.x);
  EXPECT_EQ(window->GetMousePosition().y, unit.y);

  // A panel of the window over another unit: the press there leaves the selection and the mouse.
  const gui::Point under = ScreenOf(mission.own[0]);
  gui::Window panel;
  ASSERT_TRUE(panel.Create(gui::WindowStyle::Child | gui::WindowStyle::Visible,
                           gui::Rect{under.x - 5, under.y - 5, under.x + 5, under.y + 5}, window.get(), 77));
  ASSERT_EQ(windows.FindWindowAt(under), &panel);
  ASSERT_EQ(windows.FindWindowAt(unit), window.get());
  actions = {at(LeftClick, under), at(FrameBegin, under)};
  window->OnGameActions(actions);
  EXPECT_TRUE(actions.empty()) << "the table's actions are taken all the same";
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]);
  EXPECT_EQ(windows.GetCaptureWindow(), nullptr);

  // A drag begun on the battlefield ends over the panel: the window holds the mouse.
  actions = {at(FrameBegin, unit)};
  window->OnGameActions(actions);
  ASSERT_EQ(windows.GetCaptureWindow(), window.get());
  actions = {at(DragEnd, under)};
  window->OnGameActions(actions);
  EXPECT_EQ(windows.GetCaptureWindow(), nullptr);
  EXPECT_FALSE(window->GetSelectionFrame().IsDragging());
  panel.Destroy();
}

// A click read in one frame (a short click on a busy machine): the frame's actions come before its
// messages, so the press's message, which takes the mouse, comes after the release's action let it go.
// The window holds the mouse no longer than the button: the next click on a panel is the panel's, and
// the battlefield under it is not clicked through it.
TEST_F(GameWindowInputTest, AClickReadInOneFrameLeavesTheMouseToThePanels) {
  constexpr std::int16_t LeftClick = 108;
  constexpr std::int16_t FrameBegin = 110;
  constexpr std::int16_t DragEnd = 112;
  struct Panel : gui::Window {
    void OnLButtonDown(const gui::Message& message) override {
      ++presses;
      gui::Window::OnLButtonDown(message);
    }
    int presses = 0;
  };
  // The frame's actions of a left click at the point: the table's, then the button's own.
  const auto click = [](const gui::Point& point) {
    input::GameActions actions;
    for (std::int16_t id : {LeftClick, FrameBegin, DragEnd, std::int16_t(input::ActionKeyPressed),
                            std::int16_t(input::ActionKeyReleased)}) {
      input::GameAction action;
      action.ID = id;
      action.Key = id < LeftClick ? std::int16_t(input::KeyMouseButton0) : 0;
      action.MPosX = point.x;
      action.MPosY = point.y;
      actions.push_back(action);
    }
    return actions;
  };
  gui::WindowManager& windows = gui::WindowManager::Instance();
  const gui::Point unit = ScreenOf(mission.own[1]);
  const gui::Point under = ScreenOf(mission.own[0]);
  Panel panel;
  ASSERT_TRUE(panel.Create(gui::WindowStyle::Child | gui::WindowStyle::Visible,
                           gui::Rect{under.x - 5, under.y - 5, under.x + 5, under.y + 5}, window.get(), 77));
  ASSERT_TRUE(windows.IsTopLevelListed(window.get()));

  input::GameActions actions = click(unit);
  windows.ProcessInput(actions);
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]);
  EXPECT_EQ(windows.GetCaptureWindow(), nullptr);

  actions = click(under);
  windows.ProcessInput(actions);
  EXPECT_EQ(panel.presses, 1);
  ASSERT_EQ(Selection().size(), 1u);
  EXPECT_EQ(Selection()[0], mission.own[1]) << "the unit under the panel was clicked through it";
  panel.Destroy();
}

TEST_F(GameWindowInputTest, TheCursorFollowsTheOrderModeTheSelectionAndWhatIsUnderIt) {
  struct Case {
    std::int32_t Mode;
    int Cursor;
  };
  const Case modes[] = {
      {GameWindow::ModeMove, GameWindow::CursorMove},
      {GameWindow::ModeAttackObject, GameWindow::CursorAimActive},
      {GameWindow::ModeAssault, GameWindow::CursorAssault},
      {GameWindow::ModeAttackPlace, GameWindow::CursorRangedAttack},
      {GameWindow::ModeTurn, GameWindow::CursorMove},
      {GameWindow::ModeMine, GameWindow::CursorMove},
      {GameWindow::ModeSupply, GameWindow::CursorBulletsFuel},
      {GameWindow::ModeHeal, GameWindow::CursorHealthRepair},
  };
  Select({mission.own[0]});
  MouseTo(ScreenOf(mission.own[1]));
  for (const Case& c : modes) {
    SCOPED_TRACE(c.Mode);
    renderer->GetSystemCursors().SetCursor(GameWindow::CursorHook);
    window->SetOrderMode(c.Mode);
    window->UpdateCursor();
    EXPECT_EQ(Cursor(), c.Cursor);
  }
  // A mode without a cursor of its own leaves the cursor.
  window->SetOrderMode(6);
  renderer->GetSystemCursors().SetCursor(GameWindow::CursorHook);
  window->UpdateCursor();
  EXPECT_EQ(Cursor(), GameWindow::CursorHook);

  // Without a mode: a selection without a context order shows the aim-lock cursor.
  window->SetOrderMode(GameWindow::ModeNone);
  window->UpdateCursor();
  EXPECT_EQ(Cursor(), GameWindow::CursorAimLock);
  EXPECT_FALSE(window->GetContextCommand());
  // Nothing selected: the red cursor over a visible enemy, else the plain one.
  Select({});
  window->UpdateCursor();
  EXPECT_EQ(Cursor(), GameWindow::CursorStandard);
  LookAt(mission.enemy[0]);
  MouseTo(ScreenOf(mission.enemy[0]));
  EXPECT_EQ(Cursor(), GameWindow::CursorStandardRed);
  mission.enemy[0]->SetFlags(objects::flags::Visible, false);
  MouseTo(ScreenOf(mission.enemy[0]));
  EXPECT_EQ(Cursor(), GameWindow::CursorStandard);

  // A cursor owner, locked input or another mouse-over window keep the cursor as it is.
  mission.enemy[0]->SetFlags(objects::flags::Visible, true);
  window->SetCursorOwner(GameWindow::EdgeScrollOwner, GameWindow::CursorRight);
  MouseTo(ScreenOf(mission.enemy[0]));
  EXPECT_EQ(Cursor(), GameWindow::CursorRight);
  window->ResetScrollState();
  EXPECT_EQ(window->GetCursorOwner(), nullptr);
  EXPECT_EQ(Cursor(), GameWindow::CursorStandardRed);
  gui::WindowManager::Instance().SetMouseOverWindow(nullptr);
  window->SetCursorOwner(nullptr, -1);
  EXPECT_EQ(Cursor(), GameWindow::CursorStandard);
}

TEST_F(GameWindowInputTest, AGroupTakesItsUnitsFromOtherGroupsAndADoublePressCentresTheCamera) {
  Select({mission.own[0], mission.own[1]});
  Feed({123});  // group 1
  Select({mission.own[1], mission.own[2]});
  Feed({132});  // group 0
  EXPECT_EQ(window->GetGroup(1).Members, (std::vector<objects::GameObjectPtr>{mission.own[0]}));
  EXPECT_EQ(window->GetGroup(0).Members, (std::vector<objects::GameObjectPtr>{mission.own[1], mission.own[2]}));
  EXPECT_EQ(window->GroupIndexOf(*mission.own[1]), 0);
  EXPECT_EQ(window->GroupIndexOf(*mission.enemy[0]), -1);
  // An empty selection assigns nothing.
  Select({});
  window->AssignGroup(1);
  EXPECT_EQ(window->GetGroup(1).Members.size(), 1u);

  Game& game = Game::Instance();
  game.SetFixedStep(true);
  LookAt(mission.enemy[0]);
  const math::vec3 away = game.GetCamera().eye;
  Feed({142});  // select group 0
  EXPECT_EQ(Selection(), window->GetGroup(0).Members);
  EXPECT_TRUE(game.GetCamera().eye.Equals(away));
  // A slower second press only selects.
  game.StepTimers(0.5f);
  Select({});
  window->SelectGroup(0);
  EXPECT_EQ(Selection().size(), 2u);
  EXPECT_TRUE(game.GetCamera().eye.Equals(away));
  // Within 0.4 s the camera centres on the members.
  game.StepTimers(0.3f);
  window->SelectGroup(0);
  EXPECT_FALSE(game.GetCamera().eye.Equals(away));
  const math::vec3 centre = (PositionOf(mission.own[1]) + PositionOf(mission.own[2])) * 0.5f;
  const math::vec3 eye = game.GetCamera().eye;
  const math::vec3 dir = game.GetCamera().dir;
  // The view's centre line passes over the centroid.
  const float t = (5.0f - eye.y) / dir.y;
  EXPECT_NEAR(eye.x + dir.x * t, centre.x, 0.5f);
  EXPECT_NEAR(eye.z + dir.z * t, centre.z, 0.5f);
  // An empty group selects nothing.
  window->SelectGroup(5);
  EXPECT_EQ(Selection().size(), 2u);
}

TEST_F(GameWindowInputTest, BookmarksKeepAndRestoreTheCamera) {
  Game& game = Game::Instance();
  Feed({145});  // bookmark 3
  const math::vec3 eye = game.GetCamera().eye;
  ASSERT_TRUE(window->GetBookmark(3).Set);
  EXPECT_TRUE(window->GetBookmark(3).Eye.Equals(eye));
  LookAt(mission.enemy[0]);
  ASSERT_FALSE(game.GetCamera().eye.Equals(eye));
  Feed({155});  // recall 3
  EXPECT_TRUE(game.GetCamera().eye.Equals(eye, 1e-3f));
  // An unset bookmark changes nothing.
  LookAt(mission.enemy[0]);
  const math::vec3 there = game.GetCamera().eye;
  Feed({162});
  EXPECT_TRUE(game.GetCamera().eye.Equals(there));
}

TEST_F(GameWindowInputTest, EdgeScrollingScrollsByTheBandsAndStopsInside) {
  Mark();
  struct Step {
    gui::Point Point;
    int Cursor;            // -1: no cursor owner
    std::vector<int> Moves;  // queued camera moves: +bits start, -bits stop
  };
  const Step steps[] = {
      {{799, 300}, GameWindow::CursorRight, {8}},
      {{799, 20}, GameWindow::CursorRightUp, {8 | 16}},
      {{2, 20}, GameWindow::CursorLeftUp, {4 | 16, -8}},
      {{300, 2}, GameWindow::CursorUp, {16, -4}},
      {{30, 598}, GameWindow::CursorLeftDown, {4 | 32, -16}},
      {{790, 598}, GameWindow::CursorRightDown, {8 | 32, -4}},
      {{400, 598}, GameWindow::CursorDown, {32, -8}},
      {{400, 300}, -1, {-32}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.Point.x) + "," + std::to_string(step.Point.y));
    Mark();
    window->EdgeScroll(step.Point);
    EXPECT_EQ(CameraMoves(), step.Moves);
    if (step.Cursor >= 0) {
      EXPECT_EQ(window->GetCursorOwner(), GameWindow::EdgeScrollOwner);
      EXPECT_EQ(Cursor(), step.Cursor);
    } else {
      EXPECT_EQ(window->GetCursorOwner(), nullptr);
    }
  }
}

TEST_F(GameWindowInputTest, EdgeScrollingLeavesARunningMoveWhileItCannotAct) {
  window->EdgeScroll(gui::Point{799, 300});
  Mark();
  // The same point again, a camera drag, locked input: the owner goes, the move goes on.
  window->EdgeScroll(gui::Point{799, 300});
  EXPECT_EQ(window->GetCursorOwner(), nullptr);
  window->SetInputLocked(true);
  window->EdgeScroll(gui::Point{799, 20});
  EXPECT_TRUE(CameraMoves().empty());
  window->SetInputLocked(false);
  network::NetGame::Instance().SetMode(network::NetGame::ModePlayback);
  window->EdgeScroll(gui::Point{400, 300});
  EXPECT_TRUE(CameraMoves().empty());
  network::NetGame::Instance().SetMode(network::NetGame::ModeNone);
  window->EdgeScroll(gui::Point{400, 300});
  EXPECT_EQ(CameraMoves(), (std::vector<int>{-8}));
}

TEST_F(GameWindowInputTest, TheNextGamesScreenScrollsAtTheEdgeWhereTheLastOneWasScrolling) {
  // A game ends with the pointer at the right edge and its view scrolling; the next game's screen
  // comes under the same pointer.
  window->EdgeScroll(gui::Point{799, 300});
  window.reset();
  window = std::make_unique<GameWindow>(GameApplication::Instance());
  gui::WindowManager::Instance().SetMouseOverWindow(window.get());
  Mark();
  window->EdgeScroll(gui::Point{799, 310});
  EXPECT_EQ(CameraMoves(), (std::vector<int>{8}));
  EXPECT_EQ(window->GetCursorOwner(), GameWindow::EdgeScrollOwner);
}

TEST_F(GameWindowInputTest, CameraKeysAndDragsActOnlyWhileTheCameraIsFree) {
  Mark();
  Feed({166, 171});
  EXPECT_EQ(CameraMoves(), (std::vector<int>{4, -16}));
  Mark();
  Game::Instance().SetCameraLocked(true);
  Feed({168, 176, 163});
  EXPECT_TRUE(CameraMoves().empty());
  EXPECT_EQ(window->GetCameraDragMode(), GameWindow::DragNone);
  Game::Instance().SetCameraLocked(false);
  Feed({176});
  EXPECT_EQ(window->GetCameraDragMode(), GameWindow::DragRotate);
  EXPECT_EQ(Cursor(), GameWindow::CursorCameraRotate);
  // A drag mode keeps the other from starting.
  Feed({163});
  EXPECT_EQ(window->GetCameraDragMode(), GameWindow::DragRotate);
  Feed({177, 163});
  EXPECT_EQ(window->GetCameraDragMode(), GameWindow::DragMove);
  Feed({165});
  EXPECT_EQ(window->GetCameraDragMode(), GameWindow::DragNone);
}

// The wheel and the middle button as the player uses them: window messages through the user input
// with the game screen's bindings, then the window's action table.
class PlayerCameraTest : public GameWindowInputTest {
 protected:
  PlayerCameraTest() : input(platform::WindowHandle(), false) {
    input.SetDevice(platform::WindowHandle(), input::UserInput::DeviceWindowMessages, platform::WindowHandle());
    std::size_t count = 0;
    const input::BindingDef* keys = input::GameKeyBindings(0, count);
    EXPECT_TRUE(input.AddBindings(keys, keys + count));
    EXPECT_TRUE(input.AddBindings(input::GameMouseBindings));
  }
  void Send(std::uint32_t id, platform::WParam wParam, platform::LParam lParam) { input.HandleMessage(id, wParam, lParam); }
  // One poll of the input; its actions go to the window.
  void Poll() {
    input.Update(0.01);
    input::GameActions actions;
    input.TakeActions(actions);
    window->OnGameActions(actions);
  }
  void Wheel(int notches) {
    Send(platform::WM_MOUSEWHEEL, static_cast<platform::WParam>(static_cast<std::uint16_t>(notches * 120)) << 16, 0);
  }
  float Distance() { return math::Distance(Game::Instance().GetCamera().eye, Game::Instance().GetViewCenter()); }

  input::UserInput input;
};

TEST_F(PlayerCameraTest, EveryWheelNotchZoomsAlsoWhenSeveralComeInOnePoll) {
  Game& game = Game::Instance();
  const map::MapCamera& camera = game.GetCamera();
  const math::vec3 eye = camera.eye, dir = camera.dir, up = camera.up;
  const float start = Distance();
  for (int i = 0; i < 3; ++i) {
    Wheel(-1);
    Poll();
  }
  const float apart = Distance();
  EXPECT_GT(apart, start + 1.0f);
  game.SetCamera(eye, dir, up);
  ASSERT_NEAR(Distance(), start, 1e-3f);
  for (int i = 0; i < 3; ++i) Wheel(-1);
  Poll();
  // Each notch moves by the square root of the height it starts at: alike, not the same to the bit.
  EXPECT_NEAR(Distance(), apart, 0.3f);
  // And back in.
  Wheel(3);
  Poll();
  EXPECT_NEAR(Distance(), start, 0.5f);
}

TEST_F(PlayerCameraTest, AMiddleButtonDragTurnsTheCameraAboutWhatItLooksAt) {
  Game& game = Game::Instance();
  const math::vec3 centre = game.GetViewCenter();
  const math::vec3 dir = game.GetCamera().dir;
  const float distance = Distance();
  Send(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(400, 300));
  Poll();
  Send(platform::WM_MBUTTONDOWN, platform::MK_MBUTTON, platform::MakeLParam(400, 300));
  Poll();
  for (int x = 420; x <= 480; x += 20) {
    Send(platform::WM_MOUSEMOVE, platform::MK_MBUTTON, platform::MakeLParam(x, 300));
    Poll();
  }
  const math::vec3 turned = game.GetCamera().dir;
  EXPECT_LT(math::Dot(math::vec3(turned.x, 0.0f, turned.z), math::vec3(dir.x, 0.0f, dir.z)) /
                (math::vec3(turned.x, 0.0f, turned.z).Length() * math::vec3(dir.x, 0.0f, dir.z).Length()),
            0.999f);
  EXPECT_NEAR(Distance(), distance, 0.5f);
  EXPECT_TRUE(game.GetViewCenter().Equals(centre, 0.5f));
}

// The mouse as the game reads it: the device handler on the window system's events, which hands out
// each report of the mouse as a poll of its own; the game screen's bindings; the input thread's polls
// stood in for by the test, a frame's actions taken at once as the application takes them.
class DeviceCameraTest : public GameWindowInputTest {
 protected:
  DeviceCameraTest() {
    input.SetDevice(desk.window, input::UserInput::DeviceDirectInput, desk.window);
    std::size_t count = 0;
    const input::BindingDef* keys = input::GameKeyBindings(0, count);
    EXPECT_TRUE(input.AddBindings(keys, keys + count));
    EXPECT_TRUE(input.AddBindings(input::GameMouseBindings));
    network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  }
  ~DeviceCameraTest() override { network::NetGame::Instance().Reset(); }
  // One frame: the reports reach the devices, the input thread polls until it has handed out every
  // one, and the window takes the frame's actions.
  void Frame() {
    desk.Pump();
    input.Update(0.001);
    input::GameActions actions;
    input.TakeActions(actions);
    window->OnGameActions(actions);
  }
  // A middle-button drag of `frames` frames, each moving (dx, dy) pixels in `reports` reports of the
  // mouse; returns the camera's view at its end and the turn records it left.
  std::pair<map::CameraPosition, std::size_t> Drag(int frames, int reports, int dx, int dy) {
    const std::vector<NetCommand>& records = network::NetGame::Instance().GetLocalCommands();
    const std::size_t before = records.size();
    source->MouseButton(2, true);
    Frame();
    for (int frame = 0; frame < frames; ++frame) {
      for (int report = 0; report < reports; ++report) {
        x += dx / reports;
        y += dy / reports;
        source->MouseMove(x, y, dx / reports, dy / reports);
      }
      Frame();
    }
    source->MouseButton(2, false);
    Frame();
    std::size_t turns = 0;
    for (std::size_t i = before; i < records.size(); ++i) turns += records[i].id == NetCommand::CameraRotate ? 1 : 0;
    map::CameraPosition view;
    Game::Instance().GetCamera().GetCameraPos(view);
    return {view, turns};
  }

  input::testing::ScriptedDesk desk;
  platform::ScriptedEventSource* source = desk.source;
  input::UserInput input{desk.window, false};
  std::int32_t x = 400;
  std::int32_t y = 300;
};

// The same drag over the same frames, sent by a mouse that reports once a frame and by one that
// reports twelve times as often: the same turn and tilt, to the bit, and the same records, at most a
// turn and a tilt a frame. A turn follows the pixels moved: twice the drag turns twice as far.
TEST_F(DeviceCameraTest, ADragTurnsTheCameraByHowFarItMovedNotByHowManyReportsTheMouseSent) {
  Game& game = Game::Instance();
  map::CameraPosition start;
  game.GetCamera().GetCameraPos(start);
  const auto back = [&] { game.SetCamera(start.Eye, start.Dir, start.Up); };
  const auto [few, fewTurns] = Drag(4, 1, 60, -12);
  back();
  const auto [many, manyTurns] = Drag(4, 12, 60, -12);
  for (const auto& [a, b] : {std::pair{few.Eye, many.Eye}, {few.Dir, many.Dir}, {few.Up, many.Up}}) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
  EXPECT_EQ(fewTurns, 8u);
  EXPECT_EQ(manyTurns, 8u);
  // Turned and tilted by what 240 and 48 pixels give: 24 and 4.8 steps of the camera's turn.
  const auto heading = [](const math::vec3& dir) { return std::atan2(dir.x, dir.z); };
  const auto tilt = [](const math::vec3& dir) { return std::asin(-dir.y); };
  const float step = game.GetCamera().Settings.RotateSpeed * GameWindow::DragStepFactor;
  EXPECT_NEAR(std::fabs(std::remainder(heading(few.Dir) - heading(start.Dir), 2.0f * math::Pi)), 24.0f * step, 1e-3f);
  EXPECT_NEAR(std::fabs(tilt(few.Dir) - tilt(start.Dir)), 4.8f * step, 1e-3f);
  back();
  Drag(4, 1, 120, 0);
  map::CameraPosition twice;
  game.GetCamera().GetCameraPos(twice);
  EXPECT_NEAR(std::fabs(std::remainder(heading(twice.Dir) - heading(start.Dir), 2.0f * math::Pi)), 48.0f * step, 1e-3f);
}

// A drag that comes whole between two frames (its press, every report and its release read in one
// frame, as on a busy machine) tilts the camera as far as the same drag spread over frames: its last
// report, read with the release, counts as well.
TEST_F(DeviceCameraTest, ADragReadInOneFrameTiltsAsFarAsOneSpreadOverFrames) {
  Game& game = Game::Instance();
  map::CameraPosition start;
  game.GetCamera().GetCameraPos(start);
  const auto tilt = [](const map::CameraPosition& view) { return std::asin(-view.Dir.y); };
  const float step = game.GetCamera().Settings.RotateSpeed * GameWindow::DragStepFactor;
  const map::CameraPosition spread = Drag(5, 1, 0, -8).first;
  EXPECT_NEAR(std::fabs(tilt(spread) - tilt(start)), 4.0f * step, 1e-3f);
  game.SetCamera(start.Eye, start.Dir, start.Up);
  source->MouseButton(2, true);
  for (int report = 0; report < 5; ++report) {
    y -= 8;
    source->MouseMove(x, y, 0, -8);
  }
  source->MouseButton(2, false);
  Frame();
  map::CameraPosition whole;
  game.GetCamera().GetCameraPos(whole);
  EXPECT_NEAR(std::fabs(tilt(whole) - tilt(start)), 4.0f * step, 1e-3f);
}

TEST_F(GameWindowInputTest, ADoubleClickSelectsTheSameKindOfOwnUnitInView) {
  MouseTo(ScreenOf(mission.own[1]));
  Select({});
  Feed({106});
  EXPECT_EQ(Selection().size(), 3u);
  // Not on an enemy.
  Select({});
  LookAt(mission.enemy[1]);
  MouseTo(ScreenOf(mission.enemy[1]));
  Feed({106});
  EXPECT_TRUE(Selection().empty());
}

}  // namespace

namespace {

TEST_F(GameWindowInputTest, RawMouseMovesReachTheEdgeScrollWhileTheWindowIsShown) {
  gui::WindowManager& windows = gui::WindowManager::Instance();
  window->OnShow(true);
  ASSERT_NE(windows.GetMouseMoveHandler(), nullptr);
  windows.GetMouseMoveHandler()->OnRawMouseMove(799, 300);
  EXPECT_EQ(window->GetCursorOwner(), GameWindow::EdgeScrollOwner);
  window->OnShow(false);
  EXPECT_EQ(windows.GetMouseMoveHandler(), nullptr);
  window->OnShow(true);
  window.reset();
  EXPECT_EQ(windows.GetMouseMoveHandler(), nullptr);
}

}  // namespace
