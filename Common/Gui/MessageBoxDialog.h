#pragma once
// The standard modal question or notice: a text in a scrollable multi-line label and up to six buttons,
// laid out by dialog resource 9. Show runs one and returns the result code of the button pressed.
// Enter answers OK and Escape Cancel, except in a question that shows Yes without OK or No without
// Cancel: the keys never answer it with a button it does not show, and never answer Yes. There
// Escape, which closes the box, answers No, and Enter answers nothing.
#include <cstdint>
#include <string>

#include "Gui/Dialog.h"
#include "Gui/Label.h"
#include "Gui/ScrollBar.h"

namespace gui {

class MessageBoxDialog : public Dialog {
 public:
  enum Buttons : std::uint32_t { ButtonOk = 0x1, ButtonCancel = 0x2, ButtonYes = 0x4, ButtonNo = 0x8,
                                 ButtonPrevious = 0x10, ButtonNext = 0x20 };
  enum : std::int32_t { ResourceId = 9, TextId = 10001, ScrollId = 10002, FirstButtonId = 10003, ButtonCount = 6 };
  // The results of the six buttons in order; no code lies between No and Previous.
  static constexpr std::uint32_t ResultYes = 0xF0000002u;
  static constexpr std::uint32_t ResultNo = 0xF0000003u;
  static constexpr std::uint32_t ResultPrevious = 0xF0000005u;
  static constexpr std::uint32_t ResultNext = 0xF0000006u;

  MessageBoxDialog(Window* parent, std::uint32_t buttons, const std::wstring& text);
  ~MessageBoxDialog() override;

  GUI_DECLARE_MESSAGE_MAP()
  // Centred on the screen.
  bool PreCreate(CreateParams& params) override;
  // Shows the buttons of the set, hides the others, and lays the text out in yellow with its bar.
  void OnInitDialog() override;
  void AttachControls() override;
  // Shown from the next OnInitDialog.
  virtual void SetText(const std::wstring& text) { text_ = text; }
  virtual void OnOkButton(const Message&) { SetResult(ResultOk); }
  virtual void OnCancelButton(const Message&) { SetResult(ResultCancel); }
  virtual void OnYesButton(const Message&) { SetResult(ResultYes); }
  virtual void OnNoButton(const Message&) { SetResult(ResultNo); }
  virtual void OnPreviousButton(const Message&) { SetResult(ResultPrevious); }
  virtual void OnNextButton(const Message&) { SetResult(ResultNext); }
  // Enter and Escape, by the buttons shown.
  void OnOK() override;
  void OnCancel() override;

  // Runs a box modally and returns the result; -1 when the dialog cannot be made.
  static std::uint32_t Show(Window* parent, const std::wstring& text, std::uint32_t buttons);
  using Dialog::Show;

  MultiStringLabel& GetLabel() { return label_; }
  ScrollBar& GetScrollBar() { return scroll_; }

 private:
  MultiStringLabel label_;
  ScrollBar scroll_;
  std::uint32_t buttons_;
  std::wstring text_;
};

}  // namespace gui
