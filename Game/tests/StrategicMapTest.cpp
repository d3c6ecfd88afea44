// The strategic map over a small generated mission, on the null renderer: the objectives listed with
// their states and their descriptions, the two tabs, the unit buttons of strategic objects and the
// orders given through them, and the briefing run at mission start.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/render/FontManager.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/tests/FontTestSupport.h"
#include "Engine/render/Renderer.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Maps/StrategicMapDialog.h"
#include "Game/Maps/UnitButton.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GeneratedMission.h"
#include "support/Simulation.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/Message.h"
#include "Gui/Resource.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"
#include "Platform/Window/Window.h"
#include "Scripts/EventTable.h"

namespace {

using gametest::GeneratedMission;
using S = StrategicMap;

gui::DialogResource StrategicResource() {
  gui::DialogResource resource;
  resource.id = S::ResourceId;
  resource.style = gui::WindowStyle::Visible;
  resource.rectangle = gui::Rect{0, 0, 1024, 768};
  const auto place = [&resource](gui::ControlResource* control, std::int32_t id, const gui::Rect& rect) {
    control->controlId = id;
    control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    control->rectangle = rect;
    resource.controls.push_back(gui::ControlResourcePtr(control));
  };
  int x = 0;
  for (std::int32_t id : {S::LabelId, S::ToolTipLabelId, S::UnitLabelId}) {
    place(new gui::LabelResource(), id, gui::Rect{x, 0, x + 100, 16});
    x += 110;
  }
  for (std::int32_t id : {S::CloseId, S::BriefingId, S::SoundId, S::ObjectivesTabId, S::UnitsTabId, S::StopId}) {
    place(new gui::ButtonResource(), id, gui::Rect{x, 0, x + 40, 20});
    x += 45;
  }
  for (int i = 0; i < S::OrderCount; ++i) {
    place(new gui::ButtonResource(), S::OrderIds[i], gui::Rect{40 * i, 740, 40 * i + 36, 764});
  }
  place(new gui::PictureResource(), S::ObjectivesPictureId, gui::Rect{800, 40, 1000, 100});
  place(new gui::PictureResource(), S::UnitsPictureId, gui::Rect{800, 40, 1000, 100});
  place(new gui::ScrollBarResource(), S::UnitsScrollId, gui::Rect{1000, 100, 1016, 700});
  place(new gui::ControlResource(), S::MapViewId, gui::Rect{0, 40, 512, 552});
  auto* list = new gui::ListBoxResource();
  list->textColor = render::ColorValue(0.1f, 0.2f, 0.3f, 1.0f);
  list->selectionColor = render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f);
  list->focusColor = render::ColorValue(1.0f, 0.0f, 0.0f, 1.0f);
  list->selectTextColor = render::ColorValue(1.0f, 1.0f, 1.0f, 1.0f);
  list->scroll.fontName = L"title_font";
  list->scrollH.fontName = L"status_font";
  place(list, S::ObjectiveListId, gui::Rect{600, 120, 980, 700});
  place(new gui::LabelResource(), S::DescriptionId, gui::Rect{600, 120, 980, 700});
  place(new gui::ScrollBarResource(), S::DescriptionScrollId, gui::Rect{980, 120, 996, 700});
  return resource;
}

scripts::MissionObjectivePtr MapObjective(const wchar_t* name, std::int32_t state) {
  scripts::MissionObjectivePtr objective(new scripts::MissionObjective());
  objective->Name = name;
  objective->Text = std::wstring(L"Text of ") + name;
  objective->BriefText = std::wstring(L"Brief ") + name;
  objective->State = state;
  return objective;
}

gui::Message MapClick(std::int32_t id, gui::Point point) {
  return gui::Message{id, 0, 0, gui::MsgDataPtr(new gui::DefMouseData(point.x, point.y, 0, 0))};
}

gui::Message MapKey(std::uint16_t key, std::uint32_t flags = 0) {
  return gui::Message{gui::MsgKeyDown, 0, 0, gui::MsgDataPtr(new gui::DefKeyData(0, 0, key, flags))};
}

class StrategicMapTest : public ::testing::Test {
 protected:
  StrategicMapTest() {
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow surface;
    render::GetRenderer()->InitRenderer(surface, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    map::testing::BuildMapGrid(map::GameMap::Instance(), map::testing::Level);
    // The marks against the current player, which the generated mission sets after placing its units.
    for (const auto* side : {&mission.own, &mission.enemy}) {
      for (const objects::GameObjectPtr& unit : *side) unit->UpdatePlayerRelation();
    }
    mission.players[0]->MissionObjectives = {MapObjective(L"Hold", 0), MapObjective(L"Bridge", 2), MapObjective(L"Scout", 3),
                                             MapObjective(L"Hidden", 1)};
    window = std::make_unique<GameWindow>(GameApplication::Instance());
    auto made = std::make_unique<StrategicMap>(window.get());
    EXPECT_TRUE(made->CreateFromResource(StrategicResource()));
    made->OnInitDialog();
    made->SetVisible(false);
    map = made.get();
    window->SetPanel(GameWindow::PanelStrategicMap, std::move(made));
  }
  ~StrategicMapTest() override {
    window.reset();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    render::DestroyRenderer();
  }

  const std::vector<scripts::MissionObjectivePtr>& Objectives() { return mission.players[0]->MissionObjectives; }
  const std::vector<NetCommand>& Records() { return network::NetGame::Instance().GetLocalCommands(); }
  void Command(std::int32_t code, std::int32_t id) { map->SendMessage(gui::Message{gui::MsgCommand, code, id, nullptr}); }
  // Strategic objects on the map get their buttons in the units tab.
  void MakeStrategic(const objects::GameObjectPtr& object) {
    object->SetFlags(objects::flags::Strategic);
    static_cast<objects::Unit&>(*object).Capabilities |= objects::Unit::CapMobile | objects::Unit::CapArmed;
  }
  UnitButton* ButtonOf(const objects::GameObjectPtr& object) { return map->GetMapView().FindUnitButton(*object); }
  void ClickButton(UnitButton& button) {
    button.Press();
    button.OnClicked();
  }

  GeneratedMission mission{3};
  std::unique_ptr<GameWindow> window;
  StrategicMap* map = nullptr;  // the window's
};

TEST_F(StrategicMapTest, ListsTheObjectivesButTheDisabledOneInStateColours) {
  const ObjectiveListBox& list = map->GetObjectiveList();
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(map->GetSnapshot().size(), 4u);
  EXPECT_EQ(list.GetItemText(0), L"Hold");
  EXPECT_EQ(list.GetItemData(0), -1);
  EXPECT_EQ(list.GetTitleFont(), L"title_font");
  EXPECT_EQ(list.GetStatusFont(), L"status_font");
  EXPECT_EQ(list.GetItemInterval(), 5);
  EXPECT_NE(list.GetStyle() & gui::ListBox::Style::OwnerDraw, 0u);

  struct Case {
    std::int32_t state;
    const wchar_t* name;
    std::uint32_t title;
    std::uint32_t brief;
  };
  const Case cases[] = {{0, L"Active", 0xFFFFFFFF, 0xFF19334C},
                        {1, L"Disabled", 0, 0},
                        {2, L"Completed", 0xFF00FF00, 0xFF00FF00},
                        {3, L"Failed", 0xFFFF0000, 0xFFFF0000}};
  for (const Case& c : cases) {
    EXPECT_STREQ(ObjectiveListBox::StateName(c.state), c.name);
    const auto colours = list.StateColours(c.state);
    EXPECT_EQ(colours.first, c.title) << c.name;
    EXPECT_EQ(colours.second, c.brief) << c.name;
  }
  // The first active objective is chosen and becomes the game window's.
  EXPECT_EQ(map->GetSelectedObjective(), Objectives()[0]);
  EXPECT_EQ(window->GetCurrentObjective(), Objectives()[0]);
  EXPECT_EQ(map->GetDescription().GetCaption(), L"Text of Hold");
}

TEST_F(StrategicMapTest, AChangedStateRebuildsTheListAndKeepsTheChoice) {
  map->SelectObjective(Objectives()[1]);
  Objectives()[3]->State = scripts::MissionObjective::Active;
  map->RefreshObjectives();
  EXPECT_EQ(map->GetObjectiveList().GetCount(), 4);
  EXPECT_EQ(map->GetSelectedObjective(), Objectives()[1]);
  // The chosen one disabled: nothing is chosen and the description empties.
  Objectives()[1]->State = scripts::MissionObjective::Disabled;
  map->RefreshObjectives();
  EXPECT_EQ(map->GetObjectiveList().GetCount(), 3);
  EXPECT_FALSE(map->GetSelectedObjective());
  EXPECT_EQ(map->GetDescription().GetCaption(), L"");
  // Resetting drops the records with the rows.
  map->GetObjectiveList().ResetContent();
  EXPECT_TRUE(map->GetObjectiveList().GetRecords().empty());
  EXPECT_TRUE(map->GetObjectiveList().IsEmpty());
}

TEST_F(StrategicMapTest, ChoosingAnObjectiveShowsItsTextAndAClickReturnsToTheList) {
  map->SetVisible(true);
  map->ShowObjectivesTab();
  EXPECT_TRUE(map->GetObjectiveList().IsVisible());
  EXPECT_FALSE(map->GetDescription().IsVisible());
  map->GetObjectiveList().SetCurSel(1);
  Command(gui::ListBox::NotifySelChange, S::ObjectiveListId);
  EXPECT_EQ(map->GetDescription().GetCaption(), L"Text of Bridge");
  EXPECT_TRUE(map->GetDescription().IsVisible());
  EXPECT_FALSE(map->GetObjectiveList().IsVisible());
  // A short text fits: nothing to scroll.
  EXPECT_EQ(map->GetDescription().GetScrollRange(), 0);

  map->GetDescription().SendMessage(MapClick(gui::MsgLButtonDown, {700, 200}));
  EXPECT_TRUE(map->GetObjectiveList().IsVisible());
  EXPECT_FALSE(map->GetDescription().IsVisible());

  // Without a selection the list stays and the description empties.
  map->GetObjectiveList().SetCurSel(-1);
  Command(gui::ListBox::NotifySelChange, S::ObjectiveListId);
  EXPECT_EQ(map->GetDescription().GetCaption(), L"");
  EXPECT_TRUE(map->GetObjectiveList().IsVisible());
}

TEST_F(StrategicMapTest, TabsSwitchWhatShowsAndAPushedTabNotifiesAgain) {
  map->SetVisible(true);
  EXPECT_TRUE(map->GetUnitsTab().IsPushed());
  EXPECT_TRUE(map->GetStopButton().IsVisible());
  EXPECT_FALSE(map->GetObjectiveList().IsVisible());

  map->GetObjectivesTab().SendMessage(MapClick(gui::MsgLButtonDown, {0, 0}));
  EXPECT_TRUE(map->IsObjectivesTab());
  EXPECT_FALSE(map->GetUnitsTab().IsPushed());
  EXPECT_TRUE(map->GetObjectiveList().IsVisible());
  EXPECT_TRUE(map->GetSoundButton().IsVisible());
  EXPECT_FALSE(map->GetStopButton().IsVisible());
  EXPECT_FALSE(map->GetOrderButton(1).IsVisible());

  // Pressed again while pushed: the tab shows again (the list back in front of the description).
  map->GetObjectiveList().SetCurSel(0);
  Command(gui::ListBox::NotifySelChange, S::ObjectiveListId);
  EXPECT_FALSE(map->GetObjectiveList().IsVisible());
  map->GetObjectivesTab().SendMessage(MapClick(gui::MsgLButtonDown, {0, 0}));
  EXPECT_TRUE(map->GetObjectiveList().IsVisible());
  // The button's release does not let go of it.
  map->GetObjectivesTab().SendMessage(MapClick(gui::MsgLButtonUp, {0, 0}));
  EXPECT_TRUE(map->GetObjectivesTab().IsPushed());

  map->GetUnitsTab().SendMessage(MapClick(gui::MsgLButtonDown, {0, 0}));
  EXPECT_FALSE(map->IsObjectivesTab());
  EXPECT_TRUE(map->GetOrderButton(1).IsVisible());
}

TEST_F(StrategicMapTest, StrategicObjectsGetButtonsThatChooseOnlyOwnUnits) {
  MakeStrategic(mission.own[0]);
  MakeStrategic(mission.enemy[0]);
  map->SetVisible(true);
  map->Refresh();
  ASSERT_EQ(map->GetMapView().GetUnitButtons().size(), 2u);
  UnitButton* own = ButtonOf(mission.own[0]);
  UnitButton* enemy = ButtonOf(mission.enemy[0]);
  ASSERT_TRUE(own != nullptr && enemy != nullptr);
  EXPECT_EQ(own->GetToolTipText(), mission.own[0]->Name);
  // A 1024-pixel-wide screen has 24-pixel pictograms.
  EXPECT_EQ(own->GetRect().Width(), 24);
  EXPECT_EQ(map->GetMapView().GetGroupIconSize(), 16);

  ClickButton(*enemy);
  EXPECT_FALSE(enemy->IsPushed());
  EXPECT_FALSE(map->GetMapView().GetSelectedObject()->GetId() != 0);
  EXPECT_FALSE(map->GetStopButton().IsEnabled());

  ClickButton(*own);
  EXPECT_TRUE(own->IsPushed());
  EXPECT_EQ(map->GetMapView().GetSelectedObject(), mission.own[0]);
  EXPECT_EQ(map->GetUnitLabel().GetCaption(), mission.own[0]->Name);
  EXPECT_TRUE(map->GetStopButton().IsEnabled());
  EXPECT_TRUE(map->GetOrderButton(1).IsEnabled());
  EXPECT_FALSE(map->GetOrderButton(5).IsEnabled());
  EXPECT_FALSE(map->GetOrderButton(6).IsEnabled());
  EXPECT_FALSE(map->GetOrderButton(7).IsEnabled());

  // In the objectives tab every button hides.
  map->ShowObjectivesTab();
  EXPECT_FALSE(own->IsVisible());
  map->ShowUnitsTab();
  EXPECT_TRUE(own->IsVisible());

  // A dead object's button goes, and with it the choice.
  mission.own[0]->SetFlags(objects::flags::Dead);
  map->PruneUnitButtons();
  EXPECT_EQ(map->GetMapView().GetUnitButtons().size(), 1u);
  EXPECT_EQ(map->GetMapView().GetSelectedObject()->GetId(), 0);
  EXPECT_FALSE(map->GetStopButton().IsEnabled());
}

TEST_F(StrategicMapTest, OrdersThroughTheMapLeaveTheirRecords) {
  MakeStrategic(mission.own[0]);
  map->SetVisible(true);
  map->Refresh();
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  StrategicMapWindow& view = map->GetMapView();
  // The test units have no unit descriptor to pass cells with: as a water unit it may stand anywhere.
  mission.own[0]->SetFlags(objects::flags::Water);
  ClickButton(*ButtonOf(mission.own[0]));

  // A right click on open ground moves the unit there, and clears the order choice.
  map->GetOrderButton(1).Check(true);
  EXPECT_EQ(map->GetSelectedOrder(), 1);
  const gui::Rect& rect = view.GetWindowRect();
  view.SendMessage(MapClick(gui::MsgRButtonDown, {rect.left + 256, rect.top + 256}));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].id, NetCommand::MoveTo);
  EXPECT_EQ(Records()[0].objectId, mission.own[0]->GetId());
  EXPECT_EQ(Records()[0].parameter, 0);
  EXPECT_EQ(view.GetMarkerFrame(), 0);
  EXPECT_EQ(map->GetSelectedOrder(), 0);

  // The attack order needs a gun that reaches: these units have none, so no order and no marker change.
  map->GetOrderButton(2).Check(true);
  view.SendMessage(MapClick(gui::MsgRButtonDown, {rect.left + 300, rect.top + 200}));
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(map->GetSelectedOrder(), 0);

  // The stop button stops the chosen unit.
  Command(gui::ButtonNotify::Clicked, S::StopId);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1].id, NetCommand::StopAll);
  EXPECT_EQ(Records()[1].parameter, -1);

  // Without a chosen unit a right click orders nothing.
  view.SelectUnitButton(nullptr);
  view.SendMessage(MapClick(gui::MsgRButtonDown, {rect.left + 100, rect.top + 100}));
  EXPECT_EQ(Records().size(), 2u);
}

// The mouse as the player moves and clicks it over the units tab, routed by the window manager from
// the input actions: a click on an own unit's button chooses it, hovering over a unit button or the
// ground sets what the cursor offers, a right click (also over a unit button) orders the chosen unit,
// a double click jumps the camera there and closes the map.
TEST_F(StrategicMapTest, TheMouseHoversChoosesOrdersAndJumpsOverTheMapAndItsButtons) {
  MakeStrategic(mission.own[0]);
  MakeStrategic(mission.enemy[0]);
  mission.own[0]->SetFlags(objects::flags::Water);
  mission.enemy[0]->SetFlags(objects::flags::Visible);
  window->ShowStrategicMap(2);
  map->ShowUnitsTab();
  map->Refresh();
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  StrategicMapWindow& view = map->GetMapView();
  gui::WindowManager& windows = gui::WindowManager::Instance();
  const auto centre = [](const gui::Window& window) {
    const gui::Rect& r = window.GetWindowRect();
    return gui::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  const auto send = [&](std::int16_t id, std::uint16_t key, gui::Point at) {
    input::GameActions actions(1);
    actions[0].ID = id;
    actions[0].Key = static_cast<std::int16_t>(key);
    actions[0].AxisX = 1;
    actions[0].MPosX = at.x;
    actions[0].MPosY = at.y;
    windows.ProcessInput(actions);
  };
  const auto move = [&](gui::Point at) { send(input::ActionMouseMoved, 0, at); };
  const auto press = [&](std::uint16_t key, gui::Point at) {
    move(at);
    send(input::ActionKeyPressed, key, at);
    send(input::ActionKeyReleased, key, at);
  };
  UnitButton* own = ButtonOf(mission.own[0]);
  UnitButton* enemy = ButtonOf(mission.enemy[0]);
  ASSERT_TRUE(own != nullptr && enemy != nullptr);

  press(input::KeyMouseButton0, centre(*own));
  EXPECT_EQ(view.GetSelectedObject(), mission.own[0]);
  move(centre(*enemy));
  EXPECT_EQ(view.GetHoveredObject(), mission.enemy[0]);
  // Open ground between them: the chosen unit may go there.
  const gui::Rect& rect = view.GetWindowRect();
  const gui::Point ground{rect.left + rect.Width() / 4, rect.top + rect.Height() / 4};
  move(ground);
  EXPECT_EQ(view.GetHoveredObject()->GetId(), 0);
  EXPECT_EQ(view.GetCursorState(), 1);
  press(static_cast<std::uint16_t>(input::KeyMouseButton0 + 1), ground);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].id, NetCommand::MoveTo);
  EXPECT_EQ(Records()[0].objectId, mission.own[0]->GetId());
  EXPECT_NEAR(Records()[0].x, view.GetMouseWorldPoint().x, 1e-3f);
  // Over the unit's own button the right button still orders the move, to the point under it.
  press(static_cast<std::uint16_t>(input::KeyMouseButton0 + 1), centre(*own));
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[1].id, NetCommand::MoveTo);

  // A double click: the camera jumps to the ground there (the jump's record names the point) and the
  // game screen is back.
  move(ground);
  const math::vec3 target = view.GetMouseWorldPoint();
  send(input::ActionKeyPressed, input::KeyDoubleClick0, ground);
  EXPECT_FALSE(window->IsStrategicMapVisible());
  ASSERT_EQ(Records().size(), 3u);
  EXPECT_EQ(Records()[2].id, NetCommand::CameraLookAt);
  EXPECT_NEAR(Records()[2].x, target.x, 1e-3f);
  EXPECT_NEAR(Records()[2].z, target.z, 1e-3f);
}

TEST_F(StrategicMapTest, EscapeAndTabCloseTheMapButNotTheBriefing) {
  window->ShowStrategicMap(2);
  EXPECT_TRUE(window->IsStrategicMapVisible());
  EXPECT_EQ(gui::WindowManager::Instance().GetActiveWindow(), map);
  EXPECT_EQ(gui::WindowManager::Instance().GetToolTipWindow(), &map->GetToolTipLabel());
  EXPECT_TRUE(map->PreTranslateMessage(MapKey(input::KeyEscape)));
  EXPECT_EQ(gui::WindowManager::Instance().GetToolTipWindow(), nullptr);
  EXPECT_FALSE(window->IsStrategicMapVisible());
  window->ShowStrategicMap(2);
  // Alt+Tab belongs to the desktop.
  EXPECT_FALSE(map->PreTranslateMessage(MapKey(input::KeyTab, 0x08)));
  EXPECT_TRUE(window->IsStrategicMapVisible());
  EXPECT_TRUE(map->PreTranslateMessage(MapKey(input::KeyTab)));
  EXPECT_FALSE(window->IsStrategicMapVisible());
  // However it hides, the keys go back to the game window.
  map->SetVisible(true);
  EXPECT_EQ(gui::WindowManager::Instance().GetActiveWindow(), map);
  map->SetVisible(false);
  EXPECT_EQ(gui::WindowManager::Instance().GetActiveWindow(), window.get());
}

// Each frame of the briefing's loop tries what must not end it, then presses the briefing button.
class BriefingFrames : public gui::FrameUpdateFunctor {
 public:
  explicit BriefingFrames(StrategicMap& map) : map_(map) {}
  void operator()() override {
    ++frames;
    seenBriefing = map_.IsBriefing() && map_.IsVisible() && map_.IsObjectivesTab();
    unitsTabDisabled = !map_.GetUnitsTab().IsEnabled();
    closeHidden = !map_.GetCloseButton().IsVisible() && map_.GetBriefingButton().IsVisible();
    map_.PreTranslateMessage(MapKey(input::KeyEscape));
    map_.SendMessage(MapKey(input::KeyEscape));
    map_.SendMessage(MapKey(input::KeyEnter));
    map_.GetMapView().OnLButtonDblClk(MapClick(gui::MsgLButtonDblClk, {100, 100}));
    if (frames == 3) map_.SendMessage(gui::Message{gui::MsgCommand, 0, S::BriefingId, nullptr});
  }
  int frames = 0;
  bool seenBriefing = false;
  bool unitsTabDisabled = false;
  bool closeHidden = false;

 private:
  StrategicMap& map_;
};

TEST_F(StrategicMapTest, TheBriefingRunsUntilItsButtonEndsIt) {
  BriefingFrames frames(*map);
  gui::WindowManager::Instance().SetFrameUpdate(&frames);
  EXPECT_EQ(map->RunBriefing(), gui::ResultOk);
  gui::WindowManager::Instance().SetFrameUpdate(nullptr);
  EXPECT_EQ(frames.frames, 3);
  EXPECT_TRUE(frames.seenBriefing);
  EXPECT_TRUE(frames.unitsTabDisabled);
  EXPECT_TRUE(frames.closeHidden);
  // Afterwards: hidden, in the units tab, the close button back.
  EXPECT_FALSE(map->IsBriefing());
  EXPECT_FALSE(map->IsVisible());
  EXPECT_TRUE(map->GetUnitsTab().IsEnabled());
  EXPECT_TRUE(map->GetUnitsTab().IsPushed());
  EXPECT_TRUE(map->GetCloseButton().IsVisible());
  EXPECT_FALSE(map->IsSoundOn());
}

// "Briefing shown" tells a watcher the briefing is on the screen and takes its button: a frame that
// drew nothing (a loading screen may still be up) says nothing; the line comes after the first frame
// that drew the map, once a run, and a second run says it again.
class BriefingDrawnFrames : public gui::FrameUpdateFunctor {
 public:
  BriefingDrawnFrames(StrategicMap& map, objects::testing::LogCapture& log) : map_(map), log_(log) {}
  void operator()() override {
    ++frames;
    shownBefore.push_back(Count());
    if (frames >= 3) gui::WindowManager::Instance().Render();
    if (frames == 5) map_.SendMessage(gui::Message{gui::MsgCommand, 0, S::BriefingId, nullptr});
  }
  int Count() const {
    const std::vector<std::string> lines = log_.Lines();
    return static_cast<int>(std::count(lines.begin(), lines.end(), "Briefing shown"));
  }
  int frames = 0;
  // The lines said before each frame.
  std::vector<int> shownBefore;

 private:
  StrategicMap& map_;
  objects::testing::LogCapture& log_;
};

TEST_F(StrategicMapTest, TheBriefingSaysItIsShownAfterItsFirstDrawnFrameOnceARun) {
  objects::testing::LogCapture log;
  BriefingDrawnFrames frames(*map, log);
  gui::WindowManager::Instance().SetFrameUpdate(&frames);
  EXPECT_EQ(map->RunBriefing(), gui::ResultOk);
  EXPECT_EQ(frames.shownBefore, (std::vector<int>{0, 0, 0, 1, 1}));
  // The map drawn outside a briefing says nothing.
  map->SetVisible(true);
  gui::WindowManager::Instance().Render();
  map->OnIdle();
  map->SetVisible(false);
  EXPECT_EQ(frames.Count(), 1);
  frames.frames = 0;
  frames.shownBefore.clear();
  EXPECT_EQ(map->RunBriefing(), gui::ResultOk);
  gui::WindowManager::Instance().SetFrameUpdate(nullptr);
  EXPECT_EQ(frames.shownBefore, (std::vector<int>{1, 1, 1, 2, 2}));
}

// A quit posted while the briefing runs ends it; the quit stays for the program's own loop.
class QuitFrame : public gui::FrameUpdateFunctor {
 public:
  void operator()() override {
    if (++frames == 2) platform::PostQuitMessage(3);
  }
  int frames = 0;
};

TEST_F(StrategicMapTest, APendingQuitEndsTheBriefing) {
  QuitFrame frames;
  gui::WindowManager::Instance().SetFrameUpdate(&frames);
  EXPECT_EQ(map->RunBriefing(), gui::ResultCancel);
  gui::WindowManager::Instance().SetFrameUpdate(nullptr);
  EXPECT_EQ(frames.frames, 2);
  EXPECT_FALSE(map->IsBriefing());
  platform::Message message;
  ASSERT_TRUE(platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(message.id, platform::WM_QUIT);
  EXPECT_EQ(message.wParam, 3u);
}

TEST_F(StrategicMapTest, TheGameWindowRunsTheBriefingAndTakesTheKeysBack) {
  BriefingFrames frames(*map);
  gui::WindowManager::Instance().SetFrameUpdate(&frames);
  EXPECT_TRUE(window->RunBriefing());
  gui::WindowManager::Instance().SetFrameUpdate(nullptr);
  EXPECT_EQ(frames.frames, 3);
  EXPECT_TRUE(frames.seenBriefing);
  EXPECT_FALSE(window->IsStrategicMapVisible());
  EXPECT_EQ(gui::WindowManager::Instance().GetActiveWindow(), window.get());
}

// A quit that ends the briefing tells the menu that the mission never started (nothing logs "Game
// Started" for a program that is closing).
TEST_F(StrategicMapTest, ABriefingEndedByAQuitStartsNoMission) {
  QuitFrame frames;
  gui::WindowManager::Instance().SetFrameUpdate(&frames);
  EXPECT_FALSE(window->RunBriefing());
  gui::WindowManager::Instance().SetFrameUpdate(nullptr);
  platform::Message message;
  EXPECT_TRUE(platform::PeekMessage(message, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE));
}

// With the test font (lines 10 high, letters 5 wide, a space 4) rows and the description have sizes.
TEST_F(StrategicMapTest, RowsMeasureTitleStatusAndBriefAndLongTextsScroll) {
  render_test::MountTestFonts();
  render::GetRenderer()->GetFontManager().LoadDefault();
  ObjectiveListBox& list = map->GetObjectiveList();
  list.SetFonts(render::FontManager::DefaultFont, render::FontManager::DefaultFont);
  list.SetFontName(render::FontManager::DefaultFont);
  std::wstring longName;
  for (int i = 0; i < 200; ++i) longName += L"aaaa ";
  Objectives()[0]->Name = longName;
  list.ResetContent();
  list.AddObjective(Objectives()[0]);
  const ObjectiveListBox::ItemRecord& record = list.GetRecords()[0];
  // The name is cut to ten lines.
  EXPECT_EQ(std::count(record.title.begin(), record.title.end(), L'\n'), 9);
  const std::int32_t margin = list.GetMargin();
  EXPECT_EQ(record.titlePosition, (gui::Point{margin, 5}));
  EXPECT_EQ(record.statusPosition, (gui::Point{margin, 5 + 100}));
  EXPECT_EQ(record.briefPosition, (gui::Point{margin, 5 + 100 + 10}));
  EXPECT_EQ(list.GetItems()[0].height, 2 * 5 + 100 + 10 + record.brief.GetHeight());

  // A description longer than its panel scrolls by the lines that do not fit.
  ObjectiveDescription& description = map->GetDescription();
  description.SetFontName(render::FontManager::DefaultFont);
  std::wstring longText;
  for (int i = 0; i < 8; ++i) longText += longName;
  description.SetCaption(longText);
  const std::int32_t page = description.GetRect().Height() / 10;
  EXPECT_EQ(description.GetLinesPerPage(), page);
  EXPECT_EQ(description.GetScrollRange(), description.GetLayout().GetLineCount() - page);
  EXPECT_GT(description.GetScrollRange(), 0);
}

TEST_F(StrategicMapTest, GridColourIsPackedFromFourFractions) {
  const float grey[4] = {0.75f, 0.75f, 0.75f, 1.0f};
  EXPECT_EQ(StrategicMapWindow::PackGridColour(grey), 0xFFBFBFBFu);
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  EXPECT_EQ(StrategicMapWindow::PackGridColour(red), 0x7FFF0000u);
  EXPECT_EQ(map->GetMapView().GetGridColour(), 0xFFBFBFBFu);
}

TEST_F(StrategicMapTest, AnObjectiveWithoutAPositionHasNoIcon) {
  gui::Rect rect;
  EXPECT_FALSE(map->GetMapView().GetObjectiveIconRect(*Objectives()[0], rect));
  // A click on the briefing picture beside every icon chooses none.
  map->ShowObjectivesTab();
  map->GetMapView().SendMessage(MapClick(gui::MsgLButtonDown, {100, 100}));
  EXPECT_FALSE(map->GetSelectedObjective());
}

TEST_F(StrategicMapTest, AClickOnAnObjectiveIconChoosesThatObjective) {
  const scripts::MissionObjectivePtr& bridge = Objectives()[1];
  bridge->Script = L"function OnGetPosition() return {0, 0, 0} end";
  bridge->SetupScript();
  bridge->Initialize();
  // The map's centre: the middle of the view (0, 40) - (512, 552), 32 pixels square.
  gui::Rect rect;
  ASSERT_TRUE(map->GetMapView().GetObjectiveIconRect(*bridge, rect));
  EXPECT_EQ(rect, (gui::Rect{240, 280, 272, 312}));
  map->ShowObjectivesTab();
  // Its edge still belongs to it.
  map->GetMapView().SendMessage(MapClick(gui::MsgLButtonDown, {272, 312}));
  EXPECT_EQ(map->GetSelectedObjective(), bridge);
  EXPECT_EQ(map->GetDescription().GetCaption(), L"Text of Bridge");
  map->GetMapView().SendMessage(MapClick(gui::MsgLButtonDown, {273, 312}));
  EXPECT_FALSE(map->GetSelectedObjective());
}

TEST_F(StrategicMapTest, AMapSmallerThanHalfAViewHasOneCellItsUnitsTint) {
  map::MapInfoData::Instance().MapSize = 200.0f;
  StrategicMapWindow& view = map->GetMapView();
  view.Init(window.get(), map);
  ASSERT_EQ(view.GetCells().GetSide(), 1);
  map->SetVisible(true);
  map->Refresh();
  view.Render(1.0f);
  EXPECT_EQ(view.GetCells().At(0, 0) & CellGrid::Own, CellGrid::Own);
}

TEST_F(StrategicMapTest, BothTabsDrawWithGroupsMarkersAndThePause) {
  MakeStrategic(mission.enemy[0]);
  map::GameMap::Instance().SetSelection({mission.own[0], mission.own[1]});
  window->AssignGroup(0);
  map->SetVisible(true);
  map->Refresh();
  StrategicMapWindow& view = map->GetMapView();
  view.Render(1.0f);
  // The group's members marked their cell own; the enemy, seen or not, is left out while unseen.
  const CellGrid& cells = view.GetCells();
  ASSERT_GT(cells.GetSide(), 0);
  int own = 0;
  for (int row = 0; row < cells.GetSide(); ++row) {
    for (int column = 0; column < cells.GetSide(); ++column) own += cells.At(column, row) & CellGrid::Own;
  }
  EXPECT_GE(own, 1);
  // The order marker runs its seven frames on the timer and ends at the draw after them.
  MakeStrategic(mission.own[2]);
  mission.own[2]->SetFlags(objects::flags::Water);
  map->Refresh();
  ClickButton(*ButtonOf(mission.own[2]));
  view.SendMessage(MapClick(gui::MsgRButtonDown, {200, 200}));
  ASSERT_EQ(view.GetMarkerFrame(), 0);
  for (int frame = 0; frame < 7; ++frame) view.OnTimer(gui::Message{gui::MsgTimer, 0, 0, nullptr});
  EXPECT_EQ(view.GetMarkerFrame(), 7);
  view.Render(1.0f);
  window->TogglePause();
  map->ShowObjectivesTab();
  view.Render(1.0f);
  EXPECT_EQ(view.GetMarkerFrame(), -1);
}

}  // namespace
