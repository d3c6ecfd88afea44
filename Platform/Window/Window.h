#pragma once
// The window system: windows, the message queue of the thread that runs the message loop, and the
// keyboard and mouse state that goes with it, in the shape of the Windows calls the game makes. The
// events of the installed EventSource become messages with the Windows numbers when the queue is read
// (PeekMessage, PumpEvents), and also go to the registered listeners (the input devices). What the
// system sends rather than posts reaches the procedure while the events are read: WM_ACTIVATEAPP when
// the program gains or loses the foreground, WM_SETCURSOR when the pointer moves over a window that
// has not captured the mouse.
//
// Threads: windows, the queue, focus and capture changes belong to the message-loop thread. The state
// queries (GetFocus, GetActiveWindow, GetKeyboardState, GetCursorPos, ScreenToClient, SetCursorPos)
// may come from any thread; a cursor move asked for elsewhere is carried out at the next pump.
//
// Nothing here needs a display until the first window opens without an installed source.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Window/EventSource.h"
#include "Platform/Window/Messages.h"

namespace platform {

using WindowProcedure = std::function<LResult(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam)>;

// A registered window class: the procedure and style its windows share.
struct WindowClass {
  std::wstring name;
  std::uint32_t style = 0;
  WindowProcedure procedure;
};

struct WindowDesc {
  std::wstring title;
  int clientWidth = 1024;
  int clientHeight = 768;
  // Receives the window's messages; DefWindowProc when empty.
  WindowProcedure procedure;
  std::uint32_t classStyle = CS_DBLCLKS;
  // When not empty, the registered class whose procedure and style the window takes instead of the
  // two above.
  std::wstring className;
};

// The class's atom, 0 when the name is empty or taken.
std::uint16_t RegisterClass(const WindowClass& windowClass);
// False for a name not registered, and while windows of the class exist.
bool UnregisterClass(const std::wstring& name);

// Makes the window hidden, then sends it WM_CREATE; a procedure that answers -1 refuses the window.
// Returns nullptr when the window could not be made (an unknown class among the reasons);
// LastWindowError says why.
WindowHandle CreateWindow(const WindowDesc& desc);
std::string LastWindowError();
// Sends WM_DESTROY, then drops the window and its queued messages. False for an unknown window.
bool DestroyWindow(WindowHandle window);
// SW_* command. Returns whether the window was visible before.
bool ShowWindow(WindowHandle window, int command);
bool IsWindow(WindowHandle window);
bool IsIconic(WindowHandle window);
// The client area, (0, 0) to (width, height); empty while minimised.
bool GetClientRect(WindowHandle window, Rect& rect);

// Painting. A window needs painting once shown, resized or exposed; the system's expose events post
// WM_PAINT, UpdateWindow sends it at once when the window needs it, and BeginPaint marks the window
// painted (DefWindowProc does the same for WM_PAINT).
bool UpdateWindow(WindowHandle window);
bool BeginPaint(WindowHandle window);
void EndPaint(WindowHandle window);
// Fills a rectangle of the client area with an ARGB colour where nothing else draws into the window.
bool FillClientRect(WindowHandle window, const Rect& rect, std::uint32_t color);

// ---- full screen
//
// A window takes the whole screen by the road of the system the game was written for: the display mode
// changes as a full-screen change (ChangeDisplayMode), the window takes the popup style (no frame) and
// is placed over the screen (SetWindowPos with GetScreenRect); leaving full screen gives the window its
// style back, restores the desktop mode and places the window at its old rectangle. On SDL a changed
// mode of another size than the desktop's shows while a popup window of the program is full screen in
// it (SDL changes modes only for a full-screen window), and the desktop mode comes back when no popup
// window is left in it; a mode of the desktop's size needs no change, the popup window covering the
// screen as it is.

// Window styles, with the Windows numbers. Windows are made WS_OVERLAPPEDWINDOW; a WS_POPUP window has
// no frame. The visible bit reads the window's state; setting it changes nothing (ShowWindow does).
constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000u;
// 0 for an unknown window.
std::uint32_t GetWindowStyle(WindowHandle window);
bool SetWindowStyle(WindowHandle window, std::uint32_t style);

// The mode the display started in (the system's own setting) and the one it shows now.
bool GetDesktopDisplayMode(DisplayMode& mode);
bool GetCurrentDisplayMode(DisplayMode& mode);
// A full-screen change to the available mode closest to the one asked for (at least its size; bits and
// refresh rate 0 take any): false, and nothing changed, when the display has none that large.
bool ChangeDisplayMode(const DisplayMode& mode);
// Back to the desktop mode; true when no change was left.
bool RestoreDisplayMode();
// The mode of the last ChangeDisplayMode still in force; false when there is none.
bool GetChangedDisplayMode(DisplayMode& mode);

// The screen rectangle of the window's client area (the frame belongs to the system).
bool GetWindowRect(WindowHandle window, Rect& rect);
// Moves and sizes the client area; topmost keeps the window above the others. A window in a full-screen
// mode keeps covering the screen.
bool SetWindowPos(WindowHandle window, const Rect& rect, bool topmost);
// The primary screen in its current mode, from (0, 0).
bool GetScreenRect(Rect& rect);
// The program's window in the foreground (the active one, nullptr while another program has it), and
// bringing one there: raised and given the focus.
WindowHandle GetForegroundWindow();
bool SetForegroundWindow(WindowHandle window);
// Makes the window's native window again, like it (title, place, size, style, shown or not): for what
// is fixed when a native window is made, such as an OpenGL pixel format. The handle, procedure and
// queued messages stay; no WM_DESTROY or WM_CREATE is sent. False when it cannot be made (the old one
// then stays).
bool RecreateWindow(WindowHandle window);

// Replaces the window's procedure; returns the one before (empty for an unknown window).
WindowProcedure SetWindowProcedure(WindowHandle window, WindowProcedure procedure);
// The window's procedure (DefWindowProc for a window made without one; empty for an unknown window).
WindowProcedure GetWindowProcedure(WindowHandle window);
// The event source's own object for the window (the SDL window for the SDL source), for the code that
// draws into it; nullptr when there is none.
void* GetNativeWindow(WindowHandle window);

// Reads the source's pending events, then takes the first queued message for the window (nullptr: any
// window and the thread messages) with an id from first to last (both 0: any). WM_QUIT comes only when
// nothing else matches. PM_REMOVE takes the message off the queue.
bool PeekMessage(Message& message, WindowHandle window, std::uint32_t first, std::uint32_t last, std::uint32_t remove);
// For WM_KEYDOWN, queues the WM_CHAR of keys that type a control character (Backspace, Tab, Enter,
// Escape, Ctrl with a letter) to be read next; the system's typed text arrives as WM_CHAR by itself.
// True for key messages.
bool TranslateMessage(const Message& message);
// Calls the procedure of the message's window; 0 for thread messages and unknown windows.
LResult DispatchMessage(const Message& message);
// Appends a message for the window (nullptr: a thread message). False for an unknown window.
bool PostMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);
// Calls the window's procedure now.
LResult SendMessage(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);
// WM_QUIT with the exit code in wParam, read when the queue holds nothing else.
void PostQuitMessage(int exitCode);
// Makes SIGTERM, SIGINT and SIGHUP a quit message (exit code 0) as the system's close would be, from
// the moment it returns: a signal that arrives while the program starts is read by its first look at
// the queue. The program calls it first of all; the graphics library keeps such a handler.
void InstallQuitSignals();
// What the program does when its connection to the display is lost while it runs (the X server ended
// or dropped it): the display's library would end it through exit(), whose handlers take the windows
// down over that very connection and wait on it for ever. Instead `lost` (if any) is called with the
// display's name, to leave a last line where someone reads it, and the program ends at once with
// `status`. Until it is called, such a loss ends the program with 1.
void SetDisplayLostExit(int status, void (*lost)(const char* display));
// The default answers: WM_CLOSE destroys the window; WM_PAINT marks it painted; Alt or F10 released
// asks for the system menu (WM_SYSCOMMAND SC_KEYMENU, which opens none), Alt+F4 asks to close
// (SC_CLOSE, which sends WM_CLOSE); everything else is 0.
LResult DefWindowProc(WindowHandle window, std::uint32_t id, WParam wParam, LParam lParam);
// Reads the source's pending events into the queue, the key states and the listeners.
void PumpEvents();

// Key states by virtual key: bit 7 down, bit 0 toggled by each press. False when state is null.
bool GetKeyboardState(std::uint8_t* state);  // 256 bytes
// MAPVK_VSC_TO_VK and MAPVK_VSC_TO_VK_EX of a scan code (0xE0 in the high byte for extended keys);
// 0 when there is no translation.
std::uint32_t MapVirtualKey(std::uint32_t code, std::uint32_t mapType);

// The window with the keyboard focus and the active window; nullptr while the program is in the
// background.
WindowHandle GetFocus();
// Moves the focus (WM_KILLFOCUS and WM_SETFOCUS are posted). Returns the window that had it.
WindowHandle SetFocus(WindowHandle window);
WindowHandle GetActiveWindow();

// Mouse messages go to the capture window wherever the pointer is. Returns the window that had it.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
WindowHandle GetCapture();

// WM_MOUSELEAVE is posted once when the pointer next leaves the window; cancel stops waiting for it.
bool TrackMouseLeave(WindowHandle window, bool cancel);
// The pointer shows while the display count is 0 or more; each call moves the count by one. Returns
// the new count.
int ShowCursor(bool show);

// The pointer in screen coordinates.
bool GetCursorPos(Point& point);
bool SetCursorPos(int x, int y);
bool ScreenToClient(WindowHandle window, Point& point);
bool ClientToScreen(WindowHandle window, Point& point);
// Milliseconds within which a second click is a double click.
std::uint32_t GetDoubleClickTime();

// Installs the event source; refused (false) while windows are open. nullptr uninstalls.
bool SetEventSource(std::unique_ptr<EventSource> source);
EventSource* GetEventSource();

// The system's message box, modal over the owner (or, without one, over the program's first window),
// shown until it is closed; before any window exists, SDL's own. The type is the MessageBox type word;
// the result the button that closed the box (the type's close answer when it was closed without one,
// or when a quit signal came while it was up: the signal closes the box, as a close request on it
// would, and the box never keeps the program from taking a quit signal). 0 when the system shows no
// box (no display to show one on, or none could be started): the caller then writes the message
// where it can be read.
//
// On SDL the box is shown by a process of its own: a new image of the running program, started with
// the box in its environment, whose main hands it to ServeMessageBoxProcess. A quit signal ends that
// process and no other.
int ShowSystemMessageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned type);
// The first step of the main of a program that shows the system's message boxes. In a box's process
// it shows the box and ends the process with the button pressed (it never returns there); in the
// program itself it returns at once, and from then on the program's boxes may be shown. A program
// that never calls it shows none (ShowSystemMessageBox answers 0): a new image of it would be a second
// copy of the program rather than a box.
void ServeMessageBoxProcess();

// Called for every event of the source after it has become messages, on the message-loop thread.
using SystemEventListener = std::function<void(const SystemEvent& event)>;
int AddSystemEventListener(SystemEventListener listener);
void RemoveSystemEventListener(int id);

// For tests: destroys every window without messages, empties the queue, forgets all state and the
// event source. Listeners stay registered.
void ResetWindowSystem();

}  // namespace platform
