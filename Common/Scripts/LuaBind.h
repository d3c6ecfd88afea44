#pragma once
// Conventions shared by every native function called from scripts: positions, arrays, game-object
// arguments and object handles, and the class tables of engine objects.
//
// Native functions return the number of values they pushed; a missing or mistyped argument makes them
// return nothing rather than raise, unless their own description names an error. The argument
// functions here never fail.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Scripts/LuaState.h"
#include "Scripts/ScriptObject.h"

namespace scripts {

// --- Positions: a table {x, y, z} at 1..3, a position userdata made by PushPositionUserdata, or three
// number arguments. ---------------------------------------------------------------------------------

// The count of stack slots the position used: 1 (table or userdata), 3 (three numbers) or 0 (no
// position; xyz unchanged).
int ReadPosition(LuaState& state, int index, float (&xyz)[3]);
// Pushes a new table {x, y, z}; 1.
int PushPosition(LuaState& state, float x, float y, float z);
// Pushes a userdata of three floats that ReadPosition accepts; 1.
int PushPositionUserdata(LuaState& state, float x, float y, float z);

// For any record with x, y and z members (math::vec3).
template <class Vector>
int ReadPosition(LuaState& state, int index, Vector& out) {
  float xyz[3] = {out.x, out.y, out.z};
  const int used = ReadPosition(state, index, xyz);
  if (used != 0) out.x = xyz[0], out.y = xyz[1], out.z = xyz[2];
  return used;
}
template <class Vector>
int PushPosition(LuaState& state, const Vector& position) {
  return PushPosition(state, position.x, position.y, position.z);
}

// --- Engine arrays: tables whose elements start at index 0 and run up to the first element of another
// type. --------------------------------------------------------------------------------------------

int PushIntArray(LuaState& state, const std::vector<int>& values);
int PushFloatArray(LuaState& state, const std::vector<float>& values);
int PushStringArray(LuaState& state, const std::vector<std::wstring>& values);
// Read the table on the stack top; false (vector untouched) when the top is not a table.
bool ReadIntArray(LuaState& state, std::vector<int>& out);
bool ReadFloatArray(LuaState& state, std::vector<float>& out);
bool ReadStringArray(LuaState& state, std::vector<std::wstring>& out);

// --- Game objects ------------------------------------------------------------------------------------
// A script names a game object by a handle (a light userdata pushed by PushObjectHandle), by its id or
// by its name. A handle carries the object's id, not its address: it is looked up again on every use,
// so a handle kept after its object is gone finds nothing instead of freed memory. Any other userdata is
// not an object.

// Pushes the handle of the object; nil for no object or the null game object. Returns 1.
int PushObjectHandle(LuaState& state, const ScriptObject* object);
// The id a handle carries; false when the value at the index is not a handle.
bool ReadObjectHandle(LuaState& state, int index, std::int32_t& id);
// What a light userdata's value says alike on every machine, for the digest of the states' values: a
// handle the id it carries (1 more), any other (an address) nothing (0).
std::uint64_t HandleDigest(const void* value);
// Pushes a new table of the handles of the objects at 1..n, leaving out dying and dead objects and the
// null game object. The objects are listed by id, whatever order the caller's container has. Returns 1.
int PushObjectList(LuaState& state, std::vector<const ScriptObject*> objects);
template <class Container>
int PushObjectList(LuaState& state, const Container& objects) {
  std::vector<const ScriptObject*> list;
  list.reserve(objects.size());
  for (const auto& object : objects) list.push_back(&*object);
  return PushObjectList(state, std::move(list));
}

// The object found by handle, id or name, else the null game object.
ScriptObjectPtr GetObjectRef(LuaState& state, int index);
// The pointer forms keep a count on what they hand out until control leaves the state (the native
// call returns to the engine), even when the lookup gave the only count (the map has just let go).
// The object found (ids of 1 and more only), else the default; the null game object gives the default.
ScriptObject* GetObject(LuaState& state, int index, ScriptObject* defaultObject);
// As GetObject, but what the lookup gave (possibly the null game object) is returned as it is; an
// argument that names no object (none, nil, an id below 1...) gives the default.
ScriptObject* GetObjectRaw(LuaState& state, int index, ScriptObject* defaultObject);
// As GetObjectRef, but an object that is not a unit (kind not 0) gives the null game object.
ScriptObjectPtr GetUnitRef(LuaState& state, int index);
// As GetObject, but an object that is not a unit gives the default.
ScriptObject* GetUnit(LuaState& state, int index, ScriptObject* defaultObject);

// --- Engine objects as class tables ------------------------------------------------------------------
// An object table is a table whose field "__Pointer" holds an object userdata (LuaState::PushObject)
// and whose metatable is its class table (LuaState::GetClassTable). The class table's "Static" holds the
// class's functions and constants, and may hold "__GetValue" (object, key) and "__SetValue" (object, key,
// value) for fields the class computes.

// __index and __newindex of every class table.
int ClassIndex(lua_State* state);
int ClassNewIndex(lua_State* state);
// __gc of an object userdata: gives the object's count back.
int ObjectGC(lua_State* state);
// What a bound function's binding (the upvalue 1 of a closure of LuaState::CallFunctionThunk or
// CallMethodThunk) says alike on every machine, for the digest of the states' values: its name.
std::uint64_t BindingDigest(const void* binding);
// What the script engine's digest of a state's values makes of a light userdata and of a native
// function (engine/EngineHooks.h): a handle by its object's id, a bound function by its binding.
std::uint64_t LightUserdataDigest(const void* value);
std::uint64_t NativeFunctionDigest(int (*function)(lua_State*), const void* firstUpvalue);

// Pushes a new object table of the class holding the object; 1. When the class table is new in the
// state, fillStatic (if given) fills its "Static" table, which is on the stack top during the call.
int PushObjectTable(LuaState& state, const boost::intrusive_ptr<common::basic_counted>& object,
                    const std::wstring& className, void (*fillStatic)(LuaState& state) = nullptr);

// The object of an object table given as argument (the script's method-call syntax): its "__Pointer"
// must hold an object userdata of the class. Raises the script error "incorrect object" otherwise.
boost::intrusive_ptr<common::basic_counted> CheckObject(LuaState& state, int index, const std::wstring& className);
template <class T>
boost::intrusive_ptr<T> CheckObject(LuaState& state, int index, const std::wstring& className) {
  auto object = boost::dynamic_pointer_cast<T>(CheckObject(state, index, className));
  if (!object) state.Error("incorrect object");
  return object;
}

}  // namespace scripts
