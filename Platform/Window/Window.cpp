/*
 * Keeps a Windows-style message loop over an event source; the windows, message queue, key states,
 * focus, capture, cursor position and display mode sit in one shared WindowSystem. PumpEvents
 * reads system events, Translate turns them into queued messages or messages sent at once,
 * PeekMessage hands out the queued ones and DispatchMessage runs the window's procedure. The mutex
 * is not recursive and procedures call back into these functions, so SendMessage and PumpEvents
 * copy what they need under the lock and let it go before calling out. Geometry and focus follow
 * the events the source reports, so a request to the source often shows in the records only after
 * a later pump.
 */
#include "Platform/Window/Window.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Window/Cursor.h"
#include "Platform/Window/Keyboard.h"
#include "Platform/Window/SdlEventSource.h"
#include "Platform/Window/SystemMessageBox.h"

namespace platform {
namespace {

// One window as the program's handle names it. Records live in a std::map, so a pointer to one
// stays good while others are added or erased, but only the mutex keeps that record itself from
// going.
struct WindowRecord {
  // Changes when RecreateWindow replaces the native window; the program's handle stays the same.
  NativeWindowId native = 0;
  // Empty stands for DefWindowProc, see SendMessage and GetWindowProcedure.
  WindowProcedure procedure;
  std::uint32_t classStyle = 0;
  // Empty for a window made with a procedure of its own; otherwise it keeps UnregisterClass from
  // removing the class.
  std::wstring className;
  // Set by an exposure, a resize and the change from hidden to shown; BeginPaint clears it and
  // UpdateWindow asks for it.
  bool needsPaint = false;
  // An exposure's WM_PAINT is waiting in the queue, so further exposures post no second one;
  // cleared when the message is taken.
  bool paintPosted = false;
  // Good for one WM_MOUSELEAVE: the message uses it up and TrackMouseLeave must ask again.
  bool trackingLeave = false;
  Point position;  // screen position of the client area
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  std::uint32_t style = WS_OVERLAPPEDWINDOW;  // without WS_VISIBLE, which `visible` holds
  // Whether the native window is full screen, and in which mode.
  bool nativeFullscreen = false;
  // The mode that was asked for, not the one the source found, so that it compares equal to
  // changedMode; default while not full screen.
  DisplayMode nativeMode;
};

// The two bits of a key's byte as GetKeyboardState hands them out: the high bit while the key is
// down, the low bit flipped at each new press.
constexpr std::uint8_t kDown = 0x80;
constexpr std::uint8_t kToggled = 0x01;

using KeyStates = std::array<std::uint8_t, 256>;

// Everything a message-loop thread of Windows keeps for its windows. One mutex guards it; it is never
// held while a window procedure, a listener or the event source runs.
struct WindowSystem {
  std::mutex mutex;
  std::unique_ptr<EventSource> source;
  // Keyed by the number behind the handle. Numbers count up and are not restarted even by
  // ResetWindowSystem, so a stale handle finds nothing instead of another window.
  std::map<std::uintptr_t, WindowRecord> windows;
  // Starts at 1 because key 0 would be the null handle.
  std::uintptr_t nextHandle = 1;
  // The messages of all windows together, oldest first; TranslateMessage alone puts one at the
  // front.
  std::deque<Message> queue;
  // WM_QUIT is this flag and not a queued message, which lets PeekMessage hand out matching
  // messages first.
  bool quitPosted = false;
  int quitCode = 0;
  // Key states as the events tell them (for translating) and as the messages taken from the queue
  // tell them (for GetKeyboardState): the program sees a key go up when it takes the key-up message.
  KeyStates keys{};
  KeyStates threadKeys{};
  // By scan code, so the two Shift keys are told apart; a key-down for a code already down is an
  // auto-repeat.
  std::array<bool, 256> scanDown{};
  // Where keys and text go. SetFocus moves it alone, so it can differ from the active window.
  WindowHandle focus = nullptr;
  WindowHandle active = nullptr;
  WindowHandle capture = nullptr;
  Point cursor;
  // Where SetCursorPos wants the pointer, until the next PumpEvents tells the source; of several
  // calls the last one counts.
  std::optional<Point> pendingWarp;
  std::vector<std::pair<int, SystemEventListener>> listeners;
  int nextListener = 1;
  std::string lastError;
  std::map<std::wstring, WindowClass> classes;
  // Class atoms run from 0xC000 to 0xFFFE; RegisterClass goes back to the start on reaching
  // 0xFFFF.
  std::uint16_t nextAtom = 0xC000;
  // The pointer shows while this is 0 or more, see ShowCursor.
  int cursorCount = 0;
  // The mode of the last full-screen change still in force.
  std::optional<DisplayMode> changedMode;
};

// A message the system sends: delivered once the lock is let go.
struct SentMessage {
  WindowHandle window;
  std::uint32_t id;
  WParam wParam;
  LParam lParam;
};

// Built at the first call, which the language makes safe to race for from several threads.
WindowSystem& System() {
  static WindowSystem system;
  return system;
}

// A handle is the map key in pointer form; it points at no memory and must not be read through.
WindowHandle ToHandle(std::uintptr_t key) { return reinterpret_cast<WindowHandle>(key); }
std::uintptr_t ToKey(WindowHandle window) { return reinterpret_cast<std::uintptr_t>(window); }

// The caller holds the mutex, and uses the record only while it does. A null handle gives nullptr
// like an unknown one, since no window has key 0.
WindowRecord* Find(WindowSystem& system, WindowHandle window) {
  auto it = system.windows.find(ToKey(window));
  return it != system.windows.end() ? &it->second : nullptr;
}

WindowHandle FindNative(WindowSystem& system, NativeWindowId native) {
  // Events of no window carry 0 and must not match a record.
  if (native == 0) return nullptr;
  for (const auto& [key, record] : system.windows) {
    if (record.native == native) return ToHandle(key);
  }
  return nullptr;
}

// The caller holds the mutex. The message is stamped with the time of posting.
void Post(WindowSystem& system, WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) {
  system.queue.push_back(Message{window, id, wParam, lParam, MillisecondsSinceStart()});
}

bool IsDown(const KeyStates& keys, std::uint8_t virtualKey) { return (keys[virtualKey] & kDown) != 0; }
bool IsDown(const WindowSystem& system, std::uint8_t virtualKey) { return IsDown(system.keys, virtualKey); }

// For a key starting at 0: press gives 0x81, release 0x01, the next press 0x80. A repeat passes
// press as false, or holding Caps Lock would flip its toggle over and over.
void SetKey(KeyStates& keys, std::uint8_t virtualKey, bool down, bool press) {
  std::uint8_t& state = keys[virtualKey];
  if (press) state ^= kToggled;
  state = static_cast<std::uint8_t>(down ? (state | kDown) : (state & ~kDown));
}

// Windows keeps a generic and a side-specific state for the three modifiers; the generic one is down
// while either side is.
void UpdateKeyState(KeyStates& keys, std::uint8_t virtualKey, std::uint8_t scanCode, bool down, bool press) {
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  bool isRight = false;
  switch (virtualKey) {
    case VK_SHIFT:
      // The right Shift is not an extended key, so its scan code 0x36 tells it; right Ctrl and
      // right Alt have the left one's code with bit 7 set.
      left = VK_LSHIFT, right = VK_RSHIFT, isRight = scanCode == 0x36;
      break;
    case VK_CONTROL:
      left = VK_LCONTROL, right = VK_RCONTROL, isRight = (scanCode & 0x80) != 0;
      break;
    case VK_MENU:
      left = VK_LMENU, right = VK_RMENU, isRight = (scanCode & 0x80) != 0;
      break;
    default:
      // Virtual key 0 means the layout gives the key none; there is no state to keep.
      if (virtualKey != 0) SetKey(keys, virtualKey, down, press);
      return;
  }
  SetKey(keys, isRight ? right : left, down, press);
  // After the side's own state, from which it is worked out: with both Shifts down, releasing the
  // left one leaves VK_RSHIFT down and therefore VK_SHIFT too.
  SetKey(keys, virtualKey, IsDown(keys, left) || IsDown(keys, right), press);
}

// Nothing is known of the keys while another program has them; the mouse buttons stay.
void ForgetKeys(KeyStates& keys) {
  for (int key = 0; key < 256; ++key) {
    // Only the down bit goes; the toggles (Caps Lock, Num Lock) keep their value.
    if (key != VK_LBUTTON && key != VK_RBUTTON && key != VK_MBUTTON) keys[key] &= ~kDown;
  }
}

// Reads the keys as the events tell them, so a mouse message carries the buttons and modifiers of
// the moment it was translated, not of the moment it is taken.
WParam MouseKeys(const WindowSystem& system) {
  WParam keys = 0;
  if (IsDown(system, VK_LBUTTON)) keys |= MK_LBUTTON;
  if (IsDown(system, VK_RBUTTON)) keys |= MK_RBUTTON;
  if (IsDown(system, VK_MBUTTON)) keys |= MK_MBUTTON;
  if (IsDown(system, VK_SHIFT)) keys |= MK_SHIFT;
  if (IsDown(system, VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

// Keys pressed with Alt (and not Ctrl, which makes AltGr) or F10 are system keys.
bool IsSystemKey(const WindowSystem& system, std::uint8_t virtualKey) {
  // VK_MENU is named by itself because on its release the Alt state is already up, and the key-up
  // must still be a system one.
  return virtualKey == VK_MENU || virtualKey == VK_F10 || (IsDown(system, VK_MENU) && !IsDown(system, VK_CONTROL));
}

void TranslateKey(WindowSystem& system, const SystemEvent& event, bool down) {
  // UpdateKeyState switches on the generic modifiers and finds the side from the scan code.
  const std::uint8_t virtualKey = GenericVirtualKey(event.virtualKey);
  // Read before it is overwritten: it separates a first press from an auto-repeat, for the toggle
  // as well as for the repeat bit below.
  const bool wasDown = system.scanDown[event.scanCode];
  system.scanDown[event.scanCode] = down;
  // Before the focus check, so the states stay right while no window has the focus, and before the
  // Alt and system key tests, which read them.
  UpdateKeyState(system.keys, virtualKey, event.scanCode, down, down && !wasDown);
  // Keys go to the focus window only: without focus the program never hears of them.
  if (system.focus == nullptr || virtualKey == 0) return;
  // Repeat count 1 in the low word and seven bits of scan code from bit 16; bit 7 travels as the
  // extended flag. Right Ctrl, 0x9D, gives 0x1D0001 plus KF_EXTENDED_BIT, and TakeMessage puts
  // 0x9D together again.
  LParam lParam = 1 | static_cast<LParam>(event.scanCode & 0x7F) << 16;
  if (event.scanCode & 0x80) lParam |= KF_EXTENDED_BIT;
  if (IsDown(system, VK_MENU)) lParam |= KF_ALTDOWN_BIT;
  // The bit says the key was down before the message: so on every key-up, and on a key-down only
  // when it repeats.
  if (down ? wasDown : true) lParam |= KF_REPEAT_BIT;
  if (!down) lParam |= KF_UP_BIT;
  const bool sys = IsSystemKey(system, virtualKey);
  const std::uint32_t id = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  Post(system, system.focus, id, virtualKey, lParam);
}

// Typed text travels as UTF-16 units, as the character messages of Windows carry it.
void TranslateText(WindowSystem& system, char32_t character) {
  if (system.focus == nullptr) return;
  // Values past the end of Unicode and lone surrogates are dropped, as they have no UTF-16 form.
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return;
  if (character >= 0x10000) {
    // Two messages, high unit first. U+1F600 leaves 0xF600: its upper bits 0x3D give 0xD83D, its
    // lower ten bits 0x200 give 0xDE00.
    const char32_t value = character - 0x10000;
    Post(system, system.focus, WM_CHAR, 0xD800 + (value >> 10), 1);
    Post(system, system.focus, WM_CHAR, 0xDC00 + (value & 0x3FF), 1);
  } else {
    Post(system, system.focus, WM_CHAR, character, 1);
  }
}

// Mouse messages go to the capture window, else to the window under the pointer, in its client
// coordinates.
void PostMouse(WindowSystem& system, WindowHandle window, std::uint32_t id) {
  WindowHandle target = system.capture != nullptr ? system.capture : window;
  const WindowRecord* record = Find(system, target);
  // Without a window to receive it the message is dropped.
  if (record == nullptr) return;
  // Under capture the pointer may be outside the target, so these can be negative: pointer at 500,
  // target's left edge at 520, x is -20.
  const int x = system.cursor.x - record->position.x;
  const int y = system.cursor.y - record->position.y;
  Post(system, target, id, MouseKeys(system), MakeLParam(x, y));
}

// Event positions are relative to the window the event names, which need not be the capture
// window; kept as screen coordinates, they can be turned into those of either.
void MoveCursor(WindowSystem& system, const WindowRecord& record, const SystemEvent& event) {
  system.cursor = Point{record.position.x + event.x, record.position.y + event.y};
}

void TranslateButton(WindowSystem& system, WindowHandle window, const WindowRecord& record, const SystemEvent& event,
                     bool down) {
  static constexpr std::uint8_t kButtonKeys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static constexpr std::uint32_t kDownIds[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  // The side buttons make no message and leave the stored cursor and key states alone; the
  // listeners still hear of them from PumpEvents.
  if (event.button < 0 || event.button > 2) return;
  MoveCursor(system, record, event);
  // Before PostMouse, whose key flags must include the button on a press and lack it on a release.
  SetKey(system.keys, kButtonKeys[event.button], down, down);
  std::uint32_t id = kDownIds[event.button];
  if (!down) {
    // Relies on the Windows numbering: for each button the up message follows the down message,
    // and the double click follows the up.
    id += 1;  // ...BUTTONUP
  } else if (event.clicks % 2 == 0) {
    // Every second click of a series counts as a double click, so four quick clicks give down,
    // double, down, double. The class style asked is that of the window that will get the message.
    const WindowRecord* target = Find(system, system.capture != nullptr ? system.capture : window);
    if (target != nullptr && (target->classStyle & CS_DBLCLKS) != 0) id += 2;  // ...BUTTONDBLCLK
  }
  PostMouse(system, window, id);
}

// Runs under the lock. What goes into sent reaches the procedure right after this event, ahead of
// the messages posted here, which wait to be taken.
void TranslateWindowEvent(WindowSystem& system, WindowHandle window, WindowRecord& record, const SystemEvent& event,
                          std::vector<SentMessage>& sent) {
  using Kind = SystemEvent::Kind;
  switch (event.kind) {
    case Kind::WindowMoved:
      record.position = Point{event.x, event.y};
      Post(system, window, WM_MOVE, 0, MakeLParam(event.x, event.y));
      break;
    case Kind::WindowResized:
      record.width = event.width;
      record.height = event.height;
      record.needsPaint = true;
      // While minimized the size is recorded but not announced; a restore or maximize sends it.
      if (!record.minimized) {
        Post(system, window, WM_SIZE, record.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
             MakeLParam(record.width, record.height));
      }
      break;
    case Kind::WindowMinimized:
      // The maximized flag stays as it was, so a window can be both; only a restore clears it.
      record.minimized = true;
      Post(system, window, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case Kind::WindowMaximized:
      record.minimized = false;
      record.maximized = true;
      Post(system, window, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(record.width, record.height));
      break;
    case Kind::WindowRestored:
      record.minimized = false;
      record.maximized = false;
      Post(system, window, WM_SIZE, SIZE_RESTORED, MakeLParam(record.width, record.height));
      break;
    case Kind::FocusGained: {
      const WindowHandle previous = system.focus;
      // The program as a whole becomes active only if none of its windows was; it must be tested
      // before active is set.
      if (system.active == nullptr) sent.push_back(SentMessage{window, WM_ACTIVATEAPP, 1, 0});
      system.active = window;
      system.focus = window;
      // A high word other than 0 tells the program that the window is minimized.
      Post(system, window, WM_ACTIVATE, WA_ACTIVE | (record.minimized ? WParam{1} << 16 : 0), 0);
      Post(system, window, WM_SETFOCUS, reinterpret_cast<WParam>(previous), 0);
      break;
    }
    case Kind::FocusLost:
      // Goes to the window with the message focus, which SetFocus may have moved to another one
      // than the event names.
      if (system.focus != nullptr) Post(system, system.focus, WM_KILLFOCUS, 0, 0);
      if (system.active == window || system.focus == window) {
        sent.push_back(SentMessage{window, WM_ACTIVATEAPP, 0, 0});
        Post(system, window, WM_ACTIVATE, WA_INACTIVE, 0);
        system.active = nullptr;
        system.focus = nullptr;
      }
      // Key-ups that happen elsewhere never arrive: what is down is unknown until keys come back.
      ForgetKeys(system.keys);
      // Otherwise a key held when the focus went would come back as a repeat: no toggle, and the
      // repeat bit set on its first press.
      system.scanDown.fill(false);
      break;
    case Kind::WindowClose:
      // Only a request: the window goes if its procedure passes the message on to DefWindowProc.
      Post(system, window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

// Turns one event into changes of state, posted messages and messages to send. Called with the
// lock held, hence sent: the caller delivers those once it has let the lock go.
void Translate(WindowSystem& system, const SystemEvent& event, std::vector<SentMessage>& sent) {
  using Kind = SystemEvent::Kind;
  // These need no window of their own: keys and text go to the focus window, and a quit concerns
  // the whole program.
  switch (event.kind) {
    case Kind::KeyDown:
      TranslateKey(system, event, true);
      return;
    case Kind::KeyUp:
      TranslateKey(system, event, false);
      return;
    case Kind::Text:
      TranslateText(system, event.character);
      return;
    case Kind::Quit:
      system.quitPosted = true;
      system.quitCode = 0;
      return;
    default:
      break;
  }
  const WindowHandle window = FindNative(system, event.window);
  WindowRecord* record = Find(system, window);
  // Joystick events, which name no window, and events of a window already destroyed end here; the
  // listeners still get them.
  if (record == nullptr) return;
  switch (event.kind) {
    case Kind::MouseMotion:
      MoveCursor(system, *record, event);
      // As on Windows, no cursor is asked for while the mouse is captured.
      if (system.capture == nullptr) {
        sent.push_back(SentMessage{window, WM_SETCURSOR, reinterpret_cast<WParam>(window),
                                   MakeLParam(HTCLIENT, WM_MOUSEMOVE)});
      }
      PostMouse(system, window, WM_MOUSEMOVE);
      break;
    case Kind::MouseLeft:
      if (record->trackingLeave) {
        record->trackingLeave = false;
        Post(system, window, WM_MOUSELEAVE, 0, 0);
      }
      break;
    case Kind::WindowExposed:
      record->needsPaint = true;
      // However many exposures come before the program looks, they share one WM_PAINT.
      if (!record->paintPosted) {
        record->paintPosted = true;
        Post(system, window, WM_PAINT, 0, 0);
      }
      break;
    case Kind::MouseButtonDown:
      TranslateButton(system, window, *record, event, true);
      break;
    case Kind::MouseButtonUp:
      TranslateButton(system, window, *record, event, false);
      break;
    case Kind::MouseWheel: {
      // The wheel turns what has the focus; its position is given on the screen.
      const WindowHandle target = system.focus != nullptr ? system.focus : window;
      // The wheel fills the high word as a signed 16-bit number: one notch towards the user, -120,
      // becomes 0xFF88. The cast to 16 bits keeps its sign from spilling over higher bits.
      const WParam wParam = (static_cast<WParam>(static_cast<std::uint16_t>(event.wheel)) << 16) | MouseKeys(system);
      Post(system, target, WM_MOUSEWHEEL, wParam, MakeLParam(system.cursor.x, system.cursor.y));
      break;
    }
    default:
      TranslateWindowEvent(system, window, *record, event, sent);
      break;
  }
}

void DestroyNative(WindowSystem& system, NativeWindowId native) {
  if (system.source != nullptr && native != 0) system.source->DestroyNativeWindow(native);
}

// A control character for the keys whose character Windows makes from the key itself.
char16_t ControlCharacter(const WindowSystem& system, WParam virtualKey) {
  switch (virtualKey) {
    case VK_BACK:
      return 0x08;
    case VK_TAB:
      return 0x09;
    case VK_RETURN:
      return 0x0D;
    case VK_ESCAPE:
      return 0x1B;
    default:
      break;
  }
  // Ctrl with a letter gives 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3. With Alt as well it is AltGr,
  // which types characters. The keys are those of the taken messages, so a Ctrl released since
  // does not spoil it.
  if (virtualKey >= 'A' && virtualKey <= 'Z' && IsDown(system.threadKeys, VK_CONTROL) &&
      !IsDown(system.threadKeys, VK_MENU)) {
    return static_cast<char16_t>(virtualKey - 'A' + 1);
  }
  // No control character for this key; other typing arrives as text events, see TranslateText.
  return 0;
}

// The program's view of the keys changes as it takes the messages that change them.
void TakeMessage(WindowSystem& system, const Message& message) {
  // Kept apart from the event states: with a press and a release both queued, the program still
  // finds the key down after taking the first.
  KeyStates& keys = system.threadKeys;
  const auto virtualKey = static_cast<std::uint8_t>(message.wParam);
  // Undoes the packing of TranslateKey, so that UpdateKeyState can tell left from right again.
  const auto scanCode = static_cast<std::uint8_t>(((message.lParam >> 16) & 0x7F) |
                                                  ((message.lParam & KF_EXTENDED_BIT) != 0 ? 0x80 : 0));
  switch (message.id) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A repeat keeps the key down without flipping its toggle.
      UpdateKeyState(keys, virtualKey, scanCode, true, (message.lParam & KF_REPEAT_BIT) == 0);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      UpdateKeyState(keys, virtualKey, scanCode, false, false);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      // A double click is a press like any other and flips the toggle too.
      SetKey(keys, VK_LBUTTON, message.id != WM_LBUTTONUP, message.id != WM_LBUTTONUP);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
      SetKey(keys, VK_RBUTTON, message.id != WM_RBUTTONUP, message.id != WM_RBUTTONUP);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
      SetKey(keys, VK_MBUTTON, message.id != WM_MBUTTONUP, message.id != WM_MBUTTONUP);
      break;
    case WM_ACTIVATE:
      // The counterpart of the forgetting at FocusLost, done when the program takes the message
      // that tells of it.
      if (LowWord(message.wParam) == WA_INACTIVE) ForgetKeys(keys);
      break;
    case WM_PAINT:
      // From here on an exposure may post a new WM_PAINT. That the window needs painting is still
      // noted until BeginPaint.
      if (WindowRecord* record = Find(system, message.window)) record->paintPosted = false;
      break;
    default:
      break;
  }
}

// The window's native id and the source that made it, read under the lock, for a call on the source
// made without it. False for an unknown window.
bool NativeTarget(WindowHandle window, NativeWindowId& native, EventSource*& source) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr || system.source == nullptr) return false;
  native = record->native;
  // A bare pointer used after the lock is gone. SetEventSource will not replace the source while a
  // window exists; ResetWindowSystem must not run during such a call.
  source = system.source.get();
  return true;
}

// Null until a source is installed or the first window makes one.
EventSource* CurrentSource() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.source.get();
}

bool SameMode(const DisplayMode& a, const DisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.refreshRate == b.refreshRate;
}

// Brings a window's native side to its style and the display mode in force: a popup window is full
// screen in a changed mode; any other window, or every one once the mode is restored, leaves full
// screen and has a frame as its style says.
void SyncFullScreen(WindowHandle window) {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  NativeWindowId native = 0;
  bool popup = false;
  bool wasFullscreen = false;
  std::optional<DisplayMode> mode;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = Find(system, window);
    if (record == nullptr || system.source == nullptr) return;
    source = system.source.get();
    native = record->native;
    popup = (record->style & WS_POPUP) != 0;
    wasFullscreen = record->nativeFullscreen;
    // Left empty for a window that is no popup, which below means leaving full screen.
    if (popup) mode = system.changedMode;
    // Already as wanted: asking the source again would be a needless change of mode.
    if (mode && wasFullscreen && SameMode(*mode, record->nativeMode)) return;
  }
  // A mode of the desktop's size needs no change: the popup window covers the screen as it is, which
  // also works where no window manager would take a window to full screen.
  DisplayMode found;
  DisplayMode desktop;
  // On a 1920x1080 desktop a mode of 1024x768 takes the popup to full screen, while 1920x1080 only
  // removes its frame. If the desktop's mode is unknown, a mode the source finds counts as another
  // size.
  const bool otherSize = mode && source->FindNativeDisplayMode(*mode, found) &&
                         !(source->GetNativeDesktopMode(desktop) && found.width == desktop.width &&
                           found.height == desktop.height);
  bool fullscreen = false;
  if (otherSize) {
    fullscreen = source->SetNativeFullscreen(native, true, mode->width, mode->height, mode->refreshRate);
  } else if (wasFullscreen) {
    source->SetNativeFullscreen(native, false, 0, 0, 0);
  }
  // Also the fallback when the source refuses full screen: the popup is then left without a frame.
  if (!fullscreen) source->SetNativeBordered(native, !popup);
  std::lock_guard<std::mutex> lock(system.mutex);
  // Looked up again, since the window may have been destroyed while the lock was let go.
  if (WindowRecord* record = Find(system, window)) {
    record->nativeFullscreen = fullscreen;
    // Noted for the early return above; after a refusal it stays default, so the next call tries
    // again.
    record->nativeMode = fullscreen ? *mode : DisplayMode{};
  }
}

void SyncAllFullScreen() {
  std::vector<WindowHandle> windows;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    // Handles are copied because SyncFullScreen takes the lock itself; one destroyed in the
    // meantime is skipped there.
    for (const auto& entry : system.windows) windows.push_back(ToHandle(entry.first));
  }
  for (WindowHandle window : windows) SyncFullScreen(window);
}

// A null window lets messages of any window through, and a range of 0 to 0 lets through any id;
// otherwise both ends belong to the range.
bool Matches(const Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last) {
  if (window != nullptr && message.window != window) return false;
  if (first == 0 && last == 0) return true;
  return message.id >= first && message.id <= last;
}

}  // namespace

std::uint16_t RegisterClass(const WindowClass& windowClass) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // 0 is the failure answer: an empty name, which CreateWindow reads as no class, or a name
  // already taken.
  if (windowClass.name.empty() || system.classes.count(windowClass.name) != 0) return 0;
  system.classes.emplace(windowClass.name, windowClass);
  if (system.nextAtom == 0xFFFF) system.nextAtom = 0xC000;
  return system.nextAtom++;
}

bool UnregisterClass(const std::wstring& name) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  if (system.classes.count(name) == 0) return false;
  for (const auto& entry : system.windows) {
    // A class in use stays registered.
    if (entry.second.className == name) return false;
  }
  system.classes.erase(name);
  return true;
}

WindowHandle CreateWindow(const WindowDesc& desc) {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  // Used when the description names no class; a registered class replaces both the procedure and
  // the style.
  WindowProcedure procedure = desc.procedure;
  std::uint32_t classStyle = desc.classStyle;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    if (!desc.className.empty()) {
      const auto found = system.classes.find(desc.className);
      if (found == system.classes.end()) {
        system.lastError = "the window class is not registered";
        return nullptr;
      }
      procedure = found->second.procedure;
      classStyle = found->second.style;
    }
    // The first window brings the SDL source with it. Made under the lock, so two threads cannot
    // each make one.
    if (system.source == nullptr) {
      std::string error;
      system.source = CreateSdlEventSource(error);
      if (system.source == nullptr) {
        system.lastError = error;
        return nullptr;
      }
    }
    source = system.source.get();
  }
  // Outside the lock; the record takes the position and size the source really gave, not those
  // asked for.
  NativeWindow native = source->CreateNativeWindow(desc.title, desc.clientWidth, desc.clientHeight);
  WindowHandle window = nullptr;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    if (native.id == 0) {
      system.lastError = native.error;
      return nullptr;
    }
    WindowRecord record;
    record.native = native.id;
    record.procedure = std::move(procedure);
    record.classStyle = classStyle;
    record.className = desc.className;
    record.position = Point{native.x, native.y};
    record.width = native.width;
    record.height = native.height;
    window = ToHandle(system.nextHandle++);
    system.windows.emplace(ToKey(window), std::move(record));
  }
  // The record is in place before this, so the procedure can already use the handle. An answer of
  // -1 refuses the window, which is then destroyed in the usual way, WM_DESTROY included.
  if (SendMessage(window, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(window);
    std::lock_guard<std::mutex> lock(system.mutex);
    system.lastError = "the window refused to be created";
    return nullptr;
  }
  return window;
}

// The text of the last failure; a later success does not clear it.
std::string LastWindowError() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.lastError;
}

bool DestroyWindow(WindowHandle window) {
  WindowSystem& system = System();
  if (!IsWindow(window)) return false;
  // Sent while the window still exists, so the procedure can ask about it one last time.
  SendMessage(window, WM_DESTROY, 0, 0);
  NativeWindowId native = 0;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = Find(system, window);
    if (record == nullptr) return false;  // destroyed while handling WM_DESTROY
    native = record->native;
    system.windows.erase(ToKey(window));
    // Messages still waiting for the window go with it, or the program would take messages for a
    // handle that no longer exists.
    system.queue.erase(std::remove_if(system.queue.begin(), system.queue.end(),
                                      [window](const Message& message) { return message.window == window; }),
                       system.queue.end());
    if (system.focus == window) system.focus = nullptr;
    if (system.active == window) system.active = nullptr;
    if (system.capture == window) system.capture = nullptr;
  }
  // After the lock is let go and with the record already gone, so events that still name this
  // native window find nothing.
  DestroyNative(system, native);
  return true;
}

// Returns whether the window was visible before, not whether the call worked; false can also mean
// an unknown window.
bool ShowWindow(WindowHandle window, int command) {
  WindowSystem& system = System();
  NativeWindowId native = 0;
  EventSource* source = nullptr;
  bool wasVisible = false;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = Find(system, window);
    if (record == nullptr) return false;
    wasVisible = record->visible;
    record->visible = command != SW_HIDE;
    // Makes an UpdateWindow right after the first show paint at once, without waiting for an
    // exposure.
    if (record->visible && !wasVisible) record->needsPaint = true;
    native = record->native;
    source = system.source.get();
  }
  source->ShowNativeWindow(native, command);
  return wasVisible;
}

bool IsWindow(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return Find(system, window) != nullptr;
}

bool IsIconic(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  return record != nullptr && record->minimized;
}

bool GetClientRect(WindowHandle window, Rect& rect) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  // Minimized, the client area is empty; the record keeps the size for the restore.
  rect = record->minimized ? Rect{} : Rect{0, 0, record->width, record->height};
  return true;
}

WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  WindowRecord* record = Find(system, window);
  if (record == nullptr) return {};
  // After the swap the parameter holds the old procedure, which the caller may chain to. It comes
  // back empty if the window used the default, where GetWindowProcedure would name DefWindowProc.
  std::swap(record->procedure, procedure);
  return procedure;
}

WindowProcedure GetWindowProcedure(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return WindowProcedure();
  // A caller can thus call the result for a known window without testing it.
  return record->procedure ? record->procedure : WindowProcedure(DefWindowProc);
}

void* GetNativeWindow(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr || system.source == nullptr) return nullptr;
  return system.source->NativeHandle(record->native);
}

namespace {

// Set by the signal handler, which may do nothing more; taken by the next look at the queue, and
// watched while the system's message box holds the thread that looks.
std::atomic<int> quitSignalled{0};
// A lock inside the atomic could be held by the very thread the handler interrupts, which would
// then wait for itself.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnQuitSignal(int) { quitSignalled.store(1); }

// Under the system's lock.
void TakeQuitSignal(WindowSystem& system) {
  // Takes the signal and clears it in one step; several signals since the last look count as one
  // quit.
  if (quitSignalled.exchange(0) == 0) return;
  system.quitPosted = true;
  system.quitCode = 0;
}

}  // namespace

bool PeekMessage(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last, std::uint32_t remove) {
  // Before the lock, as PumpEvents takes it too; procedures and listeners may run in here.
  PumpEvents();
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  TakeQuitSignal(system);
  for (auto it = system.queue.begin(); it != system.queue.end(); ++it) {
    if (!Matches(*it, window, first, last)) continue;
    // Copied first: erasing ends the life of the queued one.
    message = *it;
    if (remove & PM_REMOVE) {
      system.queue.erase(it);
      // Only for a message really taken; a look without PM_REMOVE leaves the program's key states
      // unchanged.
      TakeMessage(system, message);
    }
    return true;
  }
  // Reached when no queued message matches. A quit belongs to no window, so a call that names a
  // window does not see it.
  if (system.quitPosted && window == nullptr && ((first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last))) {
    // The cast by way of LParam keeps the sign of a negative exit code.
    message = Message{nullptr, WM_QUIT, static_cast<WParam>(static_cast<LParam>(system.quitCode)), 0,
                      MillisecondsSinceStart()};
    // Without PM_REMOVE the quit stays and is reported again.
    if (remove & PM_REMOVE) system.quitPosted = false;
    return true;
  }
  return false;
}

bool TranslateMessage(const Message& message) {
  switch (message.id) {
    case WM_KEYDOWN: {
      WindowSystem& system = System();
      std::lock_guard<std::mutex> lock(system.mutex);
      const char16_t character = ControlCharacter(system, message.wParam);
      if (character != 0) {
        // At the front, so that the character is taken next: with the key-up of Ctrl+C already
        // waiting, the program gets key-down, character 3, key-up. The mask keeps the repeat count
        // and the scan code and drops the flags.
        system.queue.push_front(
            Message{message.window, WM_CHAR, character, message.lParam & 0xFFFFFF, MillisecondsSinceStart()});
      }
      // True for a key message even when it made no character.
      return true;
    }
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      return true;
    default:
      return false;
  }
}

LResult DispatchMessage(const Message& message) {
  // Messages posted to no window, and WM_QUIT, have no procedure to go to.
  if (message.window == nullptr) return 0;
  return SendMessage(message.window, message.id, message.wParam, message.lParam);
}

bool PostMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // A null window is allowed: such a message is found only by a PeekMessage that names no window.
  if (window != nullptr && Find(system, window) == nullptr) return false;
  Post(system, window, id, wParam, lParam);
  return true;
}

// Runs the procedure at once on the calling thread, past the queue; 0 for an unknown window.
LResult SendMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) {
  WindowSystem& system = System();
  WindowProcedure procedure;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = Find(system, window);
    if (record == nullptr) return 0;
    // A copy, so the procedure may replace itself or destroy its window while it runs.
    procedure = record->procedure;
  }
  if (!procedure) return DefWindowProc(window, id, wParam, lParam);
  return procedure(window, id, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  system.quitPosted = true;
  // A later call replaces the code of a quit not yet taken.
  system.quitCode = exitCode;
}

void InstallQuitSignals() {
  // Zeroed, so SA_RESTART is not set: a blocking call these signals interrupt may return with
  // EINTR.
  struct sigaction action {};
  action.sa_handler = &OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

LResult DefWindowProc(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam) {
  switch (id) {
    case WM_CLOSE:
      DestroyWindow(window);
      break;
    case WM_PAINT:
      // Marks the window as painted; otherwise each UpdateWindow would send WM_PAINT again.
      BeginPaint(window);
      EndPaint(window);
      break;
    case WM_SYSKEYUP:
      // Sent through the window's procedure, so a program can act on the menu key; left to the
      // default, it does nothing.
      if (wParam == VK_MENU || wParam == VK_F10) SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
      break;
    case WM_SYSKEYDOWN:
      // Alt+F4 goes on as WM_SYSCOMMAND, then WM_CLOSE, then DestroyWindow, and the window's
      // procedure can stop it at each message.
      if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT) != 0) SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case WM_SYSCOMMAND:
      // There is no system menu to open; closing is the one command that does something.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

bool UpdateWindow(WindowHandle window) {
  WindowSystem& system = System();
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    const WindowRecord* record = Find(system, window);
    if (record == nullptr) return false;
    // Nothing to paint is a success as well; a hidden window keeps its need until it is shown.
    if (!record->needsPaint || !record->visible) return true;
  }
  SendMessage(window, WM_PAINT, 0, 0);
  return true;
}

bool BeginPaint(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  // Cleared at the start, so an exposure that comes during the painting asks for another one.
  record->needsPaint = false;
  return true;
}

// Nothing to finish: BeginPaint has already cleared the need to paint.
void EndPaint(WindowHandle) {}

bool FillClientRect(WindowHandle window, const Rect& rect, std::uint32_t color) {
  NativeWindowId native = 0;
  EventSource* source = nullptr;
  if (!NativeTarget(window, native, source)) return false;
  source->FillNativeWindow(native, rect, color);
  return true;
}

std::uint32_t GetWindowStyle(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return 0;
  return record->style | (record->visible ? WS_VISIBLE : 0u);
}

bool SetWindowStyle(WindowHandle window, std::uint32_t style) {
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    WindowRecord* record = Find(system, window);
    if (record == nullptr) return false;
    // Visibility changes through ShowWindow alone; GetWindowStyle adds the bit back from the
    // record.
    record->style = style & ~WS_VISIBLE;
  }
  // The popup bit decides about frame and full screen, so the native window must follow; after the
  // lock, which this takes itself.
  SyncFullScreen(window);
  return true;
}

bool GetDesktopDisplayMode(DisplayMode& mode) {
  EventSource* source = CurrentSource();
  // False also while there is no source, as before the first window.
  return source != nullptr && source->GetNativeDesktopMode(mode);
}

bool GetCurrentDisplayMode(DisplayMode& mode) {
  EventSource* source = CurrentSource();
  return source != nullptr && source->GetNativeCurrentMode(mode);
}

bool ChangeDisplayMode(const DisplayMode& mode) {
  EventSource* source = CurrentSource();
  DisplayMode found;
  // A mode the source cannot offer changes nothing.
  if (source == nullptr || !source->FindNativeDisplayMode(mode, found)) return false;
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    // Kept as asked for, for windows too that become popups later: SetWindowStyle brings them to
    // it.
    system.changedMode = mode;
  }
  SyncAllFullScreen();
  return true;
}

bool RestoreDisplayMode() {
  {
    WindowSystem& system = System();
    std::lock_guard<std::mutex> lock(system.mutex);
    // Without a mode in force, SyncFullScreen takes each window out of full screen.
    system.changedMode.reset();
  }
  SyncAllFullScreen();
  return true;
}

bool GetChangedDisplayMode(DisplayMode& mode) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  if (!system.changedMode) return false;
  mode = *system.changedMode;
  return true;
}

bool GetWindowRect(WindowHandle window, Rect& rect) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  // The client area on the screen, with no frame counted: at 100, 50 and 640x480 it is 100, 50,
  // 740, 530.
  rect = Rect{record->position.x, record->position.y, record->position.x + record->width,
              record->position.y + record->height};
  return true;
}

bool SetWindowPos(WindowHandle window, const Rect& rect, bool topmost) {
  NativeWindowId native = 0;
  EventSource* source = nullptr;
  if (!NativeTarget(window, native, source)) return false;
  // The record is left alone: position and size change when the source reports the move and the
  // resize.
  source->MoveNativeWindow(native, rect, topmost);
  return true;
}

bool GetScreenRect(Rect& rect) {
  DisplayMode mode;
  if (!GetCurrentDisplayMode(mode)) return false;
  rect = Rect{0, 0, mode.width, mode.height};
  return true;
}

// Knows this program's windows only: null while another program is in front.
WindowHandle GetForegroundWindow() { return GetActiveWindow(); }

bool SetForegroundWindow(WindowHandle window) {
  NativeWindowId native = 0;
  EventSource* source = nullptr;
  if (!NativeTarget(window, native, source)) return false;
  // A request: the active window changes when the source reports the focus gained.
  source->RaiseNativeWindow(native);
  return true;
}

bool RecreateWindow(WindowHandle window) {
  NativeWindowId native = 0;
  EventSource* source = nullptr;
  if (!NativeTarget(window, native, source)) return false;
  const NativeWindow made = source->RecreateNativeWindow(native);
  if (made.id == 0) return false;
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  // Events of the new native window now find this record, and handle, procedure and style carry
  // over.
  record->native = made.id;
  record->position = Point{made.x, made.y};
  record->width = made.width;
  record->height = made.height;
  return true;
}

bool TrackMouseLeave(WindowHandle window, bool cancel) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  record->trackingLeave = !cancel;
  return true;
}

int ShowCursor(bool show) {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  bool shownBefore = false;
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    shownBefore = system.cursorCount >= 0;
    // Calls add up, as on Windows. From 0, two hides give -1 and -2, and it takes two shows to
    // bring the pointer back.
    count = system.cursorCount += show ? 1 : -1;
    source = system.source.get();
  }
  // The source hears only of a crossing between -1 and 0, not of each count.
  if (source != nullptr && shownBefore != (count >= 0)) source->ShowCursor(count >= 0);
  return count;
}

// Takes the source's waiting events one at a time through translation, sending and listening. Its
// lists are local, so a procedure that looks for messages may pump again from inside.
void PumpEvents() {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  std::optional<Point> warp;
  std::vector<SystemEventListener> listeners;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    source = system.source.get();
    if (source == nullptr) return;
    // Takes the wanted position and leaves none, so each is carried out once.
    std::swap(warp, system.pendingWarp);
    // Copies, since a listener may add or remove listeners while it runs; one removed meanwhile
    // still hears the rest of this round.
    for (const auto& entry : system.listeners) listeners.push_back(entry.second);
  }
  // Before reading events, so the pointer is moved before the source is asked what happened.
  if (warp) source->WarpCursor(warp->x, warp->y);
  std::vector<SystemEvent> events;
  source->Pump(events);
  std::vector<SentMessage> sent;
  for (const SystemEvent& event : events) {
    {
      // Locked for each event anew: the procedures and listeners below take the lock themselves.
      std::lock_guard<std::mutex> lock(system.mutex);
      Translate(system, event, sent);
    }
    // Delivered before the next event is translated, so a procedure's changes, a new capture say,
    // already hold for it.
    for (const SentMessage& message : sent) SendMessage(message.window, message.id, message.wParam, message.lParam);
    sent.clear();
    // The listeners hear of the event once the pointer has moved with it: the input devices stamp
    // their events with that pointer.
    for (const SystemEventListener& listener : listeners) listener(event);
  }
  AnimateCursor();
}

bool GetKeyboardState(std::uint8_t* state) {
  if (state == nullptr) return false;
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // The caller's buffer must have room for 256 bytes, one for each virtual key.
  std::copy(system.threadKeys.begin(), system.threadKeys.end(), state);
  return true;
}

WindowHandle GetFocus() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.focus;
}

WindowHandle SetFocus(WindowHandle window) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowHandle previous = system.focus;
  // Null alone is a valid wish: no window gets keys then. For an unknown window the focus stays,
  // and the answer is null as if there had been none.
  if (window != nullptr && Find(system, window) == nullptr) return nullptr;
  if (window == previous) return previous;
  // The loser is told before the winner, each with the other's handle. The system's own focus is
  // not touched.
  if (previous != nullptr) Post(system, previous, WM_KILLFOCUS, reinterpret_cast<WParam>(window), 0);
  system.focus = window;
  if (window != nullptr) Post(system, window, WM_SETFOCUS, reinterpret_cast<WParam>(previous), 0);
  return previous;
}

WindowHandle GetActiveWindow() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.active;
}

WindowHandle SetCapture(WindowHandle window) {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  WindowHandle previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    // Null is refused too; ReleaseCapture is the way to end a capture.
    if (Find(system, window) == nullptr) return nullptr;
    previous = system.capture;
    system.capture = window;
    source = system.source.get();
  }
  // The source is asked to hold the mouse as well, so that movement outside the window can still
  // be reported.
  if (source != nullptr) source->CaptureMouse(true);
  return previous;
}

bool ReleaseCapture() {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    system.capture = nullptr;
    source = system.source.get();
  }
  if (source != nullptr) source->CaptureMouse(false);
  return true;
}

WindowHandle GetCapture() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.capture;
}

bool GetCursorPos(Point& point) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  point = system.cursor;
  return true;
}

bool SetCursorPos(int x, int y) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  system.cursor = Point{x, y};
  // GetCursorPos tells the new place at once, while the real pointer follows at the next pump.
  system.pendingWarp = system.cursor;
  return true;
}

bool ScreenToClient(WindowHandle window, Point& point) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  // With the client area at 100, 50, the screen point 130, 70 becomes 30, 20.
  point.x -= record->position.x;
  point.y -= record->position.y;
  return true;
}

bool ClientToScreen(WindowHandle window, Point& point) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  const WindowRecord* record = Find(system, window);
  if (record == nullptr) return false;
  point.x += record->position.x;
  point.y += record->position.y;
  return true;
}

// In milliseconds, the default of Windows. Clicks arrive already counted from the source, so
// nothing here measures with it.
std::uint32_t GetDoubleClickTime() { return 500; }

bool SetEventSource(std::unique_ptr<EventSource> source) {
  WindowSystem& system = System();
  std::unique_ptr<EventSource> previous;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    // Open windows hold native ids that mean nothing to another source.
    if (!system.windows.empty()) return false;
    // The old source lives until the function returns, so it is destroyed outside the lock and
    // after its cursors are forgotten.
    previous = std::move(system.source);
    system.source = std::move(source);
  }
  ForgetNativeCursors();
  return true;
}

EventSource* GetEventSource() {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  return system.source.get();
}

namespace {

// Shows the box; a quit signal while it is up closes it (close), and the box answers as a box closed
// without a button does: the program takes a quit signal whatever it is doing, a box included.
int ShowUntilQuit(const std::function<int()>& show, const std::function<void()>& close, unsigned type) {
  // A quit already waiting shows no box at all. The signal is only read here and below, not
  // cleared, so the next PeekMessage still reports the quit.
  if (quitSignalled.load() != 0) return CloseAnswer(type);
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  bool quit = false;
  // A second thread, because show holds the calling one until the box is answered.
  std::thread watcher([&] {
    std::unique_lock<std::mutex> guard(lock);
    while (!done) {
      // Again at every look: the box may come up after the signal came.
      if (quitSignalled.load() != 0) {
        quit = true;
        close();
      }
      // Looks every 20 milliseconds, since a signal handler may not notify a condition variable;
      // the end of the box wakes it sooner.
      wake.wait_for(guard, std::chrono::milliseconds(20));
    }
  });
  const int answer = show();
  {
    std::lock_guard<std::mutex> guard(lock);
    // Set under the lock, so the watcher cannot miss it between its test and its wait.
    done = true;
    // A signal the watcher had no time to see still closed the box.
    quit = quit || quitSignalled.load() != 0;
  }
  wake.notify_one();
  // The watcher uses this function's locals and must have ended before they go.
  watcher.join();
  return quit ? CloseAnswer(type) : answer;
}

}  // namespace

int ShowSystemMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
  WindowSystem& system = System();
  EventSource* source = nullptr;
  NativeWindowId native = 0;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    source = system.source.get();
    const WindowRecord* record = owner != nullptr ? Find(system, owner) : nullptr;
    // With no owner or an unknown one, the box goes to the window with the lowest handle, the
    // oldest one still open.
    if (record == nullptr && !system.windows.empty()) record = &system.windows.begin()->second;
    if (record != nullptr) native = record->native;
  }
  // Without a source the box comes from SDL directly, otherwise from the source. The source was
  // read once, so showing and closing use the same path.
  return ShowUntilQuit(
      [&] { return source == nullptr ? ShowSdlMessageBox(text, caption, type) : source->ShowMessageBox(native, text, caption, type); },
      [&] { source == nullptr ? CloseSdlMessageBox() : source->CloseMessageBox(); }, type);
}

int AddSystemEventListener(SystemEventListener listener) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  // Ids start at 1 and are not given out again, not even after ResetWindowSystem.
  const int id = system.nextListener++;
  system.listeners.emplace_back(id, std::move(listener));
  return id;
}

void RemoveSystemEventListener(int id) {
  WindowSystem& system = System();
  std::lock_guard<std::mutex> lock(system.mutex);
  auto& listeners = system.listeners;
  // An id that is unknown or already removed changes nothing.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [id](const auto& entry) { return entry.first == id; }),
                  listeners.end());
}

// Back to a state without windows, source or classes. Listeners stay, the counters for handles,
// atoms and listener ids run on, and a quit signal not yet taken is kept.
void ResetWindowSystem() {
  WindowSystem& system = System();
  std::unique_ptr<EventSource> source;
  std::map<std::uintptr_t, WindowRecord> windows;
  {
    std::lock_guard<std::mutex> lock(system.mutex);
    source = std::move(system.source);
    // Moved out, so the native windows can be destroyed without the lock; the procedures get no
    // WM_DESTROY.
    windows.swap(system.windows);
    system.queue.clear();
    system.quitPosted = false;
    system.quitCode = 0;
    system.keys.fill(0);
    system.threadKeys.fill(0);
    system.scanDown.fill(false);
    system.focus = system.active = system.capture = nullptr;
    system.cursor = Point{};
    system.pendingWarp.reset();
    system.lastError.clear();
    system.classes.clear();
    system.cursorCount = 0;
    system.changedMode.reset();
  }
  if (source != nullptr) {
    // While the source still lives: it is destroyed when the function returns, after the cursors
    // are forgotten.
    for (const auto& entry : windows) source->DestroyNativeWindow(entry.second.native);
  }
  ForgetNativeCursors();
}

}  // namespace platform
