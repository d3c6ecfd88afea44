#pragma once
// Where script hosts send lines meant for the player's eyes: the renderer's on-screen log. Scripts lie
// below the renderer, so they reach it through this hook, which the application installs at start-up
// with an implementation that forwards to its renderer. Without one the lines go nowhere: a headless
// game, a tool or a test runs its scripts the same.
#include <string>

namespace scripts {

class ScreenOutput {
 public:
  virtual ~ScreenOutput() = default;

  // A normal, a warning and an error line. Hosts show their debug text as error lines.
  virtual void ScreenLog(const std::wstring& text) = 0;
  virtual void ScreenWarning(const std::wstring& text) = 0;
  virtual void ScreenError(const std::wstring& text) = 0;
  // A line in one of the user colours; the on-screen log ignores indices it does not have.
  virtual void ScreenLogUser(const std::wstring& text, int colorIndex) = 0;
  virtual void EnableScreenLog(bool enable) = 0;
  // The log's position in pixels and each line's time on screen in seconds.
  virtual void SetupScreenLog(int x, int y, float seconds) = 0;
};

// Registration hook (not owned; null uninstalls, which is also the reset for tests).
void SetScreenOutput(ScreenOutput* output);
ScreenOutput* GetScreenOutput();

}  // namespace scripts
