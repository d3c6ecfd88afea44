/*
 * Runs a modal box whose button set is a bit mask: bit i stands for the control FirstButtonId + i.
 * The constructor only stores the set and the text; OnInitDialog applies both to the controls
 * bound by AttachControls. A pressed button comes back as a Command through the message map, and
 * its operation sets the result.
 */
#include "Gui/MessageBoxDialog.h"

namespace gui {

GUI_BEGIN_MESSAGE_MAP(MessageBoxDialog, Dialog)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId, MessageBoxDialog, OnOkButton)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId + 1, MessageBoxDialog, OnCancelButton)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId + 2, MessageBoxDialog, OnYesButton)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId + 3, MessageBoxDialog, OnNoButton)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId + 4, MessageBoxDialog, OnPreviousButton)
  GUI_MESSAGE_ENTRY(MsgCommand, 0, MessageBoxDialog::FirstButtonId + 5, MessageBoxDialog, OnNextButton)
GUI_END_MESSAGE_MAP()

MessageBoxDialog::MessageBoxDialog(Window* parent, std::uint32_t buttons, const std::wstring& text)
    : Dialog(ResourceId, parent), buttons_(buttons), text_(text) {}

// Members are destroyed before the base destructor runs, so leaving this to Dialog would be too
// late.
MessageBoxDialog::~MessageBoxDialog() {
  // The embedded label and bar must leave the window tree before they go.
  if (GetHandle() != 0) Destroy();
}

bool MessageBoxDialog::PreCreate(CreateParams& params) {
  // The old placement bits are cleared first, otherwise they would mix with the centred one.
  params.style = (params.style & ~static_cast<std::uint32_t>(WindowStyle::PlacementMask)) |
                 WindowStyle::PlacementCenter;
  if ((params.style & WindowStyle::Child) != 0) params.style &= ~static_cast<std::uint32_t>(WindowStyle::TopMost);
  return true;
}

void MessageBoxDialog::AttachControls() {
  AttachControl(TextId, &label_);
  AttachControl(ScrollId, &scroll_);
}

void MessageBoxDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  TakeCaptionColours();
  for (std::int32_t i = 0; i < ButtonCount; ++i) {
    // A set of 0x5 shows the controls 10003 and 10005 and hides the other four; a button absent
    // from the layout is skipped.
    if (Window* button = FindChild(FirstButtonId + i)) button->ShowWindow((buttons_ & (1u << i)) != 0 ? 2 : 1);
  }
  // A layout without the text or its bar shows what it has.
  if (label_.GetHandle() == 0) return;
  if (scroll_.GetHandle() != 0) label_.SetScrollBar(&scroll_);
  label_.SetColor(math::color4(1.0f, 1.0f, 0.0f, 1.0f));
  label_.SetCaption(text_);
}

void MessageBoxDialog::OnOK() {
  // A question without OK: Enter answers nothing, the player presses Yes or No.
  if ((buttons_ & ButtonOk) == 0 && (buttons_ & ButtonYes) != 0) return;
  Dialog::OnOK();
}

void MessageBoxDialog::OnCancel() {
  // Only a set with No and without Cancel is diverted. A notice with OK alone (0x1) goes on to
  // Dialog::OnCancel, although it shows no Cancel button.
  if ((buttons_ & ButtonCancel) == 0 && (buttons_ & ButtonNo) != 0) {
    SetResult(ResultNo);
    return;
  }
  Dialog::OnCancel();
}

std::uint32_t MessageBoxDialog::Show(Window* parent, const std::wstring& text, std::uint32_t buttons) {
  // The box lives on the stack for the whole modal run, and its destructor destroys a window that
  // is still there.
  MessageBoxDialog box(parent, buttons, text);
  return box.DoModal();
}

}  // namespace gui
