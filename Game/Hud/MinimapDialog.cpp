/*
 * Drives the two forms of the minimap panel, open and collapsed, and turns their button messages
 * into calls on the host or on the map picture. Hiding and opening both end in the host's
 * ToggleMinimap, so neither dialog swaps itself. Switching between tactical and strategic mode
 * stays inside the open panel, as a mode set on map_. Each destructor destroys its window while
 * the embedded controls still exist.
 */
#include "Game/Hud/MinimapDialog.h"

#include "Engine/sound/SoundManager.h"
#include "Gui/Message.h"

namespace {

void MinimapClickSound() { sound::SoundManager::Instance().PlayInterfaceSound(L"Button_Click1"); }

void PlaceAtLeftEdge(gui::Window& panel, const gui::Point& point) {
  // Only y is taken from the point: (300, 500) puts the panel at x 0, y 500, with its size kept.
  panel.SetPosition(0, 0, point.y, gui::WindowPos::KeepSize);
}

}  // namespace

// The hide and strategic-map buttons are matched by control id in the third argument, the mode
// items by the command they broadcast in the second.
GUI_BEGIN_MESSAGE_MAP(MinimapDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 0, MinimapDialog::HideId, MinimapDialog, OnHide)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 0, MinimapDialog::StrategicMapId, MinimapDialog, OnStrategicMap)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, MinimapDialog::TacticalModeCommand, 0, MinimapDialog, OnTacticalMode)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, MinimapDialog::StrategicModeCommand, 0, MinimapDialog, OnStrategicMode)
GUI_END_MESSAGE_MAP()

MinimapDialog::MinimapDialog(gui::Window* parent) : PanelDialog(ResourceId, parent) {}

MinimapDialog::~MinimapDialog() {
  // The embedded controls must leave the window tree before their objects go.
  if (GetHandle() != 0) Destroy();
}

void MinimapDialog::AttachControls() {
  AttachControl(HideId, &hide_);
  AttachControl(StrategicMapId, &strategicMap_);
  AttachControl(MapId, &map_);
  AttachControl(PictureId, &picture_);
}

void MinimapDialog::OnInitDialog() {
  AttachControls();
  // The map control is attached before Init hands it the host, which is null when the parent is
  // not a PanelHost.
  map_.Init(host_);
}

void MinimapDialog::SetPanelPosition(const gui::Point& point) { PlaceAtLeftEdge(*this, point); }

void MinimapDialog::OnHide(const gui::Message&) {
  // host_ is null when the dialog has no parent or one that is no PanelHost; the press then does
  // nothing.
  if (host_ != nullptr) host_->ToggleMinimap();
}

void MinimapDialog::OnStrategicMode(const gui::Message&) {
  MinimapClickSound();
  map_.SetMode(TacticalMapWindow::Strategic);
}

void MinimapDialog::OnTacticalMode(const gui::Message&) {
  MinimapClickSound();
  map_.SetMode(TacticalMapWindow::Tactical);
}

void MinimapDialog::OnStrategicMap(const gui::Message&) {
  if (host_ != nullptr) host_->ShowStrategicMap(2);
}

void MinimapDialog::ToggleMapMode() {
  // A mode other than Tactical turns into Tactical, so a repeated press alternates between the
  // two.
  map_.SetMode(map_.GetMode() == TacticalMapWindow::Tactical ? TacticalMapWindow::Strategic : TacticalMapWindow::Tactical);
}

GUI_BEGIN_MESSAGE_MAP(ClosedMinimapDialog, gui::Dialog)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, 0, ClosedMinimapDialog::OpenId, ClosedMinimapDialog, OnOpen)
GUI_END_MESSAGE_MAP()

ClosedMinimapDialog::ClosedMinimapDialog(gui::Window* parent) : PanelDialog(ResourceId, parent) {}

ClosedMinimapDialog::~ClosedMinimapDialog() {
  // Without a window handle there is nothing to destroy, as when the dialog object was made but
  // its window never was.
  if (GetHandle() != 0) Destroy();
}

void ClosedMinimapDialog::AttachControls() { AttachControl(OpenId, &open_); }

void ClosedMinimapDialog::SetPanelPosition(const gui::Point& point) { PlaceAtLeftEdge(*this, point); }

void ClosedMinimapDialog::OnOpen(const gui::Message&) {
  if (host_ != nullptr) host_->ToggleMinimap();
}
