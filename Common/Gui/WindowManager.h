#pragma once
// The window manager: the GUI's top-level windows, the routing of input to them, their timers, their
// drawing, and the frame functor that modal loops call. The application hands it the frame's input
// actions, fires its timers, draws it and destroys its windows at shut-down.
//
// For now there are no windows: input passes through untouched (every action is left for the
// application's hotkeys), there is nothing to draw and nothing to destroy at shut-down.
#include "Foundation/common/Singleton.h"
#include "Gui/BufferPool.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/WindowTimers.h"
#include "Input/GameAction.h"

namespace gui {

class WindowManager {
 public:
  static WindowManager& Instance();

  // Back to the state of a new manager. For tests.
  void Reset();

  // The windows take the actions they consume out of the list; the rest stay for the caller.
  void ProcessInput(input::GameActions& actions);
  void Render();
  void DestroyAllWindows();

  WindowTimers& GetTimers() { return timers_; }
  BufferPool& GetBufferPool() { return bufferPool_; }

  FrameUpdateFunctor* GetFrameUpdate() const { return frameUpdate_; }
  void SetFrameUpdate(FrameUpdateFunctor* functor) { frameUpdate_ = functor; }

  // Whether Render draws the buffer statistics.
  bool ShowsBufferStatistics() const { return bufferStatistics_; }
  void ToggleBufferStatistics() { bufferStatistics_ = !bufferStatistics_; }

 private:
  friend struct Loki::CreateUsingNew<WindowManager>;
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  WindowTimers timers_;
  BufferPool bufferPool_;
  FrameUpdateFunctor* frameUpdate_ = nullptr;
  bool bufferStatistics_ = false;
};

}  // namespace gui
