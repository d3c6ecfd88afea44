// The minimap panels over a small generated mission, on the null renderer: the open and collapsed
// forms, the map picture's modes, what it shows of the objects, and its clicks (the camera, orders).
#include <gtest/gtest.h>

#include <memory>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/tests/TempFolder.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/MinimapDialog.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameWindowProbes.h"
#include "GeneratedMission.h"
#include "Gui/Message.h"
#include "Gui/Resource.h"
#include "Gui/WindowManager.h"
#include "Scripts/EventTable.h"

namespace {

using gametest::GeneratedMission;
using Map = TacticalMapWindow;

// Fills in the fields that the controls share and hands the pointer, newly allocated by the
// caller, to a ControlResourcePtr. Whatever belongs to a derived resource, such as the mode
// button's items, has to be set by the caller before.
gui::ControlResourcePtr MinimapControl(gui::ControlResource* control, std::int32_t id, const gui::Rect& rect) {
  control->controlId = id;
  control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
  control->rectangle = rect;
  return gui::ControlResourcePtr(control);
}

// Builds the smallest templates the two dialogs need. The closed form's id gives a single open
// button; any other id gives the open form with its map, buttons, picture and mode switch.
gui::DialogResource MinimapResource(std::int32_t id) {
  gui::DialogResource resource;
  resource.id = id;
  resource.style = gui::WindowStyle::Visible;
  if (id == ClosedMinimapDialog::ResourceId) {
    resource.rectangle = gui::Rect{0, 0, 60, 20};
    resource.controls.push_back(MinimapControl(new gui::ButtonResource(), ClosedMinimapDialog::OpenId, {0, 0, 50, 18}));
    return resource;
  }
  resource.rectangle = gui::Rect{0, 0, 200, 120};
  // The map picture spans 100 x 100 pixels from (10, 10).
  resource.controls.push_back(MinimapControl(new gui::ControlResource(), MinimapDialog::MapId, {10, 10, 110, 110}));
  resource.controls.push_back(MinimapControl(new gui::ButtonResource(), MinimapDialog::HideId, {120, 0, 170, 18}));
  resource.controls.push_back(MinimapControl(new gui::ButtonResource(), MinimapDialog::StrategicMapId, {120, 20, 170, 38}));
  resource.controls.push_back(MinimapControl(new gui::PictureResource(), MinimapDialog::PictureId, {120, 40, 200, 120}));
  auto* mode = new gui::MultiButtonResource();
  // The two items carry the same commands that the mode test broadcasts by hand.
  mode->items = {{MinimapDialog::TacticalModeCommand, {}}, {MinimapDialog::StrategicModeCommand, {}}};
  resource.controls.push_back(MinimapControl(mode, 1026, {170, 0, 200, 18}));
  return resource;
}

// Holds a mission of three units a side and a game window that owns both minimap forms. The
// constructor leaves the open form uninitialised, so each test calls Init with its map size before
// it touches the map picture.
class MinimapPanelTest : public ::testing::Test, public gametest::GameWindowProbes {
 protected:
  MinimapPanelTest() {
    // The window manager and the event table are singletons, so they are emptied before anything
    // registers with them and once more in the destructor.
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow surface;
    render::GetRenderer()->InitRenderer(surface, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    Game::Instance().RegisterMapView();
    Game::Instance().ResetCamera(true);
    window = std::make_unique<GameWindow>(GameApplication::Instance());
    auto open = std::make_unique<MinimapDialog>(window.get());
    EXPECT_TRUE(open->CreateFromResource(MinimapResource(MinimapDialog::ResourceId)));
    // The raw pointer is taken before the move, which leaves the local owner empty. It stays valid
    // until the destructor resets the window.
    panel = open.get();
    window->SetPanel(GameWindow::PanelMinimap, std::move(open));
    auto closed = std::make_unique<ClosedMinimapDialog>(window.get());
    EXPECT_TRUE(closed->CreateFromResource(MinimapResource(ClosedMinimapDialog::ResourceId)));
    // The closed form can be initialised at once. The open one waits for Init, because its cell
    // grid is sized from the map size set there.
    closed->OnInitDialog();
    closed->SetVisible(false);
    closedPanel = closed.get();
    window->SetPanel(GameWindow::PanelClosedMinimap, std::move(closed));
    for (int i = 0; i < 3; ++i) mission.own[i]->SetOptions(objects::options::Own | GameWindow::OptionShowsOrders, true);
    for (const objects::GameObjectPtr& enemy : mission.enemy) {
      // The enemies start in sight; a test that needs an unseen one clears Visible itself.
      enemy->SetOptions(objects::options::Enemy, true);
      enemy->SetFlags(objects::flags::Visible, true);
    }
  }
  ~MinimapPanelTest() override {
    // The window goes first, while the window manager and the renderer its panels were built on
    // still exist. The mission, being a member, is destroyed only after this body.
    window.reset();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    render::DestroyRenderer();
  }

  // The panel's initialisation on a map of the given size (the view spans 512 units).
  void Init(float mapSize) {
    // The size has to be in place before OnInitDialog, which derives the cell grid from it. Init
    // may be called again with another size: the grid is then sized anew.
    map::MapInfoData::Instance().MapSize = mapSize;
    panel->OnInitDialog();
  }
  Map& MapView() { return panel->GetMap(); }
  const gui::Rect& MapRect() { return MapView().GetWindowRect(); }

  // The coordinates are the window's, not the picture's, so callers add the map rectangle's left
  // and top.
  static gui::Message Mouse(std::int32_t id, std::int32_t x, std::int32_t y) {
    gui::Message message;
    message.id = id;
    message.data = new gui::DefMouseData(x, y, 0, 0);
    return message;
  }
  // Hands the timer's message straight to the map, so a test decides how many steps pass and does
  // not depend on real time.
  void Tick(std::int32_t timer) {
    gui::Message message;
    message.id = gui::MsgTimer;
    message.data = new gui::DefTimerData(&MapView(), timer);
    MapView().SendMessage(message);
  }
  // The pixel of a world point in the whole-map mode.
  gui::Point WholeMapPixel(const math::vec3& p) {
    const float size = map::MapInfoData::Instance().MapSize;
    const gui::Rect& r = MapRect();
    // The 100 is the side of the map control in MinimapResource and must change with it. World
    // (-128, 128) on a map of 512 gives 100 * (256 - 128) / 512 = 25 pixels from the left and from
    // the top. The casts drop the fraction, and the expected rectangles rely on that.
    return {static_cast<std::int32_t>(static_cast<float>(r.left) + 100.0f * (size * 0.5f + p.x) / size),
            static_cast<std::int32_t>(static_cast<float>(r.top) + 100.0f * (size * 0.5f - p.z) / size)};
  }

  GeneratedMission mission{3};
  std::unique_ptr<GameWindow> window;
  MinimapDialog* panel = nullptr;  // the window's
  ClosedMinimapDialog* closedPanel = nullptr;
};

TEST_F(MinimapPanelTest, TheOpenAndClosedFormsSwapAndStayAtTheLeftEdge) {
  Init(512.0f);
  EXPECT_EQ(window->GetMinimapPanel(), panel);
  gui::Message hide;
  hide.id = gui::MsgCommand;
  hide.controlId = MinimapDialog::HideId;
  panel->SendMessage(hide);
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_TRUE(closedPanel->IsVisible());
  EXPECT_FALSE(panel->IsOpen());
  EXPECT_TRUE(closedPanel->IsOpen());

  gui::Message open;
  open.id = gui::MsgCommand;
  open.controlId = ClosedMinimapDialog::OpenId;
  closedPanel->SendMessage(open);
  EXPECT_TRUE(panel->IsVisible());
  EXPECT_FALSE(closedPanel->IsVisible());
  EXPECT_TRUE(panel->IsOpen());

  // Both forms are asked for (300, 500) and end at (0, 500): the height is taken and the
  // horizontal position ignored. The casts give the two pointers the common type the list needs.
  for (PanelDialog* form : {static_cast<PanelDialog*>(panel), static_cast<PanelDialog*>(closedPanel)}) {
    form->SetPanelPosition(gui::Point{300, 500});
    EXPECT_EQ(form->GetRect().left, 0);
    EXPECT_EQ(form->GetRect().top, 500);
  }
}

TEST_F(MinimapPanelTest, TheModeButtonAndTheMapKeySwitchBetweenTacticalAndStrategic) {
  Init(512.0f);
  EXPECT_EQ(MapView().GetMode(), Map::Tactical);
  ASSERT_NE(MapView().GetView(), nullptr);
  gui::Message broadcast;
  broadcast.id = gui::MsgBroadcast;
  broadcast.code = MinimapDialog::StrategicModeCommand;
  panel->SendMessage(broadcast);
  EXPECT_EQ(MapView().GetMode(), Map::Strategic);
  // The dialog's mode and the projection's mode are separate values that have to change together,
  // so both are checked.
  EXPECT_EQ(MapView().GetView()->GetMode(), MiniMapView::WholeMap);
  broadcast.code = MinimapDialog::TacticalModeCommand;
  panel->SendMessage(broadcast);
  EXPECT_EQ(MapView().GetMode(), Map::Tactical);
  EXPECT_NE(MapView().GetView()->GetMode(), MiniMapView::WholeMap);

  // The map key's path: each call flips the mode, so two of them return to the tactical view.
  panel->ToggleMapMode();
  EXPECT_EQ(MapView().GetMode(), Map::Strategic);
  panel->ToggleMapMode();
  EXPECT_EQ(MapView().GetMode(), Map::Tactical);
}

TEST_F(MinimapPanelTest, InitSizesTheCellGridStartsTheTimersAndReadsTheGridDefaults) {
  // The view's share of the map, rounded; a map smaller than half a view still gets its one cell,
  // which the units on it tint.
  for (const auto& [mapSize, side] : {std::pair{1024.0f, 2}, std::pair{3000.0f, 6}, std::pair{200.0f, 1}}) {
    // 1024 / 512 is 2, 3000 / 512 is 5.86 and rounds to 6, and 200 / 512 is 0.39, which would
    // round to 0 and is raised to 1.
    Init(mapSize);
    EXPECT_EQ(MapView().GetCells().GetSide(), side) << mapSize;
  }
  MapView().SetMode(Map::Strategic);
  // The last Init left a map of 200 with one cell. CollectMarks fills the cells as well as
  // returning the marks, and units of both sides combine their bits in that cell.
  MapView().CollectMarks(MapRect());
  EXPECT_EQ(MapView().GetCells().At(0, 0), CellGrid::Own | CellGrid::Enemy);
  MapView().Render(1.0f);
  MapView().SetMode(Map::Tactical);

  Init(1024.0f);
  EXPECT_NE(MapView().GetMarkerTimer(), -1);
  EXPECT_NE(MapView().GetObjectiveTimer(), -1);
  // -1 means that nothing is running: no order marker and no objective blink, although both timers
  // have already been started.
  EXPECT_EQ(MapView().GetMarkerFrame(), -1);
  EXPECT_EQ(MapView().GetObjectiveStart(), -1.0f);
  EXPECT_EQ(MapView().GetGridColour(), 0xFFBFBFBFu);
  EXPECT_EQ(MapView().GetPatternId(), 0);
  // The map takes five depths in a row from the one given, 10 to 14, keeps 15 as its own and
  // returns 16 as the next free one.
  const std::int32_t next = MapView().UpdateDepth(10);
  EXPECT_EQ(next, MapView().GetDepth() + 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MapView().GetDepthSlots()[i], 10 + i);
  EXPECT_EQ(MapView().GetDepth(), 15);

}

TEST_F(MinimapPanelTest, TheGridSettingsComeFromTheIniFileAndBadOnesFallBackToTheirDefaults) {
  Init(512.0f);
  struct Case {
    const char* text;
    std::uint32_t colour;
    int pattern;
  };
  // Colour parts from 0 to 1 are scaled to 255 and cut: 0.5 becomes 0x7F and 0.25 becomes 0x3F,
  // packed as alpha, red, green, blue. The second text has too few parts and a pattern that is no
  // number; the third has its colour in another section.
  const Case cases[] = {
      {"[StrategicMap]\nGridColor=0.5, 0.25, 1.0, 1.0\nPatternID=3\n", 0xFF7F3FFFu, 3},
      {"[StrategicMap]\nGridColor=0.5 0.25\nPatternID=many\n", 0xFFBFBFBFu, 0},
      {"[Other]\nGridColor=0, 0, 0, 0\n", 0xFFBFBFBFu, 0},
  };
  testing_support::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same map reads the files in turn, so the later cases also show that a bad file puts the
    // defaults back and does not keep the first file's colour and pattern.
    MapView().ReadGridSettings(folder.Write("VRK.ini", c.text).wstring());
    EXPECT_EQ(MapView().GetGridColour(), c.colour);
    EXPECT_EQ(MapView().GetPatternId(), c.pattern);
  }
}

TEST_F(MinimapPanelTest, TheWholeMapShowsOwnAndSeenEnemiesAsDotsAndTintsTheirCells) {
  Init(1024.0f);
  MapView().SetMode(Map::Strategic);
  mission.enemy[1]->SetFlags(objects::flags::Visible, false);
  mission.enemy[2]->SetFlags(objects::flags::Visible, false);
  mission.own[2]->SetFlags(objects::flags::Dying, true);
  const std::vector<Map::Mark> marks = MapView().CollectMarks(MapRect());
  // Two own units and the one enemy in sight; the dying unit and the unseen enemies leave no dot.
  ASSERT_EQ(marks.size(), 3u);
  const objects::GameObjectPtr shown[] = {mission.own[0], mission.own[1], mission.enemy[0]};
  const std::uint32_t colours[] = {Map::OwnColour, Map::OwnColour, Map::EnemyColour};
  for (int i = 0; i < 3; ++i) {
    const gui::Point p = WholeMapPixel(PositionOf(shown[i]));
    // A dot reaches one pixel to each side of the unit's pixel: a unit at (40, 60) gives 39, 59,
    // 41, 61. Own units come before enemies in the list, which is why the marks can be compared by
    // index.
    EXPECT_EQ(marks[static_cast<std::size_t>(i)].rect, (gui::Rect{p.x - 1, p.y - 1, p.x + 1, p.y + 1})) << i;
    EXPECT_EQ(marks[static_cast<std::size_t>(i)].colour, colours[i]) << i;
    EXPECT_EQ(marks[static_cast<std::size_t>(i)].slot, 2);
  }
  // The own units stand south of the centre (row 1), the enemies north of it (row 0), all west.
  EXPECT_EQ(MapView().GetCells().At(0, 1), CellGrid::Own);
  // At takes the column first, then the row counted from the north; a map of 1024 has two of each.
  EXPECT_EQ(MapView().GetCells().At(0, 0), CellGrid::Enemy);
  EXPECT_EQ(MapView().GetCells().At(1, 0), 0);

  mission.enemy[0]->SetFlags(objects::flags::Visible, false);
  // The cells are refilled at each call, so the tint goes as soon as its only enemy is out of
  // sight.
  MapView().CollectMarks(MapRect());
  EXPECT_EQ(MapView().GetCells().At(0, 0), 0);
}

TEST_F(MinimapPanelTest, StrategicPointsAreGreyPlusesAndMarkTheirOwnersCellUnseenOrNot) {
  Init(1024.0f);
  MapView().SetMode(Map::Strategic);
  // Dead units leave neither mark nor tint. All six are killed and one enemy is revived, unseen
  // and strategic, so whatever is collected comes from it alone.
  for (const objects::GameObjectPtr& unit : mission.own) unit->SetFlags(objects::flags::Dead, true);
  for (const objects::GameObjectPtr& unit : mission.enemy) unit->SetFlags(objects::flags::Dead, true);
  mission.enemy[0]->SetFlags(objects::flags::Dead, false);
  mission.enemy[0]->SetFlags(objects::flags::Visible, false);
  mission.enemy[0]->SetFlags(objects::flags::Strategic, true);
  const std::vector<Map::Mark> marks = MapView().CollectMarks(MapRect());
  ASSERT_EQ(marks.size(), 2u);
  const gui::Point p = WholeMapPixel(PositionOf(mission.enemy[0]));
  // The plus is two crossed bars, an upright one of 2 by 6 pixels and a level one of 6 by 2, both
  // in slot 1 where ordinary dots use slot 2.
  EXPECT_EQ(marks[0].rect, (gui::Rect{p.x - 1, p.y - 3, p.x + 1, p.y + 3}));
  EXPECT_EQ(marks[1].rect, (gui::Rect{p.x - 3, p.y - 1, p.x + 3, p.y + 1}));
  for (const Map::Mark& mark : marks) {
    EXPECT_EQ(mark.colour, Map::PointColour);
    EXPECT_EQ(mark.slot, 1);
  }
  // The grey colour hides the owner but the cell does not: a strategic point tints it even unseen,
  // while an ordinary unseen enemy leaves it at 0.
  EXPECT_EQ(MapView().GetCells().At(0, 0), CellGrid::Enemy);
}

TEST_F(MinimapPanelTest, TheTacticalViewDrawsDyingOwnUnitsButNotDyingNeutralsNorUnseenEnemies) {
  Init(512.0f);
  mission.own[1]->SetFlags(objects::flags::Dying, true);
  // Without the Enemy option a unit counts as neutral. The first is dying and is left out, the
  // second is alive and drawn in OtherColour, and the third, still an enemy, is unseen and left
  // out.
  mission.enemy[0]->SetOptions(objects::options::Enemy, false);
  mission.enemy[0]->SetFlags(objects::flags::Dying, true);
  mission.enemy[1]->SetOptions(objects::options::Enemy, false);
  mission.enemy[2]->SetFlags(objects::flags::Visible, false);
  // The camera looks at the middle of the units, so that all are within the view's 512 units.
  Game::Instance().LookAt(math::vec3(-76.0f, 0.0f, 0.0f));
  std::vector<std::uint32_t> colours;
  for (const Map::Mark& mark : MapView().CollectMarks(MapRect())) {
    colours.push_back(mark.colour);
    // A dot overhangs its point by a pixel, so one at the picture's edge may pass it by that much.
    EXPECT_GE(mark.rect.left, MapRect().left - 1);
    EXPECT_LE(mark.rect.right, MapRect().right + 1);
  }
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{Map::OwnColour, Map::OwnColour, Map::OwnColour, Map::OtherColour}));
}

TEST_F(MinimapPanelTest, ObjectsOnTheMapsBorderAreShownAndThoseBeyondItAreNot) {
  Init(512.0f);
  MapView().SetMode(Map::Strategic);
  for (const objects::GameObjectPtr& unit : mission.own) unit->SetFlags(objects::flags::Dead, true);
  for (const objects::GameObjectPtr& unit : mission.enemy) unit->SetFlags(objects::flags::Dead, true);
  mission.own[0]->SetFlags(objects::flags::Dead, false);
  const float west = -PositionOf(mission.own[0]).x;
  ASSERT_GT(west, 0.0f);
  // The picture's size follows the map's: a map of twice the unit's distance from the centre puts it
  // on the western border, a slightly smaller one beyond it.
  struct Case {
    float mapSize;
    std::size_t marks;
  };
  // With half the map equal to the unit's distance it sits at map x 0 and is kept; two units less
  // put it one unit outside. The last case brings the mark back, so leaving the map is not
  // remembered.
  for (const Case& c : {Case{2.0f * west, 1u}, Case{2.0f * west - 2.0f, 0u}, Case{512.0f, 1u}}) {
    // The size is changed without another Init, since CollectMarks reads it at each call.
    map::MapInfoData::Instance().MapSize = c.mapSize;
    EXPECT_EQ(MapView().CollectMarks(MapRect()).size(), c.marks) << c.mapSize;
  }
}

TEST_F(MinimapPanelTest, TheViewOutlineStaysInsideThePicture) {
  Init(512.0f);
  for (int mode : {Map::Tactical, Map::Strategic}) {
    MapView().SetMode(mode);
    // The outline comes in window pixels, already cut to the picture; the 0.01 allows only for
    // rounding.
    for (const math::vec2& p : MapView().OutlinePoints(MapRect())) {
      EXPECT_GE(p.x, static_cast<float>(MapRect().left) - 0.01f);
      EXPECT_LE(p.x, static_cast<float>(MapRect().right) + 0.01f);
      EXPECT_GE(p.y, static_cast<float>(MapRect().top) - 0.01f);
      EXPECT_LE(p.y, static_cast<float>(MapRect().bottom) + 0.01f);
    }
  }
}

TEST_F(MinimapPanelTest, ALeftClickMovesTheCameraUnlessTheScriptLockedIt) {
  Init(512.0f);
  MapView().SetMode(Map::Strategic);
  // Recording makes a camera jump leave an order, so the locked click can be shown to cause
  // neither a movement nor a record.
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  const gui::Rect& r = MapRect();
  // A quarter in from the left and the top: world (-128, 128) on a map of 512.
  const gui::Message click = Mouse(gui::MsgLButtonDown, r.left + 25, r.top + 25);

  Game::Instance().SetCameraLocked(true);
  const math::vec3 before = Game::Instance().GetViewCenter();
  MapView().SendMessage(click);
  EXPECT_NEAR(Game::Instance().GetViewCenter().x, before.x, 1e-3f);
  EXPECT_TRUE(network::NetGame::Instance().GetLocalCommands().empty());

  Game::Instance().SetCameraLocked(false);
  // The same message is sent again, so the lock is the only difference between the two outcomes.
  MapView().SendMessage(click);
  const math::vec3 centre = Game::Instance().GetViewCenter();
  EXPECT_NEAR(centre.x, -128.0f, 1.0f);
  EXPECT_NEAR(centre.z, 128.0f, 1.0f);
  ASSERT_FALSE(network::NetGame::Instance().GetLocalCommands().empty());
  EXPECT_EQ(network::NetGame::Instance().GetLocalCommands().back().id, NetCommand::CameraLookAt);
}

TEST_F(MinimapPanelTest, ARightClickOrdersTheSelectionThereAndShowsItsMarker) {
  Init(512.0f);
  MapView().SetMode(Map::Strategic);
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  Select({mission.own[0]});
  // The cursor over the 3D view has no ground under it: the map's own point stands.
  window->SetCursorPoint(math::vec3(), false);
  const gui::Rect& r = MapRect();
  struct Case {
    const char* name;
    std::int32_t orderMode;
    std::int32_t record;
    bool bombardment;
  };
  // The test units carry no gun that could fire at a place: that order leaves no record here (the
  // window's own tests cover it); its marker and the mode's end are the map's part.
  for (const Case& c : {Case{"move", GameWindow::ModeNone, NetCommand::MoveTo, false},
                        Case{"fire at the place", GameWindow::ModeAttackPlace, -1, true}}) {
    SCOPED_TRACE(c.name);
    window->SetOrderMode(c.orderMode);
    // The records pile up over the cases, so each case compares with the count before its own
    // click.
    const std::size_t records = Records().size();
    // Near the unit: world (-71.68, -40.96) on the map of 512.
    MapView().SendMessage(Mouse(gui::MsgRButtonDown, r.left + 36, r.top + 58));
    if (c.record != -1) {
      ASSERT_EQ(Records().size(), records + 1);
      const NetCommand& record = Records().back();
      EXPECT_EQ(record.id, c.record);
      EXPECT_EQ(record.objectId, mission.own[0]->GetId());
      // A pixel is 5.12 units here: 36 * 5.12 - 256 = -71.68 and 256 - 58 * 5.12 = -40.96. The
      // half unit allowed is far less than a pixel.
      EXPECT_NEAR(record.x, -71.68f, 0.5f);
      EXPECT_NEAR(record.z, -40.96f, 0.5f);
    }
    // The marker is picked by the kind of order and starts at frame 0 where the click fell, even
    // for the bombardment that leaves no record.
    EXPECT_EQ(MapView().GetMarkerTexture(), c.bombardment ? MapView().GetBombardmentMarker() : MapView().GetMoveMarker());
    EXPECT_EQ(MapView().GetMarkerFrame(), 0);
    EXPECT_EQ(MapView().GetMarkerPoint(), (gui::Point{r.left + 36, r.top + 58}));
  }
  // The attack-place order from the map leaves the mode.
  EXPECT_NE(window->GetOrderMode(), GameWindow::ModeAttackPlace);

  // The script's lock covers right clicks on the map too: no order is recorded while it holds.
  Game::Instance().SetCameraLocked(true);
  const std::size_t records = Records().size();
  MapView().SendMessage(Mouse(gui::MsgRButtonDown, r.left + 10, r.top + 10));
  EXPECT_EQ(Records().size(), records);
  Game::Instance().SetCameraLocked(false);
}

TEST_F(MinimapPanelTest, TheOrderMarkerRunsSevenFramesAndEndsAtTheFirstDrawWithASelection) {
  Init(512.0f);
  Select({mission.own[0]});
  MapView().SendMessage(Mouse(gui::MsgRButtonDown, MapRect().left + 50, MapRect().top + 50));
  Select({});
  // The timer only counts, and goes past the seventh frame unhindered; the marker's end is decided
  // in Render.
  for (int i = 1; i <= 8; ++i) {
    Tick(MapView().GetMarkerTimer());
    EXPECT_EQ(MapView().GetMarkerFrame(), i);
  }
  // Without a selection the marker is not drawn and keeps its frame.
  MapView().Render(1.0f);
  EXPECT_EQ(MapView().GetMarkerFrame(), 8);
  Select({mission.own[0]});
  MapView().Render(1.0f);
  EXPECT_EQ(MapView().GetMarkerFrame(), -1);
  // The timer goes on after the marker has ended, but a tick at -1 must not start it again.
  Tick(MapView().GetMarkerTimer());
  EXPECT_EQ(MapView().GetMarkerFrame(), -1);
}

TEST_F(MinimapPanelTest, TheObjectiveTimerAndItsRestartStartTheBlinkAtTheGameTime) {
  Init(512.0f);
  mission.Start();
  // The game clock has to have moved on, so that the blink's start can be told from a clock still
  // at its beginning.
  mission.Frame(0.5);
  Tick(MapView().GetObjectiveTimer());
  const float start = managers::TimeManager::Instance().Clock().GameSeconds();
  EXPECT_EQ(MapView().GetObjectiveStart(), start);
  mission.Frame(2.0);
  MapView().Render(1.0f);
  // Far past its 23 frames the blink ends at the next draw.
  EXPECT_EQ(MapView().GetObjectiveStart(), -1.0f);
  // The restart takes the game time at once, without waiting for the timer. No frame runs before
  // the comparison, so the two times are exactly equal.
  MapView().RestartObjectiveBlink();
  EXPECT_EQ(MapView().GetObjectiveStart(), managers::TimeManager::Instance().Clock().GameSeconds());
}

}  // namespace
