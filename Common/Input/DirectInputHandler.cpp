#include "Input/DirectInputHandler.h"

#include <cstdlib>

#include "Foundation/common/Log.h"
#include "Platform/Window/Window.h"

namespace input {
namespace {

constexpr std::uint32_t kBufferSize = 32;
constexpr std::uint32_t kCooperation = platform::DISCL_NONEXCLUSIVE | platform::DISCL_FOREGROUND;
constexpr std::int32_t kDoubleClickTravel = 4;

bool Acquired(platform::HResult result) { return result == platform::DI_OK || result == platform::S_FALSE; }

// Sets a device up for buffered reads in the foreground of the window; false when a step fails.
bool Prepare(platform::InputDevice& device, platform::DataFormat format, platform::WindowHandle window) {
  return !platform::Failed(device.SetDataFormat(format)) &&
         !platform::Failed(device.SetProperty(platform::DeviceProperty::BufferSize, kBufferSize)) &&
         !platform::Failed(device.SetCooperativeLevel(window, kCooperation));
}

// The hat's directions (up, right, down, left) for a position in hundredths of degrees.
void HatDirections(std::int32_t position, bool (&directions)[4]) {
  if (position < 0) {
    directions[0] = directions[1] = directions[2] = directions[3] = false;
    return;
  }
  const double degrees = position / 100.0;
  directions[0] = degrees < 90.0 || degrees > 270.0;
  directions[1] = degrees > 0.0 && degrees < 180.0;
  directions[2] = degrees > 90.0 && degrees < 270.0;
  directions[3] = degrees > 180.0 && degrees < 360.0;
}

// Stick position 0..65535 to -3..4, 0 within 8191 of the centre.
std::int32_t StickAxis(std::int32_t value) { return (value - 32767) / 8192; }

struct Buffered {
  platform::DeviceObjectData events[kBufferSize];
  std::uint32_t count = kBufferSize;
};

// A device's buffered events and present state for this poll; false when it cannot be read now. The
// keyboard is read whatever its Acquire answers (kept in `answer` when given); the others must be acquired.
template <class State>
bool Read(platform::InputDevice* device, bool mustAcquire, Buffered& buffered, State& state,
          platform::HResult* answer = nullptr) {
  if (device == nullptr) return false;
  const platform::HResult acquired = device->Acquire();
  if (answer != nullptr) *answer = acquired;
  if ((mustAcquire && !Acquired(acquired)) || platform::Failed(device->Poll()) ||
      platform::Failed(device->GetDeviceData(buffered.events, buffered.count))) {
    return false;
  }
  device->GetDeviceState(sizeof state, &state);
  return true;
}

void Append(InputCodes& codes, std::uint16_t key, std::uint8_t state) {
  codes.push_back(MakeInputCode(key, state));
  if (const std::uint16_t side = SideIndependentKey(key)) codes.push_back(MakeInputCode(side, state));
}

}  // namespace

DirectInputHandler::DirectInputHandler(platform::WindowHandle window)
    : InputHandler(window), doubleClickTime_(platform::GetDoubleClickTime() * 0.001) {}

DirectInputHandler::~DirectInputHandler() { Release(); }

void DirectInputHandler::Release() {
  for (auto* device : {&keyboard_, &mouse_, &joystick_}) {
    if (*device) (*device)->Unacquire();
    device->reset();
  }
  holdsKeyboard_ = false;
  directInput_.reset();
  created_ = false;
}

bool DirectInputHandler::Create() {
  Release();
  if (platform::Failed(platform::DirectInput8Create(directInput_))) return false;

  if (!platform::Failed(directInput_->CreateDevice(platform::GUID_SysKeyboard, keyboard_))) {
    if (Prepare(*keyboard_, platform::DataFormat::Keyboard, window_)) NoteKeyboard(keyboard_->Acquire());
  }

  if (!platform::Failed(directInput_->CreateDevice(platform::GUID_SysMouse, mouse_))) {
    if (platform::Failed(mouse_->SetProperty(platform::DeviceProperty::AxisMode, platform::DIPROPAXISMODE_REL))) {
      mouse_.reset();
    } else if (Prepare(*mouse_, platform::DataFormat::Mouse2, window_)) {
      mouse_->Acquire();
    }
  }

  // The first attached joystick with the four stick axes; others are let go.
  directInput_->EnumDevices(
      platform::DeviceClass::GameController,
      [this](const platform::DeviceInstance& instance) {
        std::unique_ptr<platform::InputDevice> device;
        if (platform::Failed(directInput_->CreateDevice(instance.guidInstance, device))) return true;
        if (Prepare(*device, platform::DataFormat::Joystick2, window_)) device->Acquire();
        int axes = 0;
        device->EnumObjects([&axes](const platform::DeviceObjectInstance& object) {
          using platform::ObjectType;
          if (object.type == ObjectType::XAxis || object.type == ObjectType::YAxis || object.type == ObjectType::ZAxis ||
              object.type == ObjectType::RzAxis) {
            ++axes;
          }
          return true;
        });
        if (axes != 4) return true;
        joystick_ = std::move(device);
        return false;
      },
      platform::DIEDFL_ATTACHEDONLY);

  created_ = true;
  return true;
}

bool DirectInputHandler::SetWindow(platform::WindowHandle window) {
  window_ = window;
  return Create();
}

bool DirectInputHandler::HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam) {
  if (message != platform::WM_CHAR) return false;
  character_ = static_cast<std::int16_t>(wParam);
  return true;
}

bool DirectInputHandler::Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
                              double seconds) {
  codes.clear();
  mouse = {0, 0, 0};
  joystick = {0, 0, 0, 0};
  character = 0;
  if (!created_ && !Create()) return false;
  PollKeyboard(codes);
  PollMouse(codes, mouse, seconds);
  PollJoystick(codes, mouse, joystick);
  character = character_;
  character_ = 0;
  return true;
}

// Keys pressed while the keyboard is not the program's are never seen as presses (only as held once
// it is taken), so the log says when it is taken and let go: whoever drives the program by its keys
// (the display tests) types once it holds the keyboard.
void DirectInputHandler::NoteKeyboard(platform::HResult acquired) {
  if (acquired == platform::DI_OK) {
    debug::LogLine(L"Input: the keyboard is taken");
  } else if (holdsKeyboard_ && !Acquired(acquired)) {
    debug::LogLine(L"Input: the keyboard is let go");
  }
  holdsKeyboard_ = Acquired(acquired);
}

void DirectInputHandler::PollKeyboard(InputCodes& codes) {
  Buffered buffered;
  std::uint8_t state[256] = {};
  platform::HResult acquired = platform::DI_OK;
  const bool read = Read(keyboard_.get(), false, buffered, state, &acquired);
  if (keyboard_) NoteKeyboard(acquired);
  if (!read) return;
  const platform::DeviceObjectData* events = buffered.events;
  const std::uint32_t count = buffered.count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto key = static_cast<std::uint16_t>(events[i].offset & 0xFF);
    state[key] = 0;  // reported as pressed or released in this poll, not as held
    Append(codes, key, (events[i].data & 0x80) != 0 ? KeyPressed : KeyReleased);
  }
  for (std::uint16_t key = 0; key < 256; ++key) {
    if ((state[key] & 0x80) != 0) Append(codes, key, KeyHeld);
  }
}

void DirectInputHandler::PollMouse(InputCodes& codes, MouseAxes& mouse, double seconds) {
  Buffered buffered;
  platform::MouseState2 state;
  if (!Read(mouse_.get(), true, buffered, state)) return;
  const platform::DeviceObjectData* events = buffered.events;
  const std::uint32_t count = buffered.count;

  for (std::uint32_t i = 0; i < count; ++i) {
    if (events[i].offset < platform::DIMOFS_BUTTON0 || events[i].offset >= platform::DIMOFS_BUTTON0 + 8) continue;
    const auto button = static_cast<std::int32_t>(events[i].offset - platform::DIMOFS_BUTTON0);
    const bool pressed = (events[i].data & 0x80) != 0;
    if (pressed && button != doubleClickButton_) doubleClickButton_ = -1;
    if (!pressed) {
      codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyMouseButton0 + button), KeyReleased));
    } else if (button == doubleClickButton_ && clickTime_ <= doubleClickTime_ && std::abs(travelX_) < kDoubleClickTravel &&
               std::abs(travelY_) < kDoubleClickTravel) {
      state.buttons[button] = 0;
      codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyDoubleClick0 + button), KeyPressed));
      doubleClickButton_ = -1;
    } else {
      clickTime_ = 0.0;
      doubleClickButton_ = button;
      travelX_ = travelY_ = 0;
      state.buttons[button] = 0;
      codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyMouseButton0 + button), KeyPressed));
    }
  }

  mouse[0] += state.lX;
  mouse[1] += state.lY;
  // Wheels finer than a notch move by parts of one; they add up instead of being dropped.
  wheelRemainder_ += state.lZ;
  const std::int32_t notches = wheelRemainder_ / platform::WHEEL_DELTA;
  wheelRemainder_ -= notches * platform::WHEEL_DELTA;
  mouse[2] += notches;
  if (doubleClickButton_ != -1) {
    clickTime_ += seconds;
    travelX_ += mouse[0];
    travelY_ += mouse[1];
  }
  for (std::uint16_t button = 0; button < 8; ++button) {
    if ((state.buttons[button] & 0x80) != 0) codes.push_back(MakeInputCode(KeyMouseButton0 + button, KeyHeld));
  }
  for (std::uint16_t axis = 0; axis < 3; ++axis) {
    if (mouse[axis] != 0) codes.push_back(MakeInputCode(KeyAxisX + axis, KeyPressed));
  }
}

void DirectInputHandler::PollJoystick(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick) {
  Buffered buffered;
  platform::JoystickState2 state;
  if (!Read(joystick_.get(), true, buffered, state)) return;
  const platform::DeviceObjectData* events = buffered.events;
  const std::uint32_t count = buffered.count;

  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t offset = events[i].offset;
    if (offset < platform::DIJOFS_BUTTON0 || offset >= platform::DIJOFS_BUTTON0 + 16) continue;
    const auto key = static_cast<std::uint16_t>(KeyJoyButton0 + (offset - platform::DIJOFS_BUTTON0));
    codes.push_back(MakeInputCode(key, (events[i].data & 0x80) != 0 ? KeyPressed : KeyReleased));
  }
  for (std::uint16_t button = 0; button < 16; ++button) {
    if ((state.buttons[button] & 0x80) != 0) codes.push_back(MakeInputCode(KeyJoyButton0 + button, KeyHeld));
  }

  const std::uint32_t pov = state.pov[0];
  const std::int32_t hat = (pov & 0xFFFFu) == 0xFFFFu ? -1 : static_cast<std::int32_t>(pov);
  bool now[4];
  bool before[4];
  HatDirections(hat, now);
  HatDirections(previousHat_, before);
  for (std::uint16_t direction = 0; direction < 4; ++direction) {
    const auto key = static_cast<std::uint16_t>(KeyJoyPovUp + direction);
    if (now[direction]) {
      codes.push_back(MakeInputCode(key, before[direction] ? KeyHeld : KeyPressed));
    } else if (before[direction]) {
      codes.push_back(MakeInputCode(key, KeyReleased));
    }
  }
  previousHat_ = hat;

  joystick = {StickAxis(state.lX), StickAxis(state.lY), StickAxis(state.lZ), StickAxis(state.lRz)};
  if (joystick[0] != 0) codes.push_back(MakeInputCode(KeyJoyLX, KeyPressed));
  if (joystick[1] != 0) codes.push_back(MakeInputCode(KeyJoyLY, KeyPressed));
  if (joystick[2] != 0) codes.push_back(MakeInputCode(KeyAxisX, KeyPressed));
  if (joystick[3] != 0) codes.push_back(MakeInputCode(KeyAxisY, KeyPressed));
  if (joystick[2] != 0 || joystick[3] != 0) {
    mouse[0] += joystick[2];
    mouse[1] += joystick[3];
    platform::Point cursor;
    platform::GetCursorPos(cursor);
    platform::SetCursorPos(cursor.x + joystick[2], cursor.y + joystick[3]);
  }
}

}  // namespace input
