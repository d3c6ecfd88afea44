#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"

namespace scripts::test {

// A fresh state whose _ALERT collects the messages it is given.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Create();
    ASSERT_TRUE(state.DoString(L"alerts = {} function _ALERT(m) alerts[#alerts + 1] = tostring(m) end", L"=setup"));
  }

  std::vector<std::string> Alerts() {
    std::vector<std::string> out;
    lua_State* L = state.GetState();
    const int top = lua_gettop(L);
    lua_getglobal(L, "alerts");
    for (int i = 1; lua_istable(L, -1); ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_isstring(L, -1)) break;
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_settop(L, top);
    return out;
  }

  // Runs the text and gives the value of the global "result" as text ("nil" when absent).
  std::string Eval(const std::wstring& text) {
    lua_State* L = state.GetState();
    const int top = lua_gettop(L);
    state.DoString(text, L"=test");
    lua_settop(L, top);
    lua_getglobal(L, "tostring");
    lua_getglobal(L, "result");
    lua_call(L, 1, 1);
    std::string value = lua_tostring(L, -1);
    lua_settop(L, top);
    return value;
  }

  LuaState state;
};

}  // namespace scripts::test
