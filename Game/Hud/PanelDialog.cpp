/*
 * Makes each panel a child window of its parent and takes that parent as host_, which is null if
 * the parent is no PanelHost.
 */
#include "Game/Hud/PanelDialog.h"

PanelDialog::PanelDialog(std::int32_t resourceId, gui::Window* parent)
    : gui::Dialog(resourceId, parent), host_(dynamic_cast<PanelHost*>(parent)) {}

bool PanelDialog::PreCreate(gui::CreateParams& params) {
  params.style |= gui::WindowStyle::Child;
  params.style &= ~static_cast<std::uint32_t>(gui::WindowStyle::TopMost);
  return true;
}

void PanelDialog::SetPanelPosition(const gui::Point& point) {
  SetPosition(0, point.x, point.y, gui::WindowPos::KeepSize);
}
