#pragma once
// The process-wide table of named script events, through which scripts, the game screens and the
// engine signal each other ("Win", "StartMovie", an object's die event, the "log.*" switches).
// Main thread only. Events persist across missions and script states until someone clears them.
//
// What the scripts read of the table is part of the game's state, the same on every machine: the
// table keeps a digest of its entries (Digest), and the game screens never change it. The events that
// signal a screen are set aside instead, by the game at the end of each tick (SetAside), where the
// screen takes them at its next frame (TakeAside): the table loses them at the same tick everywhere,
// whenever a machine draws its frames.
#include <cstdint>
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

// An event's value is not changed once the event is in the table: the table's digest holds it.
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
  // Every entry, those set aside too.
  void ClearAll();

  // A digest of the entries (their names and values), the same for the same entries in every build
  // and on every machine, whatever order they came in; 0 for none. Kept as entries come and go: its
  // cost does not grow with the table.
  std::uint64_t Digest() const { return digest_; }

  // The entry of that name, when present, leaves the table for the entries set aside (replacing one
  // of the name there).
  void SetAside(const std::wstring& name);
  // The entry of that name set aside, once: true with its event (null for an entry without one), and
  // it is gone; false when none is.
  bool TakeAside(const std::wstring& name, EventPtr& event);
  // The entries set aside are dropped (a new mission's screen must not take the last one's).
  void ClearAside() { aside_.clear(); }

 private:
  friend struct Loki::CreateUsingNew<EventTable>;
  EventTable() = default;
  ~EventTable() = default;
  EventTable(const EventTable&) = delete;
  EventTable& operator=(const EventTable&) = delete;

  struct Entry {
    EventPtr event;
    std::uint64_t digest = 0;
  };
  // The entry leaves the table, its part of the digest with it.
  void Erase(std::map<std::wstring, Entry>::iterator entry);

  std::map<std::wstring, Entry> events_;
  std::map<std::wstring, EventPtr> aside_;
  std::uint64_t digest_ = 0;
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
