// The unit status panel on the null renderer over a small generated mission: the bars and numbers of
// the shown unit, the behaviour choices from the selection, and the orders a choice gives.
#include <gtest/gtest.h>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Game/Hud/StatisticDialog.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GeneratedMission.h"
#include "StatisticPanelResource.h"
#include "Gui/Button.h"
#include "Gui/Message.h"
#include "Gui/Resource.h"
#include "Gui/WindowManager.h"

namespace {

using gametest::GeneratedMission;

// GoogleTest builds a new fixture for each test, so a test starts with a freshly created panel
// over its own mission. The tests set fields on the mission's units or select them on the shared
// map, then drive the panel and read back its bars, its choices or the recorded network commands.
// The window manager, renderer, map, network game and tick driver are reached through global
// access, so the order of setup and teardown matters.
class StatisticDialogTest : public ::testing::Test {
 protected:
  StatisticDialogTest() {
    gui::WindowManager::Instance().Reset();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    // The renderer must be initialised before the panel is made, because the panel's bars create
    // effect instances. The controls that the tests query are set up by CreateFromResource and
    // OnInitDialog, in that order.
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    panelObject = std::make_unique<StatisticDialog>(nullptr);
    panel = panelObject.get();
    // An ASSERT cannot be used in a constructor because it returns a value, so a failed load is
    // reported here and the setup still goes on.
    EXPECT_TRUE(panel->CreateFromResource(gametest::StatisticPanelResource()));
    panel->OnInitDialog();
  }
  ~StatisticDialogTest() override {
    // The panel goes first, while the window manager and the renderer its effects depend on still
    // exist. Left to the member destructors, it would be freed only after DestroyRenderer.
    panelObject.reset();
    gui::WindowManager::Instance().Reset();
    render::DestroyRenderer();
  }

  // The cast is unchecked: the index must be within mission.own and the object there must really
  // be a Unit. The tests use 0 to 2.
  objects::Unit& Own(int i) { return static_cast<objects::Unit&>(*mission.own[static_cast<std::size_t>(i)]); }
  const std::vector<NetCommand>& Records() { return network::NetGame::Instance().GetLocalCommands(); }

  // As a member it is built before the constructor body runs and destroyed after the destructor
  // body, so the mission outlives the panel that shows its units.
  GeneratedMission mission{3};
  // Made once the renderer exists: the bars hold effect instances.
  std::unique_ptr<StatisticDialog> panelObject;
  StatisticDialog* panel = nullptr;
};

TEST_F(StatisticDialogTest, StartsWithDisabledChoicesAndHiddenBars) {
  EXPECT_FALSE(panel->AreBarsShown());
  for (int i = 0; i < StatisticDialog::ChoiceCount; ++i) {
    auto& choice = panel->GetChoice(static_cast<StatisticDialog::Choice>(i));
    EXPECT_FALSE(choice.IsEnabled());
    EXPECT_EQ(choice.GetCheckedItem(), -1);
  }
  EXPECT_FALSE(panel->GetBar(StatisticDialog::BarHealth).IsVisible());
}

TEST_F(StatisticDialogTest, TheHealthBarTakesItsColourFromTheShare) {
  objects::Unit& unit = Own(0);
  const float maximum = unit.GetMaxHealth();
  ASSERT_GT(maximum, 0.0f);
  struct Case {
    float share;
    math::color4 colour;
  };
  // The three shares pin the colour bands: full health is green, 0.4 is yellow and 0.32 is red, so
  // the change from yellow to red lies between 0.32 and 0.4.
  const Case cases[] = {{1.0f, {0.0f, 0.74f, 0.0f, 1.0f}}, {0.4f, {0.74f, 0.74f, 0.0f, 1.0f}},
                        {0.32f, {0.74f, 0.0f, 0.0f, 1.0f}}};
  for (const Case& c : cases) {
    unit.SetHealth(maximum * c.share);
    panel->ShowUnit(&unit);
    EXPECT_TRUE(panel->AreBarsShown());
    EXPECT_TRUE(panel->GetBarColourFor(StatisticDialog::BarHealth).IsNear(c.colour)) << c.share;
    // The first number is the maximum cut to a whole number, so it stays the same while the share
    // falls.
    EXPECT_EQ(panel->GetNumbers(StatisticDialog::BarHealth).first, static_cast<std::int32_t>(maximum));
  }
  EXPECT_EQ(panel->GetNameLabel().GetCaption(), unit.Name);
  EXPECT_EQ(panel->GetNumbers(StatisticDialog::BarExperience).first, 10000);

  // A dead unit, or no unit at all, hides the bars and the name.
  unit.SetFlags(objects::flags::Dead, true);
  panel->ShowUnit(&unit);
  EXPECT_FALSE(panel->AreBarsShown());
  EXPECT_EQ(panel->GetNameLabel().GetCaption(), L"");
  panel->ShowUnit(nullptr);
  EXPECT_FALSE(panel->GetBar(StatisticDialog::BarFuel).IsVisible());
}

TEST_F(StatisticDialogTest, DifferingBehavioursLeaveTheirChoiceMixed) {
  // Only the firing values differ, so only that choice should end with no checked item (-1).
  Own(0).FiringBehaviour = 2;
  Own(1).FiringBehaviour = 1;
  Own(0).MovingBehaviour = Own(1).MovingBehaviour = 1;
  Own(0).SoldierBehaviour = Own(1).SoldierBehaviour = 1;
  Own(0).MovingStyle = Own(1).MovingStyle = 1;
  map::GameMap::Instance().SetSelection({mission.own[0], mission.own[1]});
  panel->UpdateBehaviours(&Own(0));
  EXPECT_EQ(panel->GetChoice(StatisticDialog::ChoiceFiring).GetCheckedItem(), -1);
  EXPECT_EQ(panel->GetChoice(StatisticDialog::ChoiceMoving).GetCheckedItem(), 1);
  // Soldier items run opposite to their values, item = 3 - value, so the common value 1 checks
  // item 2.
  EXPECT_EQ(panel->GetChoice(StatisticDialog::ChoiceSoldier).GetCheckedItem(), 2);
  EXPECT_EQ(panel->GetChoice(StatisticDialog::ChoiceStyle).GetCheckedItem(), 1);
  EXPECT_TRUE(panel->GetChoice(StatisticDialog::ChoiceStyle).IsEnabled());
  panel->UpdateBehaviours(nullptr);
  EXPECT_FALSE(panel->GetChoice(StatisticDialog::ChoiceStyle).IsEnabled());
}

TEST_F(StatisticDialogTest, AChoiceOrdersEveryUnitOfTheSelection) {
  map::GameMap::Instance().SetSelection({mission.own[0], mission.own[2]});
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  auto& soldier = panel->GetChoice(StatisticDialog::ChoiceSoldier);
  soldier.SetCheckedItem(1);
  // The handler is called directly with an empty message, so the order's value comes from the
  // checked item: item 1 gives 3 - 1 = 2.
  panel->OnSoldierBehaviour(gui::Message{});
  // This is an ASSERT because Records()[1] is read below and would be out of range with fewer
  // records.
  ASSERT_EQ(Records().size(), 2u);
  for (const NetCommand& record : Records()) {
    EXPECT_EQ(record.id, NetCommand::SoldierBehaviour);
    EXPECT_EQ(record.parameter, 2);
  }
  // Records follow the order of the selection, and the unselected unit 1 gets none, so the second
  // belongs to unit 2.
  EXPECT_EQ(Records()[1].objectId, mission.own[2]->GetId());
  // Alone the orders run at once.
  EXPECT_EQ(Game::Instance().GetTickDriver().GetQueuedEvents().size(), 2u);
  // An item that stands for no value orders nothing.
  soldier.SetCheckedItem(-1);
  panel->OnSoldierBehaviour(gui::Message{});
  EXPECT_EQ(Records().size(), 2u);
}

// A behaviour choice stepped by the player (the check control steps its item and tells the panel,
// code 4) gives its orders, which run at the next tick on the real units of the selection.
TEST_F(StatisticDialogTest, AChoiceSteppedByThePlayerChangesTheBehaviourOfEverySelectedUnit) {
  mission.Start();
  struct Case {
    StatisticDialog::Choice choice;
    std::int32_t id;
    std::int32_t objects::Unit::*field;
    std::int32_t before, after;  // a click steps the choice to the next item
  };
  // Each id must be the one the panel ties to that choice, since the message below finds its
  // handler by id. For moving, value 2 is item 0; one step gives item 1, which stands for value 1.
  const Case cases[] = {{StatisticDialog::ChoiceMoving, 1024, &objects::Unit::MovingBehaviour, 2, 1},
                        {StatisticDialog::ChoiceFiring, 1032, &objects::Unit::FiringBehaviour, 2, 1},
                        {StatisticDialog::ChoiceStyle, 1046, &objects::Unit::MovingStyle, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // All three units start equal: the selected pair must agree, or the choice would show -1 and
    // the step would land on item 0. Unit 2 serves as the control.
    Own(0).*c.field = Own(1).*c.field = Own(2).*c.field = c.before;
    map::GameMap::Instance().SetSelection({mission.own[0], mission.own[1]});
    panel->UpdateBehaviours(&Own(0));
    gui::CheckControl& choice = panel->GetChoice(c.choice);
    choice.SetCheckedItem(choice.GetCheckedItem() + 1);
    panel->SendMessage(gui::Message{gui::MsgCommand, gui::ButtonNotify::Changed, c.id, nullptr});
    // Sending the message only issues the orders; the fields change when this frame runs the tick.
    mission.Frame(0.25);
    EXPECT_EQ(Own(0).*c.field, c.after);
    EXPECT_EQ(Own(1).*c.field, c.after);
    EXPECT_EQ(Own(2).*c.field, c.before);  // not selected
  }
}

TEST(StatisticDialogMapping, ItemsAndValuesMapBothWays) {
  using D = StatisticDialog;
  EXPECT_EQ(D::ValueOfItem(D::ChoiceMoving, 0), 2);
  EXPECT_EQ(D::ValueOfItem(D::ChoiceFiring, 1), 1);
  // Firing has no value for item 2, and -1 marks that, which is how a handler knows to order
  // nothing.
  EXPECT_EQ(D::ValueOfItem(D::ChoiceFiring, 2), -1);
  EXPECT_EQ(D::ValueOfItem(D::ChoiceSoldier, 0), 3);
  EXPECT_EQ(D::ValueOfItem(D::ChoiceSoldier, 2), 1);
  EXPECT_EQ(D::ValueOfItem(D::ChoiceStyle, 1), 1);
  // Soldier values 0 and 3 share item 0, so the way back is not exact: item 0 always gives 3.
  EXPECT_EQ(D::ItemOfValue(D::ChoiceSoldier, 0), 0);
  EXPECT_EQ(D::ItemOfValue(D::ChoiceSoldier, 3), 0);
  EXPECT_EQ(D::ItemOfValue(D::ChoiceSoldier, 1), 2);
  // A value without an item gives -2, which stays distinct from the -1 of a choice with nothing
  // checked.
  EXPECT_EQ(D::ItemOfValue(D::ChoiceMoving, 0), -2);
  EXPECT_EQ(D::ItemOfValue(D::ChoiceStyle, 5), -2);
}

}  // namespace
