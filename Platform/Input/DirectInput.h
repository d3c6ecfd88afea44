#pragma once
// Input devices in the shape of the DirectInput subset the game's input handler calls: the system
// keyboard and mouse and the attached joysticks, each with a data format, buffered {offset, data}
// events and an immediate state, acquired for a window.
//
// The devices are fed by the window system's events (SDL or scripted) on the message-loop thread and
// read by the input thread; one small lock guards both sides. A device set to the foreground level
// hears nothing while its window is not the active one: it loses its acquisition when the window loses
// the focus and cannot be acquired again until the window has it back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Window/Messages.h"

namespace platform {

// Results: negative values are failures.
using HResult = std::int32_t;
constexpr HResult DI_OK = 0;
constexpr HResult S_FALSE = 1;            // Acquire of an acquired device
constexpr HResult DI_BUFFEROVERFLOW = 1;  // events were lost: the buffer was full
constexpr HResult DIERR_OTHERAPPHASPRIO = static_cast<HResult>(0x80070005u);  // the window is not active
constexpr HResult DIERR_NOTACQUIRED = static_cast<HResult>(0x8007000Cu);
constexpr HResult DIERR_NOTINITIALIZED = static_cast<HResult>(0x80070015u);
constexpr HResult DIERR_INPUTLOST = static_cast<HResult>(0x8007001Eu);  // acquisition was taken away
constexpr HResult DIERR_INVALIDPARAM = static_cast<HResult>(0x80070057u);
constexpr HResult DIERR_ACQUIRED = static_cast<HResult>(0x800700AAu);  // not allowed while acquired
constexpr HResult DIERR_DEVICENOTREG = static_cast<HResult>(0x80040154u);
constexpr HResult DIERR_NOTBUFFERED = static_cast<HResult>(0x80040207u);
constexpr bool Failed(HResult result) { return result < 0; }

// Device identities: the system keyboard and mouse, and one per joystick while it is attached.
using DeviceGuid = std::uint32_t;
constexpr DeviceGuid GUID_SysKeyboard = 1;
constexpr DeviceGuid GUID_SysMouse = 2;

enum class DeviceClass : std::uint8_t { All, Keyboard, Pointer, GameController };
constexpr std::uint32_t DIEDFL_ATTACHEDONLY = 1;

struct DeviceInstance {
  DeviceGuid guidInstance = 0;
  DeviceClass deviceClass = DeviceClass::All;
  std::wstring name;
};

// c_dfDIKeyboard (256 key bytes), c_dfDIMouse2 (MouseState2), c_dfDIJoystick2 (JoystickState2).
enum class DataFormat : std::uint8_t { Keyboard, Mouse2, Joystick2 };

// Cooperative levels: one of exclusive or non-exclusive, one of foreground or background.
constexpr std::uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr std::uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr std::uint32_t DISCL_FOREGROUND = 0x4;
constexpr std::uint32_t DISCL_BACKGROUND = 0x8;

enum class DeviceProperty : std::uint8_t {
  BufferSize,  // events kept between reads; 0 (the start) keeps none
  AxisMode,    // DIPROPAXISMODE_ABS or DIPROPAXISMODE_REL
};
constexpr std::uint32_t DIPROPAXISMODE_ABS = 0;
constexpr std::uint32_t DIPROPAXISMODE_REL = 1;

// One buffered event: the offset of the changed field in the device's state and its new value (keys
// and buttons 0x80 down, 0 up; relative axes the movement, absolute axes the position), and where the
// system's pointer stood once it had happened. The pointer the system shows now may be ahead of the
// events read so far (it moves with each event before the devices get it, and the devices are read
// from another thread): whoever hands an event out gives the pointer of that event, never today's.
struct DeviceObjectData {
  std::uint32_t offset = 0;
  std::uint32_t data = 0;
  std::uint32_t timeStamp = 0;  // milliseconds since start
  std::uint32_t sequence = 0;   // increasing over all devices
  Point pointer;                // screen coordinates
};

struct MouseState2 {
  std::int32_t lX = 0;  // movement since the last state read (relative mode)
  std::int32_t lY = 0;
  std::int32_t lZ = 0;  // wheel, 120 per notch
  std::uint8_t buttons[8] = {};
};

struct JoystickState2 {
  std::int32_t lX = 32767;  // axes 0 to 65535, centre 32767
  std::int32_t lY = 32767;
  std::int32_t lZ = 32767;
  std::int32_t lRx = 32767;
  std::int32_t lRy = 32767;
  std::int32_t lRz = 32767;
  std::int32_t sliders[2] = {32767, 32767};
  std::uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // hundredths of degrees; centred
  std::uint8_t buttons[128] = {};
};

constexpr std::uint32_t DIMOFS_X = 0;
constexpr std::uint32_t DIMOFS_Y = 4;
constexpr std::uint32_t DIMOFS_Z = 8;
constexpr std::uint32_t DIMOFS_BUTTON0 = 12;  // buttons 0 to 7 follow
constexpr std::uint32_t DIJOFS_X = 0;
constexpr std::uint32_t DIJOFS_Y = 4;
constexpr std::uint32_t DIJOFS_Z = 8;
constexpr std::uint32_t DIJOFS_RX = 12;
constexpr std::uint32_t DIJOFS_RY = 16;
constexpr std::uint32_t DIJOFS_RZ = 20;
constexpr std::uint32_t DIJOFS_SLIDER0 = 24;
constexpr std::uint32_t DIJOFS_POV0 = 32;
constexpr std::uint32_t DIJOFS_BUTTON0 = 48;  // buttons 0 to 127 follow

enum class ObjectType : std::uint8_t { XAxis, YAxis, ZAxis, RxAxis, RyAxis, RzAxis, Slider, Button, Pov, Key };

struct DeviceObjectInstance {
  ObjectType type = ObjectType::Button;
  std::uint32_t offset = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;

  // Set before the first Acquire; refused while acquired.
  virtual HResult SetDataFormat(DataFormat format) = 0;
  virtual HResult SetProperty(DeviceProperty property, std::uint32_t value) = 0;
  virtual HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) = 0;

  // S_FALSE when already acquired. Starts with an empty buffer and the device's present state.
  virtual HResult Acquire() = 0;
  virtual HResult Unacquire() = 0;
  // Fails when the device is not acquired (DIERR_INPUTLOST once after the acquisition was taken away).
  virtual HResult Poll() = 0;
  // Takes up to count buffered events, oldest first; count becomes the number taken.
  virtual HResult GetDeviceData(DeviceObjectData* data, std::uint32_t& count) = 0;
  // size must be the size of the data format's state.
  virtual HResult GetDeviceState(std::uint32_t size, void* state) = 0;
  // The device's axes, buttons, hats or keys; the callback returns false to stop.
  virtual HResult EnumObjects(const std::function<bool(const DeviceObjectInstance&)>& callback) = 0;
};

class DirectInput {
 public:
  virtual ~DirectInput() = default;

  virtual HResult CreateDevice(DeviceGuid guid, std::unique_ptr<InputDevice>& device) = 0;
  // The callback returns false to stop the enumeration.
  virtual HResult EnumDevices(DeviceClass deviceClass, const std::function<bool(const DeviceInstance&)>& callback,
                              std::uint32_t flags) = 0;
};

// Fails while the window system has no event source: there is no system input to read.
HResult DirectInput8Create(std::unique_ptr<DirectInput>& directInput);

// For tests: forgets the keys, buttons and joysticks seen so far and takes every acquisition away.
void ResetInputDevices();

}  // namespace platform
