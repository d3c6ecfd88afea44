/*
 * Runs test scripts in a fresh Lua state and brings results back as C++ strings. Values travel
 * through the Lua globals result and alerts, and each method leaves the stack as deep as it found
 * it. A script that assigns either name changes what the readers see.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"

namespace descs::testing {

// A fresh script state whose _ALERT collects the messages it is given.
class LuaTestState {
 public:
  LuaTestState() : state(true) {
    Run("alerts = {} function _ALERT(m) alerts[#alerts + 1] = tostring(m) end");
  }

  // Widens the text character by character, so scripts should be plain ASCII. The old stack top is
  // restored because a chunk may leave return values behind.
  void Run(const std::string& text) {
    const int top = state.GetTop();
    state.DoString(std::wstring(text.begin(), text.end()), L"=test");
    state.SetTop(top);
  }

  // The value of a Lua expression as text (tostring).
  std::string Eval(const std::string& expression) {
    Run("result = tostring(" + expression + ")");
    lua_State* L = state.GetState();
    lua_getglobal(L, "result");
    std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return value;
  }

  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    lua_State* L = state.GetState();
    lua_getglobal(L, "alerts");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return out;
  }

  scripts::LuaState state;
};

}  // namespace descs::testing
