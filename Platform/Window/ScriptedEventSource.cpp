/*
 * Plays the window system in memory for tests: no real window, cursor or message box is made.
 * Input methods build a SystemEvent and pass it to Queue, and Pump hands the queued events to the
 * program in that order. The native window methods work on the records in windows_, which Find
 * looks up by id, and some of them queue the events that such a change brings. Calls with nothing
 * to simulate, such as cursor warps, fills and message boxes, are just recorded.
 */
#include <algorithm>
#include <tuple>
#include <utility>

#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Window/EventSource.h"

namespace platform {

using Kind = SystemEvent::Kind;

// Ids come from a counter and are not handed out again, so an id kept after its window is
// destroyed cannot match a newer one. Creation queues no event.
NativeWindow ScriptedEventSource::CreateNativeWindow(const std::wstring&, int width, int height) {
  NativeWindow native;
  native.id = nextWindow_++;
  native.width = width;
  native.height = height;
  Window window;
  window.id = native.id;
  window.width = width;
  window.height = height;
  window.placement = Rect{0, 0, width, height};
  windows_.push_back(window);
  lastWindow_ = native.id;
  return native;
}

void ScriptedEventSource::DestroyNativeWindow(NativeWindowId id) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [id](const Window& window) { return window.id == id; }),
                 windows_.end());
}

// Events follow from changes of visibility: hiding reports lost focus only if the window was
// visible, and showing reports gained focus only if it was hidden. Minimizing counts as visible
// and reports WindowMinimized on each call.
void ScriptedEventSource::ShowNativeWindow(NativeWindowId id, int command) {
  Window* window = Find(id);
  if (window == nullptr) return;
  const bool wasVisible = window->visible;
  window->visible = command != SW_HIDE;
  if (command == SW_HIDE) {
    if (wasVisible) Focus(false, id);
  } else if (command == SW_MINIMIZE || command == SW_SHOWMINIMIZED) {
    Queue(MakeEvent(Kind::WindowMinimized, id));
  } else if (!wasVisible) {
    Focus(true, id);
  }
}

// Appends after whatever the caller's vector already holds. Clearing pending_ afterwards drops the
// moved-from events, so each one is delivered once.
void ScriptedEventSource::Pump(std::vector<SystemEvent>& events) {
  for (SystemEvent& event : pending_) events.push_back(std::move(event));
  pending_.clear();
}

// Only records the request: no motion event is queued and pointerX_ and pointerY_ stay as they
// were.
void ScriptedEventSource::WarpCursor(std::int32_t x, std::int32_t y) { warps_.push_back(Point{x, y}); }

void* ScriptedEventSource::CreateNativeCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) {
  if (argb == nullptr || width <= 0 || height <= 0) return nullptr;
  // The handle is a counter value dressed as a pointer. It serves as a key into nativeCursors_ and
  // must not be dereferenced.
  void* cursor = reinterpret_cast<void*>(nextNativeCursor_++);
  // Of the image only the first pixel is kept, which is why a null or empty image is refused
  // above.
  nativeCursors_[cursor] = NativeCursor{width, height, hotX, hotY, argb[0]};
  return cursor;
}

void ScriptedEventSource::DestroyNativeCursor(void* cursor) {
  nativeCursors_.erase(cursor);
  if (shownCursor_ == cursor) shownCursor_ = nullptr;
}

// A scripted event happens when the test queues it.
void ScriptedEventSource::Queue(SystemEvent event) {
  // A time of 0 means not yet stamped; a time set beforehand is kept. Stamping here and not in
  // Pump keeps a late pump from shifting the event's time.
  if (event.time == 0) event.time = MillisecondsSinceStart();
  pending_.push_back(std::move(event));
}

void ScriptedEventSource::KeyDown(std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window) {
  Key(true, scanCode, virtualKey, window);
}

void ScriptedEventSource::KeyUp(std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window) {
  Key(false, scanCode, virtualKey, window);
}

void ScriptedEventSource::Key(bool down, std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window) {
  SystemEvent event = MakeEvent(down ? Kind::KeyDown : Kind::KeyUp, Target(window));
  event.scanCode = scanCode;
  event.virtualKey = virtualKey;
  Queue(std::move(event));
}

// One Text event for each code point and no key events; a test that wants both calls KeyDown and
// KeyUp as well.
void ScriptedEventSource::Type(const std::u32string& text, NativeWindowId window) {
  for (char32_t character : text) {
    SystemEvent event = MakeEvent(Kind::Text, Target(window));
    event.character = character;
    Queue(std::move(event));
  }
}

void ScriptedEventSource::MouseMove(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy,
                                    NativeWindowId window) {
  SystemEvent event = MakeEvent(Kind::MouseMotion, Target(window));
  // The position is remembered because MouseButton and Wheel take none and report this one. The
  // deltas are the caller's own and are not worked out from the previous position.
  event.x = pointerX_ = x;
  event.y = pointerY_ = y;
  event.dx = dx;
  event.dy = dy;
  Queue(std::move(event));
}

void ScriptedEventSource::MouseButton(int button, bool down, int clicks, NativeWindowId window) {
  SystemEvent event = MakeEvent(down ? Kind::MouseButtonDown : Kind::MouseButtonUp, Target(window));
  event.button = button;
  event.clicks = clicks;
  event.x = pointerX_;
  event.y = pointerY_;
  Queue(std::move(event));
}

void ScriptedEventSource::Wheel(std::int32_t delta, NativeWindowId window) {
  SystemEvent event = MakeEvent(Kind::MouseWheel, Target(window));
  event.wheel = delta;
  event.x = pointerX_;
  event.y = pointerY_;
  Queue(std::move(event));
}

void ScriptedEventSource::Focus(bool gained, NativeWindowId window) {
  Queue(MakeEvent(gained ? Kind::FocusGained : Kind::FocusLost, Target(window)));
}

// Only reports a size: the stored window keeps its own. MoveNativeWindow is the one that changes
// the record and then calls this.
void ScriptedEventSource::Resize(std::int32_t width, std::int32_t height, NativeWindowId window) {
  SystemEvent event = MakeEvent(Kind::WindowResized, Target(window));
  event.width = width;
  event.height = height;
  Queue(std::move(event));
}

void ScriptedEventSource::Move(std::int32_t x, std::int32_t y, NativeWindowId window) {
  SystemEvent event = MakeEvent(Kind::WindowMoved, Target(window));
  event.x = x;
  event.y = y;
  Queue(std::move(event));
}

void ScriptedEventSource::Close(NativeWindowId window) { Queue(MakeEvent(Kind::WindowClose, Target(window))); }

void ScriptedEventSource::Quit() { Queue(MakeEvent(Kind::Quit, 0)); }

void ScriptedEventSource::Expose(NativeWindowId window) { Queue(MakeEvent(Kind::WindowExposed, Target(window))); }

void ScriptedEventSource::MouseLeave(NativeWindowId window) { Queue(MakeEvent(Kind::MouseLeft, Target(window))); }

void ScriptedEventSource::FillNativeWindow(NativeWindowId id, const Rect& rect, std::uint32_t color) {
  fills_.push_back(Fill{id, rect, color});
}

int ScriptedEventSource::ShowMessageBox(NativeWindowId owner, const std::wstring& text, const std::wstring& caption,
                                        unsigned type) {
  // Without a display the box counts as never shown, so it is neither recorded nor passed to
  // answerer_.
  if (!hasDisplay_) return 0;
  boxes_.push_back(ShownBox{owner, text, caption, type});
  return answerer_ ? answerer_(boxes_.back()) : DefaultAnswer(type);
}

bool ScriptedEventSource::SetNativeFullscreen(NativeWindowId id, bool fullscreen, int width, int height,
                                              int refreshRate) {
  Window* window = Find(id);
  if (window == nullptr) return false;
  DisplayMode mode;
  // The mode is sought before anything changes, so a failure leaves the window as it was and
  // queues nothing. The 0 accepts any colour depth.
  if (fullscreen && !FindNativeDisplayMode(DisplayMode{width, height, 0, refreshRate}, mode)) return false;
  window->fullscreen = fullscreen;
  if (fullscreen) lastMode_ = mode;
  SystemEvent resized = MakeEvent(Kind::WindowResized, id);
  // The window's own size is not overwritten by the mode's, so leaving can report it again. With
  // 800x600 as the smallest fitting mode, a 640x480 window asking for 640x480 reports 800x600 on
  // entering and 640x480 on leaving.
  resized.width = fullscreen ? mode.width : window->width;
  resized.height = fullscreen ? mode.height : window->height;
  Queue(std::move(resized));
  return true;
}

bool ScriptedEventSource::GetNativeDesktopMode(DisplayMode& mode) {
  if (modes_.empty()) return false;
  // The first entry of modes_ serves as the desktop mode, so the order of that list matters.
  mode = modes_.front();
  return true;
}

bool ScriptedEventSource::GetNativeCurrentMode(DisplayMode& mode) {
  for (const Window& window : windows_) {
    if (window.fullscreen) {
      mode = lastMode_;
      return true;
    }
  }
  return GetNativeDesktopMode(mode);
}

// The smallest mode at least the wanted size; of those, one of the wanted rate and bits when there is.
bool ScriptedEventSource::FindNativeDisplayMode(const DisplayMode& wanted, DisplayMode& found) {
  const DisplayMode* best = nullptr;
  const auto score = [&wanted](const DisplayMode& m) {
    // Tuples compare from left to right and false sorts before true: area decides first, then a
    // matching rate, then matching bits. For 640x480 at 60, a 640x480 mode at 75 beats 800x600 at
    // 60, since 307200 is less than 480000. A wanted rate or depth of 0 expresses no preference.
    return std::make_tuple(static_cast<long long>(m.width) * m.height,
                           wanted.refreshRate != 0 && m.refreshRate != wanted.refreshRate,
                           wanted.bitsPerPixel != 0 && m.bitsPerPixel != wanted.bitsPerPixel);
  };
  for (const DisplayMode& mode : modes_) {
    // Both sides must fit, not just the area: 1280x720 is passed over for a wanted 1024x768.
    if (mode.width < wanted.width || mode.height < wanted.height) continue;
    // The strict comparison leaves the earlier mode in place on a tie.
    if (best == nullptr || score(mode) < score(*best)) best = &mode;
  }
  if (best == nullptr) return false;
  found = *best;
  return true;
}

void ScriptedEventSource::SetNativeBordered(NativeWindowId id, bool bordered) {
  if (Window* window = Find(id)) window->bordered = bordered;
}

void ScriptedEventSource::MoveNativeWindow(NativeWindowId id, const Rect& rect, bool topmost) {
  Window* window = Find(id);
  if (window == nullptr) return;
  window->placement = rect;
  window->topmost = topmost;
  // A fullscreen window takes the new placement and topmost flag, but its size stays and no events
  // are queued.
  if (window->fullscreen) return;
  // The rectangle's right and bottom lie outside it: {10, 20, 650, 500} gives a move to 10, 20 and
  // then a resize to 640x480.
  window->width = rect.right - rect.left;
  window->height = rect.bottom - rect.top;
  Move(rect.left, rect.top, id);
  Resize(window->width, window->height, id);
}

void ScriptedEventSource::RaiseNativeWindow(NativeWindowId id) {
  if (Find(id) != nullptr) Focus(true, id);
}

NativeWindow ScriptedEventSource::RecreateNativeWindow(NativeWindowId id) {
  Window* old = Find(id);
  if (old == nullptr) return NativeWindow{};
  // Copied before DestroyNativeWindow, because old points into windows_ and does not survive the
  // erase. Everything but the id carries over, and no event is queued.
  Window made = *old;
  made.id = nextWindow_++;
  DestroyNativeWindow(id);
  windows_.push_back(made);
  // Destroying leaves lastWindow_ alone, so it can still be compared with the old id here and
  // moved on to the new one.
  if (lastWindow_ == id) lastWindow_ = made.id;
  ++recreations_;
  NativeWindow native;
  native.id = made.id;
  native.x = made.placement.left;
  native.y = made.placement.top;
  native.width = made.width;
  native.height = made.height;
  return native;
}

bool ScriptedEventSource::IsFullscreen(NativeWindowId id) const {
  // These queries pass the id through Target, as the input methods do, while the native methods
  // look up the exact id. A window that is not found answers false, or an empty Rect from
  // Placement.
  const Window* window = Find(Target(id));
  return window != nullptr && window->fullscreen;
}

bool ScriptedEventSource::IsBordered(NativeWindowId id) const {
  const Window* window = Find(Target(id));
  return window != nullptr && window->bordered;
}

Rect ScriptedEventSource::Placement(NativeWindowId id) const {
  const Window* window = Find(Target(id));
  return window != nullptr ? window->placement : Rect{};
}

bool ScriptedEventSource::IsTopmost(NativeWindowId id) const {
  const Window* window = Find(Target(id));
  return window != nullptr && window->topmost;
}

std::uint32_t ScriptedEventSource::AddJoystick(const std::wstring& name, std::vector<JoystickAxisType> axes, int buttons,
                                               int hats) {
  SystemEvent event = MakeEvent(Kind::JoystickAdded, 0);
  event.joystick.instance = nextJoystick_++;
  event.joystick.name = name;
  event.joystick.axes = std::move(axes);
  event.joystick.buttons = buttons;
  event.joystick.hats = hats;
  // Read out before the event is moved into the queue. The caller needs this number for the later
  // axis, hat, button and removal calls, none of which check that it was ever added.
  const std::uint32_t instance = event.joystick.instance;
  Queue(std::move(event));
  return instance;
}

void ScriptedEventSource::RemoveJoystick(std::uint32_t instance) {
  SystemEvent event = MakeEvent(Kind::JoystickRemoved, 0);
  event.joystick.instance = instance;
  Queue(std::move(event));
}

void ScriptedEventSource::JoystickAxis(std::uint32_t instance, int axis, std::int32_t value) {
  Queue(JoystickEvent(Kind::JoystickAxis, instance, axis, value));
}

// The value goes through unchanged, so give it in the form the SDL source uses: hundredths of
// degrees clockwise from up, 9000 for right, and -1 when centred.
void ScriptedEventSource::JoystickHat(std::uint32_t instance, int hat, std::int32_t value) {
  Queue(JoystickEvent(Kind::JoystickHat, instance, hat, value));
}

void ScriptedEventSource::JoystickButton(std::uint32_t instance, int button, bool down) {
  // Press and release differ only in the event's kind; the value is 0 for both.
  Queue(JoystickEvent(down ? Kind::JoystickButtonDown : Kind::JoystickButtonUp, instance, button, 0));
}

// The pointer leads into windows_, so it must not be kept across a call that adds or removes a
// window.
ScriptedEventSource::Window* ScriptedEventSource::Find(NativeWindowId id) {
  for (Window& window : windows_) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

const ScriptedEventSource::Window* ScriptedEventSource::Find(NativeWindowId id) const {
  for (const Window& window : windows_) {
    if (window.id == id) return &window;
  }
  return nullptr;
}

}  // namespace platform
