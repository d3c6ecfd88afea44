#pragma once
// The screen that asks for the name of a new player profile (dialog resource 13), run modally by the
// main menu when no profile exists. OK takes only a non-empty name; without cancel allowed the screen
// cannot be cancelled.
#include <cstdint>
#include <string>

#include "Gui/Dialog.h"
#include "Gui/EditBox.h"

class NewProfileDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 13;
  static constexpr std::int32_t NameId = 1082;

  explicit NewProfileDialog(bool cancelAllowed, gui::Window* parent = nullptr)
      : gui::Dialog(ResourceId, parent), cancelAllowed_(cancelAllowed ? 1 : 0) {}
  ~NewProfileDialog() override {
    // The embedded box must leave the window tree before its object goes.
    if (GetHandle() != 0) Destroy();
  }

  void AttachControls() override { AttachControl(NameId, &name_); }
  void OnOK() override {
    if (!GetName().empty()) SetResult(gui::ResultOk);
  }
  void OnCancel() override {
    if (IsCancelAllowed()) SetResult(gui::ResultCancel);
  }

  // The text of the name box.
  std::wstring GetName() const { return name_.GetText(); }
  bool IsCancelAllowed() const { return cancelAllowed_ != 0; }
  gui::EditBox& GetNameBox() { return name_; }

 private:
  gui::EditBox name_;
  std::int32_t cancelAllowed_ = 1;
};
