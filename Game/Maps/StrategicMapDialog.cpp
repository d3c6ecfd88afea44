/*
 * Runs the strategic map as a dialog with a units tab and an objectives tab, and also as a modal
 * briefing. It leaves, pauses and reports the chosen objective through MapHost, which is null if
 * the window it opens over is none. The pushed state of the objectives tab decides which controls
 * are shown, whether the description may swap with the list, and what Refresh updates. The
 * selected order, the briefing sound flag and the objective snapshot are the state shared between
 * handlers, and control messages reach these through the message map.
 */
#include "Game/Maps/StrategicMapDialog.h"

#include "Engine/sound/SoundManager.h"
#include "Foundation/common/Log.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Maps/MapHost.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "GameComponents/ObjectManager/ObjectManager.h"
#include "GameComponents/ObjectManager/Player.h"
#include "Gui/Message.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"
#include "Platform/Window/Window.h"

namespace {

constexpr std::uint16_t StrategicSpaceKey = 57;
constexpr std::uint32_t ListSortStyle = 0x200000;
const math::color4 LabelColour{0.494f, 0.439f, 0.286f, 1.0f};

void StrategicClickSound() { sound::SoundManager::Instance().PlayInterfaceSound(L"Button_Click4"); }

// A control without a handle has no window, so callers skip it instead of showing it or setting
// its text.
bool IsCreatedControl(const gui::Window& control) { return control.GetHandle() != 0; }

}  // namespace

// ---- the tab button

GUI_BEGIN_MESSAGE_MAP(StrategicMap::TabButton, gui::FixedButton)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDown, 0, 0, StrategicMap::TabButton, OnLButtonDown)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonUp, 0, 0, StrategicMap::TabButton, OnLButtonUp)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDblClk, 0, 0, StrategicMap::TabButton, OnLButtonDblClk)
GUI_END_MESSAGE_MAP()

void StrategicMap::TabButton::OnLButtonDown(const gui::Message&) {
  // The tab acts on the press, not on the release. The pushed state is set before the click is
  // handled, so that handlers already see the new state.
  if (!IsEnabled()) return;
  SetState(GetState() | StatePushed);
  gui::FixedButton::OnClicked();
}

// Left empty so that the release does not undo or repeat what the press did; the same goes for the
// second press of a double click.
void StrategicMap::TabButton::OnLButtonUp(const gui::Message&) {}
void StrategicMap::TabButton::OnLButtonDblClk(const gui::Message&) {}

// ---- the dialog

GUI_BEGIN_MESSAGE_MAP(StrategicMap, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, StrategicMap::CloseId, StrategicMap, OnClose)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, StrategicMap::BriefingId, StrategicMap, OnBriefingDone)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1066, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1067, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1068, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1065, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1076, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1085, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1086, StrategicMap, OnOrderButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, StrategicMap::StopId, StrategicMap, OnStop)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, StrategicMap::UnitsTabId, StrategicMap, OnUnitsTab)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, StrategicMap::ObjectivesTabId, StrategicMap,
                    OnObjectivesTab)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ListBox::NotifyItemClicked, StrategicMap::ObjectiveListId, StrategicMap,
                    OnObjectiveClicked)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ListBox::NotifySelChange, StrategicMap::ObjectiveListId, StrategicMap,
                    OnObjectiveChanged)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, StrategicMap::SoundId, StrategicMap, OnSoundButton)
  GUI_MESSAGE_ENTRY(gui::MsgKeyDown, 0, 0, StrategicMap, OnDialogKey)
GUI_END_MESSAGE_MAP()

StrategicMap::StrategicMap(gui::Window* gameWindow)
    : gui::Dialog(ResourceId, nullptr), screen_(gameWindow), gameWindow_(dynamic_cast<MapHost*>(gameWindow)) {
  // A top-level screen of its own, owned by the screen it opens over: it ends with it.
  if (gameWindow != nullptr) SetOwner(gameWindow);
  // The group holds pointers to the elements of orders_, so those buttons must stay where they are
  // for the dialog's lifetime.
  for (OrderButton& button : orders_) orderGroup_.push_back(&button);
}

StrategicMap::~StrategicMap() {
  // The sound is stopped only if the briefing flag is set, so closing the map does not cut an
  // interface sound begun elsewhere.
  if (soundFlag_ && sound::SoundManager::Instance().HasInterfaceSound()) {
    sound::SoundManager::Instance().StopInterfaceSound();
  }
  gui::WindowManager& manager = gui::WindowManager::Instance();
  // The manager keeps a pointer to the label, which is a member and is about to go.
  if (manager.GetToolTipWindow() == &toolTipLabel_) manager.SetToolTipWindow(nullptr);
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

void StrategicMap::AttachControls() {
  AttachControl(LabelId, &label_);
  AttachControl(ToolTipLabelId, &toolTipLabel_);
  AttachControl(UnitLabelId, &unitLabel_);
  AttachControl(CloseId, &close_);
  AttachControl(BriefingId, &briefingButton_);
  AttachControl(SoundId, &sound_);
  AttachControl(ObjectivesPictureId, &objectivesPicture_);
  AttachControl(ObjectivesTabId, &objectivesTab_);
  AttachControl(UnitsTabId, &unitsTab_);
  AttachControl(MapViewId, &mapView_);
  AttachControl(ObjectiveListId, &objectiveList_);
  AttachControl(DescriptionId, &description_);
  AttachControl(DescriptionScrollId, &descriptionScroll_);
  // Order buttons are matched by position: OrderIds[i] is the control of orders_[i], so the two
  // arrays must keep the same order.
  for (int i = 0; i < OrderCount; ++i) AttachControl(OrderIds[i], &orders_[i]);
  AttachControl(UnitsPictureId, &unitsPicture_);
  AttachControl(UnitsScrollId, &unitsScroll_);
  AttachControl(StopId, &stop_);
}

void StrategicMap::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  objectivesTab_.Enable(true);
  unitsTab_.Enable(true);
  label_.SetColor(LabelColour);
  toolTipLabel_.SetColor(LabelColour);
  // The map view gets its host first, because ShowUnitsTab and UpdateOrderButtons below already
  // work with the map's controls.
  mapView_.Init(gameWindow_, this);
  objectiveList_.SetVariableHeight(true);
  objectiveList_.SetWrapItemText(true);
  objectiveList_.ModifyStyle(ListSortStyle, gui::ListBox::Style::OwnerDraw);
  description_.SetOnClick([this] { ShowObjectiveList(); });
  description_.SetCaption(std::wstring());
  description_.SetBackground(true);
  if (IsCreatedControl(descriptionScroll_)) description_.SetScrollBar(&descriptionScroll_);
  // The list is filled before the loop at the end, since SelectObjective can only choose an
  // objective that has a row.
  RefreshObjectives();
  ShowUnitsTab();
  UpdateOrderButtons(nullptr);
  toolTipLabel_.SetCaption(std::wstring());
  const objects::PlayerPtr player = objects::GetCurrentPlayer();
  // Without a player the dialog is still fully set up, only with an empty list and no current
  // objective.
  if (!player) return;
  for (const scripts::MissionObjectivePtr& objective : player->MissionObjectives) {
    // The first active objective in the player's order becomes the current one, here and on the
    // host; the break keeps later ones from replacing it.
    if (!objective || objective->State != scripts::MissionObjective::Active) continue;
    SelectObjective(objective);
    if (gameWindow_ != nullptr) gameWindow_->SetCurrentObjective(objective);
    break;
  }
}

void StrategicMap::OnShow(bool visible) {
  gui::Dialog::OnShow(visible);
  // Showing or hiding can come when the controls have no windows, and then there is nothing to
  // arrange.
  if (!IsCreatedControl(mapView_)) return;
  gui::WindowManager& manager = gui::WindowManager::Instance();
  if (visible) {
    // The keys (Escape, Tab, Space) come to the map while it stands in for the game window.
    manager.Activate(this);
    if (IsCreatedControl(toolTipLabel_)) manager.SetToolTipWindow(&toolTipLabel_);
    // The tab that was open before is laid out again, which also brings the objectives tab back to
    // its list instead of a description left open.
    if (objectivesTab_.IsPushed()) {
      ShowObjectivesTab();
    } else {
      ShowUnitsTab();
    }
    return;
  }
  PlayBriefingSound(false);
  // A hidden map keeps no keys: they go back to the game window.
  if (manager.GetActiveWindow() == this && gameWindow_ != nullptr) manager.Activate(screen_);
  if (manager.GetToolTipWindow() == &toolTipLabel_) manager.SetToolTipWindow(nullptr);
  if (IsCreatedControl(toolTipLabel_)) toolTipLabel_.SetCaption(std::wstring());
}

bool StrategicMap::PreTranslateMessage(const gui::Message& message) {
  // During a briefing the keys take the dialog's usual way, so Escape and Tab cannot leave the map
  // while the modal loop runs.
  if (briefing_ || message.id != gui::MsgKeyDown) return gui::Dialog::PreTranslateMessage(message);
  const auto* key = dynamic_cast<const gui::DefKeyData*>(message.data.get());
  if (key == nullptr) return gui::Dialog::PreTranslateMessage(message);
  // Tab with Alt held is left alone, as that is the system's switch between windows.
  const bool tab = key->key == input::KeyTab && (key->flags & static_cast<std::uint32_t>(input::ActionFlagAlt)) == 0;
  if (key->key == input::KeyEscape || tab) {
    if (gameWindow_ != nullptr) gameWindow_->ShowStrategicMap(1);
    return true;
  }
  // Space is passed on after toggling the pause, unlike Escape and Tab, which end here.
  if (key->key == StrategicSpaceKey && gameWindow_ != nullptr) gameWindow_->TogglePause();
  return gui::Dialog::PreTranslateMessage(message);
}

// OK and Cancel do nothing, so the dialog's default keys cannot close it; a briefing ends through
// OnBriefingDone, the map through OnClose or the keys above.
void StrategicMap::OnOK() {}
void StrategicMap::OnCancel() {}

void StrategicMap::OnDialogKey(const gui::Message& message) { gui::Dialog::OnKeyDown(message); }

void StrategicMap::OnClose(const gui::Message&) {
  StrategicClickSound();
  // The unit choice and the open description are dropped first, so the map does not reopen with
  // them.
  mapView_.SelectUnitButton(nullptr);
  ShowObjectiveList();
  if (gameWindow_ != nullptr) gameWindow_->ShowStrategicMap(1);
}

void StrategicMap::OnBriefingDone(const gui::Message&) { SetResult(gui::ResultOk); }

void StrategicMap::OnOrderButton(const gui::Message& message) {
  StrategicClickSound();
  // One handler serves all order buttons and finds the sender by its control id; an id outside the
  // group changes nothing.
  for (OrderButton* button : orderGroup_) {
    if (button->GetControlId() == message.controlId) {
      SelectOrder(button);
      return;
    }
  }
}

void StrategicMap::OnStop(const gui::Message&) { StopSelected(); }
void StrategicMap::OnUnitsTab(const gui::Message&) { ShowUnitsTab(); }
void StrategicMap::OnObjectivesTab(const gui::Message&) { ShowObjectivesTab(); }

void StrategicMap::OnObjectiveClicked(const gui::Message&) {
  // The caption is not touched here: it was set when the row was selected. This lets a row that is
  // already selected be opened again after the player has gone back to the list.
  ShowControl(objectiveList_, false);
  ShowControl(description_, true);
}

void StrategicMap::OnObjectiveChanged(const gui::Message&) {
  const scripts::MissionObjectivePtr objective = GetSelectedObjective();
  if (!objective) {
    description_.SetCaption(std::wstring());
    return;
  }
  description_.SetCaption(objective->Text);
  ShowControl(objectiveList_, false);
  ShowControl(description_, true);
}

void StrategicMap::OnSoundButton(const gui::Message&) { PlayBriefingSound(!soundFlag_); }

void StrategicMap::ShowControl(gui::Window& control, bool show) {
  // For ShowWindow, 2 shows the control and 1 hides it.
  if (IsCreatedControl(control)) control.ShowWindow(show ? 2 : 1);
}

std::uint32_t StrategicMap::RunBriefing() {
  // The result of an earlier run is cleared first, so that it cannot be taken for an answer to
  // this briefing.
  SetResult(0);
  SetVisible(true);
  // The sound starts after the map is made visible, because OnShow may lay out the units tab, and
  // ShowUnitsTab ends by stopping the sound. ShowObjectivesTab leaves it playing.
  PlayBriefingSound(true);
  ShowObjectivesTab();
  briefing_ = true;
  briefingDrawn_ = false;
  briefingShown_ = false;
  ShowControl(close_, false);
  ShowControl(briefingButton_, true);
  // The units tab is locked for the length of the loop, which keeps orders out of reach and the
  // briefing sound from being stopped by a change of tab.
  unitsTab_.Enable(false);
  const std::uint32_t result = RunModalLoop();
  ShowControl(close_, true);
  ShowControl(briefingButton_, false);
  unitsTab_.Enable(true);
  PlayBriefingSound(false);
  ShowUnitsTab();
  SetVisible(false);
  // The flag is cleared only after the map is hidden, so the keys stay with the briefing until
  // then.
  briefing_ = false;
  SetResult(0);
  return result;
}

void StrategicMap::Render(float depthFactor) {
  gui::Dialog::Render(depthFactor);
  // Once set, the flag stays set until the next RunBriefing, so OnIdle finds it even if it runs
  // some frames later.
  briefingDrawn_ = briefingDrawn_ || (briefing_ && IsVisible());
}

void StrategicMap::OnIdle() {
  // The loop's frame has presented what it drew: only now is the briefing on the screen.
  if (!briefingDrawn_ || briefingShown_) return;
  briefingShown_ = true;
  debug::LogLine(L"Briefing shown");
}

void StrategicMap::Refresh() {
  if (!objectivesTab_.IsPushed()) {
    mapView_.RefreshUnitButtons();
  } else if (soundFlag_ && !sound::SoundManager::Instance().HasInterfaceSound()) {
    PlayBriefingSound(false);
  }
  RefreshObjectives();
}

void StrategicMap::PruneUnitButtons() { mapView_.PruneUnitButtons(); }

void StrategicMap::RefreshObjectives() {
  const objects::PlayerPtr player = objects::GetCurrentPlayer();
  static const std::vector<scripts::MissionObjectivePtr> none;
  // Both choices are existing objects, so the reference binds to one without copying; the empty
  // list is static for that reason.
  const std::vector<scripts::MissionObjectivePtr>& objectives = player ? player->MissionObjectives : none;
  bool same = snapshot_.size() == objectives.size();
  for (std::size_t i = 0; same && i < objectives.size(); ++i) {
    // The state is compared as well as the pointer, because an objective can change from active to
    // completed without the list itself changing.
    same = snapshot_[i].objective == objectives[i] && objectives[i] && snapshot_[i].state == objectives[i]->State;
  }
  if (same) return;
  // The selection is taken before ResetContent, which clears the records it is read from.
  const scripts::MissionObjectivePtr selected = GetSelectedObjective();
  snapshot_.clear();
  objectiveList_.ResetContent();
  for (const scripts::MissionObjectivePtr& objective : objectives) {
    if (!objective) continue;
    // Disabled objectives enter the snapshot but not the list, so that enabling one later is
    // noticed as a change and gives it a row.
    snapshot_.push_back(ObjectiveEntry{objective, objective->State});
    if (objective->State != scripts::MissionObjective::Disabled) objectiveList_.AddObjective(objective);
  }
  // The choice survives the rebuild unless its objective was disabled; if it has left the player's
  // list, SelectObjective finds no row and clears the selection itself.
  const bool keep = selected && selected->State != scripts::MissionObjective::Disabled;
  SelectObjective(keep ? selected : nullptr);
}

scripts::MissionObjectivePtr StrategicMap::GetSelectedObjective() const {
  const std::int32_t index = objectiveList_.GetCurSel();
  const auto& records = objectiveList_.GetRecords();
  if (index < 0 || index >= static_cast<std::int32_t>(records.size())) return nullptr;
  // The row number is used as the record number, so the list has to keep its rows in the order
  // they were added.
  return records[static_cast<std::size_t>(index)].objective;
}

void StrategicMap::SelectObjective(const scripts::MissionObjectivePtr& objective) {
  const auto& records = objectiveList_.GetRecords();
  // Stays -1 for a null objective or one without a row, which clears the selection and the
  // description below.
  std::int32_t row = -1;
  for (std::size_t i = 0; objective && i < records.size(); ++i) {
    if (records[i].objective == objective) row = static_cast<std::int32_t>(i);
  }
  objectiveList_.SetCurSel(row);
  if (row < 0) {
    ShowObjectiveList();
    description_.SetCaption(std::wstring());
    return;
  }
  description_.SetCaption(objective->Text);
}

void StrategicMap::ShowObjectiveList() {
  // The description belongs to the objectives tab only.
  if (!objectivesTab_.IsPushed()) return;
  ShowControl(description_, false);
  ShowControl(objectiveList_, true);
}

void StrategicMap::UpdateOrderButtons(const objects::GameObjectPtr& object) {
  // An object with id 0 is treated like no object: no name, no orders, and no order left selected.
  if (!object || object->GetId() == 0) {
    if (IsCreatedControl(unitLabel_)) unitLabel_.SetCaption(std::wstring());
    for (OrderButton* button : orderGroup_) button->Enable(false);
    stop_.Enable(false);
    SelectOrder(nullptr);
    return;
  }
  if (IsCreatedControl(unitLabel_)) unitLabel_.SetCaption(object->Name);
  stop_.Enable(true);
  if (const auto* unit = object->GetKind() == 0 ? dynamic_cast<const objects::Unit*>(object.get()) : nullptr) {
    GetOrderButton(1).Enable(unit->CanMove());
    GetOrderButton(2).Enable(unit->CanFire());
  }
  GetOrderButton(5).Enable(false);
  const objects::GameObjectDescPtr& desc = object->GetDesc();
  // This must follow the unit test above, because a transport loses order 2 even if CanFire has
  // just enabled it.
  if (desc && desc->StrategicIconIndex == TransportPictogram) {
    GetOrderButton(6).Enable(true);
    GetOrderButton(7).Enable(false);
    GetOrderButton(2).Enable(false);
  } else {
    GetOrderButton(6).Enable(false);
    GetOrderButton(7).Enable(false);
  }
  // An order picked for the previous object must not carry over to this one.
  SelectOrder(nullptr);
}

void StrategicMap::SelectOrder(OrderButton* button) {
  for (OrderButton* other : orderGroup_) {
    if (other != button) other->Uncheck(false);
  }
  // Pressing a button that was already down releases it, and then the selected order goes back to
  // 0. The caller's button is skipped in the loop above so that its own state can be read here.
  selectedOrder_ = button != nullptr && button->IsPushed() ? button->GetOrder() : 0;
}

void StrategicMap::StopSelected() {
  if (!stop_.IsEnabled()) return;
  StrategicClickSound();
  // Stopping also drops an order that was chosen but not yet given a target, even when the object
  // below turns out not to be a unit.
  SelectOrder(nullptr);
  const objects::GameObjectPtr& object = mapView_.GetSelectedObject();
  if (!object || object->GetId() == 0 || object->GetKind() != 0) return;
  NetCommand record;
  record.id = NetCommand::StopAll;
  record.objectId = object->GetId();
  record.parameter = -1;
  IssueOrder(record);
}

void StrategicMap::PlayBriefingSound(bool on) {
  sound::SoundManager& sound = sound::SoundManager::Instance();
  if (on) {
    const objects::PlayerPtr player = objects::GetCurrentPlayer();
    if (player && !player->BriefingSound.empty()) sound.PlayInterfaceFile(player->BriefingSound);
    if (IsCreatedControl(sound_)) sound_.Check(false);
    // The flag means that the briefing is switched on, not that a file is playing: it is set even
    // if the player has no briefing sound, and Refresh then resets it.
    soundFlag_ = true;
    return;
  }
  // Needs both the flag and a playing sound, so calling this repeatedly is harmless and, with the
  // flag off, other interface sounds play on.
  if (soundFlag_ && sound.HasInterfaceSound()) sound.StopInterfaceSound();
  soundFlag_ = false;
  if (IsCreatedControl(sound_)) sound_.Uncheck(false);
}

void StrategicMap::ShowObjectivesTab() {
  // The tab states are set before the controls are switched, as ShowObjectiveList, OnShow and
  // Refresh read them to tell which tab is open.
  objectivesTab_.Check(false);
  unitsTab_.Uncheck(false);
  ShowControl(objectiveList_, true);
  ShowControl(sound_, true);
  ShowControl(objectivesPicture_, true);
  // The tab opens on the list; the description appears only once a row is chosen.
  ShowControl(description_, false);
  for (OrderButton* button : orderGroup_) ShowControl(*button, false);
  ShowControl(stop_, false);
  ShowControl(unitsPicture_, false);
  ShowControl(unitsScroll_, false);
  mapView_.ShowUnitButtons(false);
}

void StrategicMap::ShowUnitsTab() {
  objectivesTab_.Uncheck(false);
  unitsTab_.Check(false);
  ShowControl(objectiveList_, false);
  ShowControl(description_, false);
  ShowControl(sound_, false);
  ShowControl(objectivesPicture_, false);
  for (OrderButton* button : orderGroup_) ShowControl(*button, true);
  ShowControl(stop_, true);
  ShowControl(unitsPicture_, true);
  ShowControl(unitsScroll_, true);
  mapView_.ShowUnitButtons(true);
  // The sound button is hidden on this tab, so a briefing still playing could not be turned off
  // from here.
  PlayBriefingSound(false);
}
