/*
 * Prompts for a profile name and ends with ResultOk or ResultCancel; it creates no profile itself.
 * The button and the key for each answer apply the same check, Accept for OK and IsCancelAllowed
 * for Cancel. The caller reads the name through GetName after the dialog closes, so the object
 * must outlive that read.
 */
#include "Game/Screens/NewProfileDialog.h"

#include "Game/Base/GameProfile.h"
#include "Gui/MessageBoxDialog.h"

GUI_BEGIN_MESSAGE_MAP(NewProfileDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, OkId, NewProfileDialog, OnOKButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, CancelId, NewProfileDialog, OnCancelButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::EditBox::NotifyChanged, NameId, NewProfileDialog, OnNameChanged)
GUI_END_MESSAGE_MAP()

NewProfileDialog::NewProfileDialog(bool cancelAllowed, gui::Window* parent)
    : gui::Dialog(ResourceId, parent), cancelAllowed_(cancelAllowed ? 1 : 0) {}

NewProfileDialog::~NewProfileDialog() {
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

bool NewProfileDialog::PreCreate(gui::CreateParams& params) {
  // The placement bits are cleared before the centred one is set, so no earlier placement stays
  // mixed in.
  params.style = (params.style & ~static_cast<std::uint32_t>(gui::WindowStyle::PlacementMask)) |
                 gui::WindowStyle::PlacementCenter;
  return gui::Dialog::PreCreate(params);
}

void NewProfileDialog::AttachControls() {
  AttachControl(OkId, &ok_);
  AttachControl(CancelId, &cancel_);
  AttachControl(NameId, &name_);
}

void NewProfileDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  if (!IsCancelAllowed()) cancel_.Enable(false);
  ok_.Enable(false);
}

void NewProfileDialog::OnActivate() {
  gui::Dialog::OnActivate();
  if (name_.GetHandle() != 0) name_.SetFocus();
}

void NewProfileDialog::OnNameChanged(const gui::Message&) { ok_.Enable(!name_.GetText().empty()); }

// The empty check is needed here too, since ENTER arrives through OnOK and not through the button.
// A refused name sets no result, so the dialog stays open.
void NewProfileDialog::Accept() {
  const std::wstring name = GetName();
  if (name.empty()) return;
  if (!GameProfile::IsValidName(name)) {
    ShowRefusal(GameProfile::InvalidNameText);
    return;
  }
  SetResult(gui::ResultOk);
}

void NewProfileDialog::OnOKButton(const gui::Message&) { Accept(); }
void NewProfileDialog::OnOK() { Accept(); }

void NewProfileDialog::OnCancelButton(const gui::Message&) {
  if (IsCancelAllowed()) SetResult(gui::ResultCancel);
}
// Disabling the Cancel button does not cover ESCAPE, so the permission is tested here as well.
void NewProfileDialog::OnCancel() {
  if (IsCancelAllowed()) SetResult(gui::ResultCancel);
}

void NewProfileDialog::ShowRefusal(const std::wstring& text) {
  gui::MessageBoxDialog::Show(this, text, gui::MessageBoxDialog::ButtonOk);
  if (name_.GetHandle() != 0) name_.SetFocus();
}
