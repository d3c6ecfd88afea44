#include "Scripts/LazyFields.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "Foundation/common/Exception.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaStackUtil.h"

namespace scripts {

LazyFieldSet::LazyFieldSet(std::vector<LazyField> fields) {
  // A name given again replaces the field where it first stood, as setting it again would.
  for (LazyField& field : fields) {
    const auto same = std::find_if(fields_.begin(), fields_.end(),
                                   [&](const LazyField& earlier) { return earlier.name == field.name; });
    if (same != fields_.end()) {
      *same = std::move(field);
    } else {
      fields_.push_back(std::move(field));
    }
  }
  byName_.resize(fields_.size());
  for (std::size_t i = 0; i < byName_.size(); ++i) byName_[i] = i;
  std::sort(byName_.begin(), byName_.end(),
            [this](std::size_t a, std::size_t b) { return fields_[a].name < fields_[b].name; });
  root_.resize(fields_.size());
  group_.resize(fields_.size());
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const auto* same = std::get_if<SameAsField>(&fields_[i].value);
    root_[i] = same == nullptr ? i : Find(same->other.data(), same->other.size());
    if (root_[i] >= fields_.size() || (root_[i] != i && std::holds_alternative<SameAsField>(fields_[root_[i]].value))) {
      throw common::failure(COMMON_HERE, L"A lazy field names no field with a value of its own to share");
    }
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) group_[root_[i]].push_back(i);
  // A field shared by none needs no group.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (group_[i].size() == 1) group_[i].clear();
  }
}

std::size_t LazyFieldSet::Find(const char* name, std::size_t length) const {
  const auto at =
      std::lower_bound(byName_.begin(), byName_.end(), std::make_pair(name, length),
                       [this](std::size_t field, const std::pair<const char*, std::size_t>& key) {
                         return fields_[field].name.compare(0, std::string::npos, key.first, key.second) < 0;
                       });
  if (at == byName_.end() || fields_[*at].name.compare(0, std::string::npos, name, length) != 0) return fields_.size();
  return *at;
}

namespace {

int LazyAccess(lua_State* state);

// The metatable of a lazy table holds its access function under a number too, found without making
// a string: the engine asks whether a table is lazy at every hook it looks up.
constexpr int AccessSlot = 1;

// What a lazy table's metatable holds: the upvalues of its access function.
struct Lazy {
  const LazyFieldSet* set = nullptr;
  void* context = nullptr;
  unsigned char* made = nullptr;

  bool IsMade(std::size_t at) const { return (made[at / 8] & (1u << (at % 8))) != 0; }
  void SetMade(std::size_t at) const { made[at / 8] = static_cast<unsigned char>(made[at / 8] | (1u << (at % 8))); }
};

// Reads the access function's upvalues; the function is at the index.
Lazy ReadUpvalues(lua_State* state, int function) {
  Lazy lazy;
  lua_getupvalue(state, function, 1);
  lazy.set = static_cast<const LazyFieldSet*>(lua_touserdata(state, -1));
  lua_getupvalue(state, function, 2);
  lazy.context = lua_touserdata(state, -1);
  lua_getupvalue(state, function, 3);
  lazy.made = static_cast<unsigned char*>(lua_touserdata(state, -1));
  lua_pop(state, 3);
  return lazy;
}

// The laziness of the table at the index; false when it is no lazy table.
bool FindLazy(lua_State* state, int index, Lazy& lazy) {
  if (lua_type(state, index) != LUA_TTABLE) return false;
  if (lua_getmetatable(state, index) == 0) return false;
  lua_rawgeti(state, -1, AccessSlot);
  const bool found = lua_tocfunction(state, -1) == &LazyAccess;
  if (found) lazy = ReadUpvalues(state, lua_gettop(state));
  lua_pop(state, 2);
  return found;
}

// The field named by the string at the index; the set's size for any other key.
std::size_t FieldOf(lua_State* state, const Lazy& lazy, int key) {
  if (lua_type(state, key) != LUA_TSTRING) return lazy.set->Size();
  std::size_t length = 0;
  const char* name = lua_tolstring(state, key, &length);
  return lazy.set->Find(name, length);
}

template <class... Kinds>
struct Overloaded : Kinds... {
  using Kinds::operator()...;
};
template <class... Kinds>
Overloaded(Kinds...) -> Overloaded<Kinds...>;

// Pushes the value of a field that has one of its own.
void PushValue(LuaState& state, const LazyValue& value, int table, void* context) {
  std::visit(Overloaded{
                 [&](const FunctionField& f) { state.PushFunction(f.name, f.function, f.effect); },
                 [&](const MethodField& f) { state.PushMethod(f.name, f.method, context, f.effect); },
                 [&](const NumberField& f) { state.PushNumber(f.value); },
                 [&](const NativeField& f) { lua_pushcfunction(state.GetState(), f.function); },
                 [&](const WrapperField& f) {
                   lua_pushcfunction(state.GetState(), f.library);
                   lua_pushcclosure(state.GetState(), f.wrapper, 1);
                 },
                 [&](const CustomField& f) { f.make(state, table, context); },
                 // Made by the field it names (LazyFieldSet::Root).
                 [&](const SameAsField&) { state.PushNil(); },
             },
             value);
}

// Makes the field at that position, and every field not made yet that shares its value, in the
// table at the index (absolute); leaves the value on the stack.
void MakeField(lua_State* state, int table, const Lazy& lazy, std::size_t at) {
  const LazyFieldSet& set = *lazy.set;
  const std::size_t root = set.Root(at);
  const LazyField& field = set.Field(root);
  std::string failure;
  {
    const UnchargedScope uncharged;
    try {
      LuaState view(state);
      PushValue(view, field.value, table, lazy.context);
    } catch (void*) {
      throw;  // the script engine's own error (out of memory)
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    if (failure.empty()) {
      const std::vector<std::size_t>& group = set.Group(root);
      const auto store = [&](std::size_t member) {
        if (member != at && lazy.IsMade(member)) return;
        const std::string& name = set.Field(member).name;
        lua_pushlstring(state, name.data(), name.size());
        lua_pushvalue(state, -2);
        lua_rawset(state, table);
        lazy.SetMade(member);
      };
      if (group.empty()) {
        store(at);
      } else {
        for (const std::size_t member : group) store(member);
      }
    }
  }
  if (!failure.empty()) luaL_error(state, "%s: %s", set.Field(at).name.c_str(), failure.c_str());
}

// __index (t, k) and __newindex (t, k, v) of a lazy table.
int LazyAccess(lua_State* state) {
  Lazy lazy;
  lazy.set = static_cast<const LazyFieldSet*>(lua_touserdata(state, lua_upvalueindex(1)));
  lazy.context = lua_touserdata(state, lua_upvalueindex(2));
  lazy.made = static_cast<unsigned char*>(lua_touserdata(state, lua_upvalueindex(3)));
  const std::size_t at = FieldOf(state, lazy, 2);
  if (lua_gettop(state) >= 3) {
    if (at < lazy.set->Size()) lazy.SetMade(at);
    lua_settop(state, 3);
    lua_rawset(state, 1);
    return 0;
  }
  if (at >= lazy.set->Size() || lazy.IsMade(at)) {
    lua_pushnil(state);
    return 1;
  }
  MakeField(state, 1, lazy, at);
  return 1;
}

int MakeAllFieldsCall(lua_State* state) {
  MakeAllFields(state, 1);
  return 0;
}

}  // namespace

void MakeLazy(lua_State* state, int index, const LazyFieldSet& set, void* context) {
  index = AbsoluteIndex(state, index);
  // The set's fields replace what the table holds under their names, as storing them would.
  lua_pushnil(state);
  while (lua_next(state, index) != 0) {
    lua_pop(state, 1);
    if (lua_type(state, -1) != LUA_TSTRING) continue;
    std::size_t length = 0;
    const char* name = lua_tolstring(state, -1, &length);
    if (set.Find(name, length) < set.Size()) {
      lua_pushvalue(state, -1);
      lua_pushnil(state);
      lua_rawset(state, index);
    }
  }
  lua_createtable(state, 1, 2);
  lua_pushlightuserdata(state, const_cast<LazyFieldSet*>(&set));
  lua_pushlightuserdata(state, context);
  void* made = lua_newuserdata(state, (set.Size() + 7) / 8);
  std::memset(made, 0, (set.Size() + 7) / 8);
  lua_pushcclosure(state, &LazyAccess, 3);
  lua_pushvalue(state, -1);
  lua_rawseti(state, -3, AccessSlot);
  lua_pushvalue(state, -1);
  lua_setfield(state, -3, "__index");
  lua_setfield(state, -2, "__newindex");
  lua_setmetatable(state, index);
}

void PushLazyTable(lua_State* state, const LazyFieldSet& set, void* context) {
  lua_newtable(state);
  MakeLazy(state, -1, set, context);
}

bool IsLazy(lua_State* state, int index) {
  Lazy lazy;
  return FindLazy(state, index, lazy);
}

bool IsLazyMetatable(lua_State* state, int index) {
  if (lua_type(state, index) != LUA_TTABLE) return false;
  lua_rawgeti(state, index, AccessSlot);
  const bool lazy = lua_tocfunction(state, -1) == &LazyAccess;
  lua_pop(state, 1);
  return lazy;
}

bool IsUnmadeField(lua_State* state, int index, const char* name) {
  Lazy lazy;
  if (!FindLazy(state, index, lazy)) return false;
  const std::size_t at = lazy.set->Find(name, std::strlen(name));
  return at < lazy.set->Size() && !lazy.IsMade(at);
}

bool PushUnmadeField(lua_State* state, int table, int key) {
  table = AbsoluteIndex(state, table);
  key = AbsoluteIndex(state, key);
  Lazy lazy;
  if (!FindLazy(state, table, lazy)) return false;
  const std::size_t at = FieldOf(state, lazy, key);
  if (at >= lazy.set->Size() || lazy.IsMade(at)) return false;
  MakeField(state, table, lazy, at);
  return true;
}

void MakeAllFields(lua_State* state, int index) {
  index = AbsoluteIndex(state, index);
  Lazy lazy;
  if (!FindLazy(state, index, lazy)) return;
  const LazyFieldSet& set = *lazy.set;
  for (std::size_t at = 0; at < set.Size(); ++at) {
    if (lazy.IsMade(at)) continue;
    // One the engine stored raw stays as it is.
    const std::string& name = set.Field(at).name;
    lua_pushlstring(state, name.data(), name.size());
    lua_rawget(state, index);
    const bool present = !lua_isnil(state, -1);
    lua_pop(state, 1);
    if (present) {
      lazy.SetMade(at);
      continue;
    }
    MakeField(state, index, lazy, at);
    lua_pop(state, 1);
  }
  lua_pushnil(state);
  lua_setmetatable(state, index);
}

bool MakeAllFieldsProtected(lua_State* state, int index) {
  if (!IsLazy(state, index)) return true;
  lua_pushcfunction(state, &MakeAllFieldsCall);
  lua_pushvalue(state, index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index);
  if (lua_pcall(state, 1, 0, 0) == 0) return true;
  lua_pop(state, 1);
  return false;
}

void NoteFieldSet(lua_State* state, int table, int key) {
  Lazy lazy;
  if (!FindLazy(state, table, lazy)) return;
  const std::size_t at = FieldOf(state, lazy, key);
  if (at < lazy.set->Size()) lazy.SetMade(at);
}

}  // namespace scripts
