#include "Game/Output/ProgramOutput.h"

#include <cstdio>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/common/Log.h"
#include "Game/Runs/EnvironmentSwitch.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/Window.h"

namespace {

// The debugger texts written so far, in the order first written, with how often each came.
struct Repeats {
  std::mutex lock;
  std::map<std::wstring, std::uint64_t> counts;
  std::vector<const std::wstring*> order;
};

Repeats& DebugTexts() {
  static Repeats repeats;
  return repeats;
}

// One text in the log at most once: a trace written every frame would otherwise fill it. Past this
// many different texts, new ones are written as they come.
constexpr std::size_t RememberedTexts = 4096;

std::thread::id& WindowThread() {
  static std::thread::id thread;
  return thread;
}

// A log already gone at exit keeps nothing.
void Log(const std::wstring& line) {
  try {
    debug::LogLine(line);
  } catch (const std::exception&) {
  }
}

void WriteError(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ProgramOutput::Install() {
  WindowThread() = std::this_thread::get_id();
  {
    Repeats& repeats = DebugTexts();
    const std::lock_guard<std::mutex> guard(repeats.lock);
    repeats.counts.clear();
    repeats.order.clear();
  }
  platform::SetMessageBoxSink(&ShowMessage);
  platform::SetDebugOutputSink(&WriteDebugText);
}

bool ProgramOutput::IsDebugOutputRequested() { return switches::IsOn(DebugOutputVariable); }

int ProgramOutput::ShowMessage(const platform::MessageBoxRequest& request) {
  const std::wstring message = request.caption.empty() ? request.text : request.caption + L": " + request.text;
  // The system's box blocks the thread that runs the window until it is closed; nobody sits before
  // a headless run to close it.
  const bool wanted = !switches::IsOn(switches::Headless);
  const bool windowThread = std::this_thread::get_id() == WindowThread();
  if (wanted && windowThread) {
    const int pressed = platform::ShowSystemMessageBox(request.owner, request.text, request.caption, request.type);
    if (pressed != 0) {
      Log(message);
      return pressed;
    }
  }
  // The log keeps every message, shown or not, in one line; when a box was wanted, the line says
  // that none could be shown.
  if (wanted) {
    const wchar_t* why = windowThread ? L"the system shows none" : L"not the window's thread";
    Log(L"No message box could be shown (" + std::wstring(why) + L"); its caption \"" + request.caption +
        L"\", its text: " + request.text);
  } else {
    Log(message);
  }
  // Unseen, the box answers as though Enter had been pressed.
  WriteError(platform::WideToUtf8Lossy(message) + "\n");
  return platform::DefaultAnswer(request.type);
}

void ProgramOutput::WriteDebugText(const std::wstring& text) {
  {
    Repeats& repeats = DebugTexts();
    const std::lock_guard<std::mutex> guard(repeats.lock);
    const auto found = repeats.counts.find(text);
    if (found != repeats.counts.end()) {
      ++found->second;
      return;
    }
    if (repeats.counts.size() < RememberedTexts) {
      repeats.order.push_back(&repeats.counts.emplace(text, 1).first->first);
    }
  }
  try {
    debug::LogFile::Instance().Put(text.data(), text.size());
  } catch (const std::exception&) {
  }
  if (IsDebugOutputRequested()) WriteError(platform::WideToUtf8Lossy(text));
}

void ProgramOutput::WriteRepeatCounts() {
  Repeats& repeats = DebugTexts();
  const std::lock_guard<std::mutex> guard(repeats.lock);
  for (const std::wstring* text : repeats.order) {
    const std::uint64_t count = repeats.counts[*text];
    if (count < 2) continue;
    std::wstring line = *text;
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    try {
      debug::LogLine(L"Debugger output repeated: \"" + line + L"\", " + std::to_wstring(count) + L" times in all");
    } catch (const std::exception&) {
    }
  }
  repeats.counts.clear();
  repeats.order.clear();
}
