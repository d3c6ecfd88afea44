#include "Gui/WindowManager.h"

#include <algorithm>

#include "Gui/Dialog.h"
#include "Gui/Window.h"
#include "Input/KeyCodes.h"
#include "Platform/Window/Window.h"

namespace gui {

namespace {

constexpr std::uint16_t KeyJoyButton5 = input::KeyJoyButton0 + 5;
constexpr std::uint16_t KeyMouseButton1 = input::KeyMouseButton0 + 1;
constexpr std::uint16_t KeyMouseButton2 = input::KeyMouseButton0 + 2;
constexpr std::uint16_t KeyDoubleClick1 = input::KeyDoubleClick0 + 1;
constexpr std::uint16_t KeyDoubleClick2 = input::KeyDoubleClick0 + 2;

// The message of a button key going down (Pressed) or up (Released); 0 for a key that is no button.
std::int32_t ButtonMessage(std::uint16_t key, bool pressed) {
  if (key == input::KeyMouseButton0 || key == KeyJoyButton5) return pressed ? MsgLButtonDown : MsgLButtonUp;
  if (key == KeyMouseButton1) return pressed ? MsgRButtonDown : MsgRButtonUp;
  if (key == KeyMouseButton2) return pressed ? MsgMButtonDown : MsgMButtonUp;
  if (!pressed) return 0;
  if (key == input::KeyDoubleClick0) return MsgLButtonDblClk;
  if (key == KeyDoubleClick1) return MsgRButtonDblClk;
  if (key == KeyDoubleClick2) return MsgMButtonDblClk;
  return 0;
}

// The press a double click of the message's button stands for, or 0 for other messages; the button's
// slot (left, middle, right) in `slot`.
std::int32_t PressOfDoubleClick(std::int32_t id, std::size_t& slot) {
  switch (id) {
    case MsgLButtonDown:
    case MsgLButtonDblClk:
      slot = 0;
      return MsgLButtonDown;
    case MsgMButtonDown:
    case MsgMButtonDblClk:
      slot = 1;
      return MsgMButtonDown;
    case MsgRButtonDown:
    case MsgRButtonDblClk:
      slot = 2;
      return MsgRButtonDown;
    default:
      return 0;
  }
}

// Whether the window is still there for the mouse: shown, with every window it sits in, and enabled.
bool Takes(const Window* window) {
  if (window == nullptr || !window->IsEnabled()) return false;
  for (; window != nullptr; window = window->GetParent()) {
    if (!window->IsVisible()) return false;
  }
  return true;
}

bool IsButtonMessage(std::int32_t id) {
  switch (id) {
    case MsgLButtonDown:
    case MsgLButtonUp:
    case MsgLButtonDblClk:
    case MsgMButtonDown:
    case MsgMButtonUp:
    case MsgMButtonDblClk:
    case MsgRButtonDown:
    case MsgRButtonUp:
    case MsgRButtonDblClk:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowManager& WindowManager::Instance() { return common::Singleton<WindowManager>::Instance(); }

WindowManager::~WindowManager() = default;

void WindowManager::Reset() {
  DestroyEndedWindows();
  frameUpdate_ = nullptr;
  modalLoops_.clear();
  pressed_.fill(0);
  keyStateQuery_ = nullptr;
  queue_.clear();
  bufferPool_.Release();
  bufferPool_.SetShowStatistics(false);
  topLevel_.clear();
  active_ = nullptr;
  windows_.clear();
  lastMouse_ = Point{};
  freeHandles_.clear();
  nextHandle_ = 1;
  windowCount_ = 0;
  timers_ = WindowTimers();
  mouseMoveHandler_ = nullptr;
  toolTipText_.clear();
  toolTipWindow_ = nullptr;
  focus_ = nullptr;
  mouseOver_ = nullptr;
  capture_ = nullptr;
}

// ---- ending windows, the safe point, the program's close

void WindowManager::EndWindow(std::unique_ptr<Window> window) {
  if (window == nullptr) return;
  window->ended_ = true;
  window->SetVisible(false);
  WithdrawEnded();
  // The window under the cursor now takes the mouse.
  if (capture_ == nullptr) UpdateMouseOver(lastMouse_);
  ended_.push_back(std::move(window));
}

void WindowManager::WithdrawEnded() {
  // What an ended window holds while it is active or under the mouse (a screen's key and mouse
  // bindings in the input) it lets go as a window that is left does: it is told so before the records
  // forget it.
  if (active_ != nullptr && active_->IsEnded()) {
    Window* left = active_;
    active_ = nullptr;
    left->OnDeactivate();
  }
  if (mouseOver_ != nullptr && mouseOver_->IsEnded()) SetMouseOverWindow(nullptr);
  std::vector<Window*> held;
  for (const auto& entry : windows_) {
    if (entry.second->IsEnded()) held.push_back(entry.second);
  }
  for (Dialog* dialog : modalLoops_) {
    if (dialog != nullptr && dialog->IsEnded() && dialog->GetResult() == 0) dialog->SetResult(ResultCancel);
  }
  for (Window* window : held) {
    EraseTopLevel(window);
    ForgetWindow(window);
  }
  UpdateDepths();
}

void WindowManager::CallAtSafePoint(std::function<void()> call) { safeCalls_.push_back(std::move(call)); }

void WindowManager::RunSafePoint() {
  if (!modalLoops_.empty()) return;
  DeleteEnded();
  // Taken out first: a call may end windows or ask for more, which wait for the next safe point.
  std::vector<std::function<void()>> calls;
  calls.swap(safeCalls_);
  for (std::function<void()>& call : calls) call();
}

void WindowManager::DestroyEndedWindows() {
  DeleteEnded();
  safeCalls_.clear();
}

void WindowManager::DeleteEnded() {
  while (!ended_.empty()) {
    std::unique_ptr<Window> window = std::move(ended_.front());
    ended_.erase(ended_.begin());
    // Destroy deletes an auto-delete window itself.
    if (window->IsAutoDelete()) {
      window.release()->Destroy();
    } else {
      window->Destroy();
      window.reset();
    }
  }
}

bool WindowManager::IsClosing() {
  platform::Message quit;
  return platform::PeekMessage(quit, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_NOREMOVE);
}

// ---- per frame

void WindowManager::ProcessInput(input::GameActions& actions) {
  for (std::uint32_t handle : TopLevelHandles()) {
    Window* window = FindWindow(handle);
    if (window != nullptr && IsTopLevelListed(window)) window->ProcessInput(actions);
  }
  actions.erase(std::remove_if(actions.begin(), actions.end(),
                               [this](const input::GameAction& action) { return TranslateInput(action); }),
                actions.end());
  while (!queue_.empty()) {
    // Taken out first: routing may post more, and a destroyed window purges what names it.
    const Message message = std::move(queue_.front());
    queue_.pop_front();
    RouteMessage(message);
  }
}

bool WindowManager::TranslateInput(const input::GameAction& action) {
  if ((action.Flags & input::ActionFlagFromBinding) != 0) return true;
  const auto flags = static_cast<std::uint32_t>(action.Flags);
  const auto key = static_cast<std::uint16_t>(action.Key);
  // A button's own message, or the key message.
  auto postKey = [&](bool pressed) {
    if (const std::int32_t button = ButtonMessage(key, pressed)) {
      PostMessage(button, 0, 0, new DefMouseData(action.MPosX, action.MPosY, 0, flags));
    } else {
      PostMessage(pressed ? MsgKeyDown : MsgKeyUp, 0, 0, new DefKeyData(action.MPosX, action.MPosY, key, flags));
    }
    return true;
  };
  switch (action.ID) {
    case input::ActionCharacter:
      PostMessage(MsgChar, 0, 0, new DefCharData(action.MPosX, action.MPosY, key));
      return false;
    case input::ActionMouseMoved:
      if (action.AxisZ != 0) {
        PostMessage(MsgMouseWheel, 0, 0, new DefMouseData(action.MPosX, action.MPosY, action.AxisZ, flags));
      }
      if (action.AxisX != 0 || action.AxisY != 0) {
        PostMessage(MsgMouseMove, 0, 0, new DefMouseData(action.MPosX, action.MPosY, 0, flags));
      }
      return false;
    case input::ActionKeyPressed:
      // The mouse axes as keys have no message.
      if (key == input::KeyAxisX || key == input::KeyAxisY || key == input::KeyAxisZ) return true;
      return postKey(true);
    case input::ActionKeyReleased:
      return postKey(false);
    case input::ActionKeyHeld:
      return true;
    default:
      return false;
  }
}

void WindowManager::RouteMessage(const Message& message) {
  const int id = message.id;
  if (id == MsgMouseMove || IsButtonMessage(id)) {
    // Mouse messages need their point; one posted without it goes nowhere.
    if (!message.data) return;
    // A button message says where the mouse is as much as a move does: a click read in one poll with
    // the move that brought the pointer there comes before that move's message, and the release's
    // look for the window under the mouse must not be made where the pointer was before.
    const Point point{message.data->x, message.data->y};
    lastMouse_ = point;
    Window* target = capture_;
    if (target == nullptr) {
      UpdateMouseOver(point);
      target = mouseOver_;
    }
    std::size_t slot = 0;
    if (const std::int32_t press = PressOfDoubleClick(id, slot)) {
      // A double click is two presses on one window. When the window of the first press has gone
      // (destroyed, hidden or disabled by its click) and another came up under the pointer, as the
      // next page's button does where the last page's was, the second press is the new window's
      // first, a click of its own: taken as a double click, the button would neither press nor click.
      const Window* first = FindWindow(pressed_[slot]);
      pressed_[slot] = target != nullptr ? target->GetHandle() : 0;
      if (id != press && target != nullptr && target != first && !Takes(first)) {
        target->SendMessage(Message{press, message.code, message.controlId, message.data});
        return;
      }
    }
    if (target != nullptr) target->SendMessage(message);
    if (id == MsgMouseMove && mouseMoveHandler_ != nullptr) mouseMoveHandler_->OnRawMouseMove(point.x, point.y);
    return;
  }
  switch (id) {
    case MsgMouseWheel:
    case MsgKeyDown:
    case MsgKeyUp:
    case MsgEditKey:
    case MsgChar:
      if (active_ != nullptr) active_->RouteKeyMessage(message);
      return;
    case MsgBroadcast:
      for (std::uint32_t handle : TopLevelHandles()) {
        Window* window = FindWindow(handle);
        if (window != nullptr && IsTopLevelListed(window) && window->SendMessage(message)) return;
      }
      return;
    case MsgTimer:
      if (const auto* data = dynamic_cast<const DefTimerData*>(message.data.get())) {
        if (data->window != nullptr && !data->window->IsEnded()) data->window->SendMessage(message);
      }
      return;
    default:
      return;
  }
}

void WindowManager::Render() {
  DrawWindows();
  if (bufferPool_.ShowsStatistics()) bufferPool_.DrawStatistics();
  bufferPool_.Flush();
}

void WindowManager::DrawWindows() {
  // Every depth lies in [0, 0.1): the GUI stays in front of the scene, a smaller depth nearer.
  const float depthFactor = windowCount_ > 0 ? 0.1f / static_cast<float>(windowCount_) : 0.1f;
  const std::vector<Window*> windows = topLevel_;
  for (Window* window : windows) {
    if (window->IsVisible() && (window->GetStyle() & WindowStyle::Transparent) == 0) window->DrawTree(depthFactor);
  }
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->IsVisible() && ((*it)->GetStyle() & WindowStyle::Transparent) != 0) (*it)->DrawTree(depthFactor);
  }
}

void WindowManager::DestroyAllWindows() {
  while (!topLevel_.empty()) {
    Window* front = topLevel_.front();
    front->Destroy();
    // A window whose Destroy left it listed is taken out, or the loop would never end.
    if (!topLevel_.empty() && topLevel_.front() == front) RemoveTopLevel(front);
  }
}

// ---- messages

void WindowManager::PostMessage(std::int32_t id, std::int32_t code, std::int32_t controlId, MsgDataPtr data) {
  queue_.push_back(Message{id, code, controlId, std::move(data)});
}

void WindowManager::PostBroadcast(std::int32_t code) { PostMessage(MsgBroadcast, code, 0); }

void WindowManager::PurgeMessages(const Window* window) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [window](const Message& message) {
                                return message.data && message.data->NamesWindow(window);
                              }),
               queue_.end());
}

// ---- the window table

void WindowManager::RegisterWindow(Window* window) {
  // The handle alone does not tell: a destroyed window keeps the number it had, which may have gone
  // to another window since.
  const auto it = windows_.find(window->handle_);
  if (it != windows_.end() && it->second == window) return;
  std::uint32_t handle = 0;
  if (!freeHandles_.empty()) {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
  } else {
    handle = nextHandle_++;
  }
  window->handle_ = handle;
  windows_[handle] = window;
}

void WindowManager::UnregisterWindow(Window* window) {
  const auto it = windows_.find(window->handle_);
  if (it == windows_.end() || it->second != window) return;
  freeHandles_.push_back(it->first);
  windows_.erase(it);
  window->handle_ = 0;
}

Window* WindowManager::FindWindow(std::uint32_t handle) const {
  const auto it = windows_.find(handle);
  return it == windows_.end() ? nullptr : it->second;
}

void WindowManager::ReplaceWindow(Window* oldWindow, Window* newWindow) {
  if (oldWindow == nullptr || newWindow == nullptr || oldWindow == newWindow) return;
  const auto it = windows_.find(oldWindow->handle_);
  if (it != windows_.end() && it->second == oldWindow) {
    it->second = newWindow;
    newWindow->handle_ = it->first;
  }
  std::replace(topLevel_.begin(), topLevel_.end(), oldWindow, newWindow);
  for (Window** record : {&active_, &focus_, &mouseOver_, &capture_, &toolTipWindow_}) {
    if (*record == oldWindow) *record = newWindow;
  }
  PurgeMessages(oldWindow);
  timers_.Retarget(oldWindow, newWindow);
  newWindow->timerIds_.insert(newWindow->timerIds_.end(), oldWindow->timerIds_.begin(), oldWindow->timerIds_.end());
  oldWindow->timerIds_.clear();
}

// ---- top-level windows

void WindowManager::AddTopLevel(Window* window) {
  if (window != nullptr && !window->IsChild() && !window->IsEnded()) {
    EraseTopLevel(window);
    InsertTopLevel(window);
  }
  UpdateDepths();
}

void WindowManager::RemoveTopLevel(Window* window) {
  if (active_ == window) active_ = nullptr;
  EraseTopLevel(window);
  UpdateDepths();
}

bool WindowManager::IsTopLevelListed(const Window* window) const {
  return std::find(topLevel_.begin(), topLevel_.end(), window) != topLevel_.end();
}

void WindowManager::UpdateDepths() {
  std::int32_t next = 0;
  for (std::size_t i = 0; i < topLevel_.size(); ++i) next = topLevel_[i]->UpdateDepth(next);
  windowCount_ = next;
}

void WindowManager::ActivateWindow(Window* window, bool force) {
  // A window that is not listed (not created, or dropped) is never made active: nothing would take
  // the record back when its object goes.
  if (window == nullptr || window->IsChild() || !IsTopLevelListed(window)) return;
  if (window == active_) {
    if (force) window->OnActivate();
    return;
  }
  if (active_ != nullptr) active_->OnDeactivate();
  EraseTopLevel(window);
  InsertTopLevel(window);
  UpdateDepths();
  active_ = window;
  window->OnActivate();
}

void WindowManager::InsertTopLevel(Window* window) {
  if (window->IsChild()) return;
  if ((window->GetStyle() & WindowStyle::TopMost) != 0) {
    topLevel_.insert(topLevel_.begin(), window);
    return;
  }
  const auto firstNormal = std::find_if(topLevel_.begin(), topLevel_.end(), [](const Window* listed) {
    return (listed->GetStyle() & WindowStyle::TopMost) == 0;
  });
  topLevel_.insert(firstNormal, window);
}

bool WindowManager::EraseTopLevel(const Window* window) {
  const auto it = std::find(topLevel_.begin(), topLevel_.end(), window);
  if (it == topLevel_.end()) return false;
  topLevel_.erase(it);
  return true;
}

std::vector<std::uint32_t> WindowManager::TopLevelHandles() const {
  std::vector<std::uint32_t> handles;
  handles.reserve(topLevel_.size());
  for (const Window* window : topLevel_) handles.push_back(window->handle_);
  return handles;
}

void WindowManager::ForgetWindow(const Window* window) {
  // A loop whose dialog was taken down ends by itself; nothing may end it through the record since.
  for (Dialog*& dialog : modalLoops_) {
    if (dialog == window) dialog = nullptr;
  }
  if (active_ == window) active_ = nullptr;
  if (focus_ == window) focus_ = nullptr;
  if (mouseOver_ == window) mouseOver_ = nullptr;
  if (capture_ == window) capture_ = nullptr;
  if (toolTipWindow_ == window) toolTipWindow_ = nullptr;
  if (mouseMoveHandler_ != nullptr && mouseMoveHandler_ == dynamic_cast<const SpecialMouseMoveHandler*>(window)) {
    mouseMoveHandler_ = nullptr;
  }
  PurgeMessages(window);
}

// ---- focus, mouse-over, capture, tool tip

Window* WindowManager::FindWindowAt(const Point& point) const {
  if (active_ != nullptr && (active_->GetStyle() & WindowStyle::Modal) != 0) {
    return Window::FindWindowAt(active_, point, 0, active_->GetDepth());
  }
  Window* found = nullptr;
  std::int32_t bound = windowCount_;
  for (Window* window : topLevel_) {
    Window* hit = Window::FindWindowAt(window, point, 0, bound);
    if (hit != nullptr && (found == nullptr || hit->GetDepth() < found->GetDepth())) {
      found = hit;
      bound = hit->GetDepth();
    }
  }
  return found;
}

void WindowManager::UpdateMouseOver(const Point& point) { SetMouseOverWindow(FindWindowAt(point)); }

void WindowManager::SetMouseOverWindow(Window* window) {
  toolTipText_ = window != nullptr ? window->GetToolTipText() : std::wstring();
  if (toolTipWindow_ != nullptr) toolTipWindow_->SetCaption(toolTipText_);
  if (window == mouseOver_) return;
  Window* previous = mouseOver_;
  if (previous != nullptr) previous->OnMouseHover(false);
  mouseOver_ = window;
  if (window != nullptr) window->OnMouseHover(true);
}

}  // namespace gui
