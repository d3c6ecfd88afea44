/*
 * Turns each ScreenOutput call it overrides into one string at the end of Lines, so a test can
 * check texts and order together.
 */
#pragma once
// A screen output for tests: installed for its lifetime, it records "kind:text" for every line.
#include <string>
#include <vector>

#include "Scripts/ScreenOutput.h"

namespace scripts::test {

class RecordingScreen : public ScreenOutput {
 public:
  RecordingScreen() { SetScreenOutput(this); }
  // Sets null, not the output installed before, so recorders must not overlap in lifetime.
  ~RecordingScreen() override { SetScreenOutput(nullptr); }
  RecordingScreen(const RecordingScreen&) = delete;
  RecordingScreen& operator=(const RecordingScreen&) = delete;

  void ScreenLog(const std::wstring& text) override { Lines.push_back(L"log:" + text); }
  void ScreenWarning(const std::wstring& text) override { Lines.push_back(L"warning:" + text); }
  void ScreenError(const std::wstring& text) override { Lines.push_back(L"error:" + text); }
  void ScreenLogUser(const std::wstring& text, int colorIndex) override {
    // Color index 3 with "hi" gives "user3:hi".
    Lines.push_back(L"user" + std::to_wstring(colorIndex) + L":" + text);
  }
  void EnableScreenLog(bool enable) override { Lines.push_back(enable ? L"shown" : L"hidden"); }
  void SetupScreenLog(int x, int y, float seconds) override {
    // std::to_wstring prints a float with six decimals: (10, 20, 1.5) gives
    // "setup:10,20,1.500000".
    Lines.push_back(L"setup:" + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(seconds));
  }

  std::vector<std::wstring> Lines;
};

}  // namespace scripts::test
