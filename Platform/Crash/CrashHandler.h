#pragma once
// The crash writer: when a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an exception that no
// handler catches (std::terminate) ends the program, a dump file is written to the folder that was
// current when the names were set, and the user is told on standard error whether it was written and
// where: "[Unknown error] Check dump file /full/path/NAME." only when it was, "[Unknown error] No dump
// file was written to /full/path/NAME." when it could not be.
//
// The dump is text, in this order: the comment (the build label), the build (SetCrashBuild), the
// process and thread, the signal and its code, the fault address, the registers, the backtrace of the
// crashing thread (each frame's address, its module and the address within the module to look up),
// the same frames symbolised (function, source file and line, inlined calls), and the process's
// memory map. The frames are symbolised by a child process running `addr2line` (binutils), found on
// the PATH when the handler is installed; without it the dump says so and how to symbolise by hand.
//
// The handler runs on an alternate stack of the thread that installed it (so a stack overflow there is
// still reported) and uses async-signal-safe calls only: it allocates nothing, the texts and paths it
// needs are prepared when the names are set, its buffers are static, and the symboliser is started
// with _Fork and execve. It waits for the symboliser a bounded time (SymboliserSeconds), then kills it.
//
// The dump is named: comment, '_' when the comment is not empty, a counter character that each dump
// raises by one ('1' for the first dump of the process), '_', the dump file name. A '/' of the comment
// becomes '_', so the file always lands in that folder. After the dump the process ends with the signal
// that caused it (SIGABRT for std::terminate).
#include <string>

namespace platform {

// Each text is kept when it is not null, at most 255 characters of it. Installs the signal handlers,
// the alternate stack of the calling thread and the terminate handler.
void InstallCrashHandler(const wchar_t* dumpFileName, const wchar_t* comment);
// A null text changes nothing.
void SetCrashComment(const wchar_t* comment);
// What the dump says of the build (label, version, commit, build type), one line, at most 255
// characters; a null text changes nothing.
void SetCrashBuild(const wchar_t* build);

// The name the next dump will get, and its full path.
std::wstring NextCrashDumpName();
std::wstring NextCrashDumpPath();

// The longest the handler waits for the symboliser.
constexpr int SymboliserSeconds = 120;

// For tests: the handlers and names of a process that installed nothing; the symboliser looked for
// again on the PATH, or the program given (an empty text: none).
void ResetCrashHandler();
void SetCrashSymboliser(const std::string& program);

}  // namespace platform
