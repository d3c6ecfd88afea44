/*
 * Turns what the active input handler reports into an ordered queue of actions, and parses the
 * binding strings that decide which extra actions a report yields. Update polls the handler into
 * codes_, mouse_ and joystick_, and QueuePoll appends the resulting actions to queue_; other
 * callers change the bindings, pass in messages and empty the queue. One lock guards all of this
 * state, and it is recursive because ThreadProc already holds it when Update takes it again.
 * Parsed and reported codes share one packed form of key and state, so matching compares plain
 * integers.
 */
#include "Input/UserInput.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <pthread.h>
#include <utility>

#include "Input/DirectInputHandler.h"
#include "Input/WMInputHandler.h"
#include "Platform/Window/Window.h"

namespace input {
namespace {

enum class ModifierGroup { None, Shift, Ctrl, Alt };

ModifierGroup GroupOf(std::uint16_t key) {
  switch (key) {
    case KeyLShift:
    case KeyRShift:
    case KeyShift:
      return ModifierGroup::Shift;
    case KeyLCtrl:
    case KeyRCtrl:
    case KeyCtrl:
      return ModifierGroup::Ctrl;
    case KeyLAlt:
    case KeyRAlt:
    case KeyAlt:
      return ModifierGroup::Alt;
    default:
      return ModifierGroup::None;
  }
}

// Takes the first entry whose name matches exactly, so a name used by several entries gives the
// earliest of them. On failure code keeps the value it had.
bool FindKey(std::wstring_view name, std::uint16_t& code) {
  for (const KeyName& key : KeyNames) {
    if (name == key.Name) {
      code = key.Code;
      return true;
    }
  }
  return false;
}

// The reported codes of a poll, with what exact bindings compare computed once.
struct Reported {
  // Keeps only a reference to the list, which has to outlive this object. The states start at 0
  // through their initializers, as GetModifierStates writes nothing for a group without codes.
  explicit Reported(const InputCodes& reported) : codes(reported) {
    UserInput::GetModifierStates(codes, shift, ctrl, alt);
    held = UserInput::CountHeldKeys(codes);
  }
  const InputCodes& codes;
  std::int32_t shift = 0;
  std::int32_t ctrl = 0;
  std::int32_t alt = 0;
  std::int32_t held = 0;
};

// Every code must be present with the same state; a plain binding asks no more. An exact one also
// fails on a modifier or held key it does not name: if it names one pressed key and the report has
// Ctrl held, ctrl is 3 against 0. Another ordinary key that is merely Pressed does not stop it,
// since held counts only Held codes.
bool MatchesReported(const Binding& binding, const Reported& reported) {
  for (InputCode code : binding.Codes) {
    if (std::find(reported.codes.begin(), reported.codes.end(), code) == reported.codes.end()) return false;
  }
  if (binding.Exact == 0) return true;
  return reported.shift == binding.Shift && reported.ctrl == binding.Ctrl && reported.alt == binding.Alt &&
         reported.held == binding.HeldCount;
}

}  // namespace

UserInput::UserInput(platform::WindowHandle window, bool startThread)
    : directInput_(std::make_unique<DirectInputHandler>(window)),
      windowMessages_(std::make_unique<WMInputHandler>(window)) {
  active_ = directInput_.get();
  cursorWindow_ = nullptr;
  if (startThread) {
    thread_ = std::thread([this] {
      // Named for whoever reads the program's threads (a debugger, a crash dump, the flood test's figures).
      pthread_setname_np(pthread_self(), "input");
      ThreadProc();
    });
  }
}

UserInput::~UserInput() {
  {
    // The lock is let go before the join: the thread needs it to read stop_, and joining with it
    // held would wait forever.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
}

// Polls every millisecond. The stop flag is tested right after the lock is taken, so the thread never
// stops in the middle of a poll.
void UserInput::ThreadProc() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point previous = Clock::now();
  for (;;) {
    // Taken before waiting for the lock, so the wait falls into the next interval and the
    // intervals add up without a gap.
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - previous).count();
    previous = now;
    {
      std::lock_guard<std::recursive_mutex> lock(lock_);
      if (stop_) return;
      Update(seconds);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void UserInput::SetDevice(platform::WindowHandle cursorWindow, int device, platform::WindowHandle handlerWindow) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (device == DeviceDirectInput) active_ = directInput_.get();
  if (device == DeviceWindowMessages) active_ = windowMessages_.get();
  if (handlerWindow != nullptr && active_ != nullptr) active_->SetWindow(handlerWindow);
  cursorWindow_ = cursorWindow;
}

bool UserInput::HandleMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return active_ != nullptr && active_->HandleMessage(message, wParam, lParam);
}

bool UserInput::TakeActions(GameActions& actions) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (queue_.empty()) return false;
  actions.insert(actions.end(), queue_.begin(), queue_.end());
  queue_.clear();
  return true;
}

void UserInput::Reset() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (active_ != nullptr) active_->Reset();
  queue_.clear();
}

bool UserInput::AddBinding(const BindingDef& binding) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return ParseBinding(binding.ActionID, binding.Binding);
}

bool UserInput::AddBindings(const BindingDef* first, const BindingDef* last) {
  for (; first != last; ++first) {
    if (!AddBinding(*first)) return false;
  }
  return true;
}

void UserInput::RemoveBindings(std::int32_t actionId) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // One binding string may have added several entries with this id. The remaining ones keep their
  // order, in which QueuePoll queues their actions.
  bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(),
                                 [actionId](const Binding& binding) { return binding.ActionID == actionId; }),
                  bindings_.end());
}

bool UserInput::Update(double seconds) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (active_ == nullptr) return false;
  // A poll that read more than it reports is followed at once by the polls that hand the rest out,
  // each queuing its own actions: every press and release of the reads reaches the queue in order.
  for (bool first = true;; first = false) {
    std::int16_t character = 0;
    // Only the first poll carries the elapsed time, so it is not counted twice. A failure after
    // that still returns true, since an earlier poll has already queued its actions.
    if (!active_->Poll(codes_, mouse_, joystick_, character, first ? seconds : 0.0)) return !first;
    QueuePoll(character);
    if (!active_->HasPending()) return true;
  }
}

void UserInput::QueuePoll(std::int16_t character) {
  // Each press and each report of the mouse is handed out with the pointer where it happened, which the
  // system's pointer may have left already.
  platform::Point cursor;
  if (!active_->PolledPointer(cursor)) platform::GetCursorPos(cursor);
  platform::ScreenToClient(cursorWindow_, cursor);

  std::int32_t flags = 0;
  if (IsKeyDown(codes_, KeyShift)) flags |= ActionFlagShift;
  if (IsKeyDown(codes_, KeyCtrl)) flags |= ActionFlagCtrl;
  if (IsKeyDown(codes_, KeyAlt)) flags |= ActionFlagAlt;
  if (IsKeyDown(codes_, KeyMouseButton0)) flags |= ActionFlagMouseButton0;
  if (IsKeyDown(codes_, KeyMouseButton0 + 1)) flags |= ActionFlagMouseButton1;
  if (IsKeyDown(codes_, KeyMouseButton0 + 2)) flags |= ActionFlagMouseButton2;

  // Every action of the poll carries its axes and cursor.
  GameAction base;
  base.AxisX = mouse_[0];
  base.AxisY = mouse_[1];
  base.AxisZ = mouse_[2];
  base.MPosX = cursor.x;
  base.MPosY = cursor.y;
  base.AxisLX = joystick_[0];
  base.AxisLY = joystick_[1];
  base.AxisRX = joystick_[2];
  base.AxisRY = joystick_[3];

  auto queueRaw = [&](InputCode code, std::int16_t generatedBy, std::int32_t rawFlags) {
    const std::uint8_t state = StateOf(code);
    if (state < 1 || state > 4) return;
    GameAction action = base;
    // The id follows from the state: 3 for Pressed, 4 for Released, 5 for Held.
    action.ID = static_cast<std::int16_t>(2 + state);
    action.GeneratedActionID = generatedBy;
    action.Key = static_cast<std::int16_t>(KeyOf(code));
    action.Flags = rawFlags;
    Queue(action);
  };

  if (character != 0) {
    GameAction action = base;
    action.ID = ActionCharacter;
    action.Key = character;
    action.Flags = flags;
    Queue(action);
  }
  for (InputCode code : codes_) queueRaw(code, 0, flags);

  const Reported reported(codes_);
  for (const Binding& binding : bindings_) {
    if (!MatchesReported(binding, reported)) continue;
    GameAction action = base;
    action.ID = binding.ActionID;
    Queue(action);
    // The same codes were queued above with a GeneratedActionID of 0; these copies carry the
    // binding's id and an extra flag that tell them apart.
    for (InputCode code : binding.Codes) queueRaw(code, binding.ActionID, flags | ActionFlagFromBinding);
  }

  // Absolute values are summed so that opposite moves do not cancel: 3 and -3 give 6, not 0.
  if (std::abs(mouse_[0]) + std::abs(mouse_[1]) + std::abs(mouse_[2]) > 0) {
    GameAction action = base;
    action.ID = ActionMouseMoved;
    Queue(action);
  }
}

bool UserInput::ParseBinding(std::int32_t actionId, std::wstring_view binding) {
  // Each alternative starts with its own kind; the first alternative decides the result, later ones
  // that fail only end the reading.
  bool first = true;
  for (;;) {
    if (binding.empty() || (binding.front() != L'!' && binding.front() != L'^')) return !first;
    const std::uint8_t exact = binding.front() == L'^' ? 1 : 0;
    binding.remove_prefix(1);
    const std::size_t bar = binding.find(L'|');
    Binding parsed;
    if (!ParseKeys(binding.substr(0, bar), parsed.Codes)) return !first;
    // Has to come before the sort, because the last code of a group in written order decides its
    // state.
    GetModifierStates(parsed.Codes, parsed.Shift, parsed.Ctrl, parsed.Alt);
    // The state sits above the key in a code, so this orders by state first: key 30 Pressed
    // (65566) comes before key 129 Held (196737).
    std::sort(parsed.Codes.begin(), parsed.Codes.end());
    parsed.Exact = exact;
    parsed.ActionID = static_cast<std::int16_t>(actionId);
    parsed.HeldCount = CountHeldKeys(parsed.Codes);
    bindings_.push_back(std::move(parsed));
    if (bar == std::wstring_view::npos) return true;
    binding.remove_prefix(bar + 1);
    first = false;
  }
}

// In "AB+/C" the '+' at index 2 closes the term "AB", and the last character, at index 4, closes
// "/C", which is read as "C" Released. A term without a prefix means Pressed. On failure the list
// may hold the terms read so far.
bool UserInput::ParseKeys(std::wstring_view keys, InputCodes& codes) {
  codes.clear();
  std::wstring_view::size_type start = 0;
  for (std::wstring_view::size_type i = 0; i < keys.size(); ++i) {
    const bool plus = keys[i] == L'+';
    if (!plus && i + 1 != keys.size()) continue;
    // The term runs to the '+' or through the last character.
    std::wstring_view term = keys.substr(start, (plus ? i : i + 1) - start);
    start = i + 1;
    std::uint8_t state = KeyPressed;
    if (!term.empty() && (term.front() == L'\\' || term.front() == L'/' || term.front() == L'_')) {
      state = term.front() == L'\\' ? KeyPressed : term.front() == L'/' ? KeyReleased : KeyHeld;
      term.remove_prefix(1);
    }
    std::uint16_t code = 0;
    if (!FindKey(term, code)) return false;
    codes.push_back(MakeInputCode(code, state));
  }
  return true;
}

// In a list in ascending code order, as the window-message handler reports it, Shift ends with the
// common code 128, while Ctrl and Alt end with the right side's 157 or 184 when that is present.
void UserInput::GetModifierStates(const InputCodes& codes, std::int32_t& shift, std::int32_t& ctrl, std::int32_t& alt) {
  for (InputCode code : codes) {
    switch (GroupOf(KeyOf(code))) {
      case ModifierGroup::Shift:
        shift = StateOf(code);
        break;
      case ModifierGroup::Ctrl:
        ctrl = StateOf(code);
        break;
      case ModifierGroup::Alt:
        alt = StateOf(code);
        break;
      case ModifierGroup::None:
        break;
    }
  }
}

// Modifiers are left out because one physical key can report two codes, as Ctrl does with 29 and
// 129, while a binding may name just one. Exact bindings compare their states separately.
std::int32_t UserInput::CountHeldKeys(const InputCodes& codes) {
  std::int32_t held = 0;
  for (InputCode code : codes) {
    const std::uint16_t key = KeyOf(code);
    if (StateOf(code) == KeyHeld && GroupOf(key) == ModifierGroup::None && key != KeyAxisX && key != KeyAxisY &&
        key != KeyAxisZ) {
      ++held;
    }
  }
  return held;
}

bool UserInput::Matches(const Binding& binding, const InputCodes& reported) {
  return MatchesReported(binding, Reported(reported));
}

bool UserInput::IsKeyDown(const InputCodes& codes, std::uint16_t key) {
  return std::find(codes.begin(), codes.end(), MakeInputCode(key, KeyPressed)) != codes.end() ||
         std::find(codes.begin(), codes.end(), MakeInputCode(key, KeyHeld)) != codes.end();
}

}  // namespace input
