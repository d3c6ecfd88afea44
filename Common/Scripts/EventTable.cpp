/*
 * Keeps the table's digest in step with its entries. Each entry stores the hash it contributed,
 * and the table's digest is the sum of those hashes modulo 2^64, so insertion order cannot matter
 * and a change touches one term. Set adds or replaces a term, Erase takes one out for both Clear
 * and SetAside, and ClearAll resets the sum. Events set aside are outside the digest. The script
 * functions at the end check the name's type, then work on the one instance.
 */
#include "Scripts/EventTable.h"

#include <cstring>

#include "Foundation/common/Fnv1a.h"
#include "Foundation/common/Singleton.h"
#include "Scripts/LuaState.h"

namespace scripts {

namespace {

// Over 32-bit words: a value is read as its kinds, numbers' bits, characters and counts, never as the
// bytes of its memory.
class ValueHash {
 public:
  void Put(std::uint32_t word) { hash_.PutWord(word); }
  void Put(std::uint64_t word) {
    Put(static_cast<std::uint32_t>(word));
    Put(static_cast<std::uint32_t>(word >> 32));
  }
  void Put(const std::wstring& text) {
    // The length goes first so that neighbouring texts cannot run together: "ab" then "c" and "a"
    // then "bc" give different word sequences.
    Put(static_cast<std::uint64_t>(text.size()));
    for (const wchar_t c : text) Put(static_cast<std::uint32_t>(c));
  }
  void Put(const LuaValue& value) {
    Put(static_cast<std::uint32_t>(value.GetKind()));
    if (const bool* flag = value.Get<bool>()) Put(static_cast<std::uint32_t>(*flag ? 1 : 0));
    if (const double* number = value.Get<double>()) {
      std::uint64_t bits = 0;
      // Copies the bit pattern, so 0.0 and -0.0 hash differently although they compare equal.
      std::memcpy(&bits, number, sizeof bits);
      Put(bits);
    }
    if (const std::wstring* text = value.Get<std::wstring>()) Put(*text);
    if (const LuaValue::Table* table = value.Get<LuaValue::Table>()) {
      Put(static_cast<std::uint64_t>(table->Numbered.size()));
      for (const LuaValue& element : table->Numbered) Put(element);
      Put(static_cast<std::uint64_t>(table->Keyed.size()));
      // Pairs are hashed in their stored order, so unlike the table's entries, their order affects
      // the result.
      for (const LuaValue::Table::KeyValuePair& pair : table->Keyed) {
        Put(pair.Key);
        Put(pair.Value);
      }
    }
  }
  std::uint64_t Value() const { return hash_.Value(); }

 private:
  common::Fnv1a hash_;
};

std::uint64_t EntryDigest(const std::wstring& name, const EventPtr& event) {
  ValueHash hash;
  hash.Put(name);
  // An entry without an event differs from one holding nil.
  hash.Put(static_cast<std::uint32_t>(event ? 1 : 0));
  if (event) hash.Put(event->Value);
  return hash.Value();
}

}  // namespace

EventTable& EventTable::Instance() { return common::Singleton<EventTable>::Instance(); }

void EventTable::Set(const std::wstring& name, EventPtr event) {
  if (name.empty()) return;
  Entry& entry = events_[name];
  // A new entry's digest is 0, so this changes nothing for it. Replacing a term of 20 by 7 in a
  // sum of 50 gives 50 - 20 + 7 = 37; unsigned wraparound keeps this exact.
  digest_ -= entry.digest;
  // Must come before the move below, which empties the pointer the hash reads.
  entry.digest = EntryDigest(name, event);
  entry.event = std::move(event);
  digest_ += entry.digest;
}

EventPtr EventTable::Find(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  const auto found = events_.find(name);
  return found != events_.end() ? found->second.event : nullptr;
}

bool EventTable::IsPresent(const std::wstring& name) const {
  return !name.empty() && events_.count(name) != 0;
}

void EventTable::Erase(std::map<std::wstring, Entry>::iterator entry) {
  // Read before the erase, which invalidates the iterator.
  digest_ -= entry->second.digest;
  events_.erase(entry);
}

void EventTable::Clear(const std::wstring& name) {
  const auto found = events_.find(name);
  if (found != events_.end()) Erase(found);
}

void EventTable::ClearAll() {
  events_.clear();
  aside_.clear();
  digest_ = 0;
}

void EventTable::SetAside(const std::wstring& name) {
  const auto found = events_.find(name);
  if (found == events_.end()) return;
  // Copied before Erase destroys the entry holding it. An absent name has already returned,
  // leaving any earlier event set aside under it untouched.
  aside_[name] = found->second.event;
  Erase(found);
}

bool EventTable::TakeAside(const std::wstring& name, EventPtr& event) {
  const auto found = aside_.find(name);
  if (found == aside_.end()) return false;
  event = found->second;
  aside_.erase(found);
  return true;
}

int LuaSetEvent(LuaState& state) {
  if (!state.IsString(1)) return 0;
  LuaValue value(true);
  // The argument count decides, not the value, which keeps an explicit nil apart from an omitted
  // argument.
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
