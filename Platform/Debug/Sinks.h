#pragma once
// Stand-ins for MessageBoxW and OutputDebugStringW. Each routes to a replaceable sink so that tests
// can capture what would have been shown; the default sinks write to standard error.
#include <functional>
#include <string>
#include <vector>

namespace platform {

using WindowHandle = void*;

// MessageBoxW style bits and results. The low four bits choose the buttons, the next four the icon,
// the next four the default button (the one Enter presses).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The buttons of a box type, left to right (types beyond MB_RETRYCANCEL are an OK box).
std::vector<int> MessageBoxButtons(unsigned type);
// What a box answers when nobody presses a button: the default button (Enter), and the answer of a
// box closed without one (Escape, the window's close, the program ending): Cancel where there is one,
// else No, else the first button.
int DefaultAnswer(unsigned type);
int CloseAnswer(unsigned type);

struct MessageBoxRequest {
  WindowHandle owner = nullptr;
  std::wstring text;
  std::wstring caption;
  unsigned type = 0;
};

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;
using DebugOutputSink = std::function<void(const std::wstring&)>;

// Shows the box and returns the button that closed it (the default sink, which shows nothing, the
// default button).
int MessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned type);
void OutputDebugText(const std::wstring& text);

// Replace the sinks; an empty function restores the default. Return the sink that was installed.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
