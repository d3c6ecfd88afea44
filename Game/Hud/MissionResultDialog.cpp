/*
 * Shows the button of the mission's outcome, ends with ResultOk when it is pressed, and logs once
 * that the result reached the screen. The log takes two steps: Render notes in drawn_ that a
 * visible frame was drawn, and a later OnIdle writes the line and sets shown_.
 */
#include "Game/Hud/MissionResultDialog.h"

#include "Foundation/common/Log.h"
#include "Game/Hud/CenteredDialog.h"

GUI_BEGIN_MESSAGE_MAP(MissionResultDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, MissionResultDialog::WinButtonId, MissionResultDialog,
                    OnResultButton)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, gui::ButtonNotify::Clicked, MissionResultDialog::DefeatButtonId,
                    MissionResultDialog, OnResultButton)
GUI_END_MESSAGE_MAP()

MissionResultDialog::MissionResultDialog(Outcome outcome, gui::Window* parent)
    : gui::Dialog(ResourceId, parent), outcome_(outcome) {}

MissionResultDialog::~MissionResultDialog() {
  // The embedded buttons must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

bool MissionResultDialog::PreCreate(gui::CreateParams& params) {
  PlaceCentered(params);
  return true;
}

void MissionResultDialog::AttachControls() {
  AttachControl(WinButtonId, &win_);
  AttachControl(DefeatButtonId, &defeat_);
}

void MissionResultDialog::OnInitDialog() {
  gui::Dialog::OnInitDialog();
  TakeCaptionColours();
  // With an outcome that is neither Win nor Defeat, both buttons keep the visibility they already
  // have.
  if (outcome_ != Win && outcome_ != Defeat) return;
  win_.SetVisible(outcome_ == Win);
  defeat_.SetVisible(outcome_ == Defeat);
}

void MissionResultDialog::Render(float depthFactor) {
  gui::Dialog::Render(depthFactor);
  // Once true, drawn_ stays true; a frame rendered while the dialog is hidden does not count.
  drawn_ = drawn_ || IsVisible();
}

void MissionResultDialog::OnIdle() {
  // The loop's frame has presented what it drew: only now is the result on the screen.
  if (!drawn_ || shown_) return;
  // Set with the first log line, so later idle calls return early.
  shown_ = true;
  debug::LogLine(outcome_ == Defeat ? L"Mission result shown: lost" : L"Mission result shown: won");
}
