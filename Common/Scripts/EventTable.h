#pragma once
// The process-wide table of named script events, through which scripts, the game screens and the
// engine signal each other ("Win", "StartMovie", an object's die event, the "log.*" switches).
// Main thread only. Events persist across missions and script states until someone clears them.
#include <map>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"
#include "Scripts/LuaValue.h"

namespace Loki {
template <class T>
struct CreateUsingNew;
}

namespace scripts {

class Event : public common::basic_counted {
 public:
  Event() = default;
  explicit Event(LuaValue value) : Value(std::move(value)) {}

  LuaValue Value;
};

using EventPtr = boost::intrusive_ptr<Event>;

class EventTable {
 public:
  // Made on first use; an access after its destruction at exit raises std::logic_error
  // "Dead Reference Detected".
  static EventTable& Instance();

  // Creates the entry when absent and replaces its event; a null event is a valid entry ("Win" set
  // by the end-of-mission check carries none). The empty name is ignored.
  void Set(const std::wstring& name, EventPtr event);
  // Null when the name is empty, absent, or its entry holds no event.
  EventPtr Find(const std::wstring& name) const;
  // Whether an entry exists, with or without an event.
  bool IsPresent(const std::wstring& name) const;
  void Clear(const std::wstring& name);
  void ClearAll();

 private:
  friend struct Loki::CreateUsingNew<EventTable>;
  EventTable() = default;
  ~EventTable() = default;
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;

  std::map<std::wstring, EventPtr> events_;
};

// The script functions of the global function library over the table. A name that is no string
// gives no values and changes nothing.
// "SetEvent" (name, [value]): a new event holding true, or the value read from the second argument
// when one is given (nil included). A value that cannot be read (a table containing itself) is
// reported to _ALERT and leaves the former event in place.
int LuaSetEvent(LuaState& state);
// "GetEvent" (name): the event's value; nothing when the name is absent or holds no event.
int LuaGetEvent(LuaState& state);
// "ClearEvent" (name): removes the name.
int LuaClearEvent(LuaState& state);
// "IsEventPresent" (name): whether the name is present, with or without an event.
int LuaIsEventPresent(LuaState& state);

}  // namespace scripts
