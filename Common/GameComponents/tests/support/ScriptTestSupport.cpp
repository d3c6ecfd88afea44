#include "ScriptTestSupport.h"

#include "Scripts/LuaText.h"

namespace objects::testing {

RecordingScreen::RecordingScreen() { scripts::SetScreenOutput(this); }
RecordingScreen::~RecordingScreen() { scripts::SetScreenOutput(nullptr); }

void RecordingScreen::ScreenLog(const std::wstring& text) { Lines.push_back(L"log:" + text); }
void RecordingScreen::ScreenWarning(const std::wstring& text) { Lines.push_back(L"warning:" + text); }
void RecordingScreen::ScreenError(const std::wstring& text) { Lines.push_back(L"error:" + text); }
void RecordingScreen::ScreenLogUser(const std::wstring& text, int colorIndex) {
  Lines.push_back(L"user" + std::to_wstring(colorIndex) + L":" + text);
}
void RecordingScreen::EnableScreenLog(bool enable) { Lines.push_back(enable ? L"shown" : L"hidden"); }
void RecordingScreen::SetupScreenLog(int x, int y, float seconds) {
  Lines.push_back(L"setup:" + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(seconds));
}

std::string Results(GameObject& object, const std::wstring& expressions) {
  scripts::LuaState& state = object.GetScriptState();
  const int top = state.GetTop();
  if (!state.DoString(L"return " + expressions, L"=test")) {
    state.SetTop(top);
    return "<error>";
  }
  std::string text;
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
