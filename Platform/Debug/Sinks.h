#pragma once
// Stand-ins for MessageBoxW and OutputDebugStringW. Each routes to a replaceable sink so that tests
// can capture what would have been shown; the default sinks write to standard error.
#include <functional>
#include <string>

namespace platform {

using WindowHandle = void*;

// MessageBoxW style bits and results used by the game.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;

struct MessageBoxRequest {
  WindowHandle owner = nullptr;
  std::wstring text;
  std::wstring caption;
  unsigned type = 0;
};

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;
using DebugOutputSink = std::function<void(const std::wstring&)>;

// Shows the box and returns the button that closed it.
int MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned type);
void OutputDebugText(const std::wstring& text);

// Replace the sinks; an empty function restores the default. Return the sink that was installed.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
