/*
 * Answers DirectInput-style calls from the window layer's events. One Hub listens to the events
 * and keeps the current state of keys, mouse buttons and joysticks, whether or not a device
 * exists. A Device copies that state when it is acquired; from then on the hub updates the copy
 * and queues events in the device's buffer until it is released or lost. Format, properties and
 * cooperative level are set before Acquire, and reads work only after it. The hub's mutex guards
 * the hub and its devices alike.
 */
#include "Platform/Input/DirectInput.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "Platform/Clock/Clock.h"
#include "Platform/Window/Window.h"

namespace platform {

// Event offsets double as positions in the state structs. The mouse has three 4-byte axes and 8
// button bytes, 20 in all, and its events use axis * 4 as the offset.
static_assert(sizeof(MouseState2) == 20 && offsetof(MouseState2, buttons) == DIMOFS_BUTTON0);
// SetJoystickField turns offsets into array indexes, which holds only while the struct has this
// layout.
static_assert(offsetof(JoystickState2, lRz) == DIJOFS_RZ && offsetof(JoystickState2, sliders) == DIJOFS_SLIDER0);
static_assert(offsetof(JoystickState2, pov) == DIJOFS_POV0 && offsetof(JoystickState2, buttons) == DIJOFS_BUTTON0);

namespace {

enum class DeviceKind : std::uint8_t { Keyboard, Mouse, Joystick };

// A key's or button's byte of a device state while it is held.
constexpr std::uint8_t kPressed = 0x80;
// Joystick ids count up from here, a new one each time a joystick is added.
constexpr DeviceGuid kFirstJoystickGuid = 0x10000;

class Device;

// What the system's devices are doing, as far as the events tell, and the devices made over them.
struct Hub {
  Hub();
  ~Hub();
  void OnEvent(const SystemEvent& event);
  void UpdateAcquisitions();
  // An event of the device, stamped with the time it happened and the pointer it left (`pointer`,
  // taken as the event came). Events of one report of a device (a mouse's movement on its axes) share
  // a sequence number.
  void Push(Device& device, std::uint32_t offset, std::uint32_t data, std::uint32_t time);
  void Push(Device& device, std::uint32_t offset, std::uint32_t data, std::uint32_t time, std::uint32_t report);

  // Kept up to date even when no device is open on it, so that Acquire can start from the present
  // positions.
  struct Joystick {
    DeviceGuid guid = 0;
    JoystickInfo info;
    JoystickState2 state;
  };
  // Null when no joystick has the id. Call it with the mutex held and drop the pointer before
  // letting go, as a removal erases the entry.
  Joystick* FindJoystick(DeviceGuid guid);

  // Not recursive, so code that holds it must not call a Device method that locks, nor create or
  // destroy a Device. Window queries are made before it is taken.
  std::mutex mutex;
  // Indexed by scan code; kPressed while held, 0 otherwise.
  std::array<std::uint8_t, 256> keys{};
  std::array<std::uint8_t, 8> buttons{};
  std::map<std::uint32_t, Joystick> joysticks;  // by the source's instance
  DeviceGuid nextJoystickGuid = kFirstJoystickGuid;
  // Not owned: each device adds itself when constructed and takes itself out when destroyed.
  std::vector<Device*> devices;
  std::uint32_t sequence = 0;
  Point pointer;  // the system's pointer once the event handled now had happened
  int listener = 0;
};

// Built on first use, so the initializer below and any earlier caller get the same, finished hub.
Hub& TheHub() {
  static Hub hub;
  return hub;
}

// The devices listen from the start, so that no key, button or joystick seen before the first device
// is made goes unnoticed.
[[maybe_unused]] const bool kHubListening = (TheHub(), true);

// Where an axis of a joystick lands in its state.
std::uint32_t AxisOffset(const JoystickInfo& info, int index) {
  // ~0u means that the axis has no place in the state; callers test for it before they use the
  // offset.
  if (index < 0 || static_cast<std::size_t>(index) >= info.axes.size()) return ~0u;
  switch (info.axes[static_cast<std::size_t>(index)]) {
    case JoystickAxisType::X:
      return DIJOFS_X;
    case JoystickAxisType::Y:
      return DIJOFS_Y;
    case JoystickAxisType::Z:
      return DIJOFS_Z;
    case JoystickAxisType::Rx:
      return DIJOFS_RX;
    case JoystickAxisType::Ry:
      return DIJOFS_RY;
    case JoystickAxisType::Rz:
      return DIJOFS_RZ;
    case JoystickAxisType::Slider: {
      // Counts the sliders before this one. With axes X, Slider, Y, Slider, index 3 has one slider
      // before it and gets DIJOFS_SLIDER0 + 4; a third slider has no field.
      const auto sliders = std::count(info.axes.begin(), info.axes.begin() + index, JoystickAxisType::Slider);
      return sliders < 2 ? DIJOFS_SLIDER0 + 4 * static_cast<std::uint32_t>(sliders) : ~0u;
    }
  }
  return ~0u;
}

// Writes one field of a joystick state by its offset.
void SetJoystickField(JoystickState2& state, std::uint32_t offset, std::uint32_t value) {
  // The offset must be that of a real field. The ranges are tested from the highest down, since
  // the axes come first in the state, then the hats, then the buttons.
  if (offset >= DIJOFS_BUTTON0) {
    state.buttons[offset - DIJOFS_BUTTON0] = static_cast<std::uint8_t>(value);
  } else if (offset >= DIJOFS_POV0) {
    state.pov[(offset - DIJOFS_POV0) / 4] = value;
  } else {
    // In the order of the struct's fields, because offset / 4 picks the entry.
    std::int32_t* axes[] = {&state.lX, &state.lY, &state.lZ, &state.lRx, &state.lRy, &state.lRz, &state.sliders[0],
                            &state.sliders[1]};
    *axes[offset / 4] = static_cast<std::int32_t>(value);
  }
}

class Device final : public InputDevice {
 public:
  Device(Hub& hub, DeviceKind kind, DeviceGuid guid) : hub_(hub), kind_(kind), guid_(guid) {
    // A mouse starts out reporting movement since the last read, the others positions.
    axisMode_ = kind == DeviceKind::Mouse ? DIPROPAXISMODE_REL : DIPROPAXISMODE_ABS;
    std::lock_guard<std::mutex> lock(hub_.mutex);
    hub_.devices.push_back(this);
  }

  ~Device() override {
    // Once this lock is held no event is being delivered, so the hub cannot reach the device after
    // it has gone.
    std::lock_guard<std::mutex> lock(hub_.mutex);
    hub_.devices.erase(std::remove(hub_.devices.begin(), hub_.devices.end(), this), hub_.devices.end());
  }

  HResult SetDataFormat(DataFormat format) override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    // Settings are frozen during acquisition, so a buffer limit or axis mode cannot change under
    // queued data.
    if (acquired_) return DIERR_ACQUIRED;
    const bool fits = (format == DataFormat::Keyboard && kind_ == DeviceKind::Keyboard) ||
                      (format == DataFormat::Mouse2 && kind_ == DeviceKind::Mouse) ||
                      (format == DataFormat::Joystick2 && kind_ == DeviceKind::Joystick);
    if (!fits) return DIERR_INVALIDPARAM;
    // Acquire refuses the device until a fitting format has been set.
    formatSet_ = true;
    return DI_OK;
  }

  HResult SetProperty(DeviceProperty property, std::uint32_t value) override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    if (acquired_) return DIERR_ACQUIRED;
    switch (property) {
      case DeviceProperty::BufferSize:
        // Zero is allowed and means no buffering: Push then drops events and GetDeviceData answers
        // DIERR_NOTBUFFERED.
        if (value > kMaxBuffer) return DIERR_INVALIDPARAM;
        bufferSize_ = value;
        return DI_OK;
      case DeviceProperty::AxisMode:
        if (kind_ == DeviceKind::Keyboard || value > DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
        axisMode_ = value;
        return DI_OK;
    }
    return DIERR_INVALIDPARAM;
  }

  HResult SetCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
    const bool foreground = (flags & DISCL_FOREGROUND) != 0;
    // Exactly one flag of each pair must be given: equal truth values mean both or neither.
    // DISCL_EXCLUSIVE alone fails, because neither foreground nor background is chosen.
    if (exclusive == ((flags & DISCL_NONEXCLUSIVE) != 0) || foreground == ((flags & DISCL_BACKGROUND) != 0) ||
        (flags & ~0xFu) != 0 || !IsWindow(window)) {
      return DIERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> lock(hub_.mutex);
    if (acquired_) return DIERR_ACQUIRED;
    window_ = window;
    foreground_ = foreground;
    return DI_OK;
  }

  HResult Acquire() override {
    const WindowHandle active = GetActiveWindow();
    std::lock_guard<std::mutex> lock(hub_.mutex);
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquired_) return S_FALSE;
    // A foreground device needs a window, and it must be the active one right now;
    // UpdateAcquisitions applies the same test later.
    if (foreground_ && (window_ == nullptr || active != window_)) return DIERR_OTHERAPPHASPRIO;
    switch (kind_) {
      case DeviceKind::Keyboard:
        // A key already held shows as pressed in the state, but no event is queued for it.
        keys_ = hub_.keys;
        break;
      case DeviceKind::Mouse:
        // Movement starts from zero, while the buttons take over what is held at this moment.
        mouse_ = MouseState2{};
        std::copy(hub_.buttons.begin(), hub_.buttons.end(), mouse_.buttons);
        break;
      case DeviceKind::Joystick: {
        const Hub::Joystick* joystick = hub_.FindJoystick(guid_);
        if (joystick == nullptr) return DIERR_INPUTLOST;  // unplugged
        joystick_ = joystick->state;
        break;
      }
    }
    // Set only after every check has passed. Old events and the old loss and overflow marks go, so
    // reading starts afresh.
    acquired_ = true;
    lost_ = false;
    overflow_ = false;
    buffer_.clear();
    return DI_OK;
  }

  HResult Unacquire() override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    if (!acquired_) return S_FALSE;
    acquired_ = false;
    buffer_.clear();
    return DI_OK;
  }

  // Fetches nothing, as the hub delivers events by itself. It does use up the one-time loss
  // report, like the other reads.
  HResult Poll() override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    return Readable();
  }

  HResult GetDeviceData(DeviceObjectData* data, std::uint32_t& count) override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    const HResult readable = Readable();
    if (Failed(readable)) return readable;
    if (bufferSize_ == 0) return DIERR_NOTBUFFERED;
    if (data == nullptr && count != 0) return DIERR_INVALIDPARAM;
    // `count` brings the room in `data` and returns the number taken: with 10 events queued and a
    // count of 4, the oldest 4 are handed over and 6 stay.
    const std::uint32_t taken = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(buffer_.size()));
    std::copy(buffer_.begin(), buffer_.begin() + taken, data);
    buffer_.erase(buffer_.begin(), buffer_.begin() + taken);
    count = taken;
    // Overflow is reported once, by the first successful read after it, even one with a count of
    // 0.
    const HResult result = overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
    overflow_ = false;
    return result;
  }

  HResult GetDeviceState(std::uint32_t size, void* state) override {
    std::lock_guard<std::mutex> lock(hub_.mutex);
    const HResult readable = Readable();
    if (Failed(readable)) return readable;
    if (state == nullptr) return DIERR_INVALIDPARAM;
    switch (kind_) {
      case DeviceKind::Keyboard:
        if (size != keys_.size()) return DIERR_INVALIDPARAM;
        std::memcpy(state, keys_.data(), keys_.size());
        break;
      case DeviceKind::Mouse:
        if (size != sizeof(MouseState2)) return DIERR_INVALIDPARAM;
        std::memcpy(state, &mouse_, sizeof mouse_);
        // In relative mode a read uses up the movement: moves of 3 and 4 read as 7, and the next
        // read gives 0. In absolute mode the sum keeps growing from Acquire on.
        if (axisMode_ == DIPROPAXISMODE_REL) mouse_.lX = mouse_.lY = mouse_.lZ = 0;
        break;
      case DeviceKind::Joystick:
        if (size != sizeof(JoystickState2)) return DIERR_INVALIDPARAM;
        std::memcpy(state, &joystick_, sizeof joystick_);
        break;
    }
    return DI_OK;
  }

  HResult EnumObjects(const std::function<bool(const DeviceObjectInstance&)>& callback) override {
    // The list is filled under the lock and the callback runs after it is released, so the
    // callback may call this device without a deadlock.
    std::vector<DeviceObjectInstance> objects;
    {
      std::lock_guard<std::mutex> lock(hub_.mutex);
      switch (kind_) {
        case DeviceKind::Keyboard:
          for (std::uint32_t key = 1; key < 256; ++key) objects.push_back({ObjectType::Key, key});
          break;
        case DeviceKind::Mouse:
          objects.push_back({ObjectType::XAxis, DIMOFS_X});
          objects.push_back({ObjectType::YAxis, DIMOFS_Y});
          objects.push_back({ObjectType::ZAxis, DIMOFS_Z});
          for (std::uint32_t button = 0; button < 8; ++button) objects.push_back({ObjectType::Button, DIMOFS_BUTTON0 + button});
          break;
        case DeviceKind::Joystick: {
          const Hub::Joystick* joystick = hub_.FindJoystick(guid_);
          if (joystick == nullptr) return DIERR_INPUTLOST;
          const JoystickInfo& info = joystick->info;
          static constexpr ObjectType kTypes[] = {ObjectType::XAxis,  ObjectType::YAxis,  ObjectType::ZAxis, ObjectType::RxAxis,
                                                  ObjectType::RyAxis, ObjectType::RzAxis, ObjectType::Slider};
          for (std::size_t axis = 0; axis < info.axes.size(); ++axis) {
            // Sliders beyond the second get ~0u and are left out. The type table relies on the
            // order of JoystickAxisType.
            const std::uint32_t offset = AxisOffset(info, static_cast<int>(axis));
            if (offset != ~0u) objects.push_back({kTypes[static_cast<int>(info.axes[axis])], offset});
          }
          // Hats and buttons stop at the 4 and 128 that the state has room for.
          for (int hat = 0; hat < std::min(info.hats, 4); ++hat) {
            objects.push_back({ObjectType::Pov, DIJOFS_POV0 + 4 * static_cast<std::uint32_t>(hat)});
          }
          for (int button = 0; button < std::min(info.buttons, 128); ++button) {
            objects.push_back({ObjectType::Button, DIJOFS_BUTTON0 + static_cast<std::uint32_t>(button)});
          }
          break;
        }
      }
    }
    for (const DeviceObjectInstance& object : objects) {
      // A callback that answers false ends the listing early, which still counts as success.
      if (!callback(object)) break;
    }
    return DI_OK;
  }

  // Called by the hub with its lock held.
  DeviceKind Kind() const { return kind_; }
  DeviceGuid Guid() const { return guid_; }
  bool Acquired() const { return acquired_; }
  bool Foreground() const { return foreground_; }
  WindowHandle Window() const { return window_; }
  // Unlike Unacquire this leaves a mark, so the next read answers DIERR_INPUTLOST and the reader
  // learns that it has to acquire again.
  void Lose() {
    acquired_ = false;
    lost_ = true;
    buffer_.clear();
  }
  std::array<std::uint8_t, 256>& Keys() { return keys_; }
  MouseState2& Mouse() { return mouse_; }
  JoystickState2& Joystick() { return joystick_; }

  // A full buffer gives up its oldest axis event first: positions are in the state anyway, while a
  // lost key or button event would leave the reader with a key that never comes up.
  void Push(const DeviceObjectData& event) {
    if (bufferSize_ == 0) return;
    if (buffer_.size() >= bufferSize_) {
      // With a limit of 3 and button down, X move, button up in the queue, a new event pushes out
      // the X move. Without any axis event, as on a keyboard, the oldest event goes.
      auto victim = std::find_if(buffer_.begin(), buffer_.end(), [this](const DeviceObjectData& queued) { return IsAxis(queued.offset); });
      buffer_.erase(victim != buffer_.end() ? victim : buffer_.begin());
      overflow_ = true;
    }
    buffer_.push_back(event);
  }

 private:
  static constexpr std::uint32_t kMaxBuffer = 1024;

  // Works by offset alone, as the axes lie before the buttons of a mouse and before the hats of a
  // joystick.
  bool IsAxis(std::uint32_t offset) const {
    switch (kind_) {
      case DeviceKind::Mouse:
        return offset < DIMOFS_BUTTON0;
      case DeviceKind::Joystick:
        return offset < DIJOFS_POV0;
      default:
        return false;
    }
  }

  // The gate for every read. A loss is told once as DIERR_INPUTLOST; until the device is acquired
  // again, later reads get DIERR_NOTACQUIRED.
  HResult Readable() {
    if (acquired_) return DI_OK;
    if (lost_) {
      lost_ = false;
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }

  Hub& hub_;
  const DeviceKind kind_;
  const DeviceGuid guid_;
  bool formatSet_ = false;
  std::uint32_t bufferSize_ = 0;
  std::uint32_t axisMode_ = DIPROPAXISMODE_ABS;
  WindowHandle window_ = nullptr;
  bool foreground_ = false;
  bool acquired_ = false;
  bool lost_ = false;
  bool overflow_ = false;
  std::deque<DeviceObjectData> buffer_;
  // The device's own copies of the state, filled by Acquire and changed by the hub only while the
  // device is acquired.
  std::array<std::uint8_t, 256> keys_{};
  MouseState2 mouse_;
  JoystickState2 joystick_;
};

Hub::Hub() {
  listener = AddSystemEventListener([this](const SystemEvent& event) { OnEvent(event); });
}

Hub::~Hub() { RemoveSystemEventListener(listener); }

// The map is keyed by the source's instance, so an id has to be searched for.
Hub::Joystick* Hub::FindJoystick(DeviceGuid guid) {
  for (auto& entry : joysticks) {
    if (entry.second.guid == guid) return &entry.second;
  }
  return nullptr;
}

// For an event that is a whole report by itself: it takes the next sequence number.
void Hub::Push(Device& device, std::uint32_t offset, std::uint32_t data, std::uint32_t time) {
  Push(device, offset, data, time, ++sequence);
}

void Hub::Push(Device& device, std::uint32_t offset, std::uint32_t data, std::uint32_t time, std::uint32_t report) {
  // An event without a time gets the present one. The pointer is the one OnEvent stored just
  // before.
  device.Push(DeviceObjectData{offset, data, time != 0 ? time : MillisecondsSinceStart(), report, pointer});
}

// Foreground devices keep their acquisition only while their window is the active one.
void Hub::UpdateAcquisitions() {
  const WindowHandle active = GetActiveWindow();
  std::lock_guard<std::mutex> lock(mutex);
  for (Device* device : devices) {
    if (device->Acquired() && device->Foreground() && device->Window() != active) device->Lose();
  }
}

void Hub::OnEvent(const SystemEvent& event) {
  using Kind = SystemEvent::Kind;
  // Handled before the lock is taken, because UpdateAcquisitions locks the same mutex itself.
  if (event.kind == Kind::FocusGained || event.kind == Kind::FocusLost) {
    UpdateAcquisitions();
    return;
  }
  // The window system has moved its pointer with this event (it is told each event first): the
  // pointer now is the event's own.
  Point now;
  GetCursorPos(now);
  std::lock_guard<std::mutex> lock(mutex);
  pointer = now;
  switch (event.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp: {
      const std::uint8_t value = event.kind == Kind::KeyDown ? kPressed : 0;
      if (keys[event.scanCode] == value) return;  // auto-repeat: the device reports changes only
      // Recorded even when no keyboard is acquired, so a later Acquire sees the key held.
      keys[event.scanCode] = value;
      for (Device* device : devices) {
        if (device->Kind() != DeviceKind::Keyboard || !device->Acquired()) continue;
        device->Keys()[event.scanCode] = value;
        Push(*device, event.scanCode, value, event.time);
      }
      return;
    }
    case Kind::MouseButtonDown:
    case Kind::MouseButtonUp: {
      // The state has room for 8 buttons; events of others are dropped.
      if (event.button < 0 || event.button >= 8) return;
      const std::uint8_t value = event.kind == Kind::MouseButtonDown ? kPressed : 0;
      buttons[static_cast<std::size_t>(event.button)] = value;
      for (Device* device : devices) {
        if (device->Kind() != DeviceKind::Mouse || !device->Acquired()) continue;
        device->Mouse().buttons[event.button] = value;
        Push(*device, DIMOFS_BUTTON0 + static_cast<std::uint32_t>(event.button), value, event.time);
      }
      return;
    }
    case Kind::MouseMotion:
    case Kind::MouseWheel: {
      // Taken once, ahead of the loops, so the X and Y parts of one movement carry the same number
      // on every device.
      const std::uint32_t report = ++sequence;
      for (Device* device : devices) {
        if (device->Kind() != DeviceKind::Mouse || !device->Acquired()) continue;
        MouseState2& mouse = device->Mouse();
        const std::int32_t moves[] = {event.kind == Kind::MouseMotion ? event.dx : 0,
                                      event.kind == Kind::MouseMotion ? event.dy : 0,
                                      event.kind == Kind::MouseWheel ? event.wheel : 0};
        std::int32_t* fields[] = {&mouse.lX, &mouse.lY, &mouse.lZ};
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
          // An axis that did not move gives no event: a motion with dx 3 and dy 0 queues a single
          // one, at offset 0 with data 3.
          if (moves[axis] == 0) continue;
          *fields[axis] += moves[axis];
          // The cast keeps the bits, so a move of -2 travels as 0xFFFFFFFE and reads as -2 again
          // once cast back to signed.
          Push(*device, axis * 4, static_cast<std::uint32_t>(moves[axis]), event.time, report);
        }
      }
      return;
    }
    case Kind::JoystickAdded: {
      Joystick& joystick = joysticks[event.joystick.instance];
      // A new id even for an instance seen before. A device made for the earlier id no longer
      // finds its joystick, so a replugged one needs a new device.
      joystick.guid = nextJoystickGuid++;
      joystick.info = event.joystick;
      joystick.state = JoystickState2{};
      return;
    }
    case Kind::JoystickRemoved: {
      auto it = joysticks.find(event.joystick.instance);
      if (it == joysticks.end()) return;
      for (Device* device : devices) {
        // Must come before the erase, as the id is read from the entry. The devices stay
        // registered, but Acquire fails from now on.
        if (device->Guid() == it->second.guid && device->Acquired()) device->Lose();
      }
      joysticks.erase(it);
      return;
    }
    case Kind::JoystickAxis:
    case Kind::JoystickHat:
    case Kind::JoystickButtonDown:
    case Kind::JoystickButtonUp: {
      auto it = joysticks.find(event.joystick.instance);
      if (it == joysticks.end()) return;
      Joystick& joystick = it->second;
      std::uint32_t offset = ~0u;
      std::uint32_t value = 0;
      if (event.kind == Kind::JoystickAxis) {
        offset = AxisOffset(joystick.info, event.index);
        // Shifts the signed range to start at zero: -32768 becomes 0, 0 becomes 32768 and 32767
        // becomes 65535. Values outside are clamped first.
        value = static_cast<std::uint32_t>(std::clamp(event.value, -32768, 32767) + 32768);
      } else if (event.kind == Kind::JoystickHat) {
        if (event.index >= 0 && event.index < 4) offset = DIJOFS_POV0 + 4 * static_cast<std::uint32_t>(event.index);
        // A negative value means a centred hat and becomes all ones. Others wrap at a full turn,
        // so 36000 reads as 0.
        value = event.value < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(event.value % 36000);
      } else {
        if (event.index >= 0 && event.index < 128) offset = DIJOFS_BUTTON0 + static_cast<std::uint32_t>(event.index);
        value = event.kind == Kind::JoystickButtonDown ? kPressed : 0;
      }
      // Inputs without a field end here; SetJoystickField would index outside its arrays with this
      // offset.
      if (offset == ~0u) return;
      // The hub's state changes first and in any case; the loop then repeats the change in the
      // copy of each acquired device.
      SetJoystickField(joystick.state, offset, value);
      for (Device* device : devices) {
        if (device->Guid() != joystick.guid || !device->Acquired()) continue;
        SetJoystickField(device->Joystick(), offset, value);
        Push(*device, offset, value, event.time);
      }
      return;
    }
    default:
      return;
  }
}

// Has no state of its own; every object works on the one hub.
class DirectInputImpl final : public DirectInput {
 public:
  HResult CreateDevice(DeviceGuid guid, std::unique_ptr<InputDevice>& device) override {
    // The caller holds null after a failure. A device it held before is destroyed here, which
    // locks the hub, so this must come before the lock below.
    device.reset();
    Hub& hub = TheHub();
    EventSource* source = GetEventSource();
    if (source == nullptr) return DIERR_NOTINITIALIZED;
    DeviceKind kind = DeviceKind::Joystick;
    if (guid == GUID_SysKeyboard) {
      if (!source->HasKeyboard()) return DIERR_DEVICENOTREG;
      kind = DeviceKind::Keyboard;
    } else if (guid == GUID_SysMouse) {
      if (!source->HasMouse()) return DIERR_DEVICENOTREG;
      kind = DeviceKind::Mouse;
    } else {
      // Held for the lookup only: the constructor of Device takes the same mutex and would hang if
      // it were still locked.
      std::lock_guard<std::mutex> lock(hub.mutex);
      if (hub.FindJoystick(guid) == nullptr) return DIERR_DEVICENOTREG;
    }
    device = std::make_unique<Device>(hub, kind, guid);
    return DI_OK;
  }

  HResult EnumDevices(DeviceClass deviceClass, const std::function<bool(const DeviceInstance&)>& callback,
                      std::uint32_t) override {
    // Collected first and reported after the hub is unlocked, so the callback can call
    // CreateDevice at once.
    std::vector<DeviceInstance> found;
    EventSource* source = GetEventSource();
    if (source == nullptr) return DIERR_NOTINITIALIZED;
    const bool all = deviceClass == DeviceClass::All;
    if ((all || deviceClass == DeviceClass::Keyboard) && source->HasKeyboard()) {
      found.push_back({GUID_SysKeyboard, DeviceClass::Keyboard, L"Keyboard"});
    }
    if ((all || deviceClass == DeviceClass::Pointer) && source->HasMouse()) {
      found.push_back({GUID_SysMouse, DeviceClass::Pointer, L"Mouse"});
    }
    if (all || deviceClass == DeviceClass::GameController) {
      Hub& hub = TheHub();
      std::lock_guard<std::mutex> lock(hub.mutex);
      std::vector<const Hub::Joystick*> joysticks;
      for (const auto& entry : hub.joysticks) joysticks.push_back(&entry.second);
      // The map runs by instance; sorting by id lists the joysticks in the order they were added.
      std::sort(joysticks.begin(), joysticks.end(), [](const auto* a, const auto* b) { return a->guid < b->guid; });
      for (const Hub::Joystick* joystick : joysticks) {
        found.push_back({joystick->guid, DeviceClass::GameController, joystick->info.name});
      }
    }
    for (const DeviceInstance& instance : found) {
      if (!callback(instance)) break;
    }
    return DI_OK;
  }
};

}  // namespace

HResult DirectInput8Create(std::unique_ptr<DirectInput>& directInput) {
  directInput.reset();
  if (GetEventSource() == nullptr) return DIERR_NOTINITIALIZED;
  directInput = std::make_unique<DirectInputImpl>();
  return DI_OK;
}

// Forgets all held keys, buttons and joysticks and takes acquired devices away from their readers.
// A joystick is known again only after a new JoystickAdded event. The id counter is not reset, so
// old ids never come to mean another joystick.
void ResetInputDevices() {
  Hub& hub = TheHub();
  std::lock_guard<std::mutex> lock(hub.mutex);
  hub.keys.fill(0);
  hub.buttons.fill(0);
  hub.joysticks.clear();
  for (Device* device : hub.devices) {
    if (device->Acquired()) device->Lose();
  }
}

}  // namespace platform
