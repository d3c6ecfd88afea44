// One poll of the input thread with the application's hotkeys and the game screen's default bindings
// installed (97 bindings) while the devices report 12 codes. The poll runs every millisecond.
#include <benchmark/benchmark.h>

#include <memory>

#include "Input/UserInput.h"
#include "Platform/Input/DirectInput.h"
#include "Platform/Window/Window.h"

namespace {

void BM_UpdateWithDefaultBindings(benchmark::State& state) {
  platform::ResetWindowSystem();
  platform::ResetInputDevices();
  auto owned = std::make_unique<platform::ScriptedEventSource>();
  platform::ScriptedEventSource& source = *owned;
  platform::SetEventSource(std::move(owned));
  platform::WindowDesc desc;
  desc.title = L"bench";
  platform::WindowHandle window = platform::CreateWindow(desc);
  platform::ShowWindow(window, platform::SW_SHOW);
  platform::PumpEvents();

  input::UserInput user(window, false);
  user.SetDevice(window, input::UserInput::DeviceDirectInput, window);
  user.AddBindings(input::DefaultHotkeys);
  user.AddBindings(input::GameMouseBindings);
  user.AddBindings(input::GameKeyBindings0);

  // Held: Left Ctrl and Left Shift (each with its side-independent code), W, A, S, D, the left mouse
  // button and a joystick button; the joystick's left stick off centre on both axes: 12 codes a poll.
  const std::uint8_t keys[][2] = {{0x1D, platform::VK_CONTROL}, {0x2A, platform::VK_SHIFT}, {0x11, 'W'},
                                  {0x1E, 'A'},                  {0x1F, 'S'},                 {0x20, 'D'}};
  for (const auto& key : keys) source.KeyDown(key[0], key[1]);
  source.MouseButton(0, true);
  using Axis = platform::JoystickAxisType;
  const std::uint32_t pad = source.AddJoystick(L"pad", {Axis::X, Axis::Y, Axis::Z, Axis::Rz}, 16, 1);
  source.JoystickAxis(pad, 0, 30000);
  source.JoystickAxis(pad, 1, -30000);
  source.JoystickButton(pad, 3, true);
  platform::PumpEvents();
  user.SetDevice(window, input::UserInput::DeviceDirectInput, window);  // takes the joystick
  input::GameActions actions;
  user.Update(0.001);
  user.Update(0.001);
  user.TakeActions(actions);

  std::size_t codes = 0;
  for (auto _ : state) {
    actions.clear();
    user.Update(0.001);
    user.TakeActions(actions);
    benchmark::DoNotOptimize(actions.data());
  }
  for (const input::GameAction& action : actions) codes += action.ID >= 3 && action.ID <= 6 && action.GeneratedActionID == 0;
  state.counters["codes"] = static_cast<double>(codes);
  state.counters["bindings"] = static_cast<double>(user.Bindings().size());
  platform::ResetWindowSystem();
  platform::ResetInputDevices();
}
BENCHMARK(BM_UpdateWithDefaultBindings);

}  // namespace

BENCHMARK_MAIN();
