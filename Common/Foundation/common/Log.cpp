#include "Foundation/common/Log.h"

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <utility>

#include "Foundation/common/Exception.h"
#include "Foundation/common/Format.h"
#include "Foundation/common/IniFile.h"
#include "Foundation/common/TextConversion.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Text/CodePage.h"

namespace debug {
namespace {

std::atomic<LogFile*> liveLog{nullptr};
// Guards the first use of the log from several threads at once.
std::mutex instanceLock;

}  // namespace

// What a thread has of the log: its stream and the line it is collecting.
struct ThreadLog {
  logstream stream;
  std::wstring line;
  bool atLineStart = true;
};

// Ends the thread's log with the thread: a line the thread left unfinished is still written. The
// ThreadLog itself lives on the heap, so that code running after this (destructors of statics at exit)
// can still log: it gets a fresh ThreadLog that is never freed.
struct ThreadLogReaper {
  ~ThreadLogReaper();
};

namespace {

thread_local ThreadLog* threadLog = nullptr;
thread_local bool threadLogReaped = false;

ThreadLog& CurrentThreadLog() {
  if (threadLog == nullptr) {
    threadLog = new ThreadLog;
    if (!threadLogReaped) {
      thread_local ThreadLogReaper reaper;
      (void)reaper;
    }
  }
  return *threadLog;
}

}  // namespace

ThreadLogReaper::~ThreadLogReaper() {
  threadLogReaped = true;
  ThreadLog* log = std::exchange(threadLog, nullptr);
  LogFile* file = liveLog.load(std::memory_order_acquire);
  if (file != nullptr && !log->atLineStart && !log->line.empty()) {
    log->line.push_back(L'\n');
    file->Write(log->line);
  }
  delete log;
}

namespace {

std::wstring Prefix(int flags, std::uint32_t milliseconds) {
  char buffer[64];
  std::size_t used = 0;
  auto append = [&](int written) {
    if (written > 0) used += std::min(static_cast<std::size_t>(written), sizeof buffer - 1 - used);
  };
  if (flags & (LogFile::DatePrefix | LogFile::TimePrefix)) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (flags & LogFile::DatePrefix) {
      append(std::snprintf(buffer + used, sizeof buffer - used, "%02d/%02d/%04d ", local.tm_mday, local.tm_mon + 1,
                           local.tm_year + 1900));
    }
    if (flags & LogFile::TimePrefix) {
      append(std::snprintf(buffer + used, sizeof buffer - used, "%02d:%02d:%02d ", local.tm_hour, local.tm_min,
                           local.tm_sec));
    }
  }
  if (flags & LogFile::MillisecondsPrefix) {
    append(std::snprintf(buffer + used, sizeof buffer - used, "%10u ", milliseconds));
  }
  append(std::snprintf(buffer + used, sizeof buffer - used, " "));
  return std::wstring(buffer, buffer + used);
}

}  // namespace

logbuf::int_type logbuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  LogFile& log = LogFile::Instance();
  if (log.GetMask() & mask_) log.Put(traits_type::to_char_type(c));
  return c;
}

std::streamsize logbuf::xsputn(const char_type* text, std::streamsize count) {
  LogFile& log = LogFile::Instance();
  if (count > 0 && (log.GetMask() & mask_)) log.Put(text, static_cast<std::size_t>(count));
  return count;
}

int logbuf::sync() {
  LogFile& log = LogFile::Instance();
  if (log.GetMask() & mask_) log.Flush();
  return 0;
}

logstream::logstream(int mask) : std::wostream(nullptr), buffer_(mask) { rdbuf(&buffer_); }

LogFile& LogFile::Instance() {
  // Every character of the log comes this way: skip the lock once the log is there.
  if (LogFile* log = liveLog.load(std::memory_order_acquire)) return *log;
  std::lock_guard<std::mutex> guard(instanceLock);
  return common::Singleton<LogFile>::Instance();
}

LogFile::LogFile() { liveLog.store(this, std::memory_order_release); }

LogFile::~LogFile() {
  liveLog.store(nullptr, std::memory_order_release);
  Close();
}

void LogFile::Reset() {
  Close();
  flags_.store(DefaultFlags, std::memory_order_relaxed);
  mask_.store(-1, std::memory_order_relaxed);
  ThreadLog& thread = CurrentThreadLog();
  thread.line.clear();
  thread.atLineStart = true;
}

void LogFile::Open(const std::wstring& fileName) {
  std::string narrow;
  try {
    narrow = common::WideToNarrow(fileName);
  } catch (const std::bad_cast&) {
    throw common::file_open_error(fileName);
  }
  std::FILE* file = narrow.empty() ? nullptr : std::fopen(narrow.c_str(), "wbe");
  if (file == nullptr) throw common::file_open_error(fileName);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (file_ != nullptr) std::fclose(file_);
    file_ = file;
    UpdateOutput();
  }
  CurrentThreadLog().atLineStart = true;
}

void LogFile::OpenFromSettings(const common::IniFile& settings) {
  common::IniFile game(settings.file);
  game.section = L"Game";
  const std::wstring fileName = game.getstring(L"LogFile", std::wstring());
  if (!fileName.empty()) Open(fileName);
}

void LogFile::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  UpdateOutput();
}

bool LogFile::IsOpen() const {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ != nullptr;
}

void LogFile::SetFlags(int flags) {
  std::lock_guard<std::mutex> guard(lock_);
  flags_.store(flags, std::memory_order_relaxed);
  UpdateOutput();
}

void LogFile::UpdateOutput() {
  output_.store(file_ != nullptr && (flags_.load(std::memory_order_relaxed) & FileOutput) != 0,
                std::memory_order_relaxed);
}

logstream& LogFile::Stream() {
  logstream& stream = CurrentThreadLog().stream;
  // A failed insertion (a null text) sets the stream's error state, which would silence every later
  // write of the thread: each use starts clean.
  if (!stream.good()) stream.clear();
  return stream;
}

void LogFile::BeginLine(std::wstring& line) {
  // A line begun while nothing reaches the file gets no prefix: its start had no place in the file.
  if (output_.load(std::memory_order_relaxed)) line.insert(0, Prefix(GetFlags(), platform::MillisecondsSinceStart()));
}

void LogFile::Put(wchar_t c) { Put(&c, 1); }

void LogFile::Put(const wchar_t* text, std::size_t count) {
  ThreadLog& thread = CurrentThreadLog();
  for (std::size_t i = 0; i < count; ++i) {
    if (thread.atLineStart) {
      BeginLine(thread.line);
      thread.atLineStart = false;
    }
    // Copy the run up to and including the next line end at once.
    std::size_t end = i;
    while (end < count && text[end] != L'\n') ++end;
    const bool lineEnds = end < count;
    thread.line.append(text + i, (lineEnds ? end + 1 : end) - i);
    i = end;
    if (lineEnds) {
      thread.atLineStart = true;
      Write(thread.line);
      thread.line.clear();
    }
  }
}

void LogFile::EndLine() {
  ThreadLog& thread = CurrentThreadLog();
  if (thread.atLineStart) return;
  thread.line.push_back(L'\n');
  thread.atLineStart = true;
  Write(thread.line);
  thread.line.clear();
}

void LogFile::Flush() {
  // Every write flushes the file: with nothing collected there is nothing to do.
  ThreadLog& thread = CurrentThreadLog();
  if (thread.line.empty()) return;
  Write(thread.line);
  thread.line.clear();
}

void LogFile::WriteLineAt(const std::wstring& text, std::uint32_t milliseconds) {
  if (!output_.load(std::memory_order_relaxed) || GetMask() == 0) return;
  Write(Prefix(GetFlags(), milliseconds) + text + L'\n');
}

void LogFile::Write(const std::wstring& text) {
  if (!output_.load(std::memory_order_relaxed)) return;
  // Text that UTF-8 cannot carry (a lone surrogate) becomes '?': a log line must never fail.
  const std::string bytes = platform::WideToUtf8Lossy(text);
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == nullptr || !(flags_.load(std::memory_order_relaxed) & FileOutput)) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
  std::fflush(file_);
}

namespace {

void WriteLine(const wchar_t* text, std::size_t length) {
  std::wostream& stream = Log();
  stream.write(text, static_cast<std::streamsize>(length));
  stream << std::endl;
}

}  // namespace

void LogText(const wchar_t* text) {
  if (text == nullptr) text = L"";
  WriteLine(text, std::wcslen(text));
}

void WriteLogLine(const wchar_t* text) { LogText(text); }

void LogLine(const std::wstring& text) { WriteLine(text.data(), text.size()); }

void LogFormat(const common::format& text) {
  common::format quiet(text);
  quiet.exceptions(boost::io::no_error_bits);
  LogLine(quiet.str());
}

void LogLineAt(const std::wstring& text, std::uint32_t milliseconds) { LogFile::Instance().WriteLineAt(text, milliseconds); }

}  // namespace debug
