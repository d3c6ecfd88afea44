#pragma once
// The digest of what a script state holds: every value its scripts can reach, from its registry, its
// globals and the metatables of its basic types, hashed by content, so that two states that hold the
// same values digest alike and a number, string or boolean that differs anywhere in them shows.
//
// The walk reads the script engine's own structures (LuaValueWalk.cpp, the one file of ours that sees
// the engine's insides): it pushes nothing, calls no metamethod, makes no lazy field and allocates
// nothing in the state, so a digest taken or not taken changes nothing a script sees, its memory and
// its collector included. What it gives follows from the values alone, the same on every machine:
// - a table by its entries, whatever the order its slots lie in, and its metatable; an entry whose key
//   is a table, a function or a userdata by what that key holds, never by its address;
// - a number by its bits (every NaN alike), a string by its bytes;
// - a Lua function by its prototype's shape (lines, parameters, sizes, chunk name), its environment and
//   its upvalues, where the scripts' locals live; a native function by its upvalues (a bound function
//   by its binding's name);
// - a userdata that holds plain data (no finalizer: a position) by its bytes, one that holds an engine
//   object by the number the state gave it and its metatable; a light userdata by what the rules say (an
//   object handle by the id it names; an address, which differs from machine to machine, by its kind
//   alone);
// - a coroutine by its status and the values on its stack;
// - a value met again by the digest it gave the first time; a table met again inside itself (a cycle)
//   by a mark of its kind.
// The walk visits at most `limit` values (strings count a value for every 64 bytes): past it, the
// rest is left out, at the same place on every machine whose state holds the same (the walk's order
// follows the slots', which follow the state's history), and the digest says it was cut.
#include <cstddef>
#include <cstdint>
#include <vector>

struct lua_State;

namespace scripts {

struct ValueWalkRules {
  // The digest of a light userdata's value (an object handle's id); null: every one alike.
  std::uint64_t (*lightUserdata)(const void* value) = nullptr;
  // A native function whose upvalue 1 is a binding (the bound functions' thunks), and the digest of
  // that binding (its name).
  const void* bindingThunks[2] = {nullptr, nullptr};
  std::uint64_t (*binding)(const void* binding) = nullptr;
  // The most values one walk visits.
  std::int64_t limit = 0;
};

struct ValueWalkResult {
  std::uint64_t digest = 0;
  // The values visited.
  std::int64_t values = 0;
  // The walk stopped at the limit.
  bool cut = false;
};

// Walks states one at a time; keeps its memory from walk to walk.
class ValueWalker {
 public:
  ValueWalkResult Walk(lua_State* state, const ValueWalkRules& rules);

  // The digest of an object this walk met (0: under way), null for one it has not; what it met.
  std::uint64_t* Find(const void* object);
  void Remember(const void* object, std::uint64_t digest);

  // An object being walked: its kind, where its walk stands and what it has gathered so far.
  struct Frame {
    void* object;
    int kind;
    // The next of its parts to walk (ValueWalk.cpp says in what order).
    std::int64_t next;
    std::uint64_t digest;
    // A table's: the entry whose value is walked, by its key's digest, and the metatable's digest.
    std::uint64_t key;
    std::uint64_t meta;
    // What the part last given is to a table: its metatable, a key or a value.
    int part;
  };

 private:
  // A slot of the memo: a pointer's, when its walk is the current one.
  struct Slot {
    const void* key;
    std::uint64_t value;
    std::uint32_t walk;
  };

  std::vector<Slot> memo_;
  std::size_t memoUsed_ = 0;
  std::uint32_t walk_ = 0;
  std::vector<Frame> frames_;
};

}  // namespace scripts
