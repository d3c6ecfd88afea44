#pragma once
// Where the program's own messages go: its message boxes and its debugger output (the platform's
// MessageBox and OutputDebugText). The program installs these at its start; tests install capturing
// sinks of their own instead.
//
// A message box is shown where the player can see it: with a display, as a modal box of the system
// over the program's window; headless (TACTICS_HEADLESS), or where no box can be shown (no display,
// none the system can show, another thread than the window's), on standard error. Either way it is
// written to the log in one line, once the box is closed; a box that was wanted and could not be
// shown says so in that line, with its caption and its text.
//
// Debugger output (debug::trace, the platform's notes) goes to the log file; standard error carries
// it too only when a developer asks for it with TACTICS_DEBUG_OUTPUT=1. A text is written the first
// time it comes; a trace that comes again (every frame, say) is only counted, and the program's end
// writes one line for it with the count.
#include <string>

#include "Platform/Debug/Sinks.h"

class ProgramOutput {
 public:
  static constexpr const char* DebugOutputVariable = "TACTICS_DEBUG_OUTPUT";

  // Installs both sinks, no debugger text written yet; the calling thread is the one whose boxes the
  // system may show.
  static void Install();
  // The two sinks.
  static int ShowMessage(const platform::MessageBoxRequest& request);
  static void WriteDebugText(const std::wstring& text);
  // One log line for each debugger text that came more than once, with how often it came in all;
  // the counts start again.
  static void WriteRepeatCounts();
  // Whether the environment asks for the debugger output on standard error as well.
  static bool IsDebugOutputRequested();
};
