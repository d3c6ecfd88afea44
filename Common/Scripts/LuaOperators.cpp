// The script engine's own operators whose work grows with their operands, charged against the
// instruction budget by that work. The count hook sees each of them as one instruction however long
// its strings or its table: the build links a copy of the engine that calls these functions in their
// place (CMakeLists.txt), and each charges what it reads as the engine reads it, the same on every
// machine (ChargeUnseen, LuaRunScope.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/ScriptBudgets.h"

// The byte comparisons: interning a string compares it with one of the same length and hash, < and <=
// compare up to each zero byte.
extern "C" int scripts_lua_memcmp(const void* left, const void* right, std::size_t bytes) {
  scripts::ChargeUnseen(static_cast<std::int64_t>(bytes));
  return std::memcmp(left, right, bytes);
}

// A string of zero bytes is compared in as many calls as it has bytes: each call costs an instruction.
extern "C" int scripts_lua_strcoll(const char* left, const char* right) {
  scripts::ChargeUnseen(static_cast<std::int64_t>(std::strlen(left)) + scripts::UnseenBytesPerInstruction);
  return std::strcoll(left, right);
}

// A string read as a number (arithmetic, unary minus, a for loop's bounds, tonumber, every library
// argument that takes a number): the conversion and the engine's scan of what follows it read the
// whole string, which may be megabytes of spaces.
extern "C" double scripts_lua_strtod(const char* text, char** end) {
  scripts::ChargeUnseen(static_cast<std::int64_t>(std::strlen(text)));
  return std::strtod(text, end);
}

// The engine's own step, under the name the build gives it in the engine's table code.
int EngineTableNext(lua_State* state, void* table, void* key) __asm__("_Z9luaH_nextP9lua_StateP5TableP10lua_TValue");

namespace {

// ---- A table traversal's step ---------------------------------------------------------------------
//
// The engine's step (next, the iterator of pairs, table.maxn) finds the given key's slot again, then
// looks for the first slot after it that holds a value, passing every slot emptied since: one step
// over a table of millions of emptied slots reads them all. It is charged by the slots it passes,
// from the key's slot to the one it finds, read from the table as the script engine (Lua 5.1) lays it
// out, and by the step itself.
namespace lua51 {

union Value {
  const void* gc;
  const void* p;
  double n;
  int b;
};

struct TValue {
  Value value;
  int tt;
};

struct Node;

union TKey {
  struct {
    Value value;
    int tt;
    const Node* next;
  } nk;
  TValue tvk;
};

struct Node {
  TValue i_val;
  TKey i_key;
};

struct Table {
  const void* next;
  unsigned char tt;
  unsigned char marked;
  unsigned char flags;
  unsigned char lsizenode;
  const Table* metatable;
  const TValue* array;
  const Node* node;
  const Node* lastfree;
  const void* gclist;
  int sizearray;
};

// The head of an interned string: its hash chooses its slot.
struct StringHead {
  const void* next;
  unsigned char tt;
  unsigned char marked;
  unsigned char reserved;
  unsigned int hash;
  std::size_t len;
};

// A key whose value was collected while it was still a key.
constexpr int DeadKey = LUA_TTHREAD + 3;

}  // namespace lua51

std::int64_t NodeCount(const lua51::Table& table) { return std::int64_t{1} << table.lsizenode; }

std::int64_t SlotCount(const lua51::Table& table) { return table.sizearray + NodeCount(table); }

bool RawEqual(const lua51::TValue& a, const lua51::TValue& b) {
  if (a.tt != b.tt) return false;
  switch (a.tt) {
    case LUA_TNIL: return true;
    case LUA_TNUMBER: return a.value.n == b.value.n;
    case LUA_TBOOLEAN: return a.value.b == b.value.b;
    case LUA_TLIGHTUSERDATA: return a.value.p == b.value.p;
    default: return a.value.gc == b.value.gc;
  }
}

unsigned int PointerBits(const void* pointer) {
  return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The slot where the engine first puts the key (its "main position").
const lua51::Node* MainPosition(const lua51::Table& table, const lua51::TValue& key) {
  const auto size = static_cast<unsigned int>(NodeCount(table));
  const unsigned int odd = (size - 1) | 1;
  switch (key.tt) {
    case LUA_TNUMBER: {
      if (key.value.n == 0) return &table.node[0];
      unsigned int halves[2];
      std::memcpy(halves, &key.value.n, sizeof halves);
      return &table.node[(halves[0] + halves[1]) % odd];
    }
    case LUA_TSTRING: return &table.node[static_cast<const lua51::StringHead*>(key.value.gc)->hash & (size - 1)];
    case LUA_TBOOLEAN: return &table.node[static_cast<unsigned int>(key.value.b) & (size - 1)];
    case LUA_TLIGHTUSERDATA: return &table.node[PointerBits(key.value.p) % odd];
    default: return &table.node[PointerBits(key.value.gc) % odd];
  }
}

constexpr std::int64_t BeforeFirst = -1;
constexpr std::int64_t NotFound = -2;

// The key's slot, counting the array part first: BeforeFirst for nil, NotFound for a key the table
// does not hold.
std::int64_t SlotOf(const lua51::Table& table, const lua51::TValue& key) {
  if (key.tt == LUA_TNIL) return BeforeFirst;
  if (key.tt == LUA_TNUMBER && key.value.n >= 1 && key.value.n <= table.sizearray &&
      key.value.n == static_cast<double>(static_cast<int>(key.value.n))) {
    return static_cast<std::int64_t>(key.value.n) - 1;
  }
  const bool collectable = key.tt >= LUA_TSTRING;
  std::int64_t walked = 0;
  for (const lua51::Node* node = MainPosition(table, key); node != nullptr && walked <= NodeCount(table);
       node = node->i_key.nk.next, ++walked) {
    const lua51::TValue& slotKey = node->i_key.tvk;
    if (RawEqual(slotKey, key) || (slotKey.tt == lua51::DeadKey && collectable && slotKey.value.gc == key.value.gc)) {
      return table.sizearray + (node - table.node);
    }
  }
  return NotFound;
}

// Whether the tables of the linked engine are laid out as read here: checked once on a table of
// every kind of key, the traversal's keys each found where the engine keeps them. When they are not,
// nothing is read from a table (and the budget's tests fail).
thread_local bool checkingLayout = false;
thread_local bool layoutFound = true;

bool CheckLayout() {
  checkingLayout = true;
  layoutFound = true;
  bool known = false;
  if (lua_State* state = luaL_newstate()) {
    luaL_openlibs(state);
    lua_createtable(state, 3, 5);
    const auto& table = *static_cast<const lua51::Table*>(lua_topointer(state, -1));
    known = table.sizearray == 3 && table.lsizenode == 3 && table.array != nullptr && table.node != nullptr;
    constexpr const char* Fill =
        "local t = ... for i = 1, 3 do t[i] = i end"
        " for _, k in ipairs({10, -1, 0.5, 2^40, 1e300, -1e-300, 'a', ('long'):rep(20), true, false, {}, print,"
        "   coroutine.create(function() end)}) do t[k] = 1 end"
        " t[10] = nil for i = 1, 20 do t['s' .. i] = i end for i = 1, 10 do t[('long'):rep(10) .. i] = i end";
    known = known && luaL_loadstring(state, Fill) == 0;
    if (known) {
      lua_pushvalue(state, -2);
      known = lua_pcall(state, 1, 0, 0) == 0;
    }
    lua_settop(state, 1);
    lua_pushlightuserdata(state, &layoutFound);
    lua_pushboolean(state, 1);
    lua_rawset(state, -3);
    int keys = 0;
    lua_pushnil(state);
    while (known && lua_next(state, -2) != 0) {
      lua_pop(state, 1);
      ++keys;
    }
    known = known && layoutFound && keys == 3 + 12 + 1 + 20 + 10;
    lua_close(state);
  }
  checkingLayout = false;
  return known;
}

bool LayoutKnown() {
  static const bool known = CheckLayout();
  return known;
}

}  // namespace

extern "C" int scripts_lua_table_next(lua_State* state, void* table, void* key) {
  const auto& read = *static_cast<const lua51::Table*>(table);
  auto& slotKey = *static_cast<lua51::TValue*>(key);
  if (checkingLayout) {
    const bool startFound = SlotOf(read, slotKey) != NotFound;
    const int found = EngineTableNext(state, table, key);
    if (!startFound || (found != 0 && SlotOf(read, slotKey) < 0)) layoutFound = false;
    return found;
  }
  if (!scripts::ChargingUnseen() || !LayoutKnown()) return EngineTableNext(state, table, key);
  const std::int64_t from = SlotOf(read, slotKey);
  const int found = EngineTableNext(state, table, key);
  const std::int64_t to = found != 0 ? SlotOf(read, slotKey) : SlotCount(read);
  // A key the table could not be read for: as though the step had passed every slot.
  const std::int64_t passed = from == NotFound || to < 0 || to < from ? SlotCount(read) : to - from;
  scripts::ChargeUnseen(passed * scripts::UnseenBytesPerInstruction / scripts::PassedSlotsPerInstruction +
                        std::int64_t{scripts::TraversalStepCost} * scripts::UnseenBytesPerInstruction);
  return found;
}
