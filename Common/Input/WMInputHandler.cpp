/*
 * Collects window messages into steps, movement totals and typed characters, and turns them into
 * key codes with a state whenever Poll is called. Between polls, steps_ holds the presses and
 * releases not yet reported, and held_ holds what is down after the last step handed out. Poll
 * copies held_, lays the next step over the copy and moves held_ on, so Pressed and Released last
 * one poll. Key code 0 stands for no key, and the codes used here stay below 256 because they
 * index held_.
 */
#include "Input/WMInputHandler.h"

#include <algorithm>
#include <array>

#include "Platform/Window/Window.h"

namespace input {
namespace {

struct VirtualKeyCode {
  std::uint8_t VirtualKey;
  std::uint16_t Code;
};

// Virtual key to key code, searched first to last. Shift, Ctrl and Alt are handled before the table
// is searched; the numeric pad without NumLock reports the navigation keys.
constexpr VirtualKeyCode kVirtualKeys[] = {
    {0x1B, 1},   {0x31, 2},   {0x32, 3},   {0x33, 4},   {0x34, 5},   {0x35, 6},   {0x36, 7},   {0x37, 8},
    {0x38, 9},   {0x39, 10},  {0x30, 11},  {0xBD, 12},  {0xBB, 13},  {0x08, 14},  {0x09, 15},  {0x51, 16},
    {0x57, 17},  {0x45, 18},  {0x52, 19},  {0x54, 20},  {0x59, 21},  {0x55, 22},  {0x49, 23},  {0x4F, 24},
    {0x50, 25},  {0xDB, 26},  {0xDD, 27},  {0x0D, 28},  {0xA2, 29},  {0x41, 30},  {0x53, 31},  {0x44, 32},
    {0x46, 33},  {0x47, 34},  {0x48, 35},  {0x4A, 36},  {0x4B, 37},  {0x4C, 38},  {0xBA, 39},  {0xDE, 40},
    {0xC0, 41},  {0xA0, 42},  {0xDC, 43},  {0x5A, 44},  {0x58, 45},  {0x43, 46},  {0x56, 47},  {0x42, 48},
    {0x4E, 49},  {0x4D, 50},  {0xBC, 51},  {0xBE, 52},  {0xBF, 53},  {0xA1, 54},  {0x6A, 55},  {0xA4, 56},
    {0x20, 57},  {0x14, 58},  {0x70, 59},  {0x71, 60},  {0x72, 61},  {0x73, 62},  {0x74, 63},  {0x75, 64},
    {0x76, 65},  {0x77, 66},  {0x78, 67},  {0x79, 68},  {0x90, 69},  {0x91, 70},  {0x67, 71},  {0x68, 72},
    {0x69, 73},  {0x6D, 74},  {0x64, 75},  {0x65, 76},  {0x66, 77},  {0x6B, 78},  {0x61, 79},  {0x62, 80},
    {0x63, 81},  {0x60, 82},  {0x6E, 83},  {0x7A, 87},  {0x7B, 88},  {0x7C, 100}, {0x7D, 101}, {0x7E, 102},
    {0x10, 128}, {0x11, 129}, {0x12, 130}, {0xA3, 157}, {0x6C, 179}, {0x6F, 181}, {0x2C, 183}, {0xA5, 184},
    {0x13, 197}, {0x24, 199}, {0x26, 200}, {0x21, 201}, {0x25, 203}, {0x27, 205}, {0x23, 207}, {0x28, 208},
    {0x22, 209}, {0x2D, 210}, {0x2E, 211}, {0x5B, 219}, {0x5C, 220}, {0x5D, 221},
};
static_assert(std::size(kVirtualKeys) == 110);

// Returns 0 for a virtual key that is not in the table, and Queue then leaves it out.
std::uint16_t CodeOfVirtualKey(platform::WParam virtualKey) {
  for (const VirtualKeyCode& entry : kVirtualKeys) {
    if (entry.VirtualKey == virtualKey) return entry.Code;
  }
  return 0;
}

std::uint8_t ScanCodeOf(platform::LParam lParam) { return static_cast<std::uint8_t>((lParam >> 16) & 0xFF); }
bool IsExtended(platform::LParam lParam) { return (lParam & platform::KF_EXTENDED_BIT) != 0; }

// The side key of a Shift, Ctrl or Alt message (0 when the scan code tells no side).
std::uint16_t SideKey(platform::WParam virtualKey, platform::LParam lParam) {
  // The extended bit tells the right Ctrl and Alt from the left ones but does not mark the right
  // Shift, so Shift is resolved from its scan code.
  switch (virtualKey) {
    case platform::VK_SHIFT:
      switch (platform::MapVirtualKey(ScanCodeOf(lParam), platform::MAPVK_VSC_TO_VK_EX)) {
        case platform::VK_LSHIFT:
          return KeyLShift;
        case platform::VK_RSHIFT:
          return KeyRShift;
        default:
          return 0;
      }
    case platform::VK_CONTROL:
      return IsExtended(lParam) ? KeyRCtrl : KeyLCtrl;
    case platform::VK_MENU:
      return IsExtended(lParam) ? KeyRAlt : KeyLAlt;
    default:
      return 0;
  }
}

std::uint16_t ModifierKey(platform::WParam virtualKey) {
  switch (virtualKey) {
    case platform::VK_SHIFT:
      return KeyShift;
    case platform::VK_CONTROL:
      return KeyCtrl;
    case platform::VK_MENU:
      return KeyAlt;
    default:
      return 0;
  }
}

}  // namespace

WMInputHandler::WMInputHandler(platform::WindowHandle window) : InputHandler(window) { ReadCursor(); }

// Mouse messages give client coordinates, so the starting point is taken in the same coordinates.
void WMInputHandler::ReadCursor() {
  platform::GetCursorPos(last_);
  platform::ScreenToClient(window_, last_);
}

// Each message that presses or releases keys is one step; a poll hands out one step.
void WMInputHandler::Queue(std::uint16_t first, std::uint16_t second, Change change) {
  // Zeros are skipped, so keys 0 and 30 make a one-key step, 128 and 42 a two-key step reported in
  // a single poll, and two zeros no step at all.
  Step step;
  step.change = change;
  for (const std::uint16_t key : {first, second}) {
    if (key != 0) step.keys[step.count++] = key;
  }
  if (step.count > 0) steps_.push_back(step);
}

bool WMInputHandler::IsWaiting(std::uint16_t key) const {
  for (const Step& step : steps_) {
    for (int i = 0; i < step.count; ++i) {
      if (step.keys[i] == key) return true;
    }
  }
  return false;
}

void WMInputHandler::KeyDown(platform::WParam virtualKey, platform::LParam lParam) {
  const std::uint16_t modifier = ModifierKey(virtualKey);
  std::uint16_t key = 0;
  if (modifier != 0) {
    key = SideKey(virtualKey, lParam);
    // Remembered so that Poll can notice an Alt whose key-up went to another window.
    if (key == KeyLAlt) leftAltDown_ = true;
    if (key == KeyRAlt) rightAltDown_ = true;
  } else {
    key = CodeOfVirtualKey(virtualKey);
  }
  if ((lParam & platform::KF_REPEAT_BIT) == 0) {
    Queue(modifier, key, Change::Press);
  } else {
    // An auto-repeat of a key already down: it stays Held instead of being pressed again.
    for (const std::uint16_t repeated : {modifier, key}) {
      // While a step for the key is waiting, held_ is left alone; otherwise a poll could report
      // Held before Pressed. A key that Reset forgot comes back here as Held, without a new press.
      if (repeated != 0 && !IsWaiting(repeated)) held_[repeated] = MakeInputCode(repeated, KeyHeld);
    }
  }
  platform::SetFocus(window_);
}

void WMInputHandler::KeyUp(platform::WParam virtualKey, platform::LParam lParam) {
  // Uses the same mapping as KeyDown, so that the release names the codes the press set in held_.
  // The Alt flags are left for Poll to clear.
  const std::uint16_t modifier = ModifierKey(virtualKey);
  const std::uint16_t key = modifier != 0 ? SideKey(virtualKey, lParam) : CodeOfVirtualKey(virtualKey);
  Queue(modifier, key, Change::Release);
}

void WMInputHandler::ButtonDown(std::uint16_t key) {
  Queue(key, 0, Change::Press);
  ++captureCount_;
  // With the capture, the button-up arrives here even if the pointer has left the window.
  platform::SetCapture(window_);
}

void WMInputHandler::ReleaseCapture() {
  if (--captureCount_ <= 0) platform::ReleaseCapture();
  captureCount_ = 0;
}

bool WMInputHandler::HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) {
  using namespace platform;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      KeyDown(wParam, lParam);
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      KeyUp(wParam, lParam);
      return true;
    case WM_CHAR:
      characters_.push_back(static_cast<std::int16_t>(wParam));
      return true;
    case WM_MOUSEMOVE: {
      const int x = XFromLParam(lParam);
      const int y = YFromLParam(lParam);
      // Moves add up between polls. From x 100 to 104 and back, dx_ ends at 0 but moved_[0] stays
      // true, so the axis code is still reported.
      if (x != last_.x) dx_ += x - last_.x, last_.x = x;
      if (y != last_.y) dy_ += y - last_.y, last_.y = y;
      if (dx_ != 0) moved_[0] = true;
      if (dy_ != 0) moved_[1] = true;
      return true;
    }
    case WM_LBUTTONDOWN:
      ButtonDown(KeyMouseButton0);
      return true;
    case WM_RBUTTONDOWN:
      ButtonDown(KeyMouseButton0 + 1);
      return true;
    case WM_MBUTTONDOWN:
      ButtonDown(KeyMouseButton0 + 2);
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // The messages of the three buttons lie three apart, so the right button gives 3 / 3 = 1 and
      // key code 241.
      Queue(static_cast<std::uint16_t>(KeyMouseButton0 + (message - WM_LBUTTONUP) / 3), 0, Change::Release);
      ReleaseCapture();
      return true;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
      Queue(static_cast<std::uint16_t>(KeyDoubleClick0 + (message - WM_LBUTTONDBLCLK) / 3), 0, Change::Click);
      ReleaseCapture();
      return true;
    case WM_MOUSEWHEEL: {
      // Wheels finer than a notch send parts of one; they add up instead of being dropped.
      wheelRemainder_ += WheelDeltaFromWParam(wParam);
      // Two movements of 80 make 160: one notch, with 40 kept. Division truncates toward zero, so
      // turning the other way works alike.
      const std::int32_t notches = wheelRemainder_ / WHEEL_DELTA;
      wheelRemainder_ -= notches * WHEEL_DELTA;
      wheel_ += notches;
      if (wheel_ != 0) moved_[2] = true;
      return true;
    }
    default:
      return false;
  }
}

bool WMInputHandler::Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
                          double) {
  codes.clear();
  mouse = {dx_, dy_, wheel_};
  joystick = {0, 0, 0, 0};
  // Zeroed once handed over, so that a movement is not reported by two polls.
  dx_ = dy_ = wheel_ = 0;
  character = 0;
  if (platform::GetFocus() != window_) {
    Reset();
    return true;
  }
  // Alt released while another window had the keys, as with Alt+Tab: no key-up ever came.
  if (rightAltDown_ || leftAltDown_) {
    std::uint8_t keys[256] = {};
    platform::GetKeyboardState(keys);
    // Only for a key still held with nothing about it waiting: a key-up that did come is not doubled.
    const auto released = [this](std::uint16_t side) {
      if (held_[side] != 0 && !IsWaiting(side)) Queue(KeyAlt, side, Change::Release);
    };
    if (rightAltDown_ && (keys[platform::VK_RMENU] & 0x80) == 0) {
      released(KeyRAlt);
      rightAltDown_ = false;
    }
    if (leftAltDown_ && (keys[platform::VK_LMENU] & 0x80) == 0) {
      released(KeyLAlt);
      leftAltDown_ = false;
    }
  }
  // What is held, with the next step's keys in their new state, in key-code order.
  std::array<InputCode, 256> report = held_;
  if (!steps_.empty()) {
    const Step step = steps_.front();
    steps_.pop_front();
    for (int i = 0; i < step.count; ++i) {
      const std::uint16_t key = step.keys[i];
      report[key] = MakeInputCode(key, step.change == Change::Release ? KeyReleased : KeyPressed);
      // The state for the next poll is stored already now. Key 30 reads Pressed in this poll, Held
      // until its release step, Released once, and is then absent. A double click goes straight to
      // 0, so its code shows in one poll.
      held_[key] = step.change == Change::Press ? MakeInputCode(key, KeyHeld) : 0;
    }
  }
  for (std::uint16_t axis = 0; axis < 3; ++axis) {
    // The axis codes go only into the copy, so an axis without new movement is missing from the
    // next report.
    if (moved_[axis]) report[KeyAxisX + axis] = MakeInputCode(KeyAxisX + axis, KeyPressed);
  }
  moved_ = {};
  // The index is the key code, so the codes come out ascending, which settles the last code of a
  // modifier group for GetModifierStates.
  for (InputCode code : report) {
    if (code != 0) codes.push_back(code);
  }
  if (!characters_.empty()) {
    character = characters_.front();
    characters_.pop_front();
  }
  return true;
}

bool WMInputHandler::SetWindow(platform::WindowHandle window) {
  window_ = window;
  // The new window may have another client origin; without a fresh starting point the next mouse
  // message would count the difference as movement.
  ReadCursor();
  return true;
}

// A key still down is unknown after this until an auto-repeat brings it back. Clearing held_ also
// keeps Poll from queuing a release for an Alt that was already forgotten.
void WMInputHandler::Reset() {
  steps_.clear();
  held_.fill(0);
  moved_ = {};
}

}  // namespace input
