/*
 * The close button and the timer started during initialisation both end the dialog with ResultOk,
 * so the result does not tell which one closed it.
 */
#include "Game/Screens/StrangerDialog.h"

#include "Game/Hud/CenteredDialog.h"

GUI_BEGIN_MESSAGE_MAP(StrangerDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, StrangerDialog::CloseButtonId, StrangerDialog, OnCloseButton)
GUI_END_MESSAGE_MAP()

StrangerDialog::StrangerDialog(gui::Window* parent, float lifetime) : gui::Dialog(ResourceId, parent), lifetime_(lifetime) {}

StrangerDialog::~StrangerDialog() {
  // The embedded button must leave the window tree before its object goes.
  if (GetHandle() != 0) Destroy();
}

bool StrangerDialog::PreCreate(gui::CreateParams& params) {
  PlaceCentered(params);
  return true;
}

void StrangerDialog::AttachControls() { AttachControl(CloseButtonId, &close_); }

void StrangerDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  timerId_ = SetTimer(lifetime_);
}

// The message is not examined, so a second timer added to this dialog would also close it.
void StrangerDialog::OnTimer(const gui::Message&) { SetResult(gui::ResultOk); }
