#pragma once
// The farewell screen the main menu shows when the player leaves the program: the dialog of resource
// 15, run modally; it closes by itself after its lifetime (ten seconds), or at once when its button is
// pressed, and the program then quits.
#include <cstdint>

#include "Gui/Button.h"
#include "Gui/Dialog.h"

class StrangerDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 15;
  static constexpr std::int32_t CloseButtonId = 1128;
  static constexpr float Lifetime = 10.0f;

  explicit StrangerDialog(gui::Window* parent = nullptr, float lifetime = Lifetime);
  ~StrangerDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  bool PreCreate(gui::CreateParams& params) override;
  // The button attached, then the timer started.
  void OnInitDialog() override;
  void AttachControls() override;
  void OnTimer(const gui::Message& message) override;
  void OnCloseButton(const gui::Message&) { SetResult(gui::ResultOk); }

  std::int32_t GetTimerId() const { return timerId_; }

 private:
  gui::Button close_;
  float lifetime_;
  std::int32_t timerId_ = -1;
};
