#pragma once
// Helpers for tests of object scripts: a screen output that records its lines, and the results of a
// script expression evaluated in an object's own state.
#include <string>
#include <vector>

#include "GameComponents/GameObjects/GameObject/GameObject.h"
#include "Scripts/ScreenOutput.h"

namespace objects::testing {

// Installed for its lifetime; records "kind:text" for every line.
class RecordingScreen : public scripts::ScreenOutput {
 public:
  RecordingScreen();
  ~RecordingScreen() override;
  RecordingScreen(const RecordingScreen&) = delete;
  RecordingScreen& operator=(const RecordingScreen&) = delete;

  void ScreenLog(const std::wstring& text) override;
  void ScreenWarning(const std::wstring& text) override;
  void ScreenError(const std::wstring& text) override;
  void ScreenLogUser(const std::wstring& text, int colorIndex) override;
  void EnableScreenLog(bool enable) override;
  void SetupScreenLog(int x, int y, float seconds) override;

  std::vector<std::wstring> Lines;
};

// The values of the expression list evaluated in the object's state, joined by ','. nil, booleans,
// numbers (as the script engine prints them) and strings show as themselves, other values by their
// type; no values give the empty text. The stack is left as it was.
std::string Results(GameObject& object, const std::wstring& expressions);

}  // namespace objects::testing
