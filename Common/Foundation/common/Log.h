#pragma once
// The program's one text log. Text is written through debug::Log like any wide stream; each thread
// collects its own line and hands it to the file whole at its line end, under one lock, so lines of
// different threads never mix. Lines start with a time prefix; the file is UTF-8, flushed at each line.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

#include "Foundation/common/Singleton.h"

namespace common {
class format;
class IniFile;
}

namespace debug {

class LogFile;

// Feeds the characters of its stream to the log when the stream's channel meets the log's mask.
class logbuf : public std::wstreambuf {
 public:
  explicit logbuf(int mask = -1) : mask_(mask) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;
  int sync() override;

 private:
  int mask_;
};

class logstream : public std::wostream {
 public:
  explicit logstream(int mask = -1);

 private:
  logbuf buffer_;
};

class LogFile {
 public:
  enum Flags {
    DatePrefix = 0x1,          // "dd/mm/yyyy "
    TimePrefix = 0x2,          // "hh:mm:ss "
    MillisecondsPrefix = 0x4,  // milliseconds since the system started, in ten characters
    FileOutput = 0x100,        // lines reach the file only with this bit set
  };
  static constexpr int DefaultFlags = MillisecondsPrefix | FileOutput;

  static LogFile& Instance();

  // Back to the state of a new log: file closed, default flags and mask, this thread's line empty.
  void Reset();

  // Truncates or creates the file. Throws common::file_open_error when it cannot be opened; the file
  // that was open stays open then. The line collected so far stays in place.
  void Open(const std::wstring& fileName);
  // Opens the file that the main settings name under the key "LogFile" of the section "Game"; an
  // empty or missing value leaves the log as it is. Throws as Open does.
  void OpenFromSettings(const common::IniFile& settings);
  void Close();
  bool IsOpen() const;

  // The calling thread's stream.
  logstream& Stream();

  // Adds one character to the calling thread's line; a line end hands the line to the file.
  void Put(wchar_t c);
  void Put(const wchar_t* text, std::size_t count);
  // Ends the calling thread's line unless it is at a line start.
  void EndLine();
  // Writes what the calling thread has of its line so far; the rest follows on the same file line.
  void Flush();
  // Writes the text as a line of its own, its milliseconds prefix the time given (the milliseconds of
  // the process clock, platform::MillisecondsOf, that the caller read), not the time it is written.
  void WriteLineAt(const std::wstring& text, std::uint32_t milliseconds);

  int GetFlags() const { return flags_.load(std::memory_order_relaxed); }
  void SetFlags(int flags);
  int GetMask() const { return mask_.load(std::memory_order_relaxed); }
  void SetMask(int mask) { mask_.store(mask, std::memory_order_relaxed); }  // For tests.

 private:
  friend struct Loki::CreateUsingNew<LogFile>;
  friend struct ThreadLogReaper;
  LogFile();
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void BeginLine(std::wstring& line);
  void Write(const std::wstring& text);
  void UpdateOutput();

  mutable std::mutex lock_;
  std::FILE* file_ = nullptr;
  std::atomic<int> flags_{DefaultFlags};
  std::atomic<int> mask_{-1};
  std::atomic<bool> output_{false};  // file open and FileOutput set
};

// debug::Log << ... writes to the calling thread's log stream; debug::Log() is that stream.
struct LogAccess {
  logstream& operator()() const { return LogFile::Instance().Stream(); }
  template <class T>
  std::wostream& operator<<(const T& value) const {
    return (*this)() << value;
  }
  std::wostream& operator<<(std::wostream& (*manipulator)(std::wostream&)) const { return (*this)() << manipulator; }
};
inline constexpr LogAccess Log{};

// Each writes its text as one line.
void LogText(const wchar_t* text);
void WriteLogLine(const wchar_t* text);
void LogLine(const std::wstring& text);
// Arguments not bound print as nothing.
void LogFormat(const common::format& text);
// One line whose time prefix is the given milliseconds of the process clock: a line whose writing was
// judged at that time (a count of lines a second) shows that time, however late the thread writes it.
void LogLineAt(const std::wstring& text, std::uint32_t milliseconds);

}  // namespace debug
