#pragma once
// Keeps a state open while control is inside it. An object may own the state its script runs in; when
// that script, the collector or a native function called from it lets go of the object's last count,
// the object's destructor would close the state under the running call. Counts that the collector
// gives back therefore wait until control has left the state, and a state closed while a call runs in
// it is only detached from its wrapper, then closed when the outermost call returns.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

struct lua_State;

namespace math {
class RandomGenerator;
}

namespace scripts {

class LuaState;
struct RunControl;

// Names the thread that runs scripts while it is open: the thread a call enters (RunScope) or a
// coroutine being resumed. Work the script engine does out of the count hook's sight (memory it
// grows by, bytes it compares) is charged as it happens; past the budget that thread stops at its
// next instruction. A null thread leaves the running one as it is.
class ThreadScope {
 public:
  explicit ThreadScope(lua_State* thread);
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;
  ~ThreadScope();

 private:
  lua_State* previous_;
};

// Open while the engine makes something in a state that the state's script did not ask to make (a
// lazy field, LazyFields.h): the memory it grows by is not charged to the running call's budget.
class UnchargedScope {
 public:
  UnchargedScope();
  UnchargedScope(const UnchargedScope&) = delete;
  UnchargedScope& operator=(const UnchargedScope&) = delete;
  ~UnchargedScope();
};

// Opened around every call of the engine into a state (LuaState::DoString, Call, RunFile). Touches
// nothing of the wrapper: it may be gone by the time the scope ends. The outermost scope of the
// thread starts the instruction budget (ScriptBudgets.h) that every state it enters shares; the
// outermost scope of a state names what runs there for the budget's error: the script (a chunk name,
// "@" and a file for files) and the entry point (null: the script's main chunk); both must outlive
// the scope.
class RunScope {
 public:
  explicit RunScope(lua_State* state, const char* script = nullptr, const char* entry = nullptr);
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  ~RunScope();

 private:
  lua_State* state_;
  RunControl* control_;
  ThreadScope running_;
};

// Work of the script engine's own that the count hook never sees, an operator being one instruction
// however long its operands: the bytes a state grows by during a call (what a concatenation makes, a
// table that grows, a string a library function builds), and what the engine reports of its own
// (LuaOperators.cpp: bytes it copies and compares, slots a traversal passes, chains it walks, values it
// moves...). Counted in sixteenths of an instruction (UnseenBytesPerInstruction, a byte each), as the
// script engine asks: the same on every machine. Neither the allocator nor an operator may raise an
// error: past the budget the running thread stops at its next instruction. Nothing is charged outside
// the engine's calls into scripts, nor while the engine makes what a state lacks (UnchargedScope).
void ChargeUnseen(std::int64_t bytes);

// True while the running call is past its budget (its script stops at its next instruction), outside
// the engine's making of what a state lacks (UnchargedScope).
bool PastBudget();

// After a native function returns to the script that called it: when the call's budget ran out in
// what the function set off (another state's script), the script stops here, with the budget's error,
// rather than at its next counted step.
void StopIfPastBudget(lua_State* state);

// The count the collector takes from an object userdata: dropped once control has left the state (at
// once for a state made by no wrapper).
void ReleaseLater(lua_State* state, boost::intrusive_ptr<common::basic_counted> object);

// True when the wrapper that made the state has let go of it for good while a call still runs in it
// (destroyed, or on to a new state): the objects its methods are bound to may be gone.
bool OwnerGone(lua_State* state);
// The same, for the one wrapper: true when it made the state and has let go of it for good. A host whose
// script functions take their object as an argument (a group's methods, given its table) refuses them
// in the state it has let go of, as methods bound to their object refuse.
bool OwnerGoneFrom(lua_State* state, const LuaState& wrapper);

// math.random's draw: the next value (0 to 32767) of the generator behind the state's math.random and
// math.randomseed (see LuaState::SetRandomGenerator), kept in LuaState::GeneratorsDigest when it is the
// state's own; -1 for a state made by no wrapper.
int DrawRandom(lua_State* state);
// math.randomseed: the state's generator starts again from the seed (its count of values kept), kept as
// DrawRandom keeps it; false for a state made by no wrapper.
bool SeedRandom(lua_State* state, std::uint32_t seed);
// The weight of the state in the digests of the scripts (its tag's, LuaState::SetDigestTag) while its
// wrapper owns it; 0 for a state of no wrapper, or one its wrapper has let go of.
std::uint64_t DigestWeightOf(lua_State* state);
// Nothing the scripts of the last game changed counts any more (LuaState::ChangesDigest is 0): a new
// game. ResetGameBudgets calls it.
void ResetScriptChanges();

}  // namespace scripts
