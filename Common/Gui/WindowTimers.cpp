#include "Gui/WindowTimers.h"

namespace gui {

WindowTimers::WindowTimers() : clock_(true) {}

void WindowTimers::Fire() {
  clock_.Update();
  currentTime_ = clock_.GameSeconds();
}

void WindowTimers::Update(float seconds) {
  clock_.Step(seconds);
  Fire();
}

}  // namespace gui
