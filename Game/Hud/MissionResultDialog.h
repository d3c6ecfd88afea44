#pragma once
// The screen that tells the player how the mission ended: the dialog of resource 6, run modally by the
// game window once the mission is won or lost. It shows the button of the outcome (1029 after a win,
// 1030 after a defeat) and closes when that button is pressed. Once a frame of its loop has presented
// it, the log says so ("Mission result shown: won" or "... lost"), once.
#include <cstdint>

#include "Gui/Button.h"
#include "Gui/Dialog.h"

class MissionResultDialog : public gui::Dialog {
 public:
  enum Outcome : std::int32_t { Win = 0, Defeat = 1 };
  static constexpr std::int32_t ResourceId = 6;
  static constexpr std::int32_t WinButtonId = 1029;
  static constexpr std::int32_t DefeatButtonId = 1030;

  MissionResultDialog(Outcome outcome, gui::Window* parent);
  ~MissionResultDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  bool PreCreate(gui::CreateParams& params) override;
  // The buttons attached; the outcome's button shown, the other hidden.
  void OnInitDialog() override;
  void AttachControls() override;
  void OnResultButton(const gui::Message&) { SetResult(gui::ResultOk); }
  void Render(float depthFactor) override;
  void OnIdle() override;

  Outcome GetOutcome() const { return outcome_; }
  gui::Button& GetWinButton() { return win_; }
  gui::Button& GetDefeatButton() { return defeat_; }

 private:
  gui::Button win_;
  gui::Button defeat_;
  Outcome outcome_;
  bool drawn_ = false;
  bool shown_ = false;
};
