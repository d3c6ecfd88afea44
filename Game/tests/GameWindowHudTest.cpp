// The game screen's context orders, camera drag, panels, strategic map and drawing steps, on the
// null renderer over a small generated mission.
#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/SystemCursors.h"
#include "Foundation/common/Localization.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "GameWindowProbes.h"
#include "GeneratedMission.h"
#include "StatisticPanelResource.h"
#include "Gui/Button.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"
#include "Network/NetPacket.h"
#include "Scripts/EventTable.h"
#include "support/DecalDescs.h"
#include "support/MapFixtures.h"

namespace {

using gametest::GeneratedMission;

// The null renderer, counting the shadow passes a frame makes.
class ShadowCountingRenderer : public render::ConsoleRenderer {
 public:
  // The pass is counted and then handed on, so the null renderer still does its own part. A count
  // that stays at zero across a frame tells a test that the frame was not drawn.
  void BeginShadowMap(const render::SurfaceSelector& selector) override {
    ++shadowPasses;
    ConsoleRenderer::BeginShadowMap(selector);
  }
  int shadowPasses = 0;
};

// The kind asked for is ignored: once this maker is installed, CreateRenderer gives the counting
// renderer even for NullKind. The static_casts to ShadowCountingRenderer in the strategic map test
// hold only because of this.
render::Renderer* MakeShadowCountingRenderer(int) { return new ShadowCountingRenderer; }

// Each test gets a fresh window manager, event table, renderer and game window. The members at the
// end are built before the constructor's body runs, so the temporary folder and the mission exist
// before the renderer and the window do, and outlive both.
class GameWindowHudTest : public ::testing::Test, public gametest::GameWindowProbes {
 protected:
  GameWindowHudTest() {
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    // The maker has to be in place before CreateRenderer is called, or the renderer made would not
    // be the counting one.
    render::SetRendererMaker(&MakeShadowCountingRenderer);
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow screen;
    render::GetRenderer()->InitRenderer(screen, render::ViewParams(800, 600, 2, 1, 1, 1, 42, 0));
    Game::Instance().RegisterMapView();
    Game::Instance().ResetCamera(true);
    // The text table is written to the temporary folder and set before the window is made. It
    // holds one entry, so a test that needs another string sets a table of its own.
    common::Localization::Instance().SetFile(
        strings.Write("Locale.lng", "[English]\n2000=Paused\n").wstring());
    // The window comes last, when the renderer, the map view, the camera and the texts are set up.
    window = std::make_unique<GameWindow>(GameApplication::Instance());
  }
  ~GameWindowHudTest() override {
    // The window goes first, while the renderer and the mission still exist; left to its member's
    // destructor it would outlive the renderer. The maker is cleared after that, so that later
    // tests do not get the counting renderer.
    window.reset();
    render::DestroyRenderer();
    render::SetRendererMaker(nullptr);
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    common::Localization::Instance().Reset();
  }


  // A plain window in a panel slot, of the given size.
  gui::Window* AddPanel(GameWindow::Panel panel, std::int32_t width, std::int32_t height, bool visible = true) {
    auto made = std::make_unique<gui::Window>();
    made->Create(gui::WindowStyle::Child | (visible ? gui::WindowStyle::Visible : 0u), gui::Rect{0, 0, width, height},
                 window.get(), 0);
    // The pointer is taken before the move because the game window owns the panel from then on. It
    // is good until the slot is given another panel, the panels are destroyed or the window goes;
    // callers must not delete it.
    gui::Window* raw = made.get();
    window->SetPanel(panel, std::move(made));
    return raw;
  }

  testing_support::TempFolder strings;
  GeneratedMission mission{3};
  std::unique_ptr<GameWindow> window;
};

// Each case offers one context order and clicks the map once, then checks three results: an event
// per selected unit, a network record per selected unit, and the circles drawn. The cases share
// one window and one mission, so the checks count from where the case before left off.
TEST_F(GameWindowHudTest, ContextOrdersGoToEachUnitsOwnPointOrTheDescriptorsTarget) {
  struct Case {
    const char* name;
    objects::GameObjectContextCommandDescPtr order;
    int selected;
    std::int32_t id;
    // True where several units are sent to a place, each to its own point. When false, a place
    // order uses the descriptor's point, and the supply order has a target object instead of a
    // point.
    bool perUnitPoint;
    std::uint32_t colour;  // 0: no circle
  };
  // The descriptor's point and the clicked point differ on purpose: the coordinates in a record
  // then show which of the two the order used.
  const math::vec3 own(6.0f, 0.0f, 8.0f);
  const math::vec3 click(30.0f, 0.0f, 10.0f);
  const Case cases[] = {
      {"move, three units", new objects::MoveToContextDesc(1, own), 3, NetCommand::MoveTo, true, OrderCircles::Green},
      {"move, one unit", new objects::MoveToContextDesc(1, own), 1, NetCommand::MoveTo, false, OrderCircles::Green},
      {"fire at a place", new objects::AttackPlaceContextDesc(1, own), 2, NetCommand::AttackPlace, true, OrderCircles::Red},
      {"supply", new objects::SupplyContextDesc(1, mission.own[2]), 2, NetCommand::Supply, false, 0},
  };
  // The records checked below are read back from the network game, which is put in its recording
  // mode first.
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t events = Events().size();
    const std::size_t records = Records().size();
    for (int i = 0; i < 3; ++i) mission.own[i]->SetOptions(GameWindow::OptionShowsOrders, true);
    std::vector<objects::GameObjectPtr> selection(mission.own.begin(), mission.own.begin() + c.selected);
    map::GameMap::Instance().SetSelection(selection);
    // The centroid is worked out here from the units' positions, apart from the window's own sum,
    // and before the click, so that the expected points do not depend on what the order does to
    // the units.
    math::vec3 centroid;
    for (const objects::GameObjectPtr& unit : selection) centroid = centroid + PositionOf(unit);
    centroid = centroid * (1.0f / static_cast<float>(selection.size()));
    const std::size_t circlesBefore = window->GetOrderCircles().GetCircles().size();
    window->SetContextCommand(c.order);
    window->OnMapClick(click);

    ASSERT_EQ(Events().size(), events + selection.size());
    ASSERT_EQ(Records().size(), records + selection.size());
    for (std::size_t i = 0; i < selection.size(); ++i) {
      const objects::GameObjectEventPtr& event = Events()[events + i];
      const NetCommand& record = Records()[records + i];
      EXPECT_EQ(event->Object, selection[i]);
      EXPECT_EQ(event->Mode, objects::GameObjectCommand::Replace);
      EXPECT_EQ(record.id, c.id);
      EXPECT_EQ(record.objectId, selection[i]->GetId());
      // A supply order names an object: its id travels as the record's parameter and the command
      // holds the object itself. The coordinates mean nothing to this case, so the rest of the
      // loop is skipped.
      if (c.id == NetCommand::Supply) {
        EXPECT_EQ(record.parameter, mission.own[2]->GetId());
        const auto& supply = dynamic_cast<const objects::SupplyCommand&>(*event->Command);
        EXPECT_EQ(supply.Target, mission.own[2]);
        continue;
      }
      // An order to a place has no target object, which the record shows as -1.
      EXPECT_EQ(record.parameter, -1);
      // The group keeps its formation: each unit moves by the way from the centroid to the click.
      // With units at x = 0, 10 and 20 the centroid is at 10; a click at x = 30 shifts each by 20,
      // to 20, 30 and 40. A unit alone goes to x = 6, z = 8, the descriptor's point, and not to
      // the click.
      const math::vec3 expected = c.perUnitPoint ? PositionOf(selection[i]) + (click - centroid) : own;
      EXPECT_NEAR(record.x, expected.x, 1e-4f);
      EXPECT_NEAR(record.z, expected.z, 1e-4f);
    }
    const std::vector<OrderCircles::Circle>& circles = window->GetOrderCircles().GetCircles();
    if (c.colour == 0) {
      EXPECT_EQ(circles.size(), circlesBefore);
    } else {
      ASSERT_EQ(circles.size(), circlesBefore + selection.size());
      EXPECT_EQ(circles.back().Colour, c.colour);
      // One unit alone is circled at the clicked point, even though it goes to the descriptor's.
      if (!c.perUnitPoint) {
        EXPECT_EQ(circles.back().Point, click);
      }
    }
  }
}

// Three things in turn keep the order back: no command offered, an order mode set, and a movie
// running. The last click repeats the blocked one after the movie and gives one event, which shows
// that the offered command was kept and that the lock was what stopped it.
TEST_F(GameWindowHudTest, NoContextOrderWithAnOrderModeALockedInputOrNoneOffered) {
  Select({mission.own[0]});
  window->IssueContextOrder(math::vec3());
  window->SetContextCommand(new objects::MoveToContextDesc(1, math::vec3(5.0f, 0.0f, 5.0f)));
  window->SetOrderMode(GameWindow::ModeTurn);
  window->IssueContextOrder(math::vec3());
  window->SetOrderMode(GameWindow::ModeNone);
  // The signal alone changes nothing in the window; CheckMovieEvents picks it up and locks the
  // input.
  Signal(L"StartMovie");
  window->CheckMovieEvents();
  window->OnMapClick(math::vec3());
  EXPECT_TRUE(Events().empty());
  Signal(L"EndMovie");
  window->CheckMovieEvents();
  window->OnMapClick(math::vec3());
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(GameWindowHudTest, DraggingTheGroundMovesTheCameraAgainstTheMouseAndIsRecorded) {
  Game& game = Game::Instance();
  game.LookAt(math::vec3(0.0f, 0.0f, 0.0f));
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  const math::vec3 before = game.GetCamera().eye;
  // The first point is the mouse position and the second its movement, here 100 pixels to the
  // right.
  window->MoveCameraByDrag(gui::Point{500, 300}, gui::Point{100, 0});
  // The record holds an offset and not a position, so it is compared with the difference between
  // the two eye points.
  const math::vec3 moved = game.GetCamera().eye - before;
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].id, NetCommand::CameraOffset);
  EXPECT_NEAR(Records()[0].x, moved.x, 1e-3f);
  EXPECT_NEAR(Records()[0].z, moved.z, 1e-3f);
  // The camera stays at its height and moves opposite to the mouse (to the left of the view).
  EXPECT_NEAR(moved.y, 0.0f, 1e-3f);
  EXPECT_LT(math::Dot(moved, game.GetCamera().right), 0.0f);
  // No move, no record; nothing while a movie runs.
  window->MoveCameraByDrag(gui::Point{500, 300}, gui::Point{0, 0});
  Signal(L"StartMovie");
  window->CheckMovieEvents();
  window->MoveCameraByDrag(gui::Point{500, 300}, gui::Point{100, 0});
  // Still the one record of the first drag: neither the drag of zero length nor the one during the
  // movie added to it.
  EXPECT_EQ(Records().size(), 1u);
}

// The closed minimap starts hidden and the open one visible, as a toggle swaps the two. The test
// toggles before the movie so that the state to come back to differs from the one the panels were
// made in.
TEST_F(GameWindowHudTest, PanelsToggleHideForMoviesAndComeBackAsTheyWere) {
  gui::Window* minimap = AddPanel(GameWindow::PanelMinimap, 200, 150);
  gui::Window* closedMinimap = AddPanel(GameWindow::PanelClosedMinimap, 40, 20, false);
  gui::Window* statistics = AddPanel(GameWindow::PanelStatistics, 300, 80);
  gui::Window* buttons = AddPanel(GameWindow::PanelButtons, 120, 100);
  // Without its closed form the buttons panel does not toggle.
  window->ToggleButtonsPanel();
  EXPECT_TRUE(buttons->IsVisible());
  window->ToggleMinimap();
  EXPECT_FALSE(minimap->IsVisible());
  EXPECT_TRUE(closedMinimap->IsVisible());

  render::SystemCursors& cursors = render::GetRenderer()->GetSystemCursors();
  // The cursor is shown explicitly first, so that finding it hidden during the movie can only come
  // from the movie.
  cursors.Show(true);
  Signal(L"StartMovie");
  window->CheckMovieEvents();
  for (gui::Window* panel : {minimap, closedMinimap, statistics, buttons}) EXPECT_FALSE(panel->IsVisible());
  EXPECT_FALSE(cursors.IsShown());
  Signal(L"EndMovie");
  window->CheckMovieEvents();
  EXPECT_TRUE(cursors.IsShown());
  // The end of a movie brings back what was visible before it and does not simply show every
  // panel: the minimap was closed, so it stays closed.
  EXPECT_FALSE(minimap->IsVisible());
  EXPECT_TRUE(closedMinimap->IsVisible());
  EXPECT_TRUE(statistics->IsVisible());
  EXPECT_TRUE(buttons->IsVisible());
  window->ToggleMinimap();
  EXPECT_TRUE(minimap->IsVisible());
  EXPECT_FALSE(closedMinimap->IsVisible());

  // The raw panel pointers above dangle from here on; the checks that follow ask the window only.
  window->DestroyPanels();
  for (GameWindow::Panel panel : {GameWindow::PanelMinimap, GameWindow::PanelStatistics, GameWindow::PanelButtons}) {
    EXPECT_EQ(window->GetPanel(panel), nullptr);
  }
  EXPECT_TRUE(window->GetChildren().empty());
}

TEST_F(GameWindowHudTest, TheLayoutPutsThePanelsAtTheBottomCorners) {
  window->SetWindowPos(0, 0, 0, 800, 600, 0);
  gui::Window* minimap = AddPanel(GameWindow::PanelMinimap, 200, 150);
  auto picture = std::make_unique<gui::Window>();
  // The layout finds the picture by this id. The picture is 30 wide, and the statistics panel is
  // expected at x = 170, which is the minimap's 200 less those 30.
  picture->Create(gui::WindowStyle::Child, gui::Rect{0, 0, 30, 30}, minimap, GameWindow::MinimapPictureId);
  gui::Window* statistics = AddPanel(GameWindow::PanelStatistics, 300, 80);
  gui::Window* buttons = AddPanel(GameWindow::PanelButtons, 120, 100);
  gui::Window* icons = AddPanel(GameWindow::PanelIcons, 50, 40);
  mission.Start();
  window->UpdateLayout();
  struct Expected {
    gui::Window* panel;
    std::int32_t x;
    std::int32_t y;
  };
  // In a window of 800 by 600 the minimap's top is 600 - 150 = 450, the statistics panel's 600 -
  // 80 = 520 and the buttons' 600 - 100 = 500, with their left edge at 800 - 120 = 680. The icons
  // stand above the statistics panel with a gap of 5, so their top is 475.
  for (const Expected& e : {Expected{minimap, 0, 450}, Expected{statistics, 170, 520}, Expected{buttons, 680, 500},
                            Expected{icons, 205, 600 - 40 - 80 - 5}}) {
    EXPECT_EQ(e.panel->GetRect().left, e.x);
    EXPECT_EQ(e.panel->GetRect().top, e.y);
  }
  // The test owns the picture, but its parent belongs to the game window and outlives this scope.
  // The picture is therefore destroyed as a window before its memory is freed.
  picture->Destroy();
}

TEST_F(GameWindowHudTest, TabOpensTheStrategicMapWhichStopsTheViewAndTheDrawing) {
  gui::Message tab;
  tab.id = gui::MsgKeyDown;
  tab.data = new gui::DefKeyData(0, 0, input::KeyTab, 0);
  gui::Message altTab = tab;
  // The same key with the Alt flag is not taken: PreTranslateMessage returns false and leaves the
  // message to others.
  altTab.data = new gui::DefKeyData(0, 0, input::KeyTab, input::ActionFlagAlt);
  // Without a strategic map the key is still taken, and nothing happens.
  EXPECT_TRUE(window->PreTranslateMessage(tab));
  EXPECT_TRUE(window->IsVisible());
  gui::Window* strategic = AddPanel(GameWindow::PanelStrategicMap, 800, 600, false);
  EXPECT_FALSE(window->PreTranslateMessage(altTab));
  EXPECT_FALSE(strategic->IsVisible());
  EXPECT_TRUE(window->PreTranslateMessage(tab));
  EXPECT_TRUE(strategic->IsVisible());
  EXPECT_FALSE(window->IsVisible());
  // Pressed again while the map shows, it does nothing.
  EXPECT_TRUE(window->PreTranslateMessage(tab));
  EXPECT_TRUE(strategic->IsVisible());

  // The frame runs no posted events for the 3D view and draws nothing.
  mission.Start();
  Game& game = Game::Instance();
  // With the fixed step the timers advance by the seconds given here and not by real time. At ten
  // ticks a second, 0.4 seconds reach tick 4.
  game.SetFixedStep(true);
  game.StepTimers(0.4f);
  window->UpdateGame();
  // The game goes on behind the strategic map: the ticks are run although the window is hidden and
  // its Render makes no shadow pass.
  EXPECT_EQ(window->GetLastRunTick(), 4);
  window->Render(0.0f);
  EXPECT_EQ(static_cast<ShadowCountingRenderer*>(render::GetRenderer())->shadowPasses, 0);

  // Leaving the map swaps the two windows back, and the next Render makes the first shadow pass of
  // the test.
  window->ShowStrategicMap(1);
  EXPECT_FALSE(strategic->IsVisible());
  EXPECT_TRUE(window->IsVisible());
  window->Render(0.0f);
  EXPECT_EQ(static_cast<ShadowCountingRenderer*>(render::GetRenderer())->shadowPasses, 1);
}

// A decal placed on ground the view already shows is drawn in the very next frame, not only once
// further ground comes into view.
TEST_F(GameWindowHudTest, ADecalOnGroundInViewIsDrawnInTheNextFrame) {
  map::testing::MountDecalDescs(strings.Path() / "Decals");
  map::GameMap& map = map::GameMap::Instance();
  map::testing::BuildMapGrid(map, map::testing::Level);
  mission.Start();
  Game& game = Game::Instance();
  game.SetFixedStep(true);
  const auto& console = static_cast<const render::ConsoleRenderer&>(*render::GetRenderer());
  // One whole frame: the scene before is ended, the game moves on by a tick's time, and the window
  // updates and draws. The draws are read before the scene is ended again, which the next call
  // does first.
  const auto frame = [&] {
    render::GetRenderer()->EndScene();
    game.StepTimers(0.1f);
    window->UpdateGame();
    window->Render(0.0f);
    return render::ConsoleRenderer::DrawnVertices(console.Draws(), L"DecalEffect");
  };
  // This frame brings the ground into view with no decal on it. Without it, the decal would be
  // added before the ground was first seen, and the case under test would not arise.
  EXPECT_EQ(frame(), 0);
  map.AddDecal(L"crater", game.GetViewCenter(), 6.0f, 0.0f);
  EXPECT_GT(frame(), 0);
  // The decal has left the pending list as well, so it is not waiting for other ground to show.
  EXPECT_EQ(map.GetPendingDecalCount(), 0u);
}

TEST_F(GameWindowHudTest, TheHudsToolTipsShowInTheStatisticsPanelWhileTheScreenShows) {
  // This replaces the fixture's table, so the paused text is repeated beside the button's tool
  // tip, 5001.
  common::Localization::Instance().SetFile(
      strings.Write("Locale.lng", "[English]\n2000=Paused\n5001=Attack the target\n").wstring());
  auto made = std::make_unique<StatisticDialog>(window.get());
  ASSERT_TRUE(made->CreateFromResource(gametest::StatisticPanelResource()));
  made->OnInitDialog();
  StatisticDialog* statistics = made.get();
  window->SetPanel(GameWindow::PanelStatistics, std::move(made));
  gui::Button attack;
  ASSERT_TRUE(attack.Create(gui::WindowStyle::Child | gui::WindowStyle::Visible, gui::Rect{10, 60, 60, 80}, statistics, 77));
  attack.SetToolTipId(5001);
  gui::WindowManager& manager = gui::WindowManager::Instance();
  // The panel was set while the screen was already showing. Hiding and showing the screen makes it
  // hand the panel's name label to the window manager as the tool tip display.
  window->SetVisible(false);
  window->SetVisible(true);
  EXPECT_EQ(manager.GetToolTipWindow(), &statistics->GetNameLabel());

  // Over the battlefield with nothing under the cursor, the panel was told so once.
  mission.Start();
  manager.SetMouseOverWindow(window.get());
  window->UpdateGame();
  EXPECT_TRUE(window->IsHoverInfoCleared());
  // A button's tool tip takes the name label; back on the battlefield, the next frame tells the panel
  // again.
  manager.SetMouseOverWindow(&attack);
  EXPECT_EQ(statistics->GetNameLabel().GetCaption(), L"Attack the target");
  EXPECT_FALSE(window->IsHoverInfoCleared());
  manager.SetMouseOverWindow(window.get());
  // Moving the mouse back does not clear the panel by itself. The flag stays false until
  // UpdateGame runs, and that is what empties the name label.
  EXPECT_FALSE(window->IsHoverInfoCleared());
  window->UpdateGame();
  EXPECT_TRUE(window->IsHoverInfoCleared());
  EXPECT_EQ(statistics->GetNameLabel().GetCaption(), L"");

  // Hidden (the strategic map stands in), the screen gives the display up.
  window->SetVisible(false);
  EXPECT_EQ(manager.GetToolTipWindow(), nullptr);
  window->SetVisible(true);
  EXPECT_EQ(manager.GetToolTipWindow(), &statistics->GetNameLabel());
  // The button lives on the stack and is a child of the panel, so it is destroyed before the panel
  // is. Taking the panel out of its slot must also withdraw the label from the window manager,
  // which would otherwise keep a pointer to a label that is gone.
  attack.Destroy();
  window->SetPanel(GameWindow::PanelStatistics, nullptr);
  EXPECT_EQ(manager.GetToolTipWindow(), nullptr);
}

TEST_F(GameWindowHudTest, ThePausedTextAndTheBlinkingMapWarningAreDrawnWhenDue) {
  mission.Start();
  render::Renderer& renderer = *render::GetRenderer();
  managers::TimeManager& time = managers::TimeManager::Instance();
  map::GameMap& map = map::GameMap::Instance();
  struct Case {
    bool paused;
    bool prepared;
    int tick;
    std::size_t texts;
  };
  // The warning blinks on odd ticks; a frame that passed one since the last (a late frame's several
  // ticks, even ones each) shows it too.
  for (const Case& c : {Case{false, true, 3, 0}, Case{true, true, 3, 1}, Case{false, false, 4, 0},
                        Case{false, false, 5, 1}, Case{true, false, 5, 2}, Case{false, false, 8, 1},
                        Case{false, false, 10, 1}, Case{false, false, 10, 0}, Case{false, false, 11, 1}}) {
    SCOPED_TRACE(testing::Message() << c.paused << c.prepared << c.tick);
    // The queued texts are dropped before each case, so that the count is that of one Render.
    renderer.GetFontManager().DiscardQueued();
    if (window->IsPaused() != c.paused) window->TogglePause();
    map.SetPrepared(c.prepared);
    time.SetTick(c.tick);
    window->Render(0.0f);
    EXPECT_EQ(renderer.GetFontManager().QueuedCount(), c.texts);
  }
}

// Pruning keeps a unit that is under the player's control and is not cargo. Of the three selected,
// the second becomes cargo and the enemy's never had the control flag, so one is left and the move
// mode stays. Once that one loses the flag too, the selection is empty and the mode ends.
TEST_F(GameWindowHudTest, PruningDropsWhatCanNoLongerBeSelectedAndAnEmptySelectionEndsTheMode) {
  for (const objects::GameObjectPtr& unit : mission.own) unit->SetFlags(objects::flags::OwnControlled);
  Select({mission.own[0], mission.own[1], mission.enemy[0]});
  window->SetOrderMode(GameWindow::ModeMove);
  mission.own[1]->SetFlags(objects::flags::Cargo);
  window->PruneSelection();
  // The enemy's unit is not controllable from here.
  EXPECT_EQ(map::GameMap::Instance().GetSelection(), std::vector<objects::GameObjectPtr>{mission.own[0]});
  EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeMove);
  mission.own[0]->SetFlags(objects::flags::OwnControlled, false);
  window->PruneSelection();
  EXPECT_TRUE(map::GameMap::Instance().GetSelection().empty());
  EXPECT_EQ(window->GetOrderMode(), GameWindow::ModeNone);
}

// The vector passed in is pruned in place. A dying unit counts as lost just as a dead one does,
// and so does a unit without the option that marks it as taking the player's orders; here that
// leaves the middle unit until it is dead too.
TEST_F(GameWindowHudTest, GroupsLoseTheirDeadAndWhatIsNoLongerThePlayers) {
  for (const objects::GameObjectPtr& unit : mission.own) unit->SetOptions(GameWindow::OptionShowsOrders, true);
  mission.own[0]->SetFlags(objects::flags::Dying);
  mission.own[2]->SetOptions(GameWindow::OptionShowsOrders, false);
  std::vector<objects::GameObjectPtr> group(mission.own.begin(), mission.own.end());
  GameWindow::PruneGroupMembers(group);
  EXPECT_EQ(group, std::vector<objects::GameObjectPtr>{mission.own[1]});
  mission.own[1]->SetFlags(objects::flags::Dead);
  GameWindow::PruneGroupMembers(group);
  EXPECT_TRUE(group.empty());
}

}  // namespace

namespace {

// RefreshGroups prunes only after the map has removed some object, whichever it was. The dead unit
// is still a member after the first call, and the removal of an enemy that is in no group lets the
// second call drop it. Code that reads a group must therefore expect dead members in between.
TEST_F(GameWindowHudTest, GroupsLoseTheirDeadOnceTheMapRemovedObjects) {
  for (const objects::GameObjectPtr& unit : mission.own) unit->SetOptions(GameWindow::OptionShowsOrders, true);
  Select({mission.own[0], mission.own[1]});
  window->AssignGroup(3);
  mission.own[0]->SetFlags(objects::flags::Dead);
  window->RefreshGroups();
  EXPECT_EQ(window->GetGroup(3).Members.size(), 2u);
  map::GameMap::Instance().RemoveObject(mission.enemy[0]);
  window->RefreshGroups();
  EXPECT_EQ(window->GetGroup(3).Members, std::vector<objects::GameObjectPtr>{mission.own[1]});
}

// While edge scrolling owns the cursor, a click gives no order even with a mode and a valid cursor
// point set. The same click gives one event after the owner is cleared, so the blocked click did
// not use up the mode.
TEST_F(GameWindowHudTest, AMapClickWithAnOrderModeGivesNothingWhileSomethingElseOwnsTheCursor) {
  Select({mission.own[0]});
  window->SetCursorPoint(math::vec3(5.0f, 0.0f, 5.0f), true);
  window->SetOrderMode(GameWindow::ModeMove);
  window->SetCursorOwner(GameWindow::EdgeScrollOwner, GameWindow::CursorUp);
  window->OnMapClick(math::vec3(5.0f, 0.0f, 5.0f));
  EXPECT_TRUE(Events().empty());
  // A null owner with cursor -1 releases the cursor again.
  window->SetCursorOwner(nullptr, -1);
  window->OnMapClick(math::vec3(5.0f, 0.0f, 5.0f));
  EXPECT_EQ(Events().size(), 1u);
}

}  // namespace
