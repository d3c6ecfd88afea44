#pragma once
// The screen that asks for the name of a new player profile, run modally by the settings screen and by
// the main menu's first-profile flow. OK takes only a name that can be a profile folder: anything else
// gets a message and the screen stays; where the caller cannot do without a profile (the first one,
// or after the last was deleted) the screen cannot be cancelled, by button or by ESCAPE.
#include <cstdint>
#include <string>

#include "Gui/Button.h"
#include "Gui/Dialog.h"
#include "Gui/EditBox.h"

class NewProfileDialog : public gui::Dialog {
 public:
  static constexpr std::int32_t ResourceId = 13;
  static constexpr std::int32_t OkId = 1080;
  static constexpr std::int32_t CancelId = 1081;
  static constexpr std::int32_t NameId = 1082;

  explicit NewProfileDialog(bool cancelAllowed, gui::Window* parent = nullptr);
  ~NewProfileDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // Centred on the screen.
  bool PreCreate(gui::CreateParams& params) override;
  // OK starts disabled, and so does Cancel when cancelling is not allowed.
  void OnInitDialog() override;
  void AttachControls() override;
  // The name box takes the keys.
  void OnActivate() override;
  // ENTER takes the same road as the OK button, ESCAPE the same as the Cancel button.
  void OnOK() override;
  void OnCancel() override;
  virtual void OnOKButton(const gui::Message& message);
  virtual void OnCancelButton(const gui::Message& message);
  // OK is enabled exactly while the box holds text.
  virtual void OnNameChanged(const gui::Message& message);

  // The text of the name box.
  std::wstring GetName() const { return name_.GetText(); }
  bool IsCancelAllowed() const { return cancelAllowed_ != 0; }

  gui::Button& GetOkButton() { return ok_; }
  gui::Button& GetCancelButton() { return cancel_; }
  gui::EditBox& GetNameBox() { return name_; }  // For tests.

 protected:
  // Tells the player why the name was refused; a message box, replaced by tests.
  virtual void ShowRefusal(const std::wstring& text);

 private:
  void Accept();

  gui::Button ok_;
  gui::Button cancel_;
  gui::EditBox name_;
  std::int32_t cancelAllowed_ = 1;
};
