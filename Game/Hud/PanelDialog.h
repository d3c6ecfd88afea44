#pragma once
// The base of the game screen's HUD panels: dialogs made as children of the game window, which places
// them at the screen's edges and swaps the open and closed forms.
#include <cstdint>

#include "Game/Hud/PanelHost.h"
#include "Gui/Dialog.h"

// What the game screen's panels share: a child of the game window, placed by it.
class PanelDialog : public gui::Dialog {
 public:
  PanelDialog(std::int32_t resourceId, gui::Window* parent);

  // A child, never top-most.
  bool PreCreate(gui::CreateParams& params) override;
  virtual void SetPanelPosition(const gui::Point& point);

  bool IsOpen() const { return open_; }
  void SetOpen(bool open) { open_ = open; }

 protected:
  // The screen the panel belongs to; none when its parent is none.
  PanelHost* host_;
  bool open_ = false;
};
