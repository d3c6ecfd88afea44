#include "Scripts/EventTable.h"

#include "Foundation/common/Singleton.h"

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

}  // namespace scripts
