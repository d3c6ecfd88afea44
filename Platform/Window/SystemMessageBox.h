#pragma once
// The system's message box on SDL, shown by a process of its own: a new image of the running program,
// started with the box in its environment, whose main serves it (ServeMessageBoxProcess, Window.h).
#include <string>

namespace platform {

// SDL's message box before any window exists (an error at start-up): the button pressed (the close
// answer when CloseSdlMessageBox closed it); 0 where SDL shows none (no display, a driver without one:
// offscreen, dummy; a program that has not served its boxes, see ServeMessageBoxProcess).
int ShowSdlMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type);
// Ends the processes of the SDL box that is up (the process group its process leads), and no other;
// nothing when none is up. Any thread.
void CloseSdlMessageBox();
// The box of the event source over SDL, in its process, whatever the driver: as ShowSdlMessageBox.
int ShowMessageBoxProcess(const std::wstring& text, const std::wstring& caption, unsigned type);

}  // namespace platform
