#pragma once
// The unit status panel of the game screen: the shown unit's name, health, ammunition, fuel and
// experience as coloured bars with their numbers, and four behaviour choices that order the whole
// selection. Its orders take the one road of local orders, so peers and replays see them as records.
#include <cstdint>
#include <utility>

#include "Game/Hud/PanelDialog.h"
#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Gui/Button.h"
#include "Gui/Label.h"
#include "Gui/ProgressBar.h"

class StatisticDialog : public PanelDialog {
 public:
  static constexpr std::int32_t ResourceId = 3;
  enum Choice : int { ChoiceMoving, ChoiceFiring, ChoiceSoldier, ChoiceStyle, ChoiceCount };
  enum Bar : int { BarHealth, BarAmmo, BarAmmo2, BarFuel, BarExperience, BarCount };
  static constexpr std::int32_t ChoiceIds[ChoiceCount] = {1024, 1032, 1033, 1046};
  static constexpr std::int32_t NameId = 1045;
  static constexpr std::int32_t BarIds[BarCount] = {1048, 1049, 1050, 1051, 1047};

  explicit StatisticDialog(gui::Window* parent);
  ~StatisticDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // The controls attached, the choices disabled, the bars hidden and coloured.
  void OnInitDialog() override;
  void AttachControls() override;
  // The background, then each visible bar's number under it.
  void Render(float depthFactor) override;
  virtual void OnMovingBehaviour(const gui::Message& message);
  virtual void OnFiringBehaviour(const gui::Message& message);
  virtual void OnSoldierBehaviour(const gui::Message& message);
  virtual void OnMovingStyle(const gui::Message& message);

  // The unit's name and bars; anything else (or a dying or dead unit) hides the bars.
  void ShowUnit(const objects::GameObject* object);
  // The choices from the object, mixed where the selection differs; the null object disables them.
  void UpdateBehaviours(const objects::GameObject* object);
  // Disabling also clears the choices.
  void EnableBehaviours(bool enable);
  // Hiding also empties the name.
  void ShowBars(bool shown);

  gui::CheckControl& GetChoice(Choice choice) { return choices_[choice]; }
  gui::MaskedProgressBar& GetBar(Bar bar) { return bars_[bar]; }  // For tests.
  gui::Label& GetNameLabel() { return name_; }  // For tests.
  // Where the game screen shows the tool tips of the HUD while it is shown: the name label, free
  // whenever the mouse is off the battlefield, whose unit it names (none without the label).
  gui::Window* GetToolTipWindow();
  // The maximum and the value each bar's number shows.
  const std::pair<std::int32_t, std::int32_t>& GetNumbers(Bar bar) const { return numbers_[bar]; }  // For tests.
  bool AreBarsShown() const { return barsShown_; }  // For tests.
  const math::color4& GetBarColourFor(Bar bar) const { return bars_[bar].GetBarColor(); }  // For tests.

  // The value a choice's item stands for, -1 for none; and the item that shows a value, -2 for none.
  static std::int32_t ValueOfItem(Choice choice, std::int32_t item);
  static std::int32_t ItemOfValue(Choice choice, std::int32_t value);

 private:
  void OrderSelection(Choice choice);
  void SetBar(Bar bar, float maximum, float value, bool shown);

  gui::CheckControl choices_[ChoiceCount];
  gui::Label name_;
  gui::MaskedProgressBar bars_[BarCount];
  std::pair<std::int32_t, std::int32_t> numbers_[BarCount];
  bool barsShown_ = false;
};
