/*
 * Evaluates script expressions in a Lua state and turns their values into text, the object form
 * handing its own state to the state form.
 */
#include "ScriptTestSupport.h"

#include "Scripts/LuaText.h"

namespace objects::testing {

std::string Results(GameObject& object, const std::wstring& expressions) {
  return Results(object.GetScriptState(), expressions);
}

std::string Results(scripts::LuaState& state, const std::wstring& expressions) {
  const int top = state.GetTop();
  // The prefix makes the chunk return its values: "1, nil" runs as "return 1, nil" and yields
  // "1,nil".
  if (!state.DoString(L"return " + expressions, L"=test")) {
    if (state.IsOpen()) state.SetTop(top);
    return "<error>";
  }
  // The expressions killed the object: its state went with it, and with the results.
  if (!state.IsOpen()) return "";
  std::string text;
  // Results lie above the old top: with top 2 and three results, indices 3 to 5 are read.
  for (int i = top + 1; i <= state.GetTop(); ++i) {
    if (i > top + 1) text += ',';
    if (state.IsNil(i)) {
      text += "nil";
    } else if (state.IsBoolean(i)) {
      text += state.ToBoolean(i) ? "true" : "false";
    } else if (state.IsNumber(i) || state.IsString(i)) {
      text += scripts::NarrowText(state.ToString(i));
    } else if (state.IsTable(i)) {
      text += "table";
    } else if (state.IsUserdata(i)) {
      text += "userdata";
    } else {
      text += "function";
    }
  }
  state.SetTop(top);
  return text;
}

}  // namespace objects::testing
