#include "Platform/Window/SdlEventSource.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "Platform/Debug/Sinks.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Text/QuotedText.h"
#include "Platform/Window/InputTimes.h"
#include "Platform/Window/Keyboard.h"
#include "Platform/Window/SystemMessageBox.h"
#include "Platform/Window/Window.h"

namespace platform {
namespace {

using Kind = SystemEvent::Kind;

struct SdlScan {
  SDL_Scancode sdl;
  std::uint8_t scanCode;
};

// SDL's scan codes are USB usages; the keyboard device numbers keys by their set-1 scan code.
constexpr SdlScan kSdlScans[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_AUDIOMUTE, 0xA0}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_RGUI, 0xDC},
};

std::uint8_t ScanCodeOf(SDL_Scancode sdl) {
  static const std::array<std::uint8_t, SDL_NUM_SCANCODES> table = [] {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> result{};
    for (const SdlScan& entry : kSdlScans) result[entry.sdl] = entry.scanCode;
    return result;
  }();
  return sdl >= 0 && sdl < SDL_NUM_SCANCODES ? table[sdl] : 0;
}

// Letters, digits and punctuation follow the layout (the key's character); everything else follows
// the key's position. Keypad keys without NumLock are the navigation keys printed on them.
std::uint8_t VirtualKeyOf(const SDL_Keysym& key, std::uint8_t scanCode) {
  const SDL_Keycode code = key.sym;
  if (code >= SDLK_a && code <= SDLK_z) return static_cast<std::uint8_t>(code - SDLK_a + 'A');
  if (code >= SDLK_0 && code <= SDLK_9) return static_cast<std::uint8_t>(code);
  switch (code) {
    case SDLK_SEMICOLON:
      return VK_OEM_1;
    case SDLK_EQUALS:
      return VK_OEM_PLUS;
    case SDLK_COMMA:
      return VK_OEM_COMMA;
    case SDLK_MINUS:
      return VK_OEM_MINUS;
    case SDLK_PERIOD:
      return VK_OEM_PERIOD;
    case SDLK_SLASH:
      return VK_OEM_2;
    case SDLK_BACKQUOTE:
      return VK_OEM_3;
    case SDLK_LEFTBRACKET:
      return VK_OEM_4;
    case SDLK_BACKSLASH:
      return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
      return VK_OEM_6;
    case SDLK_QUOTE:
      return VK_OEM_7;
    default:
      break;
  }
  if ((key.mod & KMOD_NUM) == 0) {
    constexpr std::uint8_t kClear = 0x0C;
    switch (key.scancode) {
      case SDL_SCANCODE_KP_7:
        return VK_HOME;
      case SDL_SCANCODE_KP_8:
        return VK_UP;
      case SDL_SCANCODE_KP_9:
        return VK_PRIOR;
      case SDL_SCANCODE_KP_4:
        return VK_LEFT;
      case SDL_SCANCODE_KP_5:
        return kClear;
      case SDL_SCANCODE_KP_6:
        return VK_RIGHT;
      case SDL_SCANCODE_KP_1:
        return VK_END;
      case SDL_SCANCODE_KP_2:
        return VK_DOWN;
      case SDL_SCANCODE_KP_3:
        return VK_NEXT;
      case SDL_SCANCODE_KP_0:
        return VK_INSERT;
      case SDL_SCANCODE_KP_PERIOD:
        return VK_DELETE;
      default:
        break;
    }
  }
  return VirtualKeyFromScanCode(scanCode);
}

// Hat positions in hundredths of degrees clockwise from up; -1 when centred.
std::int32_t HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return -1;
  }
}

// SDL numbers buttons left, middle, right; windows and devices number them left, right, middle.
int ButtonOf(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return button - 1;  // the side buttons, 3 and 4
  }
}

// Which axes a joystick has. A game controller known to SDL names its axes: the left stick is X and Y,
// the right stick Z and Rz, the triggers Rx and Ry. Other joysticks report their axes in the order of
// the system's axis codes: X, Y, Z, Rx, Ry, Rz, then sliders.
std::vector<JoystickAxisType> AxisTypes(int deviceIndex, SDL_Joystick* joystick) {
  const int count = std::max(0, SDL_JoystickNumAxes(joystick));
  std::vector<JoystickAxisType> axes(static_cast<std::size_t>(count), JoystickAxisType::Slider);
  if (SDL_IsGameController(deviceIndex)) {
    if (SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex)) {
      const std::pair<SDL_GameControllerAxis, JoystickAxisType> named[] = {
          {SDL_CONTROLLER_AXIS_LEFTX, JoystickAxisType::X},         {SDL_CONTROLLER_AXIS_LEFTY, JoystickAxisType::Y},
          {SDL_CONTROLLER_AXIS_RIGHTX, JoystickAxisType::Z},        {SDL_CONTROLLER_AXIS_RIGHTY, JoystickAxisType::Rz},
          {SDL_CONTROLLER_AXIS_TRIGGERLEFT, JoystickAxisType::Rx}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, JoystickAxisType::Ry},
      };
      for (const auto& [axis, type] : named) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller, axis);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_AXIS && bind.value.axis >= 0 && bind.value.axis < count) {
          axes[static_cast<std::size_t>(bind.value.axis)] = type;
        }
      }
      SDL_GameControllerClose(controller);
      return axes;
    }
  }
  constexpr JoystickAxisType kOrder[] = {JoystickAxisType::X,  JoystickAxisType::Y,  JoystickAxisType::Z,
                                         JoystickAxisType::Rx, JoystickAxisType::Ry, JoystickAxisType::Rz};
  for (std::size_t i = 0; i < axes.size() && i < std::size(kOrder); ++i) axes[i] = kOrder[i];
  return axes;
}

bool IsOffscreenDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "offscreen") == 0;
}
bool IsDummyDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "dummy") == 0;
}

class SdlEventSource final : public EventSource {
 public:
  explicit SdlEventSource(bool joysticks) : joysticks_(joysticks) {}

  ~SdlEventSource() override {
    for (auto& entry : openJoysticks_) SDL_JoystickClose(entry.second);
    if (joysticks_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  NativeWindow CreateNativeWindow(const std::wstring& title, int width, int height) override {
    NativeWindow native;
    const std::string utf8 = WideToUtf8Lossy(title);
    SDL_Window* window = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (window == nullptr) {
      native.error = std::string("SDL could not create the window: ") + SDL_GetError();
      return native;
    }
    native.id = SDL_GetWindowID(window);
    SDL_GetWindowPosition(window, &native.x, &native.y);
    SDL_GetWindowSize(window, &native.width, &native.height);
    return native;
  }

  void DestroyNativeWindow(NativeWindowId id) override {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) SDL_DestroyWindow(window);
  }

  void ShowNativeWindow(NativeWindowId id, int command) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window == nullptr) return;
    switch (command) {
      case SW_HIDE:
        SDL_HideWindow(window);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        SDL_ShowWindow(window);
        SDL_MinimizeWindow(window);
        break;
      case SW_MAXIMIZE:
        SDL_ShowWindow(window);
        SDL_MaximizeWindow(window);
        break;
      case SW_RESTORE:
        SDL_RestoreWindow(window);
        break;
      default:
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        // SDL's offscreen driver has no keyboard focus to give: a window it shows would stay inactive
        // for ever, and the application draws and simulates nothing while inactive. It gets the
        // focus a desktop gives the window that was just shown.
        if (IsOffscreenDriver()) shownWithoutFocus_.push_back(id);
        break;
    }
  }

  void Pump(std::vector<SystemEvent>& events) override {
    for (const NativeWindowId id : shownWithoutFocus_) {
      if (SDL_GetWindowFromID(id) != nullptr) events.push_back(MakeEvent(Kind::FocusGained, id));
    }
    shownWithoutFocus_.clear();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_SYSWMEVENT) {
        NoteSystemTime(event.syswm.msg);
        continue;
      }
      const std::size_t first = events.size();
      Translate(event, events);
      // SDL stamps an event when this pump takes it from the system, in its own milliseconds: the
      // time it was read, where the system's raw event gives none.
      const std::uint32_t read = MillisecondsSinceStart() - (SDL_GetTicks() - event.common.timestamp);
      for (std::size_t i = first; i < events.size(); ++i) times_.Stamp(events[i], read);
    }
    // Whatever SDL makes later without a raw event of its own is not the last raw event's.
    times_.Forget();
  }

  void WarpCursor(std::int32_t x, std::int32_t y) override {
    SDL_WarpMouseGlobal(x, y);
    warpTarget_ = Point{x, y};
  }

  void CaptureMouse(bool capture) override { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

  void* NativeHandle(NativeWindowId id) const override { return SDL_GetWindowFromID(id); }

  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

  // SDL frees the cursors it still holds when its video system quits.
  void* CreateNativeCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY) override {
    SDL_Surface* image = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(argb), width, height, 32, width * 4,
                                                  0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (image == nullptr) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    return cursor;
  }
  void DestroyNativeCursor(void* cursor) override { SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor)); }
  void SetNativeCursor(void* cursor) override {
    SDL_SetCursor(cursor != nullptr ? static_cast<SDL_Cursor*>(cursor) : SDL_GetDefaultCursor());
  }

  void FillNativeWindow(NativeWindowId id, const Rect& rect, std::uint32_t color) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    // A window that a renderer draws into is the renderer's: its surface must not be taken.
    if (window == nullptr || (SDL_GetWindowFlags(window) & (SDL_WINDOW_OPENGL | SDL_WINDOW_VULKAN)) != 0) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_FillRect(surface, &area,
                 SDL_MapRGB(surface->format, static_cast<Uint8>(color >> 16), static_cast<Uint8>(color >> 8),
                            static_cast<Uint8>(color)));
    SDL_UpdateWindowSurface(window);
  }

  // The box's own process cannot make it modal over a window of this one: it stands alone.
  int ShowMessageBox(NativeWindowId /*owner*/, const std::wstring& text, const std::wstring& caption,
                     unsigned type) override {
    if (IsOffscreenDriver() || IsDummyDriver()) return 0;
    return ShowMessageBoxProcess(text, caption, type);
  }
  void CloseMessageBox() override { CloseSdlMessageBox(); }

  bool SetNativeFullscreen(NativeWindowId id, bool fullscreen, int width, int height, int refreshRate) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window == nullptr) return false;
    // Leaving gives the display its desktop mode back.
    if (!fullscreen) return SDL_SetWindowFullscreen(window, 0) == 0;
    SDL_DisplayMode closest{};
    if (!Closest(DisplayMode{width, height, 0, refreshRate}, closest)) return false;
    if (SDL_SetWindowDisplayMode(window, &closest) != 0) return false;
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
  }

  bool GetNativeDesktopMode(DisplayMode& mode) override {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return false;
    mode = ModeOf(desktop);
    return true;
  }

  bool GetNativeCurrentMode(DisplayMode& mode) override {
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(0, &current) != 0) return false;
    mode = ModeOf(current);
    return true;
  }

  bool FindNativeDisplayMode(const DisplayMode& wanted, DisplayMode& found) override {
    SDL_DisplayMode closest{};
    if (!Closest(wanted, closest)) return false;
    found = ModeOf(closest);
    return true;
  }

  // Without a window manager X maps the window again to change its frame, which takes the focus away:
  // the window that had it gets it back.
  void SetNativeBordered(NativeWindowId id, bool bordered) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window == nullptr) return;
    const bool focused = SDL_GetKeyboardFocus() == window;
    SDL_SetWindowBordered(window, bordered ? SDL_TRUE : SDL_FALSE);
    if (focused && SDL_GetKeyboardFocus() != window) SDL_SetWindowInputFocus(window);
  }

  void MoveNativeWindow(NativeWindowId id, const Rect& rect, bool topmost) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window == nullptr) return;
    SDL_SetWindowAlwaysOnTop(window, topmost ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowPosition(window, rect.left, rect.top);
    SDL_SetWindowSize(window, std::max(1, rect.right - rect.left), std::max(1, rect.bottom - rect.top));
  }

  void RaiseNativeWindow(NativeWindowId id) override {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window == nullptr) return;
    SDL_RaiseWindow(window);
    if (IsOffscreenDriver()) shownWithoutFocus_.push_back(id);
  }

  NativeWindow RecreateNativeWindow(NativeWindowId id) override {
    SDL_Window* old = SDL_GetWindowFromID(id);
    if (old == nullptr) return NativeWindow{};
    const Uint32 flags = SDL_GetWindowFlags(old);
    const std::string title = SDL_GetWindowTitle(old);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(old, &x, &y);
    SDL_GetWindowSize(old, &width, &height);
    SDL_DisplayMode mode{};
    const bool fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0 && SDL_GetWindowDisplayMode(old, &mode) == 0;
    // The new window is made under the OpenGL attributes set now: a format set on the old one goes with it.
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL |
                                              (flags & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP)));
    if (window == nullptr) return NativeWindow{};
    SDL_DestroyWindow(old);
    if (fullscreen) {
      SDL_SetWindowDisplayMode(window, &mode);
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    }
    NativeWindow native;
    native.id = SDL_GetWindowID(window);
    if ((flags & SDL_WINDOW_SHOWN) != 0) ShowNativeWindow(native.id, SW_SHOW);
    SDL_GetWindowPosition(window, &native.x, &native.y);
    SDL_GetWindowSize(window, &native.width, &native.height);
    return native;
  }

 private:
  static DisplayMode ModeOf(const SDL_DisplayMode& mode) {
    return DisplayMode{mode.w, mode.h, static_cast<int>(SDL_BYTESPERPIXEL(mode.format)) * 8, mode.refresh_rate};
  }

  // SDL's closest mode of the first display: the smallest at least the wanted size, nearest in rate,
  // of the wanted depth when there is one.
  static bool Closest(const DisplayMode& wanted, SDL_DisplayMode& closest) {
    SDL_DisplayMode mode{};
    mode.w = wanted.width;
    mode.h = wanted.height;
    mode.refresh_rate = wanted.refreshRate;
    mode.format = wanted.bitsPerPixel == 32   ? SDL_PIXELFORMAT_RGB888
                  : wanted.bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565
                                              : SDL_PIXELFORMAT_UNKNOWN;
    return SDL_GetClosestDisplayMode(0, &mode, &closest) != nullptr;
  }


  void Translate(const SDL_Event& event, std::vector<SystemEvent>& events) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const std::uint8_t scanCode = ScanCodeOf(event.key.keysym.scancode);
        if (scanCode == 0) break;
        SystemEvent out = MakeEvent(event.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp, event.key.windowID);
        out.scanCode = scanCode;
        out.virtualKey = VirtualKeyOf(event.key.keysym, scanCode);
        events.push_back(std::move(out));
        break;
      }
      case SDL_TEXTINPUT:
        for (wchar_t character : Utf8ToWideLossy(event.text.text)) {
          SystemEvent out = MakeEvent(Kind::Text, event.text.windowID);
          out.character = static_cast<char32_t>(character);
          events.push_back(std::move(out));
        }
        break;
      case SDL_MOUSEMOTION: {
        SystemEvent out = MakeEvent(Kind::MouseMotion, event.motion.windowID);
        out.x = event.motion.x;
        out.y = event.motion.y;
        out.dx = event.motion.xrel;
        out.dy = event.motion.yrel;
        if (warpTarget_ && IsAt(event.motion.windowID, out.x, out.y, *warpTarget_)) {
          out.dx = out.dy = 0;  // the program moved the pointer; the mouse did not move
          warpTarget_.reset();
        }
        events.push_back(std::move(out));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        SystemEvent out = MakeEvent(event.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseButtonDown : Kind::MouseButtonUp,
                                    event.button.windowID);
        out.button = ButtonOf(event.button.button);
        out.x = event.button.x;
        out.y = event.button.y;
        events.push_back(std::move(out));
        break;
      }
      case SDL_MOUSEWHEEL: {
        SystemEvent out = MakeEvent(Kind::MouseWheel, event.wheel.windowID);
        const float notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
        out.wheel = static_cast<std::int32_t>(std::lround(notches * 120.0f));
        if (out.wheel != 0) events.push_back(std::move(out));
        break;
      }
      case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window, events);
        break;
      case SDL_QUIT:
        events.push_back(MakeEvent(Kind::Quit, 0));
        break;
      case SDL_JOYDEVICEADDED:
        OpenJoystick(event.jdevice.which, events);
        break;
      case SDL_JOYDEVICEREMOVED: {
        auto it = openJoysticks_.find(event.jdevice.which);
        if (it == openJoysticks_.end()) break;
        SDL_JoystickClose(it->second);
        openJoysticks_.erase(it);
        events.push_back(JoystickEvent(Kind::JoystickRemoved, event.jdevice.which, 0, 0));
        break;
      }
      case SDL_JOYAXISMOTION:
        events.push_back(JoystickEvent(Kind::JoystickAxis, event.jaxis.which, event.jaxis.axis, event.jaxis.value));
        break;
      case SDL_JOYHATMOTION:
        events.push_back(JoystickEvent(Kind::JoystickHat, event.jhat.which, event.jhat.hat, HatAngle(event.jhat.value)));
        break;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        events.push_back(JoystickEvent(event.type == SDL_JOYBUTTONDOWN ? Kind::JoystickButtonDown : Kind::JoystickButtonUp,
                                       event.jbutton.which, event.jbutton.button, 0));
        break;
      default:
        break;
    }
  }

  void TranslateWindowEvent(const SDL_WindowEvent& event, std::vector<SystemEvent>& events) {
    SystemEvent out = MakeEvent(Kind::WindowMoved, event.windowID);
    switch (event.event) {
      case SDL_WINDOWEVENT_MOVED:
        out.x = event.data1;
        out.y = event.data2;
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.kind = Kind::WindowResized;
        out.width = event.data1;
        out.height = event.data2;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        out.kind = Kind::WindowMinimized;
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        out.kind = Kind::WindowMaximized;
        break;
      case SDL_WINDOWEVENT_RESTORED:
        out.kind = Kind::WindowRestored;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.kind = Kind::FocusGained;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        out.kind = Kind::FocusLost;
        break;
      case SDL_WINDOWEVENT_CLOSE:
        out.kind = Kind::WindowClose;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        out.kind = Kind::WindowExposed;
        break;
      case SDL_WINDOWEVENT_LEAVE:
        out.kind = Kind::MouseLeft;
        break;
      default:
        return;
    }
    events.push_back(std::move(out));
  }

  void OpenJoystick(int deviceIndex, std::vector<SystemEvent>& events) {
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) return;
    const SDL_JoystickID instance = SDL_JoystickInstanceID(joystick);
    if (!openJoysticks_.emplace(instance, joystick).second) {
      SDL_JoystickClose(joystick);  // already open: SDL counts the second opening
      return;
    }
    SystemEvent added = MakeEvent(Kind::JoystickAdded, 0);
    added.joystick.instance = static_cast<std::uint32_t>(instance);
    const char* name = SDL_JoystickName(joystick);
    added.joystick.name = Utf8ToWideLossy(name != nullptr ? name : "");
    added.joystick.axes = AxisTypes(deviceIndex, joystick);
    added.joystick.buttons = std::max(0, SDL_JoystickNumButtons(joystick));
    added.joystick.hats = std::max(0, SDL_JoystickNumHats(joystick));
    const int axes = static_cast<int>(added.joystick.axes.size());
    const int hats = added.joystick.hats;
    events.push_back(std::move(added));
    for (int axis = 0; axis < axes; ++axis) {
      events.push_back(JoystickEvent(Kind::JoystickAxis, instance, axis, SDL_JoystickGetAxis(joystick, axis)));
    }
    for (int hat = 0; hat < hats; ++hat) {
      events.push_back(JoystickEvent(Kind::JoystickHat, instance, hat, HatAngle(SDL_JoystickGetHat(joystick, hat))));
    }
  }

  // SDL hands each raw event of X to the program just before the events it makes from it; the input
  // ones carry the time the server gave them when they happened.
  void NoteSystemTime(const SDL_SysWMmsg* message) {
    times_.Forget();
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& raw = message->msg.x11.event;
    switch (raw.type) {
      case KeyPress:
        times_.Note(Kind::KeyDown, static_cast<std::uint32_t>(raw.xkey.time));
        break;
      case KeyRelease:
        times_.Note(Kind::KeyUp, static_cast<std::uint32_t>(raw.xkey.time));
        break;
      case ButtonPress:
        times_.Note(Kind::MouseButtonDown, static_cast<std::uint32_t>(raw.xbutton.time));
        break;
      case ButtonRelease:
        times_.Note(Kind::MouseButtonUp, static_cast<std::uint32_t>(raw.xbutton.time));
        break;
      case MotionNotify:
        times_.Note(Kind::MouseMotion, static_cast<std::uint32_t>(raw.xmotion.time));
        break;
      default:
        break;
    }
  }

  static bool IsAt(Uint32 windowId, int x, int y, Point screen) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (window == nullptr) return false;
    int left = 0;
    int top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    return left + x == screen.x && top + y == screen.y;
  }

  bool joysticks_;
  std::map<SDL_JoystickID, SDL_Joystick*> openJoysticks_;
  std::optional<Point> warpTarget_;
  InputTimes times_;
  // Windows shown on the offscreen driver, whose focus the next pump reports.
  std::vector<NativeWindowId> shownWithoutFocus_;
};

std::atomic<int> displayLostStatus{1};
std::atomic<void (*)(const char*)> displayLostNote{nullptr};

// Xlib's handler of a lost connection: it must not return (Xlib would exit()), and must not touch the
// display again.
int OnDisplayLost(Display* display) {
  const char* name = display != nullptr ? DisplayString(display) : "";
  if (auto note = displayLostNote.load()) note(name != nullptr ? name : "");
  _exit(displayLostStatus.load());
}

}  // namespace

std::unique_ptr<EventSource> CreateSdlEventSource(std::string& error) {
  // Closing the last window is a message to the program, not the end of it.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A display named in the environment that does not answer makes SDL go on to its windowless drivers,
  // and the program would run on unseen. A display server busy with other clients may turn a
  // connection away for a moment: it is tried again a few times, and then the program is told why.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool displayNamed = (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
  const bool driverNamed = SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr;
  // An X display named alone is looked for on X alone: the Wayland driver, which SDL tries next when X
  // does not answer, would only add its library's complaints about a session nobody named, a line for
  // each try, before the program could say which display it could not open.
  const bool xAlone = display != nullptr && *display != '\0' && (wayland == nullptr || *wayland == '\0') && !driverNamed;
  if (xAlone) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  for (int attempt = 1;; ++attempt) {
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!started && !xAlone) {
      error = std::string("SDL video could not start: ") + SDL_GetError();
      return nullptr;
    }
    if (started) {
      if (!displayNamed || driverNamed || !(IsOffscreenDriver() || IsDummyDriver())) break;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    constexpr int Attempts = 8;
    if (attempt == Attempts) {
      if (xAlone) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
      // Named as the environment has it, its start and end when it is long: what to do follows.
      const std::wstring named = Utf8ToWideLossy(display != nullptr && *display != '\0' ? display : wayland);
      error = "the display \"" + WideToUtf8Lossy(QuoteText(named, BoxQuoteLength)) + "\" could not be opened (" +
              std::to_string(Attempts) + " tries)";
      return nullptr;
    }
    SDL_Delay(100u << std::min(attempt, 4));
  }
  // The hint was this start's alone: a later one (the window system made again) reads the environment.
  if (xAlone) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  const char* current = SDL_GetCurrentVideoDriver();
  if (current != nullptr && std::strcmp(current, "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
  // The system's raw events tell when input happened; SDL's own stamps tell when it was read.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Joysticks are optional: without them the program still runs on keyboard and mouse.
  const bool joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
  return std::make_unique<SdlEventSource>(joysticks);
}

void SetDisplayLostExit(int status, void (*lost)(const char* display)) {
  displayLostNote = lost;
  displayLostStatus = status;
}

}  // namespace platform
