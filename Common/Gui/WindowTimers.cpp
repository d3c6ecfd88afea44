/*
 * Turns a table of repeating timers into queued messages, with due times reckoned from the time
 * cached by the last Fire, not a live clock reading.
 */
#include "Gui/WindowTimers.h"

#include "Gui/Message.h"
#include "Gui/WindowManager.h"

namespace gui {

WindowTimers::WindowTimers() : clock_(true) {}

void WindowTimers::Fire() {
  clock_.Update();
  currentTime_ = clock_.GameSeconds();
  // Posting only queues: no window runs here, so the table cannot change under the walk.
  WindowManager& manager = WindowManager::Instance();
  for (auto& [id, entry] : timers_) {
    if (entry.due > currentTime_) continue;
    manager.PostMessage(MsgTimer, 0, 0, MsgDataPtr(new DefTimerData(entry.window, id)));
    // Counted from now, not from the missed due time: interval 1, due at 5.0, fired at 7.3 gives
    // one message and next due 8.3.
    entry.due = currentTime_ + entry.interval;
  }
}

void WindowTimers::Update(float seconds) {
  clock_.Step(seconds);
  Fire();
}

std::int32_t WindowTimers::Add(Window* window, float interval) {
  std::int32_t id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    id = ++nextId_;
  }
  // Between frames currentTime_ is stale, so the first period starts at the last Fire.
  timers_[id] = Entry{window, currentTime_ + interval, interval};
  return id;
}

bool WindowTimers::Remove(std::int32_t id) {
  if (timers_.erase(id) == 0) return false;
  // Reached only after a real erase; an id freed twice would be handed to two timers, the second
  // overwriting the first.
  freeIds_.push_back(id);
  return true;
}

bool WindowTimers::SetInterval(std::int32_t id, float interval) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  it->second.interval = interval;
  it->second.due = currentTime_ + interval;
  return true;
}

void WindowTimers::Retarget(const Window* oldWindow, Window* newWindow) {
  for (auto& entry : timers_) {
    // Id, due time and interval stay, so the running period is not restarted.
    if (entry.second.window == oldWindow) entry.second.window = newWindow;
  }
}

}  // namespace gui
