// The crew and passenger icon row over a small generated mission, on the null renderer: the icons
// of a carrier and of a house's garrison, their sizes by the screen, which ones may unload, the
// highlight under the mouse and the unload order of a right click.
#include <gtest/gtest.h>

#include <memory>

#include "Descs/objects/HouseDesc.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/GameWindow.h"
#include "Game/Hud/IconPanel.h"
#include "GameComponents/GameObjects/StandingObject/House.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameWindowProbes.h"
#include "GeneratedMission.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"
#include "Scripts/EventTable.h"

namespace {

using gametest::GeneratedMission;

// The fixture puts a loaded truck in front of a game window's icon panel. Units of the generated
// mission are the cargo: own[0] carries own[1] as crew and own[2] to own[4] as passengers, so icon
// i shows own[i + 1], while own[5] stays free. The tests either hand an object straight to the
// panel's Update and read back the icons, or select units and let the window's UpdateIconPanel
// decide. Window manager, event table and renderer are process-wide, so constructor and destructor
// both clear them.
class IconPanelTest : public ::testing::Test, public gametest::GameWindowProbes {
 protected:
  IconPanelTest() {
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    // The renderer is in place before the window and the panel are made, and the destructor takes
    // it down after them.
    UseScreen(1024);
    window = std::make_unique<GameWindow>(GameApplication::Instance());
    auto made = std::make_unique<IconPanel>(window.get());
    // The raw pointer is kept because ownership moves into the window below; it is valid only as
    // long as the window lives.
    panel = made.get();
    // Before it is shown the panel makes no icons.
    EXPECT_FALSE(panel->Rebuild());
    panel->Show();
    EXPECT_TRUE(panel->IsActive());
    panel->SetPanelPosition(gui::Point{200, 700});
    window->SetPanel(GameWindow::PanelIcons, std::move(made));
    // A truck: its driver and three passengers.
    for (int i = 1; i < 5; ++i) mission.own[static_cast<std::size_t>(i)]->SetFlags(objects::flags::Soldier, true);
    Carrier().AddCrewMember(mission.own[1], -1);
    for (int i = 2; i < 5; ++i) Carrier().AddPassenger(mission.own[static_cast<std::size_t>(i)], -1);
  }
  // This body runs before the members are destroyed, so the window and its panel go while the
  // renderer and the mission's units still exist.
  ~IconPanelTest() override {
    window.reset();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    render::DestroyRenderer();
  }

  // May be called again in the middle of a test: an existing renderer is replaced while window and
  // panel stay as they are. Only the width varies, the height is 768 throughout.
  static void UseScreen(int width) {
    if (render::GetRenderer() != nullptr) render::DestroyRenderer();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow surface;
    render::GetRenderer()->InitRenderer(surface, render::ViewParams(width, 768, 2, 1, 1, 1, 42, 0));
  }
  objects::Unit& Carrier() { return static_cast<objects::Unit&>(*mission.own[0]); }
  // The index is not checked, so tests assert the row's size first. The reference must not be kept
  // across a change of the row.
  IconButton& Icon(std::size_t i) { return *panel->GetIcons()[i]; }
  // Sends the message directly to the icon, without the window manager looking for the window
  // under the mouse. The point lies two pixels inside the icon's corner.
  void RightClick(IconButton& icon) {
    gui::Message message;
    message.id = gui::MsgRButtonUp;
    message.data = new gui::DefMouseData(icon.GetWindowRect().left + 2, icon.GetWindowRect().top + 2, 0, 0);
    icon.SendMessage(message);
  }

  GeneratedMission mission{6};
  std::unique_ptr<GameWindow> window;
  IconPanel* panel = nullptr;  // the window's
};

TEST_F(IconPanelTest, ACarrierShowsItsCrewThenItsPassengersAndTheCrewWaitsForThePassengers) {
  ASSERT_TRUE(panel->Update(mission.own[0]));
  ASSERT_EQ(panel->GetIcons().size(), 4u);
  EXPECT_EQ(panel->GetPassengerCount(), 3);
  const int kinds[] = {IconButton::Crew, IconButton::Passenger, IconButton::Passenger, IconButton::Passenger};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Icon(i).GetKind(), kinds[i]) << i;
    EXPECT_EQ(Icon(i).GetMember(), mission.own[i + 1]) << i;
    EXPECT_EQ(Icon(i).IsEnabled(), i != 0) << i;
    // Icons start one pixel in and repeat every 33 pixels, so the four lie at 1, 34, 67 and 100.
    EXPECT_EQ(Icon(i).GetRect().left, 1 + 33 * static_cast<int>(i));
    EXPECT_EQ(Icon(i).GetRect().top, 1);
  }
  // A dead carrier lets nobody out.
  Carrier().SetFlags(objects::flags::Dead, true);
  // The same carrier is passed again: a changed flag alone must reach the icons.
  panel->Update(mission.own[0]);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(Icon(i).IsEnabled()) << i;
}

TEST_F(IconPanelTest, TheIconsSizeFollowsTheScreenAndThePanelGrowsUpFromItsAnchor) {
  struct Case {
    int screen;
    int width;
    int height;
  };
  // The widths are one pixel plus four steps: 1 + 4 * 33 = 133 and 1 + 4 * 41 = 165.
  for (const Case& c : {Case{1024, 133, 34}, Case{1280, 165, 42}}) {
    SCOPED_TRACE(c.screen);
    UseScreen(c.screen);
    // Without the null object between the cases, the second would meet a panel that already shows
    // this carrier.
    panel->Update(nullptr);
    ASSERT_TRUE(panel->Update(mission.own[0]));
    EXPECT_EQ(panel->GetRect().Width(), c.width);
    EXPECT_EQ(panel->GetRect().Height(), c.height);
    EXPECT_EQ(panel->GetRect().left, 200);
    // The bottom stays at the anchor, so the greater height moves the top from 666 to 658.
    EXPECT_EQ(panel->GetRect().bottom, 700);
  }
}

TEST_F(IconPanelTest, ARightClickUnloadsThatMemberAndClosesTheGap) {
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  ASSERT_TRUE(panel->Update(mission.own[0]));
  // The driver's icon is disabled while passengers are aboard: its click does nothing.
  RightClick(Icon(0));
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(panel->GetIcons().size(), 4u);

  // Icon 2 stands for own[3], hence the order's parameter below; own[4] then slides from 100 to
  // 67.
  RightClick(Icon(2));
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].id, NetCommand::UnloadOne);
  EXPECT_EQ(Records()[0].objectId, mission.own[0]->GetId());
  EXPECT_EQ(Records()[0].parameter, mission.own[3]->GetId());
  // No Update lies between the click and this check: the click itself shortens the row.
  ASSERT_EQ(panel->GetIcons().size(), 3u);
  EXPECT_EQ(panel->GetPassengerCount(), 2);
  const objects::GameObjectPtr left[] = {mission.own[1], mission.own[2], mission.own[4]};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Icon(i).GetMember(), left[i]) << i;
    EXPECT_EQ(Icon(i).GetRect().left, 1 + 33 * static_cast<int>(i)) << i;
  }
  EXPECT_EQ(panel->GetRect().Width(), 100);

  // The next change of the cargo rebuilds the row from the carrier.
  Carrier().AddPassenger(mission.own[5], -1);
  panel->Update(mission.own[0]);
  // The number is read from the carrier instead of being fixed, so it holds whether or not the
  // recorded order has already taken a passenger out.
  EXPECT_EQ(panel->GetIcons().size(), 1u + Carrier().GetPassengers().Size());
}

TEST_F(IconPanelTest, AHouseShowsItsGarrisonAsCrew) {
  auto desc = boost::intrusive_ptr<objects::HouseDesc>(
      dynamic_cast<objects::HouseDesc*>(objects::testing::Simulation::NewDesc(L"House").get()));
  // Model and description have to be registered before Place can build the house from them.
  mission.Sim().AddModel(L"house.mdl");
  desc->ModelFile = L"house.mdl";
  desc->Garrison = 2;
  mission.Sim().WriteDesc(L"house.dsc", *desc);
  objects::GameObjectPtr placed = mission.Sim().Place(L"house.dsc", math::vec3(40.0f, 0.0f, 40.0f));
  auto* house = dynamic_cast<objects::House*>(placed.get());
  ASSERT_NE(house, nullptr);
  house->AddToGarrison(mission.enemy[0]);
  house->AddToGarrison(mission.enemy[1]);
  ASSERT_TRUE(panel->Update(placed));
  ASSERT_EQ(panel->GetIcons().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Icon(i).GetKind(), IconButton::Crew);
    EXPECT_EQ(Icon(i).GetMember(), mission.enemy[i]);
    // Unlike the truck's driver, garrison members have no passengers to wait for, so both may
    // leave.
    EXPECT_TRUE(Icon(i).IsEnabled());
  }
}

TEST_F(IconPanelTest, TheIconUnderTheMouseHighlightsItsMemberAndShowsItsHealth) {
  ASSERT_TRUE(panel->Update(mission.own[0]));
  gui::WindowManager::Instance().SetMouseOverWindow(&Icon(1));
  // The highlight is checked only after drawing, since Render is the step that passes the icon's
  // member on to the window.
  Icon(1).Render(1.0f);
  EXPECT_EQ(window->GetHighlighted(), mission.own[2]);
  EXPECT_TRUE(mission.own[2]->HasFlags(objects::flags::Hovered));

  const gui::Rect& r = Icon(1).GetWindowRect();
  const gui::Rect full = Icon(1).HealthBar();
  EXPECT_EQ(full, (gui::Rect{r.left + 1, r.bottom - 3, r.left + 1 + (r.Width() - 2), r.bottom - 1}));
  mission.own[2]->SetHealth(mission.own[2]->GetMaxHealth() * 0.5f);
  // The bar keeps a pixel free on either side: an icon 32 wide has a full bar of 30 and, at half
  // health, one of 15.
  EXPECT_EQ(Icon(1).HealthBar().right, r.left + 1 + (r.Width() - 2) / 2);
}

TEST_F(IconPanelTest, TheGameWindowShowsTheRowOnlyForOneSelectedUnitOrHouseWithMembers) {
  window->UpdateIconPanel();
  EXPECT_FALSE(panel->IsVisible());
  Select({mission.own[0]});
  window->UpdateIconPanel();
  EXPECT_TRUE(panel->IsVisible());
  // The loaded truck is still among the selected, yet a second unit is enough to hide and empty
  // the row.
  Select({mission.own[0], mission.own[5]});
  window->UpdateIconPanel();
  EXPECT_FALSE(panel->IsVisible());
  EXPECT_TRUE(panel->GetIcons().empty());
  // A single unit again, but one that carries nobody.
  Select({mission.own[5]});
  window->UpdateIconPanel();
  EXPECT_FALSE(panel->IsVisible());
}

}  // namespace
