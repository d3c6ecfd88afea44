#include "Gui/WindowManager.h"

namespace gui {

WindowManager& WindowManager::Instance() { return common::Singleton<WindowManager>::Instance(); }

void WindowManager::Reset() {
  timers_ = WindowTimers();
  bufferPool_ = BufferPool();
  frameUpdate_ = nullptr;
  bufferStatistics_ = false;
}

void WindowManager::ProcessInput(input::GameActions&) {}

void WindowManager::Render() {}

void WindowManager::DestroyAllWindows() {}

}  // namespace gui
