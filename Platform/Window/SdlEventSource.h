#pragma once
// The event source over SDL2: native windows, keyboard, mouse and joysticks of the running system.
// Made by the window system when the first window opens without an installed source.
#include <memory>
#include <string>

#include "Platform/Window/EventSource.h"

namespace platform {

// nullptr, with the reason in error, when SDL's video cannot start (no display, no driver).
std::unique_ptr<EventSource> CreateSdlEventSource(std::string& error);

// SDL's message box before any window exists (an error at start-up): the button pressed (the close
// answer when CloseSdlMessageBox closed it); 0 where SDL shows none (no display, a driver without one:
// offscreen, dummy; a program that has not served its boxes, see ServeMessageBoxProcess).
int ShowSdlMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type);
// Ends the processes of the SDL box that is up (the process group its process leads), and no other;
// nothing when none is up. Any thread.
void CloseSdlMessageBox();

}  // namespace platform
