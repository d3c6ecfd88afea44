#pragma once
// Helpers of the object descriptor tests: a captured log, models made in memory, Lua states.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Foundation/common/Log.h"
#include "GameComponents/Model/ModelCache.h"
#include "lua5.1/lauxlib.h"
#include "lua5.1/lua.h"
#include "lua5.1/lualib.h"

namespace objects::testing {

// Sends the log to a file of its own for the life of the object.
class LogCapture {
 public:
  LogCapture() : path_(std::filesystem::temp_directory_path() / ("descs-log-" + std::to_string(::getpid()) + ".txt")) {
    debug::LogFile::Instance().Reset();
    debug::LogFile::Instance().Open(path_.wstring());
  }
  ~LogCapture() {
    debug::LogFile::Instance().Reset();
    std::filesystem::remove(path_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  int Count(const std::string& line) const {
    const std::string text = Text();
    int count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path path_;
};

// Models served to the model cache by file name for the life of the object.
class ModelLibrary {
 public:
  ModelLibrary() {
    models::ModelCache::Instance().Clear();
    previous_ = models::ModelCache::Instance().SetLoader([this](const std::wstring& name) {
      const auto found = models_.find(name);
      return found != models_.end() ? found->second : models::ModelPtr();
    });
  }
  ~ModelLibrary() {
    models::ModelCache::Instance().SetLoader(previous_);
    models::ModelCache::Instance().Clear();
  }
  ModelLibrary(const ModelLibrary&) = delete;
  ModelLibrary& operator=(const ModelLibrary&) = delete;

  models::Model& Add(const std::wstring& fileName, const std::wstring& modelName) {
    models::ModelPtr model(new models::Model(modelName));
    models_[fileName] = model;
    return *model;
  }

 private:
  std::map<std::wstring, models::ModelPtr> models_;
  models::ModelCacheImpl::Loader previous_;
};

// A bare Lua state with an empty table at stack index 1.
class LuaTable {
 public:
  LuaTable() : L(luaL_newstate()) {
    luaopen_base(L);
    lua_settop(L, 0);
    lua_newtable(L);
  }
  ~LuaTable() { lua_close(L); }
  LuaTable(const LuaTable&) = delete;
  LuaTable& operator=(const LuaTable&) = delete;

  // Runs a chunk with the table as the global "desc"; returns the error text, empty on success.
  std::string Run(const std::string& code) {
    lua_settop(L, 1);
    lua_pushvalue(L, 1);
    lua_setglobal(L, "desc");
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      error = lua_tostring(L, -1);
    }
    lua_settop(L, 1);
    return error;
  }

  lua_State* const L;
};

}  // namespace objects::testing
