#include "Game/ProgramOutput.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "Foundation/common/Log.h"
#include "Game/GameApplication.h"
#include "Platform/Text/CodePage.h"
#include "Platform/Window/Window.h"

namespace {

std::thread::id& WindowThread() {
  static std::thread::id thread;
  return thread;
}

void WriteError(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ProgramOutput::Install() {
  WindowThread() = std::this_thread::get_id();
  platform::SetMessageBoxSink(&ShowMessage);
  platform::SetDebugOutputSink(&WriteDebugText);
}

bool ProgramOutput::IsDebugOutputRequested() {
  const char* value = std::getenv(DebugOutputVariable);
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

int ProgramOutput::ShowMessage(const platform::MessageBoxRequest& request) {
  // The log keeps every message, shown or not; a log already gone at exit keeps none.
  try {
    debug::LogLine(request.caption.empty() ? request.text : request.caption + L": " + request.text);
  } catch (const std::exception&) {
  }
  // The system's box blocks the thread that runs the window until it is closed; nobody sits before
  // a headless run to close it.
  if (!GameApplication::IsHeadlessRequested() && std::this_thread::get_id() == WindowThread()) {
    const int pressed = platform::ShowSystemMessageBox(request.owner, request.text, request.caption, request.type);
    if (pressed != 0) return pressed;
  }
  // Unseen, the box answers as though Enter had been pressed.
  WriteError("[" + platform::WideToUtf8Lossy(request.caption) + "] " + platform::WideToUtf8Lossy(request.text) + "\n");
  return platform::DefaultAnswer(request.type);
}

void ProgramOutput::WriteDebugText(const std::wstring& text) {
  try {
    debug::LogFile::Instance().Put(text.data(), text.size());
  } catch (const std::exception&) {
  }
  if (IsDebugOutputRequested()) WriteError(platform::WideToUtf8Lossy(text));
}
