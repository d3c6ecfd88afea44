#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Descs/objects/LuaFields.h"
#include "Scripts/LuaState.h"

namespace {

// Script numbers become integers by one rule in the script library and in the descriptors: truncated
// towards zero, held to the 32-bit range, NaN 0.
TEST(LuaFields, IntegersFollowTheScriptLibrarysRule) {
  scripts::LuaState state(true);
  const std::pair<const wchar_t*, int> cases[] = {
      {L"3.9", 3},          {L"-3.9", -3},       {L"2^31", INT_MAX}, {L"2^40", INT_MAX},
      {L"-2^40", INT_MIN},  {L"1e300", INT_MAX}, {L"0/0", 0},        {L"2^32 + 5", INT_MAX},
      {L"-2^31", INT_MIN},  {L"7", 7},
  };
  for (const auto& [text, expected] : cases) {
    state.SetTop(0);
    ASSERT_TRUE(state.DoString(std::wstring(L"return {Field = ") + text + L"}, " + text, L"=s"));
    int value = -99;
    EXPECT_TRUE(objects::luafields::GetInt(state.GetState(), 1, "Field", value)) << text;
    EXPECT_EQ(value, expected) << text;
    EXPECT_EQ(state.ToInteger(2), expected) << text;
  }
}

}  // namespace
