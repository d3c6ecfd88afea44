#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/common/TextConversion.h"
#include "Scripts/LuaApi.h"
#include "Scripts/LuaState.h"

namespace scripts::test {

// A string's hash as the engine's string table makes it (lstring.c): its length mixed with up to 32 of
// its bytes, every byte of a string shorter than 32.
inline unsigned StringHash(const std::string& text) {
  unsigned hash = static_cast<unsigned>(text.size());
  const std::size_t step = (text.size() >> 5) + 1;
  for (std::size_t left = text.size(); left >= step; left -= step) {
    hash = hash ^ ((hash << 5) + (hash >> 2) + static_cast<unsigned char>(text[left - 1]));
  }
  return hash;
}

// The bytes of a script data file (SaveToXml's form) whose value is the given XML content.
inline std::string ScriptDataXml(const std::wstring& content) {
  return common::WideToNarrow(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE boost_serialization>\n"
      L"<boost_serialization signature=\"serialization::archive\" version=\"18\">\n"
      L"<LuaData class_id=\"0\" tracking_level=\"0\" version=\"0\">\n"
      L"<Value class_id=\"1\" tracking_level=\"0\" version=\"0\">" +
      content + L"</Value>\n</LuaData>\n</boost_serialization>\n");
}

// A full userdata that is none of the engine's, as another library could make: with a true first
// argument it gets an empty metatable that scripts may fill; its size is the second argument (default:
// a pointer's).
inline int ForeignUserdata(lua_State* L) {
  const bool withMetatable = lua_toboolean(L, 1) != 0;
  const auto size = static_cast<std::size_t>(luaL_optinteger(L, 2, sizeof(void*)));
  lua_newuserdata(L, size);
  if (withMetatable) {
    lua_newtable(L);
    lua_setmetatable(L, -2);
  }
  return 1;
}

// A fresh state whose _ALERT collects the messages it is given, with the global ForeignUserdata.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.Create();
    lua_register(state.GetState(), "ForeignUserdata", &ForeignUserdata);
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
