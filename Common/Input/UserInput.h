#pragma once
// The input front end the application owns: two input handlers (devices and window messages, the
// devices active from the start), the key bindings, and an input thread that polls the active handler
// every millisecond and queues GameAction records: the typed character, one raw action per reported
// input code, one action per matching binding followed by the raw actions of its codes, and one
// mouse-moved action. The main thread takes the queue once per frame.
//
// Every operation holds the input lock (re-entrant) for its whole duration; the input thread holds it
// around each poll. The destructor stops the thread between two polls and waits for it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "Input/Bindings.h"
#include "Input/GameAction.h"
#include "Input/InputHandler.h"
#include "Platform/Window/Messages.h"

namespace input {

class UserInput {
 public:
  // Device numbers of SetDevice.
  static constexpr int DeviceDirectInput = 1;
  static constexpr int DeviceWindowMessages = 2;

  UserInput(platform::WindowHandle window, bool startThread);
  virtual ~UserInput();
  UserInput(const UserInput&) = delete;
  UserInput& operator=(const UserInput&) = delete;

  // Device 1 makes the device handler active, 2 the window-message handler, others keep the active
  // one; a non-null handler window goes to the active handler; the cursor window is the window whose
  // client coordinates the actions' cursor position is given in.
  void SetDevice(platform::WindowHandle cursorWindow, int device, platform::WindowHandle handlerWindow);
  // For the application's window procedure, with every input message; true when consumed.
  bool HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);
  // Moves the queued actions, in order, to the end of the list; false when there were none.
  bool TakeActions(GameActions& actions);
  // Forgets the keys that are down (window messages) and drops the queue.
  void Reset();

  // Parses the binding string into one binding per alternative. False when it does not parse: the
  // failing alternative and the ones after it add nothing.
  bool AddBinding(const BindingDef& binding);
  // Adds in order; false at the first that fails, leaving the rest out.
  bool AddBindings(const BindingDef* first, const BindingDef* last);
  template <std::size_t N>
  bool AddBindings(const BindingDef (&bindings)[N]) {
    return AddBindings(bindings, bindings + N);
  }
  void RemoveBindings(std::int32_t actionId);

  // One poll of the active handler (seconds since the previous one), followed by the polls that hand
  // out what it read beyond its first press or release. The input thread calls it; a program without
  // the thread (tests, replays) may call it itself. False when the handler cannot be read.
  bool Update(double seconds);

  // The binding language, as AddBinding uses it; ParseBinding appends to the bindings and expects the
  // caller to hold the input lock.
  bool ParseBinding(std::int32_t actionId, std::wstring_view binding);
  // One alternative's body ("_CTRL+\1"); false for an unknown key name or an empty term.
  static bool ParseKeys(std::wstring_view keys, InputCodes& codes);
  // For Shift, Ctrl and Alt, the state of the list's last code whose key is in the group; the values
  // of a group without codes are left alone, so the caller zeroes them first.
  static void GetModifierStates(const InputCodes& codes, std::int32_t& shift, std::int32_t& ctrl, std::int32_t& alt);
  // Held codes that are neither modifiers nor mouse axes.
  static std::int32_t CountHeldKeys(const InputCodes& codes);
  // The list holds the key Pressed or Held.
  static bool IsKeyDown(const InputCodes& codes, std::uint16_t key);
  // Every code of the binding is in the reported list; for an exact binding the list's modifier
  // states and held count are also the binding's.
  static bool Matches(const Binding& binding, const InputCodes& reported);

  // The input lock, for callers that make several calls as one (ParseBinding, Bindings).
  std::recursive_mutex& Lock() { return lock_; }
  // The bindings in the order added; read under the input lock.
  const std::vector<Binding>& Bindings() const { return bindings_; }

 private:
  void ThreadProc();
  // The actions of the poll whose codes, axes and character are the last ones.
  void QueuePoll(std::int16_t character);
  void Queue(GameAction action) { queue_.push_back(action); }

  std::recursive_mutex lock_;
  std::vector<Binding> bindings_;
  GameActions queue_;
  std::unique_ptr<InputHandler> directInput_;
  std::unique_ptr<InputHandler> windowMessages_;
  InputHandler* active_ = nullptr;
  InputCodes codes_;  // the last poll's
  MouseAxes mouse_{};
  JoystickAxes joystick_{};
  platform::WindowHandle cursorWindow_ = nullptr;
  bool stop_ = false;  // guarded by the lock
  std::thread thread_;
};

}  // namespace input
