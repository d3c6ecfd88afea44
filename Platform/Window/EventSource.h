#pragma once
// The native side of the window system: makes the native windows and reports the system's events.
// The window system owns one source at a time. The SDL source is made when the first window opens
// without one installed, so nothing needs a display until a window is opened; tests install a
// ScriptedEventSource and drive the program without a display.
//
// Every call comes from the thread that runs the message loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Window/Messages.h"
#include "Platform/Window/SystemEvent.h"

namespace platform {

// A display mode: size in pixels, bits per pixel (0: any), refresh rate in Hz (0: any).
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;
};

struct NativeWindow {
  NativeWindowId id = 0;  // 0: the window could not be made
  std::int32_t x = 0;     // screen position of the client area
  std::int32_t y = 0;
  std::int32_t width = 0;  // client size
  std::int32_t height = 0;
  std::string error;  // why it could not be made
};

class EventSource {
 public:
  virtual ~EventSource() = default;

  virtual NativeWindow CreateNativeWindow(const std::wstring& title, int width, int height) = 0;
  virtual void DestroyNativeWindow(NativeWindowId id) = 0;
  // SW_* command; the events it causes (focus, size) arrive through Pump.
  virtual void ShowNativeWindow(NativeWindowId id, int command) = 0;

  // Appends the events that arrived since the last call, in order.
  virtual void Pump(std::vector<SystemEvent>& events) = 0;

  // Moves the pointer to a screen position; the motion it causes is not device movement.
  virtual void WarpCursor(std::int32_t x, std::int32_t y) = 0;
  // Keeps mouse events coming while the pointer is outside the windows.
  virtual void CaptureMouse(bool capture) = 0;

  // The source's own object for a native window (the SDL window), for the code that draws into it.
  virtual void* NativeHandle(NativeWindowId) const { return nullptr; }

  // Shows or hides the pointer over the program's windows.
  virtual void ShowCursor(bool) {}
  // The system's colour cursor of an ARGB image (rows top first) with its hot spot; nullptr when the
  // system makes none. Cursors still held when the source goes are freed with it.
  virtual void* CreateNativeCursor(const std::uint32_t*, int, int, int, int) { return nullptr; }
  virtual void DestroyNativeCursor(void*) {}
  // Shows a cursor of CreateNativeCursor over the program's windows (nullptr: the system's arrow).
  virtual void SetNativeCursor(void*) {}
  // Fills a rectangle of the client area with an ARGB colour, where nothing else draws into the window.
  virtual void FillNativeWindow(NativeWindowId, const Rect&, std::uint32_t) {}
  // Full screen in the display mode closest to the size and rate, or back to a window in the desktop
  // mode. False when the system refuses; the size the window gets arrives as a resize event.
  virtual bool SetNativeFullscreen(NativeWindowId, bool, int, int, int) { return false; }
  // The mode the display started in, the one it shows now, and the available mode closest to a wanted
  // one (at least its size); false when the system tells none.
  virtual bool GetNativeDesktopMode(DisplayMode&) { return false; }
  virtual bool GetNativeCurrentMode(DisplayMode& mode) { return GetNativeDesktopMode(mode); }
  virtual bool FindNativeDisplayMode(const DisplayMode&, DisplayMode&) { return false; }
  // A frame and title bar, or none; ignored while the window is full screen.
  virtual void SetNativeBordered(NativeWindowId, bool) {}
  // Moves and sizes the client area (screen coordinates); the events arrive through Pump.
  virtual void MoveNativeWindow(NativeWindowId, const Rect&, bool) {}
  // Brings the window to the front and gives it the focus.
  virtual void RaiseNativeWindow(NativeWindowId) {}
  // Destroys the native window and makes one like it (title, place, size, frame, full screen, shown or
  // not); id 0 in the result when that fails, the old one then stays.
  virtual NativeWindow RecreateNativeWindow(NativeWindowId) { return NativeWindow{}; }

  // Whether the system has a keyboard and a mouse at all.
  virtual bool HasKeyboard() const { return true; }
  virtual bool HasMouse() const { return true; }

  // Shows the system's message box, modal over the native window (0: none), until it is closed; the
  // type is the MessageBox type word (its buttons, icon and default button). Returns the button that
  // closed it (IDOK, IDYES, ...; the type's close answer when it was closed without one), or 0 when
  // the system has no display to show one on.
  virtual int ShowMessageBox(NativeWindowId, const std::wstring&, const std::wstring&, unsigned) { return 0; }
  // Closes the box ShowMessageBox shows as a close request on it would (it then answers the type's
  // close answer); nothing when none is up. Called from another thread than the box's.
  virtual void CloseMessageBox() {}
};

// A source without a system behind it: the events are the ones a test queues, windows exist only as
// numbers, and focus is given to a window when it is shown (as a window manager would).
class ScriptedEventSource final : public EventSource {
 public:
  ScriptedEventSource() = default;

  NativeWindow CreateNativeWindow(const std::wstring& title, int width, int height) override;
  void DestroyNativeWindow(NativeWindowId id) override;
  void ShowNativeWindow(NativeWindowId id, int command) override;
  void Pump(std::vector<SystemEvent>& events) override;
  void WarpCursor(std::int32_t x, std::int32_t y) override;
  void CaptureMouse(bool capture) override { captured_ = capture; }
  void ShowCursor(bool show) override { cursorShown_ = show; }
  void* CreateNativeCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) override;
  void DestroyNativeCursor(void* cursor) override;
  void SetNativeCursor(void* cursor) override { shownCursor_ = cursor; }
  void FillNativeWindow(NativeWindowId id, const Rect& rect, std::uint32_t color) override;
  bool SetNativeFullscreen(NativeWindowId id, bool fullscreen, int width, int height, int refreshRate) override;
  bool GetNativeDesktopMode(DisplayMode& mode) override;
  bool GetNativeCurrentMode(DisplayMode& mode) override;
  bool FindNativeDisplayMode(const DisplayMode& wanted, DisplayMode& found) override;
  void SetNativeBordered(NativeWindowId id, bool bordered) override;
  void MoveNativeWindow(NativeWindowId id, const Rect& rect, bool topmost) override;
  void RaiseNativeWindow(NativeWindowId id) override;
  NativeWindow RecreateNativeWindow(NativeWindowId id) override;
  bool HasKeyboard() const override { return hasKeyboard_; }
  bool HasMouse() const override { return hasMouse_; }
  // With a display: the box is written down and answered at once (by the answerer, else with its
  // default button); without one, none is shown.
  int ShowMessageBox(NativeWindowId owner, const std::wstring& text, const std::wstring& caption,
                     unsigned type) override;

  // Events for the next Pump. Window-bound events go to the last window made unless one is given.
  void Queue(SystemEvent event);
  void KeyDown(std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window = 0);
  void KeyUp(std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window = 0);
  // One Text event per character.
  void Type(const std::u32string& text, NativeWindowId window = 0);
  // Moves the pointer to a client position; dx and dy are the device movement reported with it.
  void MouseMove(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, NativeWindowId window = 0);
  void MouseButton(int button, bool down, int clicks = 1, NativeWindowId window = 0);
  void Wheel(std::int32_t delta, NativeWindowId window = 0);
  void Focus(bool gained, NativeWindowId window = 0);
  void Resize(std::int32_t width, std::int32_t height, NativeWindowId window = 0);
  void Move(std::int32_t x, std::int32_t y, NativeWindowId window = 0);
  void Close(NativeWindowId window = 0);
  void Expose(NativeWindowId window = 0);
  void MouseLeave(NativeWindowId window = 0);
  void Quit();

  // A joystick with the given axes; returns its instance.
  std::uint32_t AddJoystick(const std::wstring& name, std::vector<JoystickAxisType> axes, int buttons, int hats);
  void RemoveJoystick(std::uint32_t instance);
  void JoystickAxis(std::uint32_t instance, int axis, std::int32_t value);
  void JoystickHat(std::uint32_t instance, int hat, std::int32_t value);
  void JoystickButton(std::uint32_t instance, int button, bool down);

  void SetHasKeyboard(bool has) { hasKeyboard_ = has; }
  void SetHasMouse(bool has) { hasMouse_ = has; }
  // Whether the system shows message boxes (a display); none by default, as on a headless machine.
  void SetHasDisplay(bool has) { hasDisplay_ = has; }
  // Answers the boxes shown from now on, as a player pressing a button would (the call is the time
  // the box is up); empty: the default button.
  struct ShownBox;
  void SetMessageBoxAnswerer(std::function<int(const ShownBox&)> answerer) { answerer_ = std::move(answerer); }

  // What the program did to the system.
  NativeWindowId LastWindow() const { return lastWindow_; }
  std::size_t OpenWindows() const { return windows_.size(); }
  bool Captured() const { return captured_; }
  const std::vector<Point>& Warps() const { return warps_; }
  bool CursorShown() const { return cursorShown_; }
  // The colour cursors made and not yet destroyed, and the one shown (nullptr: the arrow).
  struct NativeCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::uint32_t firstTexel = 0;
  };
  const std::map<void*, NativeCursor>& NativeCursors() const { return nativeCursors_; }
  void* ShownCursor() const { return shownCursor_; }
  struct Fill {
    NativeWindowId window;
    Rect rect;
    std::uint32_t color;
  };
  const std::vector<Fill>& Fills() const { return fills_; }
  struct ShownBox {
    NativeWindowId owner;
    std::wstring text;
    std::wstring caption;
    unsigned type;
  };
  const std::vector<ShownBox>& MessageBoxes() const { return boxes_; }
  // The display's modes, the first the desktop's (default: 1024 x 768, 32 bits, 60 Hz).
  void SetDisplayModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }
  // Whether the window is full screen, and the mode the last full-screen change gave the display.
  bool IsFullscreen(NativeWindowId window = 0) const;
  const DisplayMode& LastMode() const { return lastMode_; }
  // Whether the window has its frame, where it was placed last (screen rectangle of its client area)
  // and whether above the others; how many native windows were made again.
  bool IsBordered(NativeWindowId window = 0) const;
  Rect Placement(NativeWindowId window = 0) const;
  bool IsTopmost(NativeWindowId window = 0) const;
  int Recreations() const { return recreations_; }

 private:
  struct Window {
    NativeWindowId id = 0;
    bool visible = false;
    bool fullscreen = false;
    int width = 0;
    int height = 0;
    bool bordered = true;
    bool topmost = false;
    Rect placement;
  };
  Window* Find(NativeWindowId id);
  const Window* Find(NativeWindowId id) const;
  void Key(bool down, std::uint8_t scanCode, std::uint8_t virtualKey, NativeWindowId window);
  NativeWindowId Target(NativeWindowId window) const { return window != 0 ? window : lastWindow_; }

  std::vector<SystemEvent> pending_;
  std::vector<Window> windows_;
  std::vector<Point> warps_;
  NativeWindowId lastWindow_ = 0;
  NativeWindowId nextWindow_ = 1;
  std::uint32_t nextJoystick_ = 1;
  std::int32_t pointerX_ = 0;  // client position of the last move
  std::int32_t pointerY_ = 0;
  bool captured_ = false;
  bool cursorShown_ = true;
  std::map<void*, NativeCursor> nativeCursors_;
  std::uintptr_t nextNativeCursor_ = 1;
  void* shownCursor_ = nullptr;
  std::vector<Fill> fills_;
  std::vector<DisplayMode> modes_{DisplayMode{1024, 768, 32, 60}};
  DisplayMode lastMode_;
  int recreations_ = 0;
  bool hasKeyboard_ = true;
  bool hasMouse_ = true;
  bool hasDisplay_ = false;
  std::vector<ShownBox> boxes_;
  std::function<int(const ShownBox&)> answerer_;
};

}  // namespace platform
