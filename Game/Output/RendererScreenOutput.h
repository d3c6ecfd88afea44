#pragma once
// The application's on-screen logs as the output of the script hosts: the lines of a mission's screen
// functions, the obsolete-function warnings and the objects' and units' debug text go to the
// renderer's screen log (and from there, with their prefixes, to the log file). Whatever renderer is
// current at the call takes them; without one they go nowhere.
#include <string>

#include "Scripts/ScreenOutput.h"

class RendererScreenOutput : public scripts::ScreenOutput {
 public:
  void ScreenLog(const std::wstring& text) override;
  void ScreenWarning(const std::wstring& text) override;
  void ScreenError(const std::wstring& text) override;
  void ScreenLogUser(const std::wstring& text, int colorIndex) override;
  void EnableScreenLog(bool enable) override;
  void SetupScreenLog(int x, int y, float seconds) override;
};
