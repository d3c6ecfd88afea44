/*
 * Drives the DirectInput-style devices with input scripted by a ScriptedEventSource. The fixture
 * sets up a source, a shown window and the DirectInput object; Make then configures a device, and
 * the test acquires it. Scripted calls reach the devices when PumpEvents runs, after which the
 * test reads both views of them: the current state and the buffered events. Loss of focus,
 * unplugging and a full buffer are covered as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Input/DirectInput.h"
#include "Platform/Window/Window.h"

namespace {

using namespace platform;

class DirectInputTest : public ::testing::Test {
 protected:
  // The order matters: DirectInput8Create fails without an event source, and the window must be
  // shown and pumped to have the focus that foreground devices need for Acquire.
  void SetUp() override {
    ResetWindowSystem();
    ResetInputDevices();
    auto owned = std::make_unique<ScriptedEventSource>();
    source_ = owned.get();
    SetEventSource(std::move(owned));
    WindowDesc desc;
    window_ = CreateWindow(desc);
    ShowWindow(window_, SW_SHOW);
    PumpEvents();
    ASSERT_EQ(DirectInput8Create(input_), DI_OK);
  }
  void TearDown() override {
    ResetWindowSystem();
    ResetInputDevices();
  }

  // Settings are made here because an acquired device refuses them. EXPECT is used since ASSERT
  // cannot return from a function with a result; a failed creation gives back null.
  std::unique_ptr<InputDevice> Make(DeviceGuid guid, DataFormat format, std::uint32_t buffer = 32) {
    std::unique_ptr<InputDevice> device;
    EXPECT_EQ(input_->CreateDevice(guid, device), DI_OK);
    if (!device) return device;
    EXPECT_EQ(device->SetDataFormat(format), DI_OK);
    EXPECT_EQ(device->SetProperty(DeviceProperty::BufferSize, buffer), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    return device;
  }

  // The count goes in as the room in the array and comes back as the number of events written.
  // Reading takes the events out, so a second call finds the buffer empty.
  static std::vector<DeviceObjectData> Read(InputDevice& device, HResult expected = DI_OK) {
    DeviceObjectData data[64];
    std::uint32_t count = 64;
    EXPECT_EQ(device.GetDeviceData(data, count), expected);
    return std::vector<DeviceObjectData>(data, data + count);
  }

  ScriptedEventSource* source_ = nullptr;
  WindowHandle window_ = nullptr;
  std::unique_ptr<DirectInput> input_;
};

// Has its own suite name because GoogleTest does not allow TEST and TEST_F in one suite.
TEST(DirectInputCreate, FailsWithoutSystemInput) {
  ResetWindowSystem();
  std::unique_ptr<DirectInput> input;
  EXPECT_EQ(DirectInput8Create(input), DIERR_NOTINITIALIZED);
  EXPECT_EQ(input, nullptr);
}

TEST_F(DirectInputTest, KeyboardReportsChangesNotRepeatsAndKeepsState) {
  auto keyboard = Make(GUID_SysKeyboard, DataFormat::Keyboard);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->Acquire(), S_FALSE);
  source_->KeyDown(0x1D, VK_CONTROL);
  source_->KeyDown(0x1D, VK_CONTROL);  // auto-repeat
  source_->KeyDown(0x02, '1');
  source_->KeyUp(0x02, '1');
  PumpEvents();
  EXPECT_EQ(keyboard->Poll(), DI_OK);
  // Four calls give three events: control down, 1 down, 1 up. The repeat changes no state and so
  // leaves no event. The offset is the scan code, and data is 0x80 for down and 0 for up.
  const std::vector<DeviceObjectData> data = Read(*keyboard);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0].offset, 0x1Du);
  EXPECT_EQ(data[0].data, 0x80u);
  EXPECT_EQ(data[1].offset, 0x02u);
  EXPECT_EQ(data[2].data, 0u);
  EXPECT_LT(data[0].sequence, data[1].sequence);
  std::uint8_t keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
  EXPECT_EQ(keys[0x1D], 0x80);
  EXPECT_EQ(keys[0x02], 0);
  EXPECT_TRUE(Read(*keyboard).empty());
  // The size must match the data format, which is 256 bytes for the keyboard.
  EXPECT_EQ(keyboard->GetDeviceState(100, keys), DIERR_INVALIDPARAM);
}

TEST_F(DirectInputTest, ForegroundDevicesHearNothingWithoutFocus) {
  auto keyboard = Make(GUID_SysKeyboard, DataFormat::Keyboard);
  source_->KeyDown(0x1E, 'A');
  source_->Focus(false);
  PumpEvents();
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(keyboard->Poll(), DIERR_NOTACQUIRED);

  source_->Focus(true);
  PumpEvents();
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  std::uint8_t keys[256];
  keyboard->GetDeviceState(sizeof keys, keys);
  EXPECT_EQ(keys[0x1E], 0x80) << "a key still down shows in the state, without an event";
  EXPECT_TRUE(Read(*keyboard).empty());

  // Both changes are handled in one pump. The first Poll afterwards reports the loss and later
  // calls find the device no longer acquired, so a caller has to acquire it again.
  source_->KeyUp(0x1E, 'A');
  source_->Focus(false);
  PumpEvents();
  EXPECT_EQ(keyboard->Poll(), DIERR_INPUTLOST) << "once, then";
  EXPECT_EQ(keyboard->Poll(), DIERR_NOTACQUIRED);
  DeviceObjectData data[4];
  std::uint32_t count = 4;
  EXPECT_EQ(keyboard->GetDeviceData(data, count), DIERR_NOTACQUIRED);
}

TEST_F(DirectInputTest, SettingsAreRefusedWhileAcquiredOrWrong) {
  auto mouse = Make(GUID_SysMouse, DataFormat::Mouse2);
  EXPECT_EQ(mouse->SetDataFormat(DataFormat::Keyboard), DIERR_INVALIDPARAM);
  // One flag of each pair is required: exclusive or not, foreground or background. The next line
  // has both but lacks a window.
  EXPECT_EQ(mouse->SetCooperativeLevel(window_, DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(mouse->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(mouse->SetProperty(DeviceProperty::AxisMode, 7), DIERR_INVALIDPARAM);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  EXPECT_EQ(mouse->SetDataFormat(DataFormat::Mouse2), DIERR_ACQUIRED);
  EXPECT_EQ(mouse->SetProperty(DeviceProperty::BufferSize, 8), DIERR_ACQUIRED);

  std::unique_ptr<InputDevice> device;
  ASSERT_EQ(input_->CreateDevice(GUID_SysKeyboard, device), DI_OK);
  EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
  // The pointer still holds the keyboard from above; a failed creation must reset it to null.
  EXPECT_EQ(input_->CreateDevice(0x777, device), DIERR_DEVICENOTREG);
  EXPECT_EQ(device, nullptr);
}

TEST_F(DirectInputTest, MouseMovesRelativelyAndBuffersButtonsAndWheel) {
  auto mouse = Make(GUID_SysMouse, DataFormat::Mouse2);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  source_->MouseMove(10, 10, 3, -2);
  source_->MouseMove(12, 10, 2, 0);
  source_->MouseButton(1, true);
  source_->Wheel(-120);
  PumpEvents();
  MouseState2 state;
  ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 5);
  EXPECT_EQ(state.lY, -2);
  EXPECT_EQ(state.lZ, -120);
  EXPECT_EQ(state.buttons[1], 0x80);
  mouse->GetDeviceState(sizeof state, &state);
  EXPECT_EQ(state.lX, 0) << "relative axes count from the last read";

  const std::vector<DeviceObjectData> data = Read(*mouse);
  // The moves give X 3, Y -2 and X 2, since a delta of 0 makes no event; button and wheel follow.
  // Reading the state twice before this took nothing from the buffer.
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(data[0].offset, DIMOFS_X);
  EXPECT_EQ(static_cast<std::int32_t>(data[1].data), -2);
  EXPECT_EQ(data[3].offset, DIMOFS_BUTTON0 + 1);
  EXPECT_EQ(data[4].offset, DIMOFS_Z);
}

TEST_F(DirectInputTest, FullBufferGivesUpAxisEventsBeforeButtons) {
  auto mouse = Make(GUID_SysMouse, DataFormat::Mouse2, 3);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  source_->MouseButton(0, true);
  source_->MouseMove(1, 0, 1, 0);
  source_->MouseMove(2, 0, 1, 0);
  source_->MouseButton(0, false);
  source_->MouseMove(3, 0, 1, 0);
  PumpEvents();
  // Five events compete for three places. The release pushes out a move and the last move replaces
  // the other one, leaving press, release and the newest X. The overflow is reported by this read
  // and not by the next.
  const std::vector<DeviceObjectData> data = Read(*mouse, DI_BUFFEROVERFLOW);
  ASSERT_EQ(data.size(), 3u);
  EXPECT_EQ(data[0].offset, DIMOFS_BUTTON0);
  EXPECT_EQ(data[0].data, 0x80u);
  EXPECT_EQ(data[1].offset, DIMOFS_BUTTON0);
  EXPECT_EQ(data[1].data, 0u);
  EXPECT_EQ(data[2].offset, DIMOFS_X);
  EXPECT_TRUE(Read(*mouse, DI_OK).empty());
}

TEST_F(DirectInputTest, JoysticksAreEnumeratedWithTheirAxesAndReportPositionsHatAndButtons) {
  using Axis = JoystickAxisType;
  source_->AddJoystick(L"wheel", {Axis::X, Axis::Slider}, 4, 0);
  const std::uint32_t pad = source_->AddJoystick(L"pad", {Axis::X, Axis::Y, Axis::Z, Axis::Rz, Axis::Ry}, 12, 1);
  // New joysticks become known to enumeration through this pump.
  PumpEvents();
  std::vector<DeviceInstance> found;
  ASSERT_EQ(input_->EnumDevices(DeviceClass::GameController, [&](const DeviceInstance& i) { found.push_back(i); return true; },
                                DIEDFL_ATTACHEDONLY),
            DI_OK);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].name, L"pad");

  auto joystick = Make(found[1].guidInstance, DataFormat::Joystick2);
  std::vector<DeviceObjectInstance> objects;
  joystick->EnumObjects([&](const DeviceObjectInstance& object) { objects.push_back(object); return true; });
  // Objects come as axes in the order they were added, then hats, then buttons, so index 3 is the
  // fourth axis, Rz, and index 5 the hat.
  ASSERT_EQ(objects.size(), 5u + 1u + 12u);
  EXPECT_EQ(objects[3].type, ObjectType::RzAxis);
  EXPECT_EQ(objects[3].offset, DIJOFS_RZ);
  EXPECT_EQ(objects[5].type, ObjectType::Pov);

  ASSERT_EQ(joystick->Acquire(), DI_OK);
  // The source's range of -32768 to 32767 is reported as 0 to 65535. The untouched Y axis rests in
  // the middle, at 32767.
  source_->JoystickAxis(pad, 0, -32768);
  source_->JoystickAxis(pad, 3, 32767);
  // Hat directions are in hundredths of a degree, so 4500 is 45 degrees clockwise from up.
  source_->JoystickHat(pad, 0, 4500);
  source_->JoystickButton(pad, 2, true);
  PumpEvents();
  JoystickState2 state;
  ASSERT_EQ(joystick->GetDeviceState(sizeof state, &state), DI_OK);
  EXPECT_EQ(state.lX, 0);
  EXPECT_EQ(state.lRz, 65535);
  EXPECT_EQ(state.lY, 32767);
  EXPECT_EQ(state.pov[0], 4500u);
  EXPECT_EQ(state.buttons[2], 0x80);
  const std::vector<DeviceObjectData> data = Read(*joystick);
  ASSERT_EQ(data.size(), 4u);
  EXPECT_EQ(data[3].offset, DIJOFS_BUTTON0 + 2);

  source_->RemoveJoystick(pad);
  PumpEvents();
  EXPECT_EQ(joystick->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(joystick->Acquire(), DIERR_INPUTLOST) << "unplugged";
}

TEST_F(DirectInputTest, MissingKeyboardOrMouseIsNotRegistered) {
  source_->SetHasKeyboard(false);
  std::unique_ptr<InputDevice> device;
  EXPECT_EQ(input_->CreateDevice(GUID_SysKeyboard, device), DIERR_DEVICENOTREG);
  EXPECT_EQ(input_->CreateDevice(GUID_SysMouse, device), DI_OK);
  int count = 0;
  // The comma expression counts the device and returns true, which keeps the enumeration going.
  input_->EnumDevices(DeviceClass::All, [&](const DeviceInstance&) { return ++count, true; }, 0);
  EXPECT_EQ(count, 1);
}

}  // namespace
