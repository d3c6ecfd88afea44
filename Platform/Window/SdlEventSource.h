#pragma once
// The event source over SDL2: native windows, keyboard, mouse and joysticks of the running system.
// Made by the window system when the first window opens without an installed source.
#include <memory>
#include <string>

#include "Platform/Window/EventSource.h"

namespace platform {

// nullptr, with the reason in error, when SDL's video cannot start (no display, no driver).
std::unique_ptr<EventSource> CreateSdlEventSource(std::string& error);

}  // namespace platform
