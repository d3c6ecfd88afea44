#include "Scripts/EventTable.h"

#include "Foundation/common/Singleton.h"
#include "Scripts/LuaState.h"

namespace scripts {

EventTable& EventTable::Instance() { return common::Singleton<EventTable>::Instance(); }

void EventTable::Set(const std::wstring& name, EventPtr event) {
  if (name.empty()) return;
  events_[name] = std::move(event);
}

EventPtr EventTable::Find(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  const auto found = events_.find(name);
  return found != events_.end() ? found->second : nullptr;
}

bool EventTable::IsPresent(const std::wstring& name) const {
  return !name.empty() && events_.count(name) != 0;
}

void EventTable::Clear(const std::wstring& name) {
  if (!name.empty()) events_.erase(name);
}

void EventTable::ClearAll() { events_.clear(); }

int LuaSetEvent(LuaState& state) {
  if (!state.IsString(1)) return 0;
  LuaValue value(true);
  if (state.GetTop() >= 2) {
    value = LuaValue();
    if (!ReadLuaValue(value, state, 2)) return 0;
  }
  EventTable::Instance().Set(state.ToString(1), EventPtr(new Event(std::move(value))));
  return 0;
}

int LuaGetEvent(LuaState& state) {
  if (!state.IsString(1)) return 0;
  const EventPtr event = EventTable::Instance().Find(state.ToString(1));
  return event ? PushLuaValue(event->Value, state) : 0;
}

int LuaClearEvent(LuaState& state) {
  if (state.IsString(1)) EventTable::Instance().Clear(state.ToString(1));
  return 0;
}

int LuaIsEventPresent(LuaState& state) {
  if (!state.IsString(1)) return 0;
  return state.PushBoolean(EventTable::Instance().IsPresent(state.ToString(1)));
}

}  // namespace scripts
