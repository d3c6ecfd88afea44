/*
 * Runs the order panel of the game screen and its small closed form. Mode buttons only set the
 * host's order mode, and the order itself follows elsewhere; the immediate buttons send a record
 * for each suitable selected object through IssueOrder. UpdateButtons derives what is shown and
 * enabled from the orders the selection offers. Menu, pause and the switch between the two panels
 * are passed to the host, and those handlers do nothing while there is none.
 */
#include "Game/Hud/ButtonsDialog.h"

#include "Engine/sound/SoundManager.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Session/Game.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/GameObject/GameObjectCommands.h"
#include "GameComponents/GameObjects/GameObject/GameObjectEvent.h"
#include "GameComponents/GameObjects/GameObjectCommandDesc/GameObjectCommandDesc.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/TickDriver.h"
#include "Network/NetGame.h"

namespace {

void ClickSound(const wchar_t* name) { sound::SoundManager::Instance().PlayInterfaceSound(name); }

// Gives one object's order as a network record, so it follows the same road as the other orders:
// run here, sent or recorded as the session requires.
void IssueRecord(std::int32_t id, const objects::GameObject& object, std::int32_t parameter) {
  NetCommand record;
  record.id = id;
  record.objectId = object.GetId();
  record.parameter = parameter;
  IssueOrder(record);
}

// Null for whatever is not a unit, so callers must test the result before using it.
objects::Unit* UnitOf(const objects::GameObjectPtr& object) {
  return object->GetKind() == 0 ? dynamic_cast<objects::Unit*>(object.get()) : nullptr;
}

}  // namespace

// ---- ButtonsDialog

GUI_BEGIN_MESSAGE_MAP(ButtonsDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1019, ButtonsDialog, OnMoveButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1018, ButtonsDialog, OnAttackObjectButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1021, ButtonsDialog, OnAssaultButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1038, ButtonsDialog, OnAttackPlaceButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1020, ButtonsDialog, OnTurnButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1023, ButtonsDialog, OnStopButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1042, ButtonsDialog, OnBattleStateButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1036, ButtonsDialog, OnMenuButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1022, ButtonsDialog, OnPauseButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1040, ButtonsDialog, OnHideButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1044, ButtonsDialog, OnUnloadButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1043, ButtonsDialog, OnMineButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1053, ButtonsDialog, OnMineSearchButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1083, ButtonsDialog, OnSupplyButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1084, ButtonsDialog, OnHealButton)
GUI_END_MESSAGE_MAP()

ButtonsDialog::ButtonsDialog(gui::Window* parent) : PanelDialog(ResourceId, parent) {
  // The first eight slots point to the mode buttons and the next seven to the order buttons, 15 in
  // all. A slot below 8 is therefore also an index into modeButtons_, which the mode functions
  // rely on.
  for (int i = 0; i < 8; ++i) buttons_[i] = &modeButtons_[i];
  for (int i = 0; i < 7; ++i) buttons_[8 + i] = &orderButtons_[i];
}

ButtonsDialog::~ButtonsDialog() {
  orderTable_.clear();
  // The embedded buttons must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

void ButtonsDialog::AttachControls() {
  // ButtonIds and buttons_ are parallel: the control at a position in one must belong to the
  // button at that position in the other.
  for (int i = 0; i < ButtonCount; ++i) AttachControl(ButtonIds[i], buttons_[i]);
}

void ButtonsDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  ShowOrderButtons(false);
  // Links each button to the command ids that make it available. The unload button has two rows,
  // since it serves both for unhitching a towed object and for unloading, and either order is
  // enough to show it.
  orderTable_ = {{MoveButton, NetCommand::MoveTo},
                 {AttackObjectButton, NetCommand::AttackObject},
                 {AssaultButton, NetCommand::DefaultBehaviours},
                 {AttackPlaceButton, NetCommand::AttackPlace},
                 {TurnButton, NetCommand::TurnTo},
                 {MineButton, NetCommand::LayMine},
                 {MineSearchButton, NetCommand::SearchMines},
                 {UnloadButton, NetCommand::Disconnect},
                 {UnloadButton, NetCommand::UnloadAll},
                 {StopButton, NetCommand::StopAll},
                 {BattleStateButton, NetCommand::BattleState},
                 {SupplyButton, NetCommand::Supply},
                 {HealButton, NetCommand::Heal}};
}

void ButtonsDialog::ShowOrderButtons(bool show) {
  for (int i = 0; i < OrderButtonCount; ++i) {
    // In this panel 2 shows a button and 1 hides it. A button without a window is skipped.
    if (buttons_[i]->GetHandle() != 0) buttons_[i]->ShowWindow(show ? 2 : 1);
  }
}

void ButtonsDialog::EnableOrderButtons(bool enable) {
  for (int i = 0; i < OrderButtonCount; ++i) buttons_[i]->Enable(enable);
}

// Shows the union of what the selected objects offer. If one unit offers an enabled move and
// another a disabled mine order, the move button is usable, the mine button is visible but
// disabled, and the other order buttons are hidden. With nothing selected they are all hidden.
void ButtonsDialog::UpdateButtons() {
  const std::vector<objects::GameObjectPtr>& selection = map::GameMap::Instance().GetSelection();
  if (selection.empty()) {
    ShowOrderButtons(false);
    return;
  }
  // Start from everything shown and enabled: the loops at the end only disable and hide, so a
  // button turned off for an earlier selection would otherwise stay off.
  ShowOrderButtons(true);
  EnableOrderButtons(true);
  bool offered[ButtonCount] = {};
  bool enabled[ButtonCount] = {};
  for (const objects::GameObjectPtr& object : selection) {
    std::vector<objects::GameObjectOrderCommandDescPtr> orders;
    object->GetOrderCommands(orders);
    for (const objects::GameObjectOrderCommandDescPtr& order : orders) {
      for (const auto& [button, id] : orderTable_) {
        if (id != order->CommandId) continue;
        offered[button] = true;
        // One object able to carry out the order is enough; a later object that offers it disabled
        // does not take it back.
        if (order->Enabled) enabled[button] = true;
        break;
      }
    }
  }
  for (int i = 0; i < OrderButtonCount; ++i) {
    if (!enabled[i]) buttons_[i]->Enable(false);
  }
  for (int i = 0; i < OrderButtonCount; ++i) {
    if (!offered[i] && buttons_[i]->GetHandle() != 0) buttons_[i]->ShowWindow(1);
  }
}

// Covers only the first ExclusiveModeCount mode buttons. The default of `except` is meant for
// callers that want none of them spared.
void ButtonsDialog::ReleaseModeButtons(int except) {
  for (int i = 0; i < ExclusiveModeCount; ++i) {
    if (i != except) modeButtons_[i].Uncheck(true);
  }
}

void ButtonsDialog::ReleaseModeButton(std::int32_t mode) {
  // The order mode of each mode button, by slot. The numbers have a gap, so mode 9 is slot 5, and
  // a mode that is not listed releases nothing.
  static constexpr std::int32_t modes[8] = {1, 2, 3, 4, 5, 9, 10, 11};
  for (int i = 0; i < 8; ++i) {
    if (modes[i] == mode) modeButtons_[i].Uncheck(true);
  }
}

// Runs whenever a mode button changes, whether it went down or came up, so the pushed state
// decides between setting the mode and clearing it.
void ButtonsDialog::SelectOrderMode(Button button, std::int32_t mode) {
  if (host_ == nullptr) return;
  if (modeButtons_[button].IsPushed()) {
    ClickSound(L"Button_Click4");
    // Unchecking re-enters here and clears the mode; the new mode is written last.
    ReleaseModeButtons(button < ExclusiveModeCount ? button : -1);
    host_->SetOrderMode(mode);
  } else {
    // Also reached when ReleaseModeButtons or ReleaseModeButton lets a button up, which is how
    // releasing a button clears the host's mode.
    host_->SetOrderMode(PanelHost::ModeNone);
  }
}

void ButtonsDialog::CheckModeButton(Button button) {
  // Slots from 8 on are not mode buttons and would index past modeButtons_, so the range is tested
  // before the array is read.
  if (button >= 8 || !modeButtons_[button].IsEnabled()) return;
  modeButtons_[button].Check(true);
}

// Common start of the orders that need no target. A disabled button refuses the order, which also
// covers callers that did not come from a click. Otherwise the exclusive mode buttons are
// released, so that a half-chosen mode does not linger beside the order.
bool ButtonsDialog::BeginImmediate(Button button, bool sound) {
  if (!buttons_[button]->IsEnabled()) return false;
  if (sound) ClickSound(L"Button_Click4");
  ReleaseModeButtons();
  return true;
}

void ButtonsDialog::OnStopButton(const gui::Message&) {
  ClickSound(L"Button_Click4");
  StopAll();
}

void ButtonsDialog::StopAll() {
  // No sound here, because OnStopButton has already played it; a direct call to StopAll stays
  // silent.
  if (!BeginImmediate(StopButton, false)) return;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    if (object->GetKind() == 0) IssueRecord(NetCommand::StopAll, *object, -1);
  }
}

void ButtonsDialog::ChangeBattleState() {
  if (!BeginImmediate(BattleStateButton, true)) return;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    const objects::Unit* unit = UnitOf(object);
    if (unit == nullptr) continue;
    // The parameter is the state wanted: 1 for a unit now in march, 0 for one in any other state.
    // Each unit is judged by itself, so a mixed selection swaps its states instead of becoming
    // uniform.
    IssueRecord(NetCommand::BattleState, *object, unit->BattleState == objects::Unit::March ? 1 : 0);
  }
}

void ButtonsDialog::UnloadAll() {
  if (!BeginImmediate(UnloadButton, true)) return;
  network::NetGame& session = network::NetGame::Instance();
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    const objects::Unit* unit = UnitOf(object);
    if (unit != nullptr) {
      // A unit that tows lets go of what it tows and does not unload with the same press;
      // unloading takes another press once it tows nothing.
      IssueRecord(unit->GetTowing() ? NetCommand::Disconnect : NetCommand::UnloadAll, *object, -1);
    } else if (!session.IsNetworkedOrRecording() && !session.IsPlayback()) {
      // A house's garrison: the order records speak only of units, so only a game alone and unrecorded
      // can give it; a record would be refused by every peer and a replay.
      Game::Instance().GetTickDriver().QueueEvent(
          new objects::GameObjectEvent(object, new objects::UnloadAllCommand(true), 0));
    }
  }
}

// Units that cannot clear mines are skipped. Each of the others picks its own order: clear the
// mine when one is near, else search, so one press can give different orders across the selection.
void ButtonsDialog::MineSearch() {
  if (!BeginImmediate(MineSearchButton, true)) return;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    const objects::Unit* unit = UnitOf(object);
    if (unit == nullptr || !unit->CanDemine()) continue;
    IssueRecord(unit->IsMineNearby() ? NetCommand::Demine : NetCommand::SearchMines, *object, -1);
  }
}

void ButtonsDialog::OnMenuButton(const gui::Message&) {
  if (host_ == nullptr) return;
  ClickSound(L"Button_Click3");
  host_->RequestMenu();
}

void ButtonsDialog::OnPauseButton(const gui::Message&) {
  if (host_ == nullptr) return;
  ClickSound(L"Button_Click3");
  host_->TogglePause();
}

void ButtonsDialog::OnHideButton(const gui::Message&) {
  // The closed panel's open button calls the same toggle, so the host alone keeps track of which
  // of the two panels shows.
  if (host_ != nullptr) host_->ToggleButtonsPanel();
}

// ---- ClosedButtonsDialog

GUI_BEGIN_MESSAGE_MAP(ClosedButtonsDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1035, ClosedButtonsDialog, OnMenuButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1034, ClosedButtonsDialog, OnPauseButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, 1039, ClosedButtonsDialog, OnOpenButton)
GUI_END_MESSAGE_MAP()

ClosedButtonsDialog::ClosedButtonsDialog(gui::Window* parent) : PanelDialog(ResourceId, parent) {}

ClosedButtonsDialog::~ClosedButtonsDialog() {
  // As in ButtonsDialog, the buttons are members, so the window has to be taken down while they
  // still exist.
  if (GetHandle() != 0) Destroy();
}

void ClosedButtonsDialog::AttachControls() {
  for (int i = 0; i < ButtonCount; ++i) AttachControl(ButtonIds[i], &buttons_[i]);
}

void ClosedButtonsDialog::OnMenuButton(const gui::Message&) {
  if (host_ == nullptr) return;
  ClickSound(L"Button_Click3");
  host_->RequestMenu();
}

void ClosedButtonsDialog::OnPauseButton(const gui::Message&) {
  if (host_ == nullptr) return;
  ClickSound(L"Button_Click3");
  host_->TogglePause();
}

void ClosedButtonsDialog::OnOpenButton(const gui::Message&) {
  if (host_ != nullptr) host_->ToggleButtonsPanel();
}
