#include "Scripts/LuaBind.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Fnv1a.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/LuaText.h"
#include "Scripts/ScriptBudgets.h"

namespace scripts {

namespace {

using CountedPtr = boost::intrusive_ptr<common::basic_counted>;

// The message for _ALERT of the exception being handled. Never raises.
std::string DescribeCurrentException() {
  try {
    try {
      throw;
    } catch (const common::exception& e) {
      return NarrowText((common::format(L"Error in Lua(%s)") % e.message()).str());
    } catch (const std::exception& e) {
      return e.what();
    }
  } catch (...) {
  }
  return "Unknown exception when calling Lua";
}

// What the closure of a bound function holds as its upvalue 1: the name its messages give and the
// native function. Every state binding the same function under the same name shares one, kept for
// the life of the program, so a state holds a pointer to it rather than a string of its own for every
// function and method it binds (there are some two hundred in an object's state).
struct Binding {
  std::string Name;
  void* Function;
  // Its calls are folded into LuaState::ChangesDigest.
  bool Changes;
  // The name's digest, which every call folded starts from.
  std::uint64_t NameDigest;
};

const Binding* FindBinding(std::string name, void* function, Effect effect) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, void*, Effect>, std::unique_ptr<Binding>> bindings;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Binding>& binding = bindings[std::make_tuple(name, function, effect)];
  if (!binding) {
    const std::uint64_t digest = common::Fnv1aOf(name.data(), name.size());
    binding.reset(new Binding{std::move(name), function, effect == Effect::Changes, digest});
  }
  return binding.get();
}

// LuaState::ChangesDigest: every call of a binding that changes the game, folded in the order the calls
// came (main thread only, as the states are).
std::uint64_t changesDigest = 0;

}  // namespace

std::uint64_t BindingDigest(const void* binding) {
  const std::string& name = static_cast<const Binding*>(binding)->Name;
  return common::Fnv1aOf(name.data(), name.size());
}

std::uint64_t LightUserdataDigest(const void* value) { return HandleDigest(value); }

std::uint64_t NativeFunctionDigest(lua_CFunction function, const void* firstUpvalue) {
  const bool bound = function == &LuaState::CallFunctionThunk || function == &LuaState::CallMethodThunk;
  return bound && firstUpvalue != nullptr ? BindingDigest(firstUpvalue) : 0;
}

namespace {

const Binding& BindingOf(lua_State* state) {
  return *static_cast<const Binding*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// Pushes the closure of a bound function: the thunk with its binding and further upvalues (on the
// stack).
void PushBinding(lua_State* state, lua_CFunction thunk, std::string name, void* function, Effect effect, int more) {
  lua_pushlightuserdata(state, const_cast<Binding*>(FindBinding(std::move(name), function, effect)));
  if (more > 0) lua_insert(state, -1 - more);
  lua_pushcclosure(state, thunk, 1 + more);
}

// Reports an engine exception of a bound function under its name. The exception was raised twice on the
// native stack (thrown, then again to be described), each as dear as a script error (ErrorCost).
int ReportException(lua_State* state, const std::string& message) {
  ChargeInstructions(state, 2 * ErrorCost);
  const std::string& name = BindingOf(state).Name;
  lua_pushlstring(state, name.data(), name.size());
  lua_pushstring(state, ": ");
  lua_pushlstring(state, message.data(), message.size());
  lua_concat(state, 3);
  LuaState::ReportError(state, LUA_ERRRUN);
  return 0;
}

// A native function cannot return more values than the stack holds.
int ClampResults(lua_State* state, int results) { return std::clamp(results, 0, lua_gettop(state)); }

void* FunctionAddress(ScriptFunction function) { return reinterpret_cast<void*>(function); }

// The held reference of an object userdata made by PushObject, or null for any other value. Ours carry
// ObjectGC as "__gc" in a metatable that scripts can neither read nor replace, so no other userdata can
// pass for one.
CountedPtr* ObjectSlot(lua_State* state, int index) {
  index = AbsoluteIndex(state, index);
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != sizeof(CountedPtr)) return nullptr;
  if (lua_getmetatable(state, index) == 0) return nullptr;
  lua_pushstring(state, "__gc");
  lua_rawget(state, -2);
  const bool ours = lua_tocfunction(state, -1) == &ObjectGC;
  lua_pop(state, 2);
  return ours ? static_cast<CountedPtr*>(lua_touserdata(state, index)) : nullptr;
}

void RaiseProtectedField(lua_State* state, const char* text, const std::string& key) {
  luaL_where(state, 1);
  lua_pushfstring(state, text, key.c_str());
  lua_concat(state, 2);
  lua_error(state);
}

// The key of a field access, refusing the class's own hooks.
std::string FieldKey(lua_State* state) {
  std::string key = ToNarrowString(state, 2);
  if (key == "__GetValue" || key == "__SetValue") RaiseProtectedField(state, "protected field(%s)", key);
  return key;
}

// Pushes the "Static" table of the class of the object table at index 1; false (nothing pushed) when
// there is none.
bool PushStatic(lua_State* state) {
  if (lua_getmetatable(state, 1) == 0) return false;
  lua_pushstring(state, "Static");
  lua_rawget(state, -2);
  lua_remove(state, -2);
  if (lua_istable(state, -1)) return true;
  lua_pop(state, 1);
  return false;
}

// The largest userdata whose bytes a call's argument is folded by: a position's, and more.
constexpr std::size_t MaxFoldedUserdata = 64;

// What an argument of a call says alike on every machine, for ChangesDigest: a number and a boolean by
// their bits, a string by its bytes, an object handle by its object's id, a table, userdata, function or
// coroutine by the number its state gave it (an object table by its userdata's), a table by the numbers
// at 1 to 3 too (a position), a userdata that holds no engine object by its bytes (a position of three
// floats). Adds the bytes of the strings it read to `read`.
void FoldArgument(lua_State* state, int index, common::Fnv1a& fold, std::size_t& read) {
  const int type = lua_type(state, index);
  fold.PutWord(static_cast<std::uint32_t>(type + 1));
  switch (type) {
    case LUA_TBOOLEAN:
      fold.PutWord(static_cast<std::uint32_t>(lua_toboolean(state, index)));
      break;
    case LUA_TNUMBER: {
      const double number = lua_tonumber(state, index);
      std::uint64_t bits = 0;
      std::memcpy(&bits, &number, sizeof bits);
      fold.PutWord(static_cast<std::uint32_t>(bits));
      fold.PutWord(static_cast<std::uint32_t>(bits >> 32));
      break;
    }
    case LUA_TSTRING: {
      std::size_t length = 0;
      const char* bytes = lua_tolstring(state, index, &length);
      fold.PutWord(static_cast<std::uint32_t>(length));
      fold.PutBlock(bytes, length);
      read += length;
      break;
    }
    case LUA_TLIGHTUSERDATA: {
      const std::uint64_t digest = HandleDigest(lua_touserdata(state, index));
      fold.PutWord(static_cast<std::uint32_t>(digest));
      fold.PutWord(static_cast<std::uint32_t>(digest >> 32));
      break;
    }
    case LUA_TTABLE:
      fold.PutWord(lua_objectid(state, index));
      for (int at = 1; at <= 3; ++at) {
        lua_rawgeti(state, index, at);
        const int element = lua_type(state, -1);
        if (element == LUA_TNUMBER) {
          FoldArgument(state, lua_gettop(state), fold, read);
        } else {
          fold.PutWord(static_cast<std::uint32_t>(element + 1));
        }
        lua_pop(state, 1);
      }
      // An object table (one with a class table as metatable), by its object's userdata; the key's
      // string is the state's already then, so the look-up makes nothing.
      if (lua_getmetatable(state, index) != 0) {
        lua_pop(state, 1);
        lua_pushstring(state, "__Pointer");
        lua_rawget(state, index);
        if (lua_type(state, -1) == LUA_TUSERDATA) fold.PutWord(lua_objectid(state, -1));
        lua_pop(state, 1);
      }
      break;
    case LUA_TUSERDATA: {
      fold.PutWord(lua_objectid(state, index));
      const std::size_t size = lua_objlen(state, index);
      // An engine object's userdata holds an address: its number alone tells it.
      if (ObjectSlot(state, index) == nullptr && size <= MaxFoldedUserdata) fold.PutBlock(lua_touserdata(state, index), size);
      break;
    }
    case LUA_TFUNCTION:
    case LUA_TTHREAD:
      fold.PutWord(lua_objectid(state, index));
      break;
    default:
      break;
  }
}

// Folds a call of a binding that changes the game into ChangesDigest: its name, the calling state's
// weight, its arguments. The bytes of the strings it read are charged as a library function's reads
// are (before the call: past the budget the call is not made).
void NoteChange(lua_State* state, const Binding& binding) {
  common::Fnv1a fold;
  fold.PutWord(static_cast<std::uint32_t>(binding.NameDigest));
  fold.PutWord(static_cast<std::uint32_t>(binding.NameDigest >> 32));
  const std::uint64_t weight = DigestWeightOf(state);
  fold.PutWord(static_cast<std::uint32_t>(weight));
  fold.PutWord(static_cast<std::uint32_t>(weight >> 32));
  const int top = lua_gettop(state);
  fold.PutWord(static_cast<std::uint32_t>(top));
  std::size_t read = 0;
  for (int index = 1; index <= top; ++index) FoldArgument(state, index, fold, read);
  changesDigest = common::Spread(changesDigest ^ fold.Value());
  if (read >= ReadBytesPerInstruction) ChargeInstructions(state, static_cast<double>(read) / ReadBytesPerInstruction);
}

}  // namespace

int LuaState::CallFunctionThunk(lua_State* state) {
  const Binding& binding = BindingOf(state);
  if (binding.Changes) NoteChange(state, binding);
  auto function = reinterpret_cast<ScriptFunction>(binding.Function);
  std::string message;
  try {
    LuaState view(state);
    const int results = ClampResults(state, function(view));
    StopIfPastBudget(state);
    return results;
  } catch (void*) {
    // The script engine throws its own errors as pointers: a script error the function raised on
    // purpose (LuaState::Error) passes through untouched. Engine exceptions are never pointers.
    throw;
  } catch (...) {
    message = DescribeCurrentException();
  }
  return ReportException(state, message);
}

int LuaState::CallMethodThunk(lua_State* state) {
  // A method works on the stack of the state it was registered in, which is the main thread: called
  // from a coroutine it would read and return the wrong stack.
  if (lua_pushthread(state) == 0) {
    return luaL_error(state, "%s: not callable from a coroutine", BindingOf(state).Name.c_str());
  }
  lua_pop(state, 1);
  // The object owns the state: once its wrapper has let go of the state for good, the object may be gone.
  if (OwnerGone(state)) return luaL_error(state, "%s: its object has left the game", BindingOf(state).Name.c_str());
  const Binding& binding = BindingOf(state);
  if (binding.Changes) NoteChange(state, binding);
  auto method = reinterpret_cast<ObjectMethod>(binding.Function);
  void* object = lua_touserdata(state, lua_upvalueindex(2));
  std::string message;
  try {
    LuaState view(state);
    const int results = ClampResults(state, method(object, view));
    StopIfPastBudget(state);
    return results;
  } catch (void*) {
    throw;
  } catch (...) {
    message = DescribeCurrentException();
  }
  return ReportException(state, message);
}

void LuaState::RegisterFunction(const std::wstring& name, ScriptFunction function, Effect effect) {
  PushFunction(name, function, effect);
  SetGlobalW(name);
}

int LuaState::PushFunction(const std::wstring& name, ScriptFunction function, Effect effect) {
  return PushFunction(NarrowText(name), function, effect);
}

int LuaState::PushFunction(const std::string& name, ScriptFunction function, Effect effect) {
  PushBinding(state_, &CallFunctionThunk, name, FunctionAddress(function), effect, 0);
  return 1;
}

int LuaState::PushMethod(const std::string& name, ObjectMethod function, void* object, Effect effect) {
  lua_pushlightuserdata(state_, object);
  PushBinding(state_, &CallMethodThunk, name, reinterpret_cast<void*>(function), effect, 1);
  return 1;
}

void LuaState::SetFunctionField(const char* name, ScriptFunction function, Effect effect) {
  PushBinding(state_, &CallFunctionThunk, name, FunctionAddress(function), effect, 0);
  lua_setfield(state_, -2, name);
}

void LuaState::RegisterMethod(const std::wstring& method, ObjectMethod function, void* object,
                              const std::wstring& table, Effect effect) {
  const int top = lua_gettop(state_);
  GetGlobalW(table);
  if (!lua_istable(state_, -1)) {
    lua_pop(state_, 1);
    lua_newtable(state_);
    lua_pushvalue(state_, -1);
    SetGlobalW(table);
  }
  PushMethod(NarrowText(table + L"." + method), function, object, effect);
  SetFieldW(-2, method);
  lua_settop(state_, top);
}

std::uint64_t LuaState::ChangesDigest() { return changesDigest; }

void ResetScriptChanges() { changesDigest = 0; }

int LuaState::PushObject(const boost::intrusive_ptr<common::basic_counted>& object, const std::wstring& className) {
  // The metatable first: once the userdata holds its count, nothing may fail before "__gc" is set.
  lua_createtable(state_, 0, 4);
  lua_pushcfunction(state_, &ObjectGC);
  lua_setfield(state_, -2, "__gc");
  PushString(className);
  lua_setfield(state_, -2, "_Class");
  lua_pushboolean(state_, 1);
  lua_setfield(state_, -2, "_IntrusivePtr");
  // Scripts may not read or replace it: the class name and "__gc" tell our userdata from others.
  lua_pushboolean(state_, 0);
  lua_setfield(state_, -2, "__metatable");
  void* memory = lua_newuserdata(state_, sizeof(CountedPtr));
  new (memory) CountedPtr(object);
  lua_pushvalue(state_, -2);
  lua_setmetatable(state_, -2);
  lua_remove(state_, -2);
  return 1;
}

std::wstring LuaState::GetClassName(int index) const {
  if (ObjectSlot(state_, index) == nullptr) return std::wstring();
  lua_getmetatable(state_, index);
  lua_pushstring(state_, "_IntrusivePtr");
  lua_rawget(state_, -2);
  lua_pushstring(state_, "_Class");
  lua_rawget(state_, -3);
  std::wstring name;
  if (lua_toboolean(state_, -2) && lua_type(state_, -1) == LUA_TSTRING) name = ToString(-1);
  lua_pop(state_, 3);
  return name;
}

boost::intrusive_ptr<common::basic_counted> LuaState::ToObject(int index) const {
  CountedPtr* slot = ObjectSlot(state_, index);
  return slot != nullptr ? *slot : CountedPtr();
}

bool LuaState::GetClassTable(const std::wstring& className) {
  const std::string name = NarrowText(className);
  lua_getfield(state_, LUA_REGISTRYINDEX, "_Classes");
  lua_pushlstring(state_, name.data(), name.size());
  lua_rawget(state_, -2);
  bool created = false;
  if (!lua_istable(state_, -1)) {
    lua_pop(state_, 1);
    lua_createtable(state_, 0, 3);
    lua_pushcfunction(state_, &Guarded<&ClassIndex>);
    lua_setfield(state_, -2, "__index");
    lua_pushcfunction(state_, &Guarded<&ClassNewIndex>);
    lua_setfield(state_, -2, "__newindex");
    lua_pushlstring(state_, name.data(), name.size());
    lua_pushvalue(state_, -2);
    lua_rawset(state_, -4);
    created = true;
  }
  lua_remove(state_, -2);
  return created;
}

int ObjectGC(lua_State* state) {
  if (CountedPtr* slot = ObjectSlot(state, 1)) {
    // Emptied before the count goes. The object may own this very state: its destructor runs once
    // control has left the state, never inside the collector.
    CountedPtr held;
    held.swap(*slot);
    ReleaseLater(state, std::move(held));
  }
  return 0;
}

int ClassIndex(lua_State* state) {
  // Scripts can reach the class table and call its hooks with anything.
  luaL_checktype(state, 1, LUA_TTABLE);
  FieldKey(state);
  if (!PushStatic(state)) return 0;
  const int statics = lua_gettop(state);
  lua_pushvalue(state, 2);
  lua_rawget(state, statics);
  if (!lua_isnil(state, -1)) return 1;
  lua_pushstring(state, "__GetValue");
  lua_rawget(state, statics);
  if (!lua_isfunction(state, -1)) return 0;
  lua_pushvalue(state, 1);
  lua_pushvalue(state, 2);
  lua_call(state, 2, 1);
  return 1;
}

int ClassNewIndex(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  const std::string key = FieldKey(state);
  lua_settop(state, 3);
  if (PushStatic(state)) {
    const int statics = lua_gettop(state);
    lua_pushvalue(state, 2);
    lua_rawget(state, statics);
    if (!lua_isnil(state, -1)) RaiseProtectedField(state, "write protected field(%s)", key);
    lua_pop(state, 1);
    lua_pushstring(state, "__SetValue");
    lua_rawget(state, statics);
    if (lua_isfunction(state, -1)) {
      lua_pushvalue(state, 1);
      lua_pushvalue(state, 2);
      lua_pushvalue(state, 3);
      lua_call(state, 3, 1);
      // False or nil: the class took the value.
      if (!lua_toboolean(state, -1)) return 0;
    }
  }
  lua_settop(state, 3);
  lua_rawset(state, 1);
  return 0;
}

int PushObjectTable(LuaState& state, const boost::intrusive_ptr<common::basic_counted>& object,
                    const std::wstring& className, void (*fillStatic)(LuaState& state)) {
  lua_State* L = state.GetState();
  lua_createtable(L, 0, 1);
  state.PushObject(object, className);
  lua_setfield(L, -2, "__Pointer");
  if (state.GetClassTable(className) && fillStatic != nullptr) {
    lua_newtable(L);
    fillStatic(state);
    lua_setfield(L, -2, "Static");
  }
  lua_setmetatable(L, -2);
  return 1;
}

boost::intrusive_ptr<common::basic_counted> CheckObject(LuaState& state, int index, const std::wstring& className) {
  lua_State* L = state.GetState();
  CountedPtr object;
  index = AbsoluteIndex(L, index);
  if (lua_istable(L, index)) {
    lua_pushstring(L, "__Pointer");
    lua_rawget(L, index);
    if (state.GetClassName(-1) == className) object = state.ToObject(-1);
    lua_pop(L, 1);
  }
  if (!object) state.Error("incorrect object");
  return object;
}

}  // namespace scripts
