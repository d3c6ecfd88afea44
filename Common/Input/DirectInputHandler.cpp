#include "Input/DirectInputHandler.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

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

// The joystick's buffered events and present state for this poll; false when it cannot be read now.
template <class State>
bool Read(platform::InputDevice* device, Buffered& buffered, State& state) {
  if (device == nullptr || !Acquired(device->Acquire()) || platform::Failed(device->Poll()) ||
      platform::Failed(device->GetDeviceData(buffered.events, buffered.count))) {
    return false;
  }
  device->GetDeviceState(sizeof state, &state);
  return true;
}

// Drops a device's events not yet handed out: its present state replaces them.
template <class Pending, class Device>
void DropEvents(Pending& pending, Device device) {
  pending.erase(std::remove_if(pending.begin(), pending.end(), [device](const auto& event) { return event.device == device; }),
                pending.end());
}

void Append(InputCodes& codes, std::uint16_t key, std::uint8_t state) {
  codes.push_back(MakeInputCode(key, state));
  if (const std::uint16_t side = SideIndependentKey(key)) codes.push_back(MakeInputCode(side, state));
}

}  // namespace

DirectInputHandler::DirectInputHandler(platform::WindowHandle window)
    : InputHandler(window), doubleClickTime_(platform::GetDoubleClickTime()) {}

DirectInputHandler::~DirectInputHandler() { Release(); }

void DirectInputHandler::Release() {
  for (auto* device : {&keyboard_, &mouse_, &joystick_}) {
    if (*device) (*device)->Unacquire();
    device->reset();
  }
  holdsKeyboard_ = false;
  directInput_.reset();
  created_ = false;
  pending_.clear();
  keys_.fill(0);
  buttons_.fill(0);
  keyboardRead_ = mouseRead_ = false;
  doubleClickButton_ = -1;
  pointer_.reset();
}

bool DirectInputHandler::Create() {
  Release();
  if (platform::Failed(platform::DirectInput8Create(directInput_))) return false;

  // A device acquired here starts from its present state; one that is not, from the state it has
  // when it first is.
  if (!platform::Failed(directInput_->CreateDevice(platform::GUID_SysKeyboard, keyboard_))) {
    if (Prepare(*keyboard_, platform::DataFormat::Keyboard, window_) && NoteKeyboard(keyboard_->Acquire())) {
      keyboardRead_ = !platform::Failed(keyboard_->GetDeviceState(static_cast<std::uint32_t>(keys_.size()), keys_.data()));
    }
  }

  if (!platform::Failed(directInput_->CreateDevice(platform::GUID_SysMouse, mouse_))) {
    if (platform::Failed(mouse_->SetProperty(platform::DeviceProperty::AxisMode, platform::DIPROPAXISMODE_REL))) {
      mouse_.reset();
    } else if (Prepare(*mouse_, platform::DataFormat::Mouse2, window_) && mouse_->Acquire() == platform::DI_OK) {
      platform::MouseState2 state;
      mouseRead_ = !platform::Failed(mouse_->GetDeviceState(sizeof state, &state));
      std::copy(std::begin(state.buttons), std::end(state.buttons), buttons_.begin());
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
  characters_.push_back(static_cast<std::int16_t>(wParam));
  return true;
}

bool DirectInputHandler::Poll(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick, std::int16_t& character,
                              double) {
  codes.clear();
  mouse = {0, 0, 0};
  joystick = {0, 0, 0, 0};
  character = 0;
  if (!created_ && !Create()) return false;
  // The devices are read when everything read before has been handed out; until then each poll
  // takes the next step of what is waiting.
  const bool read = pending_.empty();
  if (read) {
    keyboardRead_ = ReadKeyboard();
    mouseRead_ = ReadMouse();
    SortPending();
  }
  int pressedKey = -1;
  int pressedButton = -1;
  TakeNextStep(codes, mouse, pressedKey, pressedButton);
  // What is down besides what was pressed in this step; a device that could not be read reports
  // nothing.
  if (keyboardRead_) {
    for (std::uint16_t key = 0; key < 256; ++key) {
      if ((keys_[key] & 0x80) != 0 && key != pressedKey) Append(codes, key, KeyHeld);
    }
  }
  if (mouseRead_) {
    for (std::uint16_t button = 0; button < 8; ++button) {
      if ((buttons_[button] & 0x80) != 0 && button != pressedButton) {
        codes.push_back(MakeInputCode(KeyMouseButton0 + button, KeyHeld));
      }
    }
  }
  for (std::uint16_t axis = 0; axis < 3; ++axis) {
    if (mouse[axis] != 0) codes.push_back(MakeInputCode(KeyAxisX + axis, KeyPressed));
  }
  if (read) PollJoystick(codes, mouse, joystick);
  if (!characters_.empty()) {
    character = characters_.front();
    characters_.pop_front();
  }
  return true;
}

// Keys pressed while the keyboard is not the program's are never seen as presses (only as held once
// it is taken), so the log says when it is taken and let go: whoever drives the program by its keys
// (the display tests) types once it holds the keyboard. True when it was just taken.
bool DirectInputHandler::NoteKeyboard(platform::HResult acquired) {
  if (acquired == platform::DI_OK) {
    debug::LogLine(L"Input: the keyboard is taken");
  } else if (holdsKeyboard_ && !Acquired(acquired)) {
    debug::LogLine(L"Input: the keyboard is let go");
  }
  holdsKeyboard_ = Acquired(acquired);
  return acquired == platform::DI_OK;
}

bool DirectInputHandler::ReadKeyboard() {
  if (!keyboard_) return false;
  const platform::HResult acquired = keyboard_->Acquire();
  NoteKeyboard(acquired);
  Buffered buffered;
  if (platform::Failed(keyboard_->Poll())) return false;
  const platform::HResult data = keyboard_->GetDeviceData(buffered.events, buffered.count);
  if (platform::Failed(data)) return false;
  std::uint8_t state[256] = {};
  keyboard_->GetDeviceState(sizeof state, state);
  if (acquired == platform::DI_OK || data == platform::DI_BUFFEROVERFLOW || !keyboardRead_) {
    DropEvents(pending_, Device::Keyboard);
    std::copy(std::begin(state), std::end(state), keys_.begin());
    return true;
  }
  for (std::uint32_t i = 0; i < buffered.count; ++i) pending_.push_back(Event{Device::Keyboard, buffered.events[i]});
  return true;
}

bool DirectInputHandler::ReadMouse() {
  if (!mouse_) return false;
  const platform::HResult acquired = mouse_->Acquire();
  // The pointer may move while the mouse is not the program's: its events no longer tell where it is.
  if (!Acquired(acquired)) {
    pointer_.reset();
    return false;
  }
  const bool fresh = acquired == platform::DI_OK;
  Buffered buffered;
  if (platform::Failed(mouse_->Poll())) return false;
  const platform::HResult data = mouse_->GetDeviceData(buffered.events, buffered.count);
  if (platform::Failed(data)) return false;
  // Read also when unused: a relative mouse's state sums the movement until it is read.
  platform::MouseState2 state;
  mouse_->GetDeviceState(sizeof state, &state);
  if (fresh || data == platform::DI_BUFFEROVERFLOW || !mouseRead_) {
    DropEvents(pending_, Device::Mouse);
    std::copy(std::begin(state.buttons), std::end(state.buttons), buttons_.begin());
    doubleClickButton_ = -1;
    pointer_.reset();
    return true;
  }
  for (std::uint32_t i = 0; i < buffered.count; ++i) pending_.push_back(Event{Device::Mouse, buffered.events[i]});
  return true;
}

// The two devices' events in the order they happened: their sequence numbers count over both.
void DirectInputHandler::SortPending() {
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Event& a, const Event& b) { return a.data.sequence < b.data.sequence; });
}

void DirectInputHandler::TakeNextStep(InputCodes& codes, MouseAxes& mouse, int& pressedKey, int& pressedButton) {
  while (!pending_.empty()) {
    const Event event = pending_.front();
    pending_.pop_front();
    pointer_ = event.data.pointer;
    const std::uint32_t offset = event.data.offset;
    if (event.device == Device::Keyboard) {
      const auto key = static_cast<std::uint16_t>(offset & 0xFF);
      const bool down = (event.data.data & 0x80) != 0;
      keys_[key] = down ? 0x80 : 0;
      Append(codes, key, down ? KeyPressed : KeyReleased);
      if (down) pressedKey = key;
      return;
    }
    if (offset >= platform::DIMOFS_BUTTON0) {
      if (offset >= platform::DIMOFS_BUTTON0 + 8) continue;
      MouseButton(event.data, codes, pressedButton);
      return;
    }
    const auto moved = static_cast<std::int32_t>(event.data.data);
    if (offset == platform::DIMOFS_Z) {
      // Wheels finer than a notch move by parts of one; they add up instead of being dropped.
      wheelRemainder_ += moved;
      const std::int32_t notches = wheelRemainder_ / platform::WHEEL_DELTA;
      wheelRemainder_ -= notches * platform::WHEEL_DELTA;
      mouse[2] += notches;
      if (EndsReport(event)) return;
      continue;
    }
    const bool x = offset == platform::DIMOFS_X;
    mouse[x ? 0 : 1] += moved;
    if (doubleClickButton_ != -1) (x ? travelX_ : travelY_) += moved;
    if (EndsReport(event)) return;
  }
}

bool DirectInputHandler::PolledPointer(platform::Point& pointer) const {
  if (!pointer_) return false;
  pointer = *pointer_;
  return true;
}

// Whether the movement of the mouse's report the event belongs to is all taken, and another report's
// movement, or a release, comes next: each report is a step of its own, as when the device is read as
// it reports (the game turns its camera a step for each report, however many came in one frame). A
// press after a report comes with it; a release never does: a drag's last report would then come
// with its end, and count for nothing, whenever the two were read together (on a busy machine).
bool DirectInputHandler::EndsReport(const Event& taken) const {
  if (pending_.empty()) return false;
  const Event& next = pending_.front();
  const bool axis = next.device == Device::Mouse && next.data.offset < platform::DIMOFS_BUTTON0;
  if (!axis) return (next.data.data & 0x80) == 0;
  return next.data.sequence != taken.data.sequence;
}

void DirectInputHandler::MouseButton(const platform::DeviceObjectData& data, InputCodes& codes, int& pressedButton) {
  const auto button = static_cast<std::int32_t>(data.offset - platform::DIMOFS_BUTTON0);
  const bool pressed = (data.data & 0x80) != 0;
  if (pressed && button != doubleClickButton_) doubleClickButton_ = -1;
  if (!pressed) {
    buttons_[static_cast<std::size_t>(button)] = 0;
    codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyMouseButton0 + button), KeyReleased));
    return;
  }
  buttons_[static_cast<std::size_t>(button)] = 0x80;
  pressedButton = button;
  // The time between the two presses as the events tell it, however late they are read.
  const std::uint32_t sinceClick = data.timeStamp - clickTime_;
  if (button == doubleClickButton_ && sinceClick <= doubleClickTime_ && std::abs(travelX_) < kDoubleClickTravel &&
      std::abs(travelY_) < kDoubleClickTravel) {
    codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyDoubleClick0 + button), KeyPressed));
    doubleClickButton_ = -1;
    return;
  }
  clickTime_ = data.timeStamp;
  doubleClickButton_ = button;
  travelX_ = travelY_ = 0;
  codes.push_back(MakeInputCode(static_cast<std::uint16_t>(KeyMouseButton0 + button), KeyPressed));
}

void DirectInputHandler::PollJoystick(InputCodes& codes, MouseAxes& mouse, JoystickAxes& joystick) {
  Buffered buffered;
  platform::JoystickState2 state;
  if (!Read(joystick_.get(), buffered, state)) return;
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
    pointer_ = platform::Point{cursor.x + joystick[2], cursor.y + joystick[3]};
  }
}

}  // namespace input
