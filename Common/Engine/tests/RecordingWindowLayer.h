#pragma once
// The window layer's recording side: what a renderer asks of its windows, one line a call with the
// windows named by the test, answered as the test says (the focus and foreground windows, the pixel
// format chosen and described) and failing on command. Device and rendering contexts are markers only:
// nothing is drawn through them.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Engine/render/WindowLayer.h"

namespace render_test {

class RecordingWindowLayer final : public render::WindowLayer {
 public:
  // The name a window goes by in the lines ("window" for one not named, "none" for no window).
  void Name(render::WindowHandle window, const std::string& name) { names_[window] = name; }
  std::string NameOf(render::WindowHandle window) const {
    if (window == nullptr) return "none";
    const auto it = names_.find(window);
    return it != names_.end() ? it->second : "window";
  }

  bool HasFocus(render::WindowHandle window) override { return window != nullptr && window == focus; }
  // Made records save their state: not a step of a switch.
  void SaveWindowState(render::RenderWindow&) override {}
  void EnterFullScreenStyles(render::RenderWindow& w) override {
    Record("full screen styles " + NameOf(w.Window));
    w.WindowedStyles = false;
    if (onFullScreen) onFullScreen();
  }
  void RestoreWindowedStyles(render::RenderWindow& w) override {
    Record("windowed styles " + NameOf(w.Window));
    w.WindowedStyles = true;
    if (onWindowed) onWindowed();
  }
  void PlaceWindow(render::RenderWindow& w) override {
    Record((w.WindowedStyles ? "place " : "place over the screen ") + NameOf(w.Window));
  }
  void HideWindow(render::RenderWindow& w) override { Record("hide " + NameOf(w.Window)); }
  bool RecreateWindow(render::RenderWindow& w) override {
    Record("recreate " + NameOf(w.Window));
    return true;
  }
  render::WindowHandle GetForegroundWindow() override { return foreground; }
  void SetForegroundWindow(render::WindowHandle window) override { Record("foreground " + NameOf(window)); }
  void ShowWindow(render::WindowHandle window, bool show) override {
    Record((show ? "show " : "hide ") + NameOf(window));
  }
  void SetFocus(render::WindowHandle window) override { Record("focus " + NameOf(window)); }
  bool ChangeDisplayMode(int width, int height, int bits, int refreshRate) override {
    Record("display mode " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(bits) +
           " bits " + std::to_string(refreshRate) + " Hz");
    return !refuseModes;
  }
  void RestoreDisplayMode() override { Record("desktop mode"); }
  void Sleep(int ms) override { Record("sleep " + std::to_string(ms)); }

  bool AcquireDeviceContext(render::RenderWindow& w, int width, int height) override {
    Record("device context " + NameOf(w.Window) + " " + std::to_string(width) + "x" + std::to_string(height));
    if (failDeviceContext) return false;
    w.DeviceContext = &marker_;
    return true;
  }
  void ResizeDeviceContext(render::RenderWindow& w, int width, int height) override {
    Record("resize device context " + NameOf(w.Window) + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  void ReleaseDeviceContext(render::RenderWindow& w) override {
    if (w.DeviceContext) Record("release device context " + NameOf(w.Window));
    w.DeviceContext = nullptr;
  }
  int ChoosePixelFormat(render::RenderWindow&, const render::PixelFormatRequest& request) override {
    requests.push_back(request);
    Record("choose pixel format");
    return chosenFormat;
  }
  bool SetPixelFormat(render::RenderWindow&, int format) override {
    Record("set pixel format " + std::to_string(format));
    return !failSetFormat;
  }
  bool DescribePixelFormat(render::RenderWindow&, int, render::PixelFormatRequest& out) override {
    Record("describe pixel format");
    out = described;
    return true;
  }
  bool CreateGLContext(render::RenderWindow& w) override {
    Record("make context " + NameOf(w.Window));
    if (failContext) return false;
    w.GLContext = &marker_;
    return true;
  }
  bool MakeGLContextCurrent(render::RenderWindow& w) override {
    Record("make current " + NameOf(w.Window));
    return w.GLContext != nullptr;
  }
  void DeleteGLContext(render::RenderWindow& w) override {
    if (w.GLContext) Record("delete context " + NameOf(w.Window));
    w.GLContext = nullptr;
  }

  // The lines from the first that starts with the text (all of them when none does).
  std::vector<std::string> From(const std::string& first) const {
    for (auto it = calls.begin(); it != calls.end(); ++it)
      if (it->compare(0, first.size(), first) == 0) return std::vector<std::string>(it, calls.end());
    return calls;
  }

  std::vector<std::string> calls;
  std::vector<render::PixelFormatRequest> requests;
  render::WindowHandle focus = nullptr;
  render::WindowHandle foreground = nullptr;
  std::function<void()> onFullScreen, onWindowed;
  bool refuseModes = false;
  bool failDeviceContext = false;
  int chosenFormat = 7;
  bool failSetFormat = false;
  bool failContext = false;
  render::PixelFormatRequest described;

 private:
  void Record(const std::string& line) { calls.push_back(line); }

  std::map<render::WindowHandle, std::string> names_;
  int marker_ = 0;
};

}  // namespace render_test
