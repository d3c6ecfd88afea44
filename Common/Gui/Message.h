#pragma once
// GUI messages: what the window manager makes of the player's input, what timers post and what
// controls send their parents. A message is a small value; its payload is a counted record that lives
// as long as the last message (or handler) holding it, so a handler may keep it.
#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace gui {

class Window;

// Message ids. The numbers between them name no message.
enum MessageId : std::int32_t {
  MsgMouseMove = 1,
  MsgMouseWheel = 2,
  MsgLButtonDown = 3,
  MsgLButtonUp = 4,
  MsgLButtonDblClk = 7,
  MsgMButtonDown = 9,
  MsgMButtonUp = 10,
  MsgMButtonDblClk = 13,
  MsgRButtonDown = 15,
  MsgRButtonUp = 16,
  MsgRButtonDblClk = 19,
  MsgKeyDown = 21,
  MsgKeyUp = 22,
  // Nothing produces it; routed like the keyboard messages and accepted by the key masks like KeyDown
  // of the navigation and editing keys, so a control may post it for a key it repeats itself.
  MsgEditKey = 23,
  MsgChar = 24,
  MsgContextMenu = 25,
  MsgBroadcast = 26,
  MsgCommand = 27,
  MsgTimer = 28,
};

// Dialog result codes, and the control ids of the OK and Cancel commands.
constexpr std::uint32_t ResultOk = 0xF0000000u;
constexpr std::uint32_t ResultCancel = 0xF0000001u;
constexpr std::int32_t IdOk = static_cast<std::int32_t>(ResultOk);
constexpr std::int32_t IdCancel = static_cast<std::int32_t>(ResultCancel);

// Every payload starts with a position in screen pixels, so the manager reads the point of any mouse
// message from its base.
class BaseMsgData : public common::basic_counted {
 public:
  BaseMsgData() = default;
  BaseMsgData(std::int32_t px, std::int32_t py) : x(px), y(py) {}

  // Whether the record points at the window. A destroyed window's queued messages are dropped by
  // this, so that none reaches it after its handle went to another window.
  virtual bool NamesWindow(const Window* window) const;

  std::int32_t x = 0;
  std::int32_t y = 0;
};
using MsgDataPtr = boost::intrusive_ptr<BaseMsgData>;

// Mouse messages. Value is the wheel delta of MouseWheel, else 0; flags are the input action's.
class DefMouseData : public BaseMsgData {
 public:
  DefMouseData(std::int32_t px, std::int32_t py, std::int32_t v, std::uint32_t f)
      : BaseMsgData(px, py), value(v), flags(f) {}

  std::int32_t value = 0;
  std::uint32_t flags = 0;
};

// KeyDown, KeyUp and EditKey: the input key code and the action's flags.
class DefKeyData : public BaseMsgData {
 public:
  DefKeyData(std::int32_t px, std::int32_t py, std::int32_t k, std::uint32_t f)
      : BaseMsgData(px, py), key(k), flags(f) {}

  std::int32_t key = 0;
  std::uint32_t flags = 0;
};

// Char: one UTF-16 code unit.
class DefCharData : public BaseMsgData {
 public:
  DefCharData(std::int32_t px, std::int32_t py, std::int32_t c) : BaseMsgData(px, py), character(c) {}

  std::int32_t character = 0;
};

// Timer: the window that set the timer and its id; the position is 0, 0.
class DefTimerData : public BaseMsgData {
 public:
  DefTimerData(Window* w, std::int32_t id) : window(w), timerId(id) {}

  bool NamesWindow(const Window* w) const override { return window == w; }

  Window* window = nullptr;
  std::int32_t timerId = 0;
};

// ContextMenu: where the right button went down, and the window clicked.
class DefContextMenuData : public BaseMsgData {
 public:
  DefContextMenuData(std::int32_t px, std::int32_t py, Window* w) : BaseMsgData(px, py), window(w) {}

  bool NamesWindow(const Window* w) const override { return window == w; }

  Window* window = nullptr;
};

struct Message {
  std::int32_t id = 0;
  // The notification code of Command and Broadcast; 0 for input messages.
  std::int32_t code = 0;
  // The sender's control id for Command; 0 otherwise.
  std::int32_t controlId = 0;
  MsgDataPtr data;
};

// Whether a key mask lets the message through (see KeyMask).
bool AcceptsKey(std::uint32_t mask, const Message& message);

// Key mask bits: which keyboard messages a window accepts. 0 accepts nothing; KeyMaskAll accepts
// every keyboard message, KeyUp and MouseWheel included, which no other mask does.
struct KeyMask {
  enum : std::uint32_t {
    Enter = 0x1,         // KeyDown of ENTER
    Escape = 0x2,        // KeyDown of ESCAPE
    Characters = 0x4,    // every Char
    Tab = 0x8,           // KeyDown of TAB
    Navigation = 0x10,   // KeyDown or EditKey of HOME, UP, PAGEUP, LEFT, RIGHT, END, DOWN, PAGEDN
    Function = 0x20,     // KeyDown of F1 to F15
    Editing = 0x40,      // KeyDown or EditKey of BACKSPACE, the lock keys, SHIFT, CTRL, ALT, PRINTSCRN, PAUSE,
                         // INSERT, DELETE, APPS
    All = 0xFFFF,
    Dialog = Enter | Escape | Tab,
  };
};

}  // namespace gui
