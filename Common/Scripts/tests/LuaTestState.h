#pragma once
// A bare Lua state with the base library and an _ALERT that records its messages.
#include <stdexcept>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

namespace scripts_test {

class TestState {
 public:
  TestState() : state_(luaL_newstate()) {
    lua_pushcfunction(state_, luaopen_base);
    lua_pushstring(state_, "");
    lua_call(state_, 1, 0);
    lua_pushcfunction(state_, luaopen_string);
    lua_pushstring(state_, "string");
    lua_call(state_, 1, 0);
    lua_pushcfunction(state_, luaopen_math);
    lua_pushstring(state_, "math");
    lua_call(state_, 1, 0);
    lua_settop(state_, 0);
    lua_pushlightuserdata(state_, &alerts_);
    lua_pushcclosure(state_, &RecordAlert, 1);
    lua_setfield(state_, LUA_GLOBALSINDEX, "_ALERT");
  }
  ~TestState() { lua_close(state_); }
  TestState(const TestState&) = delete;
  TestState& operator=(const TestState&) = delete;

  lua_State* get() const { return state_; }
  const std::vector<std::string>& alerts() const { return alerts_; }

  // Runs a chunk; returns its first result on the stack (the stack holds nothing else of it).
  void Eval(const std::string& expression) { Run("return " + expression, 1); }
  void Run(const std::string& chunk, int results = 0) {
    if (luaL_loadbuffer(state_, chunk.data(), chunk.size(), "=test") != 0 ||
        lua_pcall(state_, 0, results, 0) != 0) {
      const std::string message = lua_tostring(state_, -1);
      lua_pop(state_, 1);
      throw std::runtime_error(message);
    }
  }
  // Evaluates a boolean script condition against the global "v".
  bool Check(const std::string& condition) {
    Eval(condition);
    const bool result = lua_toboolean(state_, -1) != 0;
    lua_pop(state_, 1);
    return result;
  }

 private:
  static int RecordAlert(lua_State* state) {
    auto* alerts = static_cast<std::vector<std::string>*>(lua_touserdata(state, lua_upvalueindex(1)));
    std::size_t length = 0;
    const char* text = lua_tolstring(state, 1, &length);
    alerts->emplace_back(text != nullptr ? std::string(text, length) : std::string("<not a string>"));
    return 0;
  }

  lua_State* state_;
  std::vector<std::string> alerts_;
};

}  // namespace scripts_test
