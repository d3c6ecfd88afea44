#include "Scripts/LuaSandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Scripts/LazyFields.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaChunk.h"
#include "Scripts/LuaRunScope.h"
#include "Scripts/LuaStackUtil.h"
#include "Scripts/LuaState.h"

namespace scripts {

namespace {

// Lua module files are read from the native folders, as the script engine's own searcher does.
class NativeFileChunkReader : public ChunkReader {
 public:
  explicit NativeFileChunkReader(std::FILE* file) : file_(file) {}
  const char* Read(lua_State*, std::size_t& size) override {
    size = std::fread(buffer_, 1, sizeof buffer_, file_);
    return size == 0 ? nullptr : buffer_;
  }

 private:
  std::FILE* file_;
  char buffer_[16384];
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The folder a search template names: everything before the last separator ahead of the '?'.
std::string ModuleFolder(const std::string& pattern) {
  const std::size_t slash = pattern.find_last_of('/', pattern.find('?'));
  return slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
}

// The real name of the file once every link is followed, when it lies inside the real folder; else
// empty. A module reached through a link that leads out of the module folders is not found.
std::string ResolveInside(const std::string& folder, const std::string& file) {
  std::unique_ptr<char, decltype(&std::free)> realFolder(realpath(folder.c_str(), nullptr), &std::free);
  std::unique_ptr<char, decltype(&std::free)> realFile(realpath(file.c_str(), nullptr), &std::free);
  if (!realFolder || !realFile) return std::string();
  std::string prefix = realFolder.get();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  const std::string name = realFile.get();
  return name.compare(0, prefix.size(), prefix) == 0 ? name : std::string();
}

// ---- Library tables made on first use --------------------------------------------------------------
//
// The table, string and math libraries hold native functions and numbers only, the same in every
// state once our limits are in place. A state gets them as lazy tables (LazyFields.h) whose fields
// are those of a template state made once with the libraries opened and limited as they always were.

constexpr const char* LazyLibraries[] = {LUA_TABLIBNAME, LUA_STRLIBNAME, LUA_MATHLIBNAME};

// A native function without upvalues at the index: its function; null for any other value.
lua_CFunction PlainNative(lua_State* state, int index) {
  if (!lua_iscfunction(state, index)) return nullptr;
  if (lua_getupvalue(state, index, 1) != nullptr) {
    lua_pop(state, 1);
    return nullptr;
  }
  return lua_tocfunction(state, index);
}

// The fields of the library table on the stack top as the template holds them; false when one is
// of a kind no lazy field can make (the library then stays a plain table).
bool ReadLibrary(lua_State* state, std::vector<LazyField>& fields) {
  std::map<const void*, std::string> seen;
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    const int value = lua_gettop(state);
    if (lua_type(state, value - 1) != LUA_TSTRING) {
      lua_pop(state, 2);
      return false;
    }
    const std::string name = lua_tostring(state, value - 1);
    LazyValue made;
    if (lua_type(state, value) == LUA_TNUMBER) {
      made = NumberField{lua_tonumber(state, value)};
    } else if (!lua_iscfunction(state, value)) {
      lua_pop(state, 2);
      return false;
    } else if (const auto same = seen.find(lua_topointer(state, value)); same != seen.end()) {
      made = SameAsField{same->second};
    } else {
      seen.emplace(lua_topointer(state, value), name);
      if (const lua_CFunction native = PlainNative(state, value)) {
        made = NativeField{native};
      } else {
        // A wrapper of ours around the library's function (LuaLimits.cpp): upvalue 1 the library's.
        lua_getupvalue(state, value, 1);
        const lua_CFunction inner = PlainNative(state, -1);
        const bool one = lua_getupvalue(state, value, 2) == nullptr;
        if (!one) lua_pop(state, 1);
        lua_pop(state, 1);
        if (inner == nullptr || !one) {
          lua_pop(state, 2);
          return false;
        }
        made = WrapperField{lua_tocfunction(state, value), inner};
      }
    }
    fields.push_back({name, std::move(made)});
    lua_pop(state, 1);
  }
  return true;
}

// Set while the template state is made: it opens every library whole.
thread_local bool makingTemplate = false;

struct LibraryFields {
  const char* name;
  std::unique_ptr<LazyFieldSet> set;  // null: opened whole
};

int ReadTemplate(lua_State* state) {
  auto& libraries = *static_cast<std::vector<LibraryFields>*>(lua_touserdata(state, 1));
  lua_pushcfunction(state, &SetUpSandbox);
  lua_pushlightuserdata(state, nullptr);
  lua_call(state, 1, 0);
  for (const char* name : LazyLibraries) {
    lua_getfield(state, LUA_GLOBALSINDEX, name);
    std::vector<LazyField> fields;
    const bool lazy = lua_istable(state, -1) && ReadLibrary(state, fields);
    libraries.push_back({name, lazy ? std::make_unique<LazyFieldSet>(std::move(fields)) : nullptr});
    lua_settop(state, 1);
  }
  return 0;
}

const std::vector<LibraryFields>& LibrarySets() {
  static const std::vector<LibraryFields> libraries = [] {
    std::vector<LibraryFields> read;
    // Outside the states' memory and every budget: it is the program's, made once.
    const UnchargedScope uncharged;
    makingTemplate = true;
    lua_State* state = luaL_newstate();
    const int status = state != nullptr ? lua_cpcall(state, &ReadTemplate, &read) : LUA_ERRMEM;
    if (state != nullptr) lua_close(state);
    makingTemplate = false;
    if (status != 0) read.clear();  // every library opened whole
    return read;
  }();
  return libraries;
}

// Opens the library as a lazy table when the template could read it.
bool OpenLazily(lua_State* state, const std::vector<LibraryFields>& libraries, const char* name) {
  const auto library = std::find_if(libraries.begin(), libraries.end(),
                                    [&](const LibraryFields& entry) { return std::strcmp(entry.name, name) == 0; });
  if (library == libraries.end() || !library->set) return false;
  PushLazyTable(state, *library->set, nullptr);
  const int table = lua_gettop(state);
  lua_pushvalue(state, table);
  lua_setfield(state, LUA_GLOBALSINDEX, name);
  lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushvalue(state, table);
  lua_setfield(state, -2, name);
  if (std::strcmp(name, LUA_STRLIBNAME) == 0) {
    // Strings' methods: the metatable every string shares.
    lua_pushliteral(state, "");
    lua_createtable(state, 0, 1);
    lua_pushvalue(state, table);
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, -2);
  }
  lua_settop(state, table - 1);
  return true;
}

void ReplaceGlobal(lua_State* state, const char* name, lua_CFunction function) {
  lua_pushcfunction(state, function);
  lua_setfield(state, LUA_GLOBALSINDEX, name);
}

}  // namespace

int SetUpSandbox(lua_State* state) {
  void* wrapper = lua_touserdata(state, 1);
  lua_settop(state, 0);
  lua_gc(state, LUA_GCSTOP, 0);

  static const luaL_Reg libraries[] = {
      {"", luaopen_base},
      {LUA_LOADLIBNAME, luaopen_package},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
  };
  const std::vector<LibraryFields> none;
  const std::vector<LibraryFields>& lazy = makingTemplate ? none : LibrarySets();
  for (const luaL_Reg& library : libraries) {
    if (OpenLazily(state, lazy, library.name)) continue;
    lua_pushcfunction(state, library.func);
    lua_pushstring(state, library.name);
    lua_call(state, 1, 0);
  }

  LimitLibraries(state);

  lua_pushlightuserdata(state, wrapper);
  lua_setfield(state, LUA_REGISTRYINDEX, "_LuaObject");

  ReplaceGlobal(state, "dofile", &Guarded<&LuaDoFile>);
  ReplaceGlobal(state, "loadfile", &Guarded<&LuaLoadFile>);
  ReplaceGlobal(state, "loadstring", &Guarded<&LuaLoadString>);
  ReplaceGlobal(state, "load", &Guarded<&LuaLoad>);
  // The one way for a script to make a userdata with a finalizer of its own. Script code run by the
  // collector would run in the middle of any engine call that allocates, and while a host's destructor
  // closes the state, calling methods of an object that is half destroyed.
  lua_pushnil(state);
  lua_setfield(state, LUA_GLOBALSINDEX, "newproxy");

  lua_getfield(state, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
  const int package = lua_gettop(state);
  lua_pushstring(state, NativeModulePath);
  lua_setfield(state, package, "cpath");
  lua_pushstring(state, ModulePath);
  lua_setfield(state, package, "path");
  lua_pushnil(state);
  lua_setfield(state, package, "loadlib");
  // Searchers: 1 preloaded modules stays, 2 becomes ours, the C module searchers 3 and 4 go.
  lua_getfield(state, package, "loaders");
  const int loaders = lua_gettop(state);
  lua_pushcfunction(state, &Guarded<&SearchScriptModule>);
  lua_rawseti(state, loaders, 2);
  for (int i = static_cast<int>(lua_objlen(state, loaders)); i > 2; --i) {
    lua_pushnil(state);
    lua_rawseti(state, loaders, i);
  }
  lua_settop(state, 0);

  lua_newtable(state);
  lua_setfield(state, LUA_REGISTRYINDEX, "_Classes");

  lua_gc(state, LUA_GCRESTART, 0);
  return 0;
}

int SearchScriptModule(lua_State* state) {
  std::size_t nameLength = 0;
  const char* name = luaL_checklstring(state, 1, &nameLength);
  const std::string moduleName(name, nameLength);
  if (moduleName.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    lua_pushfstring(state, "\n\tmodule name '%s' is not allowed", name);
    return 1;
  }
  std::string fileName = moduleName;
  for (char& c : fileName) {
    if (c == '.') c = '/';
  }

  std::string tried;
  const std::string templates = ModulePath;
  std::size_t start = 0;
  while (start < templates.size()) {
    std::size_t end = templates.find(';', start);
    if (end == std::string::npos) end = templates.size();
    std::string candidate = templates.substr(start, end - start);
    start = end + 1;
    if (candidate.empty()) continue;
    const std::string folder = ModuleFolder(candidate);
    for (std::size_t at = candidate.find('?'); at != std::string::npos; at = candidate.find('?', at + fileName.size())) {
      candidate.replace(at, 1, fileName);
    }
    const std::string resolved = ResolveInside(folder, candidate);
    std::unique_ptr<std::FILE, FileCloser> file(resolved.empty() ? nullptr : std::fopen(resolved.c_str(), "rbe"));
    if (!file) {
      tried += "\n\tno file '" + candidate + "'";
      continue;
    }
    const std::string chunkName = "@" + candidate;
    int status;
    {
      NativeFileChunkReader reader(file.get());
      status = LoadChunk(state, reader, chunkName.c_str());
    }
    file.reset();
    if (status != 0) {
      return luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", name, candidate.c_str(),
                        lua_tostring(state, -1));
    }
    return 1;
  }
  lua_pushlstring(state, tried.data(), tried.size());
  return 1;
}

int LuaLoadString(lua_State* state) {
  if (lua_type(state, 1) != LUA_TSTRING) return 0;
  std::size_t length = 0;
  const char* text = lua_tolstring(state, 1, &length);
  StringChunkReader reader(text, length);
  if (LoadChunk(state, reader, "?") != 0) {
    lua_pop(state, 1);
    return 0;
  }
  return 1;
}

namespace {

// The pieces of "load": a script function called for each block until it gives nil or "".
class FunctionChunkReader : public ChunkReader {
 public:
  const char* Read(lua_State* state, std::size_t& size) override {
    lua_pushvalue(state, 1);
    lua_call(state, 0, 1);
    if (lua_isnil(state, -1)) {
      lua_pop(state, 1);
      size = 0;
      return nullptr;
    }
    if (lua_type(state, -1) != LUA_TSTRING) luaL_error(state, "reader function must return a string");
    // Kept in slot 3 so that the block lives until the next read.
    lua_replace(state, 3);
    return lua_tolstring(state, 3, &size);
  }
};

}  // namespace

int LuaLoad(lua_State* state) {
  const char* chunkName = luaL_optstring(state, 2, "=(load)");
  luaL_checktype(state, 1, LUA_TFUNCTION);
  lua_settop(state, 3);
  FunctionChunkReader reader;
  if (LoadChunk(state, reader, chunkName) != 0) {
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
  }
  return 1;
}

}  // namespace scripts
