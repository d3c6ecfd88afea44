// The order panels over a small generated mission, on the null renderer: which order buttons the
// selection shows and enables, the mode buttons and the game window's order mode, and the records the
// immediate orders leave.
#include <gtest/gtest.h>

#include <memory>

#include "Engine/render/RenderWindow.h"
#include "Engine/render/Renderer.h"
#include "Game/Application/GameApplication.h"
#include "Game/Hud/ButtonsDialog.h"
#include "Game/Hud/GameWindow.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GeneratedMission.h"
#include "Gui/Resource.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Scripts/EventTable.h"

namespace {

using gametest::GeneratedMission;
using B = ButtonsDialog;

// Builds the dialog in memory, so the tests load no resource data. There is one child button for
// each entry of ButtonIds, in index order, which gives every id the panel knows a control to bind
// to.
gui::DialogResource ButtonsResource() {
  gui::DialogResource resource;
  resource.id = ButtonsDialog::ResourceId;
  resource.style = gui::WindowStyle::Visible;
  resource.rectangle = gui::Rect{0, 0, 300, 60};
  for (int i = 0; i < ButtonsDialog::ButtonCount; ++i) {
    auto* button = new gui::ButtonResource();
    button->controlId = ButtonsDialog::ButtonIds[i];
    button->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    // Buttons sit 20 apart and are 18 wide, so neighbours never overlap: button 3 spans x 60 to 78
    // and button 4 starts at 80.
    button->rectangle = gui::Rect{20 * i, 0, 20 * i + 18, 18};
    resource.controls.push_back(gui::ControlResourcePtr(button));
  }
  return resource;
}

// Member order matters here: mission is built before the constructor body runs and destroyed after
// the destructor body, so its objects outlast the window and panel that work on them.
class ButtonsDialogTest : public ::testing::Test {
 protected:
  ButtonsDialogTest() {
    // The window manager, event table and renderer are shared by the whole process. They are reset
    // or created before the first window, so nothing carries over from an earlier test.
    gui::WindowManager::Instance().Reset();
    scripts::EventTable::Instance().ClearAll();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow surface;
    render::GetRenderer()->InitRenderer(surface, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    window = std::make_unique<GameWindow>(GameApplication::Instance());
    auto made = std::make_unique<ButtonsDialog>(window.get());
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(made->CreateFromResource(ButtonsResource()));
    made->OnInitDialog();
    // The raw pointer is taken before the move below leaves made empty. It is valid only while
    // window keeps the panel.
    panel = made.get();
    window->SetPanel(GameWindow::PanelButtons, std::move(made));
  }
  ~ButtonsDialogTest() override {
    // Reset by hand: left to member destruction, the window would go only after this body, when
    // the manager and renderer are already torn down.
    window.reset();
    scripts::EventTable::Instance().ClearAll();
    gui::WindowManager::Instance().Reset();
    render::DestroyRenderer();
  }

  // The cast is unchecked, so pass only buttons that really are FixedButton, the kind that stays
  // pushed.
  gui::FixedButton& Mode(B::Button button) { return static_cast<gui::FixedButton&>(panel->GetButton(button)); }
  bool Shown(B::Button button) { return panel->GetButton(button).IsVisible(); }
  bool Enabled(B::Button button) { return panel->GetButton(button).IsEnabled(); }
  // The list grows over a test, so the expected sizes below are running totals, not counts per
  // order.
  const std::vector<NetCommand>& Records() { return network::NetGame::Instance().GetLocalCommands(); }
  objects::Unit& Own(int i) { return static_cast<objects::Unit&>(*mission.own[static_cast<std::size_t>(i)]); }

  GeneratedMission mission{3};
  std::unique_ptr<GameWindow> window;
  ButtonsDialog* panel = nullptr;  // the window's
};

TEST_F(ButtonsDialogTest, TheSelectionDecidesWhichOrderButtonsShow) {
  // Nothing selected: the twelve order buttons hide; menu, pause and hide stay.
  panel->UpdateButtons();
  // The cast relies on the order buttons holding the enum values from 0 up to OrderButtonCount -
  // 1. The streamed index tells which one failed.
  for (int i = 0; i < ButtonsDialog::OrderButtonCount; ++i) EXPECT_FALSE(Shown(static_cast<B::Button>(i))) << i;
  EXPECT_TRUE(Shown(B::MenuButton));
  EXPECT_TRUE(Shown(B::HideButton));

  // A unit shows exactly the buttons of the orders it offers, enabled where it enables them.
  map::GameMap::Instance().SetSelection({mission.own[0]});
  panel->UpdateButtons();
  std::vector<objects::GameObjectOrderCommandDescPtr> orders;
  mission.own[0]->GetOrderCommands(orders);
  ASSERT_FALSE(orders.empty());
  for (const auto& [button, id] : panel->GetOrderTable()) {
    bool offered = false;
    bool enabled = false;
    bool elsewhere = false;  // the unload button stands for two orders
    for (const auto& order : orders) {
      if (order->CommandId == id) {
        offered = true;
        // Several descriptions may carry the same id; one enabled among them is enough to expect
        // an enabled button.
        enabled = enabled || order->Enabled;
      }
      for (const auto& [other, otherId] : panel->GetOrderTable()) {
        // Say a button is listed for ids X and Y and the unit offers only Y. Row X finds offered
        // false although the button rightly shows, so that row is skipped; row Y still checks it.
        if (other == button && otherId != id && order->CommandId == otherId) elsewhere = true;
      }
    }
    if (elsewhere) continue;
    EXPECT_EQ(Shown(button), offered) << id;
    // The enabled state is compared only for offered orders; for a hidden button the test demands
    // nothing.
    if (offered) {
      EXPECT_EQ(Enabled(button), enabled) << id;
    }
  }
  EXPECT_EQ(window->GetButtonsPanel(), panel);
}

TEST_F(ButtonsDialogTest, ModeButtonsAreExclusiveButSupplyAndHealStandApart) {
  map::GameMap::Instance().SetSelection({mission.own[0]});
  Mode(B::AttackObjectButton).Check(true);
  EXPECT_EQ(window->GetOrderMode(), 2);
  Mode(B::MoveButton).Check(true);
  EXPECT_FALSE(Mode(B::AttackObjectButton).IsPushed());
  EXPECT_EQ(window->GetOrderMode(), 1);
  Mode(B::MoveButton).Uncheck(true);
  EXPECT_EQ(window->GetOrderMode(), 0);

  Mode(B::MoveButton).Check(true);
  // The release works one way: pressing supply lets move go, while pressing move afterwards leaves
  // supply pushed. The order mode follows the latest press, 10 and then 1.
  Mode(B::SupplyButton).Check(true);
  EXPECT_FALSE(Mode(B::MoveButton).IsPushed());
  EXPECT_EQ(window->GetOrderMode(), 10);
  Mode(B::MoveButton).Check(true);
  EXPECT_TRUE(Mode(B::SupplyButton).IsPushed());
  EXPECT_EQ(window->GetOrderMode(), 1);

  // Carrying the order out releases the mode's button.
  window->CancelOrderMode();
  EXPECT_FALSE(Mode(B::MoveButton).IsPushed());
  EXPECT_EQ(window->GetOrderMode(), 0);

  // A key for a disabled mode button does nothing.
  panel->GetButton(B::TurnButton).Enable(false);
  panel->CheckModeButton(B::TurnButton);
  EXPECT_EQ(window->GetOrderMode(), 0);
}

TEST_F(ButtonsDialogTest, ImmediateOrdersLeaveTheirRecordsAndClearTheMode) {
  map::GameMap::Instance().SetSelection({mission.own[0], mission.own[1]});
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  // The two units start in different states, so the records show that each gets its own target: 1
  // for the marching unit, 0 for the other, in selection order.
  Own(0).BattleState = objects::Unit::March;
  Own(1).BattleState = objects::Unit::ToBattle;
  // A mode is armed first, so that the 0 read afterwards proves the order cleared it.
  Mode(B::MoveButton).Check(true);
  panel->ChangeBattleState();
  EXPECT_EQ(window->GetOrderMode(), 0);
  ASSERT_EQ(Records().size(), 2u);
  EXPECT_EQ(Records()[0].id, NetCommand::BattleState);
  EXPECT_EQ(Records()[0].parameter, 1);
  EXPECT_EQ(Records()[1].parameter, 0);

  panel->StopAll();
  // One more record per selected unit, 2 + 2 = 4; index 3 is the last of them.
  ASSERT_EQ(Records().size(), 4u);
  EXPECT_EQ(Records()[3].id, NetCommand::StopAll);
  EXPECT_EQ(Records()[3].parameter, -1);

  // Walkers search no mines: nothing is ordered.
  panel->MineSearch();
  EXPECT_EQ(Records().size(), 4u);

  // A disabled button gives nothing.
  panel->GetButton(B::StopButton).Enable(false);
  // The same call added two records above, so the unchanged total comes from the disabled button
  // alone.
  panel->StopAll();
  EXPECT_EQ(Records().size(), 4u);
}

TEST_F(ButtonsDialogTest, OrderKeysPressTheButtonsOnlyWithASelection) {
  // Sends a single action through the game window, so the test covers the way from key to panel
  // and not just the panel's own methods.
  auto act = [this](std::int16_t id) {
    input::GameAction action;
    action.ID = id;
    input::GameActions actions{action};
    window->OnGameActions(actions);
  };
  act(180);  // the move key, nothing selected
  EXPECT_EQ(window->GetOrderMode(), 0);
  map::GameMap::Instance().SetSelection({mission.own[0]});
  act(181);
  EXPECT_TRUE(Mode(B::AttackObjectButton).IsPushed());
  EXPECT_EQ(window->GetOrderMode(), 2);
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  act(194);  // stop: every mode button released, the selection stopped
  EXPECT_EQ(window->GetOrderMode(), 0);
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(Records()[0].id, NetCommand::StopAll);
  // Locked input presses nothing.
  window->SetInputLocked(true);
  // The same key as at the start, but now the test has set a selection, so it is the lock that
  // must hold the press back.
  act(180);
  EXPECT_EQ(window->GetOrderMode(), 0);
}

TEST_F(ButtonsDialogTest, WithoutAGameWindowOnlyTheImmediateOrdersAct) {
  // A panel built with a null window has no order mode to set. The fixture's window still exists,
  // and its mode must stay 0 when the loose panel's button is checked.
  ButtonsDialog loose(nullptr);
  ASSERT_TRUE(loose.CreateFromResource(ButtonsResource()));
  loose.OnInitDialog();
  map::GameMap::Instance().SetSelection({mission.own[0]});
  network::NetGame::Instance().SetMode(network::NetGame::ModeRecord);
  static_cast<gui::FixedButton&>(loose.GetButton(B::MoveButton)).Check(true);
  EXPECT_EQ(window->GetOrderMode(), 0);
  loose.StopAll();
  // One selected unit gives one record, so StopAll needs no game window.
  EXPECT_EQ(Records().size(), 1u);
  loose.Destroy();
}

}  // namespace
