#pragma once
// The order panels of the game screen: the open panel's eight order-mode buttons, four immediate orders,
// menu, pause and hide, shown, hidden and enabled by what the selection offers; and the collapsed panel
// with menu, pause and open. The mode buttons turn into the game window's order mode; the immediate
// orders go to every selected object through their records.
#include <cstdint>
#include <utility>
#include <vector>

#include "Game/Hud/PanelDialog.h"
#include "Gui/Button.h"

class ButtonsDialog : public PanelDialog {
 public:
  static constexpr std::int32_t ResourceId = 4;
  enum Button : int {
    MoveButton, AttackObjectButton, AssaultButton, AttackPlaceButton, TurnButton, MineButton, SupplyButton,
    HealButton,                                                   // the mode buttons
    MineSearchButton, UnloadButton, StopButton, BattleStateButton,  // the immediate orders
    MenuButton, PauseButton, HideButton,
    ButtonCount,
  };
  static constexpr int OrderButtonCount = 12;
  static constexpr int ExclusiveModeCount = 6;  // modes 1 to 5 and 9
  static constexpr std::int32_t ButtonIds[ButtonCount] = {1019, 1018, 1021, 1038, 1020, 1043, 1083, 1084,
                                                          1053, 1044, 1023, 1042, 1036, 1022, 1040};

  explicit ButtonsDialog(gui::Window* parent);
  ~ButtonsDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // The controls attached, the twelve order buttons hidden, the order table filled.
  void OnInitDialog() override;
  void AttachControls() override;

  virtual void OnMoveButton(const gui::Message&) { SelectOrderMode(MoveButton, 1); }
  virtual void OnAttackObjectButton(const gui::Message&) { SelectOrderMode(AttackObjectButton, 2); }
  virtual void OnAssaultButton(const gui::Message&) { SelectOrderMode(AssaultButton, 3); }
  virtual void OnAttackPlaceButton(const gui::Message&) { SelectOrderMode(AttackPlaceButton, 4); }
  virtual void OnTurnButton(const gui::Message&) { SelectOrderMode(TurnButton, 5); }
  virtual void OnStopButton(const gui::Message&);
  virtual void OnBattleStateButton(const gui::Message&) { ChangeBattleState(); }
  virtual void OnMenuButton(const gui::Message&);
  virtual void OnPauseButton(const gui::Message&);
  virtual void OnHideButton(const gui::Message&);
  virtual void OnUnloadButton(const gui::Message&) { UnloadAll(); }
  virtual void OnMineButton(const gui::Message&) { SelectOrderMode(MineButton, 9); }
  virtual void OnMineSearchButton(const gui::Message&) { MineSearch(); }
  virtual void OnSupplyButton(const gui::Message&) { SelectOrderMode(SupplyButton, 10); }
  virtual void OnHealButton(const gui::Message&) { SelectOrderMode(HealButton, 11); }

  // From the selection: what none offers is hidden, what none enables is disabled.
  void UpdateButtons();
  // The four immediate orders for every selected object; nothing while their button is disabled.
  void StopAll();
  void ChangeBattleState();
  void UnloadAll();
  void MineSearch();
  void ShowOrderButtons(bool show);
  void EnableOrderButtons(bool enable);
  // A key's way to a mode button: checked, with notification, unless it is disabled.
  void CheckModeButton(Button button);
  // The button of the order mode (1 to 5, 9, 10, 11) unchecked with notification.
  void ReleaseModeButton(std::int32_t mode);
  // Every mode button of the exclusive group unchecked with notification, but the given one.
  void ReleaseModeButtons(int except = -1);

  gui::ButtonBase& GetButton(Button button) { return *buttons_[button]; }
  const std::vector<std::pair<Button, std::int32_t>>& GetOrderTable() const { return orderTable_; }  // For tests.

 private:
  void SelectOrderMode(Button button, std::int32_t mode);
  // The shared start of the immediate orders: false when the button is disabled.
  bool BeginImmediate(Button button, bool sound);

  gui::FixedButton modeButtons_[8];
  gui::Button orderButtons_[7];
  gui::ButtonBase* buttons_[ButtonCount];
  std::vector<std::pair<Button, std::int32_t>> orderTable_;
};

class ClosedButtonsDialog : public PanelDialog {
 public:
  static constexpr std::int32_t ResourceId = 8;
  enum Button : int { MenuButton, PauseButton, OpenButton, ButtonCount };
  static constexpr std::int32_t ButtonIds[ButtonCount] = {1035, 1034, 1039};

  explicit ClosedButtonsDialog(gui::Window* parent);
  ~ClosedButtonsDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  void AttachControls() override;
  virtual void OnMenuButton(const gui::Message&);
  virtual void OnPauseButton(const gui::Message&);
  virtual void OnOpenButton(const gui::Message&);

  gui::Button& GetButton(Button button) { return buttons_[button]; }

 private:
  gui::Button buttons_[ButtonCount];
};
