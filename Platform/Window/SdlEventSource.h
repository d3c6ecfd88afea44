#pragma once
// The event source over SDL2: native windows, keyboard, mouse and joysticks of the running system.
// Made by the window system when the first window opens without an installed source.
#include <memory>
#include <string>

#include "Platform/Window/EventSource.h"

namespace platform {

// nullptr, with the reason in error, when SDL's video cannot start (no display, no driver).
std::unique_ptr<EventSource> CreateSdlEventSource(std::string& error);

// SDL's message box before any window exists (an error at start-up): the button pressed; 0 where SDL
// shows none (no display, or a driver without one: offscreen, dummy).
int ShowSdlMessageBox(const std::wstring& text, const std::wstring& caption, unsigned type);

}  // namespace platform
