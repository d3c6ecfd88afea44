/*
 * Sends message boxes and debug text to one replaceable function each, held in function-local
 * statics that share a single mutex. Showing a box or writing text copies the installed sink under
 * the lock and calls the copy after the lock is released, so a sink may itself show a box or
 * install another sink without deadlocking. A replaced sink can therefore still be running on
 * another thread when its setter returns.
 */
#include "Platform/Debug/Sinks.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "Platform/Text/CodePage.h"

namespace platform {
namespace {

std::mutex& SinkLock() {
  static std::mutex lock;
  return lock;
}

int DefaultMessageBox(const MessageBoxRequest& request) {
  const std::string caption = WideToUtf8Lossy(request.caption);
  const std::string text = WideToUtf8Lossy(request.text);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return DefaultAnswer(request.type);
}

void DefaultDebugOutput(const std::wstring& text) {
  const std::string bytes = WideToUtf8Lossy(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

MessageBoxSink& CurrentMessageBoxSink() {
  static MessageBoxSink sink = DefaultMessageBox;
  return sink;
}

DebugOutputSink& CurrentDebugOutputSink() {
  static DebugOutputSink sink = DefaultDebugOutput;
  return sink;
}

}  // namespace

std::vector<int> MessageBoxButtons(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    default:
      return {IDOK};
  }
}

int DefaultAnswer(unsigned type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  // The shift turns the default-button bits into an index: MB_DEFBUTTON3 (0x200) gives 2, which is
  // IDCANCEL for MB_YESNOCANCEL but past the end for MB_YESNO, where the first button, IDYES,
  // answers.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int CloseAnswer(unsigned type) {
  const std::vector<int> buttons = MessageBoxButtons(type);
  // The order of this list is the priority. MB_ABORTRETRYIGNORE has neither button, so it falls
  // through to IDABORT.
  for (const int answer : {IDCANCEL, IDNO}) {
    if (std::find(buttons.begin(), buttons.end(), answer) != buttons.end()) return answer;
  }
  return buttons.front();
}

int MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned type) {
  MessageBoxSink sink;
  {
    std::lock_guard<std::mutex> guard(SinkLock());
    sink = CurrentMessageBoxSink();
  }
  return sink(MessageBoxRequest{owner, text, caption, type});
}

void OutputDebugText(const std::wstring& text) {
  DebugOutputSink sink;
  {
    std::lock_guard<std::mutex> guard(SinkLock());
    sink = CurrentDebugOutputSink();
  }
  sink(text);
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  // Substituting the default before the exchange keeps the stored function callable, so the
  // callers need no empty check.
  if (!sink) sink = DefaultMessageBox;
  return std::exchange(CurrentMessageBoxSink(), std::move(sink));
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> guard(SinkLock());
  if (!sink) sink = DefaultDebugOutput;
  return std::exchange(CurrentDebugOutputSink(), std::move(sink));
}

}  // namespace platform
