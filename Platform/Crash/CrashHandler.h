#pragma once
// The crash writer: when a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an exception that no
// handler catches (std::terminate) ends the program, a dump file is written to the current folder and
// the user is told on standard error whether it was written: "Check dump file." only when it was.
//
// The dump is text: the comment (the build label), the signal and its code, the fault address, the
// registers, a backtrace and the process's memory map. The handler runs on an alternate stack of the
// thread that installed it (so a stack overflow there is still reported) and uses async-signal-safe
// calls only: everything that needs memory (the file name in particular) is prepared when the names
// are set, never inside the handler.
//
// The dump is named: comment, '_' when the comment is not empty, a counter character that each dump
// raises by one ('1' for the first dump of the process), '_', the dump file name. A '/' of the comment
// becomes '_', so the file always lands in the current folder. After the dump the process ends with
// the signal that caused it (SIGABRT for std::terminate).
#include <string>

namespace platform {

// Each text is kept when it is not null, at most 255 characters of it. Installs the signal handlers,
// the alternate stack of the calling thread and the terminate handler.
void InstallCrashHandler(const wchar_t* dumpFileName, const wchar_t* comment);
// A null text changes nothing.
void SetCrashComment(const wchar_t* comment);

// The name the next dump will get.
std::wstring NextCrashDumpName();

// For tests: the handlers and names of a process that installed nothing.
void ResetCrashHandler();

}  // namespace platform
