#include <algorithm>
#include <cstring>

#include "Foundation/math/Integer.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaBind.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaStackUtil.h"

namespace scripts {

namespace {

// Handles carry the object's id under a tag in the upper half of the pointer: no user-space address has
// bit 63 set, so no pointer the engine hands out can pass for a handle.
constexpr std::uint64_t HandleTag = 0xB0B1EC7000000000ull;
constexpr std::uint64_t HandleTagMask = 0xFFFFFFFF00000000ull;
static_assert(sizeof(void*) == sizeof(std::uint64_t), "object handles need 64-bit pointers");

// Registry key of the metatable shared by position userdata.
constexpr const char* PositionMetatable = "_Position";

bool IsPositionUserdata(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TUSERDATA || lua_objlen(state, index) != 3 * sizeof(float)) return false;
  if (lua_getmetatable(state, index) == 0) return false;
  lua_getfield(state, LUA_REGISTRYINDEX, PositionMetatable);
  const bool ours = lua_rawequal(state, -1, -2) != 0;
  lua_pop(state, 2);
  return ours;
}

// The object the value at the index names, as the directory answers; null without a directory. The
// pointer forms name objects by ids of 1 and more only and, like a value that names no object at all
// (none, nil, a table...), leave those to their caller's default: null here. A userdata that is no handle
// of ours is taken as an object that is not there.
ScriptObjectPtr FindObject(LuaState& state, int index, bool pointerForm) {
  ObjectDirectory* directory = GetObjectDirectory();
  if (directory == nullptr) return nullptr;
  lua_State* L = state.GetState();
  switch (lua_type(L, index)) {
    case LUA_TLIGHTUSERDATA: {
      std::int32_t id = 0;
      if (ReadObjectHandle(state, index, id)) return directory->ResolveHandle(id);
      return directory->GetNullObject();
    }
    case LUA_TUSERDATA:
      // Game objects reach scripts as handles only.
      return directory->GetNullObject();
    case LUA_TNUMBER: {
      const double id = lua_tonumber(L, index);
      if (pointerForm && !(id >= 1)) return nullptr;
      return directory->GetObjectById(math::ToInt32(id));
    }
    case LUA_TSTRING:
      return directory->GetObjectByName(state.ToString(index));
    default:
      return pointerForm ? nullptr : directory->GetNullObject();
  }
}

template <class T, class Read>
bool ReadArray(LuaState& state, std::vector<T>& out, int elementType, Read read) {
  lua_State* L = state.GetState();
  if (!lua_istable(L, -1)) return false;
  out.clear();
  for (int i = 0;; ++i) {
    lua_rawgeti(L, -1, i);
    if (lua_type(L, -1) != elementType) {
      lua_pop(L, 1);
      break;
    }
    out.push_back(read(L));
    lua_pop(L, 1);
  }
  return true;
}

template <class T, class Push>
int PushArray(LuaState& state, const std::vector<T>& values, Push push) {
  lua_State* L = state.GetState();
  lua_createtable(L, static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    push(values[i]);
    lua_rawseti(L, -2, static_cast<int>(i));
  }
  return 1;
}

// The object, its count kept until control has left the state.
ScriptObject* Kept(LuaState& state, ScriptObjectPtr object) {
  ScriptObject* pointer = object.get();
  if (pointer != nullptr) ReleaseLater(state.GetState(), std::move(object));
  return pointer;
}

}  // namespace

int ReadPosition(LuaState& state, int index, float (&xyz)[3]) {
  lua_State* L = state.GetState();
  index = AbsoluteIndex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TTABLE: {
      lua_rawgeti(L, index, 1);
      lua_rawgeti(L, index, 2);
      lua_rawgeti(L, index, 3);
      const bool numbers = lua_type(L, -3) == LUA_TNUMBER && lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER;
      if (numbers) {
        for (int i = 0; i < 3; ++i) xyz[i] = static_cast<float>(lua_tonumber(L, i - 3));
      }
      lua_pop(L, 3);
      return numbers ? 1 : 0;
    }
    case LUA_TUSERDATA:
      if (!IsPositionUserdata(L, index)) return 0;
      std::memcpy(xyz, lua_touserdata(L, index), sizeof xyz);
      return 1;
    case LUA_TNUMBER:
      if (index <= 0 || lua_type(L, index + 1) != LUA_TNUMBER || lua_type(L, index + 2) != LUA_TNUMBER) return 0;
      for (int i = 0; i < 3; ++i) xyz[i] = static_cast<float>(lua_tonumber(L, index + i));
      return 3;
    default:
      return 0;
  }
}

int PushPosition(LuaState& state, float x, float y, float z) {
  lua_State* L = state.GetState();
  lua_createtable(L, 3, 0);
  const float xyz[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    lua_pushnumber(L, xyz[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int PushPositionUserdata(LuaState& state, float x, float y, float z) {
  lua_State* L = state.GetState();
  lua_getfield(L, LUA_REGISTRYINDEX, PositionMetatable);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, PositionMetatable);
  }
  const float xyz[3] = {x, y, z};
  std::memcpy(lua_newuserdata(L, sizeof xyz), xyz, sizeof xyz);
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  return 1;
}

int PushIntArray(LuaState& state, const std::vector<int>& values) {
  return PushArray(state, values, [&](int value) { lua_pushinteger(state.GetState(), value); });
}

int PushFloatArray(LuaState& state, const std::vector<float>& values) {
  return PushArray(state, values, [&](float value) { lua_pushnumber(state.GetState(), value); });
}

int PushStringArray(LuaState& state, const std::vector<std::wstring>& values) {
  return PushArray(state, values, [&](const std::wstring& value) { state.PushString(value); });
}

bool ReadIntArray(LuaState& state, std::vector<int>& out) {
  return ReadArray(state, out, LUA_TNUMBER, [](lua_State* L) { return math::ToInt32(lua_tonumber(L, -1)); });
}

bool ReadFloatArray(LuaState& state, std::vector<float>& out) {
  return ReadArray(state, out, LUA_TNUMBER, [](lua_State* L) { return static_cast<float>(lua_tonumber(L, -1)); });
}

bool ReadStringArray(LuaState& state, std::vector<std::wstring>& out) {
  return ReadArray(state, out, LUA_TSTRING, [&](lua_State*) { return state.ToString(-1); });
}

int PushObjectHandle(LuaState& state, const ScriptObject* object) {
  if (object == nullptr || object->GetObjectId() == 0) return state.PushNil();
  const auto id = static_cast<std::uint32_t>(object->GetObjectId());
  return state.PushLightUserdata(reinterpret_cast<void*>(HandleTag | id));
}

bool ReadObjectHandle(LuaState& state, int index, std::int32_t& id) {
  lua_State* L = state.GetState();
  if (lua_type(L, index) != LUA_TLIGHTUSERDATA) return false;
  const auto value = reinterpret_cast<std::uint64_t>(lua_touserdata(L, index));
  if ((value & HandleTagMask) != HandleTag) return false;
  id = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  return true;
}

std::uint64_t HandleDigest(const void* value) {
  const auto bits = reinterpret_cast<std::uint64_t>(value);
  return (bits & HandleTagMask) == HandleTag ? (bits & ~HandleTagMask) + 1 : 0;
}

int PushObjectList(LuaState& state, std::vector<const ScriptObject*> objects) {
  objects.erase(std::remove_if(objects.begin(), objects.end(),
                               // Without a handle (id 0) an entry would be a hole that ends the list early.
                               [](const ScriptObject* object) {
                                 return object == nullptr || object->GetObjectId() == 0 || object->IsDyingOrDead();
                               }),
                objects.end());
  // By id: scripts walk the list, and the simulation must not depend on where objects live in memory.
  std::sort(objects.begin(), objects.end(),
            [](const ScriptObject* a, const ScriptObject* b) { return a->GetObjectId() < b->GetObjectId(); });
  lua_State* L = state.GetState();
  lua_createtable(L, static_cast<int>(objects.size()), 0);
  int n = 0;
  for (const ScriptObject* object : objects) {
    PushObjectHandle(state, object);
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

ScriptObjectPtr GetObjectRef(LuaState& state, int index) { return FindObject(state, index, false); }

ScriptObject* GetObject(LuaState& state, int index, ScriptObject* defaultObject) {
  ScriptObject* object = Kept(state, FindObject(state, index, true));
  return object != nullptr && object->GetObjectId() != 0 ? object : defaultObject;
}

ScriptObject* GetObjectRaw(LuaState& state, int index, ScriptObject* defaultObject) {
  ScriptObject* object = Kept(state, FindObject(state, index, true));
  return object != nullptr ? object : defaultObject;
}

ScriptObjectPtr GetUnitRef(LuaState& state, int index) {
  ScriptObjectPtr object = GetObjectRef(state, index);
  if (object && object->GetObjectKind() != 0) return GetObjectDirectory()->GetNullObject();
  return object;
}

ScriptObject* GetUnit(LuaState& state, int index, ScriptObject* defaultObject) {
  ScriptObject* object = GetObject(state, index, defaultObject);
  return object != defaultObject && object->GetObjectKind() != 0 ? defaultObject : object;
}

}  // namespace scripts
