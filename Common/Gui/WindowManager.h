#pragma once
// The window manager: the process-wide owner of the GUI's state. It keeps the top-level windows in
// front-to-back order (TopMost ones always in front), the active window, the table of registered
// windows by handle, the message queue, the focus, mouse-over and capture records, the tool tip, the
// timer table and the draw buffers. Once per frame the application hands it the frame's input
// actions: the top-level windows see them first, the rest become GUI messages, and every queued
// message is routed to the capture window, the window under the mouse or the active window chain.
// Main thread only.
//
// Pointers it keeps never outlive their windows: Destroy clears every record naming the window and
// drops the queued messages whose data names it. Handles are reused (most recently freed first), so a
// handle alone never identifies a window across a Destroy.
//
// A screen that is done with (closed by a button or a key, its game over by a script, the network or a
// replay's end) is ended here rather than destroyed where it is: out of sight and input at once, it is
// destroyed at the safe point, the top of an application frame while no modal loop runs, where no call
// of its own can be on the stack. What must wait for it to be gone waits for the same point. The
// program's close (a quit posted) ends every modal loop and starts none.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/common/Singleton.h"
#include "Gui/BufferPool.h"
#include "Gui/FrameUpdateFunctor.h"
#include "Gui/GuiTypes.h"
#include "Gui/Message.h"
#include "Gui/WindowTimers.h"
#include "Input/GameAction.h"

namespace gui {

class Dialog;
class Window;

// Told the cursor position after every MouseMove has been routed (the game window's edge scrolling).
class SpecialMouseMoveHandler {
 public:
  virtual ~SpecialMouseMoveHandler() = default;
  virtual void OnRawMouseMove(std::int32_t x, std::int32_t y) = 0;
};

class WindowManager {
 public:
  static WindowManager& Instance();
  // Ended windows still waiting are deleted with it.
  ~WindowManager();

  // Back to the state of a new manager, forgetting every window without touching it (but for the ended
  // windows it keeps, which it destroys and deletes first). For tests.
  void Reset();

  // ---- per frame

  // The top-level windows get the list first (front to back) and may take actions out of it; each
  // action left is translated (TranslateInput), the consumed ones leave the list; then the queue is
  // routed until empty. What stays in the list is for the application's hotkeys.
  void ProcessInput(input::GameActions& actions);
  // Posts the action's message, if any; true when the action is consumed. Raw key actions repeating
  // a binding and every Pressed, Released and Held action are consumed; characters and mouse motion
  // are not.
  bool TranslateInput(const input::GameAction& action);
  void RouteMessage(const Message& message);
  // DrawWindows, the buffer statistics when they are shown, then one draw per batch of the pool.
  void Render();
  // The visible opaque top-level windows front to back, then the visible Transparent ones back to
  // front, each with its tree (Window::DrawTree), at depth factor 0.1 / window count.
  void DrawWindows();
  // Destroy on the front top-level window until none is left (shut-down).
  void DestroyAllWindows();

  // ---- messages

  void PostMessage(std::int32_t id, std::int32_t code, std::int32_t controlId, MsgDataPtr data = nullptr);
  void PostBroadcast(std::int32_t code);
  const std::deque<Message>& GetQueue() const { return queue_; }  // For tests.
  // Drops every queued message whose data names the window.
  void PurgeMessages(const Window* window);

  // ---- the window table

  // Gives the window a handle (the most recently freed, else the next) unless it holds one already.
  void RegisterWindow(Window* window);
  void UnregisterWindow(Window* window);
  Window* FindWindow(std::uint32_t handle) const;
  // The old window's handle, its place among the top-level windows and every record naming it now
  // name the new window; queued messages naming the old one are dropped.
  void ReplaceWindow(Window* oldWindow, Window* newWindow);
  std::size_t GetWindowTableSize() const { return windows_.size(); }  // For tests.

  // ---- top-level windows

  // Inserted in front of its band (TopMost windows, then the others), then the depths renumbered.
  // Child windows are never inserted.
  void AddTopLevel(Window* window);
  void RemoveTopLevel(Window* window);
  const std::vector<Window*>& GetTopLevel() const { return topLevel_; }
  bool IsTopLevelListed(const Window* window) const;
  // Each top-level window from the front numbers its tree; the count is kept.
  void UpdateDepths();
  std::int32_t GetWindowCount() const { return windowCount_; }  // For tests.

  // Raises and activates a top-level window (the old one gets OnDeactivate, the new one OnActivate);
  // the active window gets OnActivate again only with force. Nothing for none or a Child window.
  void ActivateWindow(Window* window, bool force);
  void Activate(Window* window) { ActivateWindow(window, false); }
  Window* GetActiveWindow() const { return active_; }

  // ---- focus, mouse-over, capture, tool tip

  Window* GetFocusWindow() const { return focus_; }
  Window* GetMouseOverWindow() const { return mouseOver_; }
  Window* GetCaptureWindow() const { return capture_; }
  // The window under the point: inside the active window only while it is Modal, else the nearest
  // of the top-level windows' trees. Nothing changes.
  Window* FindWindowAt(const Point& point) const;
  // The window under the point (FindWindowAt) becomes the mouse-over window.
  void UpdateMouseOver(const Point& point);
  // Refreshes the tool-tip text (and the tool-tip window's caption) on every call; the hover
  // notifications only when the window changes.
  void SetMouseOverWindow(Window* window);
  const std::wstring& GetToolTipText() const { return toolTipText_; }
  Window* GetToolTipWindow() const { return toolTipWindow_; }
  void SetToolTipWindow(Window* window) { toolTipWindow_ = window; }
  SpecialMouseMoveHandler* GetMouseMoveHandler() const { return mouseMoveHandler_; }
  void SetMouseMoveHandler(SpecialMouseMoveHandler* handler) { mouseMoveHandler_ = handler; }
  const Point& GetLastMousePosition() const { return lastMouse_; }

  // ---- timers, buffers, the frame functor

  WindowTimers& GetTimers() { return timers_; }
  BufferPool& GetBufferPool() { return bufferPool_; }

  FrameUpdateFunctor* GetFrameUpdate() const { return frameUpdate_; }
  void SetFrameUpdate(FrameUpdateFunctor* functor) { frameUpdate_ = functor; }

  // ---- modal loops

  // The dialogs whose modal loops run (Dialog::RunModalLoop keeps the list), the outermost first.
  const std::vector<Dialog*>& GetModalLoops() const { return modalLoops_; }

  // ---- ending windows, the safe point, the program's close

  // The window ends, whatever ended it. At once it and every window it holds (its children and the
  // windows it owns, and any made under it later) are hidden, leave the top-level list and every record
  // (active, focus, mouse-over, capture, tool tip, raw mouse hook), their queued messages are dropped
  // and no message, timer, focus or capture reaches them again; the modal loops they run end with
  // Cancel once the frame they are in is over. The manager keeps the window, whole, until the safe
  // point, where it is destroyed and deleted. Nothing for none.
  void EndWindow(std::unique_ptr<Window> window);
  // Ended windows wait for the safe point.
  bool HasEndedWindows() const { return !ended_.empty(); }
  // What must wait until the ended windows are gone (a new game once the old one is unloaded, a notice
  // over the menu once the game is off it) runs at the safe point, after they are deleted, in the
  // order asked.
  void CallAtSafePoint(std::function<void()> call);
  // The safe point, at the top of every application frame: nothing while a modal loop runs; else the
  // ended windows are destroyed and deleted, then the calls that waited run (what they end or ask for
  // waits for the next safe point).
  void RunSafePoint();
  // Shut-down: the ended windows destroyed and deleted now, the calls that waited dropped.
  void DestroyEndedWindows();
  // The program is closing: a quit is posted (its window was closed, the player quit, a replay or the
  // farewell ran out) and not yet taken by the main loop. Every modal loop ends, none starts, and a
  // long call that asks (a mission's start) goes no further.
  static bool IsClosing();

  // Whether a key (input key code) is down now as the system knows it, which can be ahead of the key
  // messages routed so far: controls that repeat a held key ask it before each repeat, so that a key
  // let go whose key-up a late frame has not routed yet repeats nothing. The application installs the
  // system's answer; without one every key counts as down.
  using KeyStateQuery = std::function<bool(std::uint16_t key)>;
  void SetKeyStateQuery(KeyStateQuery query) { keyStateQuery_ = std::move(query); }
  bool IsKeyDown(std::uint16_t key) const { return !keyStateQuery_ || keyStateQuery_(key); }

  // Whether Render draws the buffer statistics.
  bool ShowsBufferStatistics() const { return bufferPool_.ShowsStatistics(); }  // For tests.
  void ToggleBufferStatistics() { bufferPool_.ToggleStatistics(); }

 private:
  friend struct Loki::CreateUsingNew<WindowManager>;
  friend class Window;
  friend class Dialog;
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  void InsertTopLevel(Window* window);
  bool EraseTopLevel(const Window* window);
  // Clears every record naming the window and drops its queued messages (the window is going away).
  void ForgetWindow(const Window* window);
  // The handles of the top-level windows, front first: what a pass over them that may create or
  // destroy windows walks, looking each one up again.
  std::vector<std::uint32_t> TopLevelHandles() const;

  // Every window that is ended or sits in or belongs to one (Window::IsEnded) leaves the top-level
  // list and every record (the active one deactivated, the one under the mouse left, as when they are
  // left shown); the modal loops of those windows end.
  void WithdrawEnded();
  // Destroys and deletes the ended windows, the oldest first.
  void DeleteEnded();

  FrameUpdateFunctor* frameUpdate_ = nullptr;
  std::vector<Dialog*> modalLoops_;
  std::vector<std::unique_ptr<Window>> ended_;
  std::vector<std::function<void()>> safeCalls_;
  KeyStateQuery keyStateQuery_;
  std::deque<Message> queue_;
  BufferPool bufferPool_;
  std::vector<Window*> topLevel_;
  Window* active_ = nullptr;
  std::map<std::uint32_t, Window*> windows_;
  Point lastMouse_;
  std::vector<std::uint32_t> freeHandles_;
  std::uint32_t nextHandle_ = 1;
  std::int32_t windowCount_ = 0;
  WindowTimers timers_;
  SpecialMouseMoveHandler* mouseMoveHandler_ = nullptr;
  std::wstring toolTipText_;
  Window* toolTipWindow_ = nullptr;
  Window* focus_ = nullptr;
  Window* mouseOver_ = nullptr;
  Window* capture_ = nullptr;
  // The handle of the window each mouse button (left, middle, right) last pressed, to tell a double
  // click from a press on another window.
  std::array<std::uint32_t, 3> pressed_{};
};

}  // namespace gui
