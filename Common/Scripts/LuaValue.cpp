#include "Scripts/LuaValue.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Foundation/common/Exception.h"
#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

namespace {

// Lua numbers are exact integers up to 2^53; beyond that no key can be told from its neighbours.
constexpr double LargestExactKey = 9007199254740992.0;

int ClampToInt(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

// Sends a message to the state's _ALERT, prefixed with the calling script position when a script
// called us.
void Alert(lua_State* state, const std::string& message) {
  const int top = lua_gettop(state);
  luaL_where(state, 1);
  lua_pushlstring(state, message.data(), message.size());
  lua_concat(state, 2);
  LuaState::ReportError(state, LUA_ERRRUN);
  lua_settop(state, top);
}

struct ReadRefused {
  std::string reason;
};

// One read of a Lua value. The tables on the path from the root are remembered so that a table
// containing itself is refused instead of unfolding without end; the count of values read bounds
// the work when one table is reachable many times (each reach is copied).
class Reader {
 public:
  explicit Reader(lua_State* state) : state_(state) {}

  // False when the type has no script value (function, userdata, thread, no value).
  bool Read(LuaValue& out, int index, int depth) {
    if (++count_ > MaxLuaValueCount) Refuse("more than " + std::to_string(MaxLuaValueCount) + " values");
    switch (lua_type(state_, index)) {
      case LUA_TNIL:
        out.Value = LuaValue::NilType();
        return true;
      case LUA_TBOOLEAN:
        out.Value = lua_toboolean(state_, index) != 0;
        return true;
      case LUA_TNUMBER:
        out.Value = static_cast<double>(lua_tonumber(state_, index));
        return true;
      case LUA_TSTRING:
        out.Value = StringAt(index);
        return true;
      case LUA_TTABLE:
        out.Value = ReadTable(index, depth);
        return true;
      default:
        return false;
    }
  }

 private:
  struct NumericEntry {
    double key;
    LuaValue value;
  };

  [[noreturn]] static void Refuse(const std::string& reason) { throw ReadRefused{reason}; }

  std::wstring StringAt(int index) {
    std::size_t length = 0;
    const char* bytes = lua_tolstring(state_, index, &length);
    return WideText(bytes, length);
  }

  LuaValue::Table ReadTable(int index, int depth) {
    if (depth >= MaxLuaValueDepth) Refuse("tables nested deeper than " + std::to_string(MaxLuaValueDepth) + " levels");
    const void* identity = lua_topointer(state_, index);
    if (std::find(path_.begin(), path_.end(), identity) != path_.end()) Refuse("a table contains itself");
    if (!lua_checkstack(state_, 4)) Refuse("tables nested too deeply for the script stack");
    path_.push_back(identity);

    // A table whose fields are made on first use is read as the table made whole.
    if (!MakeAllFieldsProtected(state_, index)) Refuse("not enough memory to read a table");
    LuaValue::Table table;
    std::vector<NumericEntry> numeric;
    std::map<std::wstring, std::size_t> lossyKeys;
    lua_pushnil(state_);
    while (lua_next(state_, index) != 0) {
      const int valueIndex = lua_gettop(state_);
      switch (lua_type(state_, -2)) {
        case LUA_TNUMBER: {
          const double key = lua_tonumber(state_, -2);
          if (key >= 1.0) {  // keys of 0 and below (after truncation) are dropped
            numeric.push_back(NumericEntry{key, LuaValue()});
            Read(numeric.back().value, valueIndex, depth + 1);
          }
          break;
        }
        case LUA_TSTRING: {
          std::wstring key = StringAt(-2);
          // Distinct Lua keys stay distinct as wide text unless bytes that are no UTF-8 became
          // U+FFFD; only such keys can meet one already read, and the later one replaces it.
          if (key.find(L'\ufffd') != std::wstring::npos) {
            const auto [at, added] = lossyKeys.emplace(key, table.Keyed.size());
            if (!added) {
              LuaValue& replaced = table.Keyed[at->second].Value;
              replaced = LuaValue();
              Read(replaced, valueIndex, depth + 1);
              break;
            }
          }
          table.Keyed.push_back({std::move(key), LuaValue()});
          Read(table.Keyed.back().Value, valueIndex, depth + 1);
          break;
        }
        default:
          break;  // boolean, table, function and userdata keys have no place in a script value
      }
      lua_settop(state_, valueIndex - 1);
    }
    PlaceNumericKeys(numeric, table);
    path_.pop_back();
    return table;
  }

  // Integer keys fill "Numbered" (fractions truncated toward zero). The numbered part ends at the
  // largest key up to which the gaps stay few: no more than MaxNumberedGaps, or than the keys
  // below it. Keys beyond become keyed pairs under their text.
  void PlaceNumericKeys(std::vector<NumericEntry>& numeric, LuaValue::Table& table) {
    if (numeric.empty()) return;
    for (auto& entry : numeric) {
      if (entry.key <= LargestExactKey) entry.key = std::trunc(entry.key);
    }
    // Stable: of two keys that truncate alike, the one met later in the walk wins, as it would by
    // plain assignment.
    std::stable_sort(numeric.begin(), numeric.end(),
                     [](const NumericEntry& a, const NumericEntry& b) { return a.key < b.key; });

    double numberedEnd = 0.0;
    std::size_t distinct = 0;
    double previous = 0.0;
    for (const auto& entry : numeric) {
      if (entry.key > LargestExactKey) break;
      if (entry.key != previous) ++distinct;
      previous = entry.key;
      const double gaps = entry.key - static_cast<double>(distinct);
      if (gaps <= static_cast<double>(std::max(MaxNumberedGaps, distinct))) numberedEnd = entry.key;
    }

    const auto size = static_cast<std::size_t>(numberedEnd);
    count_ += size - std::min(size, numeric.size());  // the gaps are values too
    if (count_ > MaxLuaValueCount) Refuse("more than " + std::to_string(MaxLuaValueCount) + " values");
    table.Numbered.resize(size);

    std::set<std::wstring> stringKeys;
    bool stringKeysKnown = false;
    for (auto& entry : numeric) {
      if (entry.key <= numberedEnd) {
        table.Numbered[static_cast<std::size_t>(entry.key) - 1] = std::move(entry.value);
        continue;
      }
      if (!stringKeysKnown) {
        for (const auto& pair : table.Keyed) stringKeys.insert(pair.Key);
        stringKeysKnown = true;
      }
      lua_pushnumber(state_, entry.key);
      std::wstring text = StringAt(-1);
      lua_pop(state_, 1);
      // A true string key of the same text wins over the sparse number.
      if (stringKeys.insert(text).second) table.Keyed.push_back({std::move(text), std::move(entry.value)});
    }
  }

  lua_State* state_;
  std::vector<const void*> path_;
  std::size_t count_ = 0;
};

void PushValue(const LuaValue& value, lua_State* state);

void PushTable(const LuaValue::Table& table, lua_State* state) {
  if (!lua_checkstack(state, 3)) {
    throw common::failure(COMMON_HERE, L"Script value nested too deeply to push");
  }
  lua_createtable(state, ClampToInt(table.Numbered.size()), ClampToInt(table.Keyed.size()));
  int key = 0;
  for (const auto& element : table.Numbered) {
    ++key;
    if (element.IsNil()) continue;  // a gap: the key stays absent
    PushValue(element, state);
    lua_rawseti(state, -2, key);
  }
  for (const auto& pair : table.Keyed) {
    if (pair.Value.IsNil()) continue;
    const std::string name = NarrowText(pair.Key);
    // With its length, so that a key holding a zero byte stays whole.
    lua_pushlstring(state, name.data(), name.size());
    PushValue(pair.Value, state);
    lua_rawset(state, -3);
  }
}

void PushValue(const LuaValue& value, lua_State* state) {
  switch (value.GetKind()) {
    case LuaValue::Nil:
      lua_pushnil(state);
      break;
    case LuaValue::Boolean:
      lua_pushboolean(state, *value.Get<bool>() ? 1 : 0);
      break;
    case LuaValue::Number:
      lua_pushnumber(state, *value.Get<double>());
      break;
    case LuaValue::String: {
      const std::string bytes = NarrowText(*value.Get<std::wstring>());
      lua_pushlstring(state, bytes.data(), bytes.size());
      break;
    }
    case LuaValue::TableKind:
      PushTable(*value.Get<LuaValue::Table>(), state);
      break;
  }
}

// Restores the stack top when a push fails half-way.
template <class Push>
void PushWhole(lua_State* state, Push push) {
  const int top = lua_gettop(state);
  try {
    push();
  } catch (...) {
    lua_settop(state, top);
    throw;
  }
}

LuaValue ConvertV0(const LuaDataV0& old) {
  switch (old.Data.index()) {
    case 0:
      return LuaValue(std::get<0>(old.Data));
    case 1:
      return LuaValue(std::get<1>(old.Data));
    case 2:
      return LuaValue(std::get<2>(old.Data));
    default: {
      // The map's key order; of repeated keys (a damaged file) the last one stands.
      std::map<std::wstring, const LuaDataV0*> sorted;
      for (const auto& entry : std::get<3>(old.Data).Entries) sorted[entry.first] = &entry.second;
      LuaValue::Table table;
      for (const auto& entry : sorted) table.Keyed.push_back({entry.first, ConvertV0(*entry.second)});
      return LuaValue(std::move(table));
    }
  }
}

LuaValue ConvertV1(const LuaDataV1& old) {
  switch (old.Data.index()) {
    case 0:
      return LuaValue();
    case 1:
      return LuaValue(std::get<1>(old.Data));
    case 2:
      return LuaValue(std::get<2>(old.Data));
    case 3:
      return LuaValue(std::get<3>(old.Data));
    default: {
      const auto& oldTable = std::get<4>(old.Data);
      LuaValue::Table table;
      table.Numbered.reserve(oldTable.Numbered.size());
      for (const auto& element : oldTable.Numbered) table.Numbered.push_back(ConvertV1(element));
      // Keys are unique in sound data; of repeated keys (a damaged file) the last one stands.
      std::map<std::wstring, std::size_t> position;
      for (const auto& pair : oldTable.Keyed) {
        const auto [at, added] = position.emplace(pair.Key, table.Keyed.size());
        if (added) {
          table.Keyed.push_back({pair.Key, ConvertV1(pair.Value)});
        } else {
          table.Keyed[at->second].Value = ConvertV1(pair.Value);
        }
      }
      return LuaValue(std::move(table));
    }
  }
}

}  // namespace

int PushLuaValue(const LuaValue& value, LuaState& state) { return PushLuaValue(value, state.GetState()); }

void PushLuaTable(const LuaValue::Table& table, LuaState& state) { PushLuaTable(table, state.GetState()); }

bool ReadLuaValue(LuaValue& value, LuaState& state, int index) { return ReadLuaValue(value, state.GetState(), index); }

int PushLuaValue(const LuaValue& value, lua_State* state) {
  PushWhole(state, [&] { PushValue(value, state); });
  return 1;
}

void PushLuaTable(const LuaValue::Table& table, lua_State* state) {
  PushWhole(state, [&] { PushTable(table, state); });
}

bool ReadLuaValue(LuaValue& value, lua_State* state, int index) {
  const int top = lua_gettop(state);
  if (index < 0 && index > LUA_REGISTRYINDEX) index = top + index + 1;
  // Index 0 and negative indices deeper than the stack name no slot: reading them would reach
  // outside the caller's frame.
  if (index > LUA_REGISTRYINDEX && index <= 0) return true;
  try {
    LuaValue read;
    if (Reader(state).Read(read, index, 0)) value = std::move(read);
    return true;
  } catch (const ReadRefused& refused) {
    lua_settop(state, top);
    Alert(state, "Script value not read: " + refused.reason);
    return false;
  } catch (...) {
    lua_settop(state, top);
    throw;
  }
}

double LuaValueWork(const LuaValue& value) {
  double values = 0;
  double bytes = 0;
  // Without recursion: a value read from a file may be nested deeper than the C stack allows.
  std::vector<const LuaValue*> pending{&value};
  while (!pending.empty()) {
    const LuaValue* next = pending.back();
    pending.pop_back();
    ++values;
    if (const std::wstring* text = next->Get<std::wstring>()) {
      bytes += static_cast<double>(text->size());
    } else if (const LuaValue::Table* table = next->Get<LuaValue::Table>()) {
      for (const LuaValue& element : table->Numbered) pending.push_back(&element);
      for (const auto& pair : table->Keyed) {
        bytes += static_cast<double>(pair.Key.size());
        pending.push_back(&pair.Value);
      }
    }
  }
  return values + bytes * MadeByteCost;
}

void ConvertLuaDataV0(const LuaDataV0& old, LuaValue& value) { value = ConvertV0(old); }

void ConvertLuaDataV1(const LuaDataV1& old, LuaValue& value) { value = ConvertV1(old); }

}  // namespace scripts
