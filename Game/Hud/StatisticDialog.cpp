/*
 * Shows one unit's name, health, ammunition, fuel and experience, and lets the player change the
 * behaviour of the selected units. ShowUnit fills the bars and, through SetBar, the numbers_ that
 * Render later prints below them. UpdateBehaviours sets the four choices from the units' values.
 * In the other direction, a changed choice reaches OrderSelection, which issues one order per
 * selected unit and does not write to the units itself.
 */
#include "Game/Hud/StatisticDialog.h"

#include <string>

#include "Engine/render/Renderer.h"
#include "Engine/sound/SoundManager.h"
#include "Foundation/common/NetCommand.h"
#include "Game/Session/LocalOrders.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameObjects/Unit/Unit.h"
#include "Gui/WindowManager.h"

namespace {

// The records of the four choices' orders.
constexpr std::int32_t ChoiceRecords[StatisticDialog::ChoiceCount] = {NetCommand::MovingBehaviour,
                                                                       NetCommand::FiringBehaviour,
                                                                       NetCommand::SoldierBehaviour,
                                                                       NetCommand::MovingStyle};

// Health bar colours, picked by ShowUnit from the share of health left.
const math::color4 Green(0.0f, 0.74f, 0.0f, 1.0f);
const math::color4 Yellow(0.74f, 0.74f, 0.0f, 1.0f);
const math::color4 Red(0.74f, 0.0f, 0.0f, 1.0f);

// Maps a choice index to the matching field of the unit, so that UpdateBehaviours can compare all
// choices in one loop; the default case serves ChoiceStyle.
std::int32_t BehaviourOf(const objects::Unit& unit, int choice) {
  switch (choice) {
    case StatisticDialog::ChoiceMoving:
      return unit.MovingBehaviour;
    case StatisticDialog::ChoiceFiring:
      return unit.FiringBehaviour;
    case StatisticDialog::ChoiceSoldier:
      return unit.SoldierBehaviour;
    default:
      return unit.MovingStyle;
  }
}

// Units are the objects of kind 0.
const objects::Unit* AsUnit(const objects::GameObject* object) {
  // Null pointers and objects of another kind both give null, so callers need a single test.
  return object != nullptr && object->GetKind() == 0 ? dynamic_cast<const objects::Unit*>(object) : nullptr;
}

}  // namespace

GUI_BEGIN_MESSAGE_MAP(StatisticDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1024, StatisticDialog, OnMovingBehaviour)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1032, StatisticDialog, OnFiringBehaviour)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1033, StatisticDialog, OnSoldierBehaviour)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Changed, 1046, StatisticDialog, OnMovingStyle)
GUI_END_MESSAGE_MAP()

StatisticDialog::StatisticDialog(gui::Window* parent) : PanelDialog(ResourceId, parent) {}

StatisticDialog::~StatisticDialog() {
  gui::WindowManager& manager = gui::WindowManager::Instance();
  // The window manager holds a pointer to name_, which must not outlive it. It is cleared only if
  // it still points here, so that another window's tooltip is left alone.
  if (manager.GetToolTipWindow() == &name_) manager.SetToolTipWindow(nullptr);
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

// Null until the name control has a window.
gui::Window* StatisticDialog::GetToolTipWindow() { return name_.GetHandle() != 0 ? &name_ : nullptr; }

void StatisticDialog::AttachControls() {
  for (int i = 0; i < ChoiceCount; ++i) AttachControl(ChoiceIds[i], &choices_[i]);
  AttachControl(NameId, &name_);
  for (int i = 0; i < BarCount; ++i) AttachControl(BarIds[i], &bars_[i]);
}

void StatisticDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  // The panel starts with no unit: choices disabled and bars hidden until ShowUnit and
  // UpdateBehaviours are given one.
  EnableBehaviours(false);
  ShowBars(false);
  bars_[BarHealth].SetBarColor(Green);
  bars_[BarAmmo].SetBarColor(math::color4(1.0f, 0.85f, 0.01f, 1.0f));
  bars_[BarAmmo2].SetBarColor(math::color4(1.0f, 1.0f, 0.0f, 1.0f));
  bars_[BarFuel].SetBarColor(math::color4(1.0f, 0.576f, 0.02f, 1.0f));
  bars_[BarExperience].SetBarColor(math::color4(1.0f, 0.0f, 1.0f, 1.0f));
}

// Turns the position of a checked item into the value an order carries. Moving and firing list
// their values downwards, item 0 being 2 and item 1 being 1; soldier behaviour runs 3, 2, 1; for
// the style, item and value are equal. Other items, including the -1 of a cleared choice, give -1.
std::int32_t StatisticDialog::ValueOfItem(Choice choice, std::int32_t item) {
  switch (choice) {
    case ChoiceMoving:
    case ChoiceFiring:
      return item == 0 ? 2 : (item == 1 ? 1 : -1);
    case ChoiceSoldier:
      return item == 0 ? 3 : (item == 1 ? 2 : (item == 2 ? 1 : -1));
    default:
      return item == 0 || item == 1 ? item : -1;
  }
}

// The inverse of ValueOfItem, except that soldier value 0 shares item 0 with value 3. An unknown
// value gives -2 rather than -1, because -1 is the item that clears a choice.
std::int32_t StatisticDialog::ItemOfValue(Choice choice, std::int32_t value) {
  switch (choice) {
    case ChoiceMoving:
    case ChoiceFiring:
      return value == 2 ? 0 : (value == 1 ? 1 : -2);
    case ChoiceSoldier:
      return value == 0 || value == 3 ? 0 : (value == 2 ? 1 : (value == 1 ? 2 : -2));
    default:
      return value == 0 || value == 1 ? value : -2;
  }
}

void StatisticDialog::OrderSelection(Choice choice) {
  sound::SoundManager::Instance().PlayInterfaceSound(L"Button_Click2");
  const std::int32_t value = ValueOfItem(choice, choices_[choice].GetCheckedItem());
  // With no valid item checked, the click still sounds but no order goes out.
  if (value < 0) return;
  for (const objects::GameObjectPtr& object : map::GameMap::Instance().GetSelection()) {
    // The selection may hold objects that are not units; they get no order.
    if (AsUnit(object.get()) == nullptr) continue;
    NetCommand record;
    record.id = ChoiceRecords[choice];
    record.objectId = object->GetId();
    // For example, soldier item 1 sends value 2 to each selected unit.
    record.parameter = value;
    IssueOrder(record);
  }
}

void StatisticDialog::OnMovingBehaviour(const gui::Message&) { OrderSelection(ChoiceMoving); }
void StatisticDialog::OnFiringBehaviour(const gui::Message&) { OrderSelection(ChoiceFiring); }
void StatisticDialog::OnSoldierBehaviour(const gui::Message&) { OrderSelection(ChoiceSoldier); }
void StatisticDialog::OnMovingStyle(const gui::Message&) { OrderSelection(ChoiceStyle); }

void StatisticDialog::EnableBehaviours(bool enable) {
  for (gui::CheckControl& choice : choices_) {
    if (choice.GetHandle() == 0) continue;
    choice.Enable(enable);
    // Disabling also clears the checked item, so no old setting stays visible; enabling leaves the
    // items for UpdateBehaviours to set.
    if (!enable) choice.SetCheckedItem(-1);
  }
}

void StatisticDialog::ShowBars(bool shown) {
  for (gui::MaskedProgressBar& bar : bars_) {
    // ShowWindow takes 2 to show and 1 to hide, here and in SetBar.
    if (bar.GetHandle() != 0) bar.ShowWindow(shown ? 2 : 1);
  }
  // The name is emptied only on hiding; on showing, ShowUnit writes it afterwards.
  if (!shown && name_.GetHandle() != 0) name_.SetCaption(std::wstring());
  barsShown_ = shown;
}

void StatisticDialog::SetBar(Bar bar, float maximum, float value, bool shown) {
  gui::MaskedProgressBar& control = bars_[bar];
  control.SetRange(0.0, maximum);
  control.SetProgress(value);
  if (control.GetHandle() != 0) control.ShowWindow(shown ? 2 : 1);
  // The fractions are cut off for the printed numbers, so a value of 57.9 reads 57, while the bar
  // keeps the exact value.
  numbers_[bar] = {static_cast<std::int32_t>(maximum), static_cast<std::int32_t>(value)};
}

void StatisticDialog::ShowUnit(const objects::GameObject* object) {
  const objects::Unit* unit = AsUnit(object);
  // A dying or dead unit is treated like no unit at all.
  if (unit == nullptr || (unit->GetFlags() & (objects::flags::Dying | objects::flags::Dead)) != 0) {
    ShowBars(false);
    return;
  }
  // This shows every bar, so it has to come before the SetBar calls, which hide the ones that do
  // not apply.
  ShowBars(true);
  name_.SetCaption(unit->Name);
  const float maxHealth = unit->GetMaxHealth();
  const float health = unit->GetHealth();
  SetBar(BarHealth, maxHealth, health, true);
  // An object without a maximum shows as badly hurt rather than dividing by zero.
  const float share = maxHealth > 0.0f ? health / maxHealth : 0.0f;
  // 50 of 100 is still green, 45 is yellow and 20 is red.
  bars_[BarHealth].SetBarColor(share >= 0.5f ? Green : (share >= 0.33f ? Yellow : Red));
  const bool supplies = (unit->GetOptions() & 0x20) == 0;
  // A unit whose common maximum is below 1 shows its two separate ammunition counts, one on each
  // bar; otherwise the first bar shows the common count and the second is hidden.
  if (unit->GetMaxAmmo() < 1) {
    SetBar(BarAmmo, static_cast<float>(unit->GetMaxAmmo1()), static_cast<float>(unit->GetAmmo1()), supplies);
    SetBar(BarAmmo2, static_cast<float>(unit->GetMaxAmmo2()), static_cast<float>(unit->GetAmmo2()), supplies);
  } else {
    SetBar(BarAmmo, static_cast<float>(unit->GetMaxAmmo()), static_cast<float>(unit->GetAmmo()), supplies);
    SetBar(BarAmmo2, 0.0f, 0.0f, false);
  }
  SetBar(BarFuel, unit->GetMaxFuel(), unit->GetFuel(), supplies);
  SetBar(BarExperience, objects::Unit::MaxExperience, unit->GetExperience(), supplies);
  if (!supplies) {
    // The numbers stay; the bars show empty ranges.
    for (Bar bar : {BarAmmo, BarAmmo2, BarFuel, BarExperience}) {
      // This follows the SetBar calls, which would otherwise set the ranges again; it changes the
      // controls but not numbers_.
      bars_[bar].SetRange(0.0, 0.0);
      bars_[bar].SetProgress(0.0f);
    }
  }
}

void StatisticDialog::UpdateBehaviours(const objects::GameObject* object) {
  const objects::Unit* unit = AsUnit(object);
  // An object with id 0 disables the choices too, even if it is a unit.
  if (object == nullptr || object->GetId() == 0 || unit == nullptr) {
    EnableBehaviours(false);
    return;
  }
  EnableBehaviours(true);
  // Marks the choices on which the selection disagrees with the shown unit. If that unit has
  // moving value 2 and another selected one has 1, the moving choice is cleared and the last loop
  // leaves it so.
  bool mixed[ChoiceCount] = {};
  for (const objects::GameObjectPtr& selected : map::GameMap::Instance().GetSelection()) {
    const objects::Unit* other = AsUnit(selected.get());
    if (other == nullptr) continue;
    for (int i = 0; i < ChoiceCount; ++i) {
      if (!mixed[i] && BehaviourOf(*other, i) != BehaviourOf(*unit, i)) {
        mixed[i] = true;
        choices_[i].SetCheckedItem(-1);
      }
    }
  }
  for (int i = 0; i < ChoiceCount; ++i) {
    if (mixed[i]) continue;
    const std::int32_t item = ItemOfValue(static_cast<Choice>(i), BehaviourOf(*unit, i));
    // A value without an item leaves the choice as it was.
    if (item != -2) choices_[i].SetCheckedItem(item);
  }
}

void StatisticDialog::Render(float depthFactor) {
  RenderBackground(depthFactor);
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  for (int i = 0; i < BarCount; ++i) {
    const gui::MaskedProgressBar& bar = bars_[i];
    // The first number is the maximum with its fraction cut off, so a bar with a maximum below 1
    // gets no text.
    if (bar.GetHandle() == 0 || !bar.IsVisible() || numbers_[i].first <= 0) continue;
    const std::wstring text = std::to_wstring(numbers_[i].second);
    int width = 0;
    int height = 0;
    renderer->GetTextExtentFont(text, L"arial_08", width, height);
    const gui::Rect& rect = bar.GetWindowRect();
    renderer->DrawTextFont(text, L"arial_08",
                           math::vec3(static_cast<float>(rect.left + (rect.Width() - width) / 2),
                                      static_cast<float>(rect.bottom), z),
                           0xFFFFFFFFu);
  }
}
