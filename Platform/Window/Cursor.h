#pragma once
// The system's mouse cursors, in the shape of the Windows cursor calls: cursors loaded from ".cur"
// and ".ani" files, destroyed, and one selected to show over the program's windows. The event source
// turns each frame into a colour cursor of its own (SDL's, made when first shown); an animated cursor
// changes frame as time passes, at each pump of the window system. Without a source (headless, no
// window yet) the selection is kept and nothing is shown.
//
// Handles are numbers: a destroyed or unknown handle names nothing and every call given one does
// nothing. Every call comes from the message-loop thread.
#include <cstddef>
#include <string>

#include "Platform/Window/CursorFile.h"

namespace platform {

struct CursorTag;
using CursorHandle = CursorTag*;

// A cursor of a file (a native path); nullptr, with the reason in `why`, when it yields none.
CursorHandle LoadCursorFromFile(const std::wstring& path, std::string* why = nullptr);
// A cursor of frames already read; nullptr for one without frames or steps.
CursorHandle CreateCursor(CursorAnimation cursor);
// False for a handle that names nothing. Destroying the selected cursor selects none.
bool DestroyCursor(CursorHandle cursor);
// Selects the cursor (nullptr: none, the system's arrow) and returns the one selected before. A
// handle that names nothing changes nothing. Selecting another cursor starts its animation over;
// selecting the same one shows its frame again.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();

// Shows the frame of the selected cursor's animation at the current clock's time (PumpEvents calls it).
void AnimateCursor();
// The frame of the selected cursor shown last; 0 without one.
std::size_t GetCursorFrame();
// How many cursors exist.
std::size_t CursorCount();

// The window system calls it when its event source goes: the colour cursors went with it.
void ForgetNativeCursors();
// For tests: destroys every cursor.
void ResetCursors();

}  // namespace platform
