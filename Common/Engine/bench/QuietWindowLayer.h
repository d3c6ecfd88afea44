#pragma once
// The window layer of renderers measured without a window: always focused, never moves or sleeps.
#include "Engine/render/WindowLayer.h"

namespace render_bench {

class QuietWindowLayer final : public render::WindowLayer {
 public:
  bool HasFocus(render::WindowHandle) override { return true; }
  void EnterFullScreenStyles(render::RenderWindow&) override {}
  void RestoreWindowedStyles(render::RenderWindow&) override {}
  void PlaceWindow(render::RenderWindow&) override {}
  void HideWindow(render::RenderWindow&) override {}
  void Sleep(int) override {}
  render::WindowHandle GetForegroundWindow() override { return nullptr; }
  void SetForegroundWindow(render::WindowHandle) override {}
  void ShowWindow(render::WindowHandle, bool) override {}
  void SetFocus(render::WindowHandle) override {}
  bool ChangeDisplayMode(int, int, int, int) override { return true; }
  void RestoreDisplayMode() override {}
};

}  // namespace render_bench
