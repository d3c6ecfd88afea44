#pragma once
// A focused window over the scripted event source, with the keys, buttons and joysticks a test
// scripts; everything is forgotten when the fixture ends.
#include <memory>
#include <string>
#include <vector>

#include "Input/KeyCodes.h"
#include "Platform/Input/DirectInput.h"
#include "Platform/Window/Window.h"

namespace input::testing {

// The key states, short, for the tables of expected codes.
inline constexpr std::uint8_t P = KeyPressed;
inline constexpr std::uint8_t R = KeyReleased;
inline constexpr std::uint8_t H = KeyHeld;

class ScriptedDesk {
 public:
  ScriptedDesk() {
    platform::ResetWindowSystem();
    platform::ResetInputDevices();
    auto owned = std::make_unique<platform::ScriptedEventSource>();
    source = owned.get();
    platform::SetEventSource(std::move(owned));
    platform::WindowDesc desc;
    desc.title = L"desk";
    desc.procedure = [this](platform::WindowHandle window, std::uint32_t id, platform::WParam wParam,
                            platform::LParam lParam) -> platform::LResult {
      if (procedure) return procedure(window, id, wParam, lParam);
      return platform::DefWindowProc(window, id, wParam, lParam);
    };
    window = platform::CreateWindow(desc);
    platform::ShowWindow(window, platform::SW_SHOW);
    Pump();
  }
  ~ScriptedDesk() {
    platform::ResetWindowSystem();
    platform::ResetInputDevices();
  }
  ScriptedDesk(const ScriptedDesk&) = delete;
  ScriptedDesk& operator=(const ScriptedDesk&) = delete;

  // Runs the message loop until the queue is empty, as the application's main loop would.
  void Pump() {
    platform::Message message;
    while (platform::PeekMessage(message, nullptr, 0, 0, platform::PM_REMOVE)) {
      if (message.id == platform::WM_QUIT) continue;
      platform::TranslateMessage(message);
      platform::DispatchMessage(message);
    }
  }

  platform::ScriptedEventSource* source = nullptr;
  platform::WindowHandle window = nullptr;
  platform::WindowProcedure procedure;
};

// Input codes written as "name:state" pairs, for tables of expected results.
inline InputCode Code(const wchar_t* name, std::uint8_t state) {
  for (const KeyName& key : KeyNames) {
    if (std::wstring(key.Name) == name) return MakeInputCode(key.Code, state);
  }
  return 0;
}

}  // namespace input::testing
