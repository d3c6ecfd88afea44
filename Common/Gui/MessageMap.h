#pragma once
// Message maps: each window class binds {message id, notification code, control id} to one of its
// operations in a static table chained to its base class's table. The tables are constant data, in
// place before any window exists. Matching is exact: an entry with code 0 and control id 0 matches
// only messages whose code and control id are 0.
//
// An entry's handler only forwards to a virtual operation of the class, so a subclass that overrides
// the operation receives the message without an entry of its own.
//
// In the class:                          In its source file:
//   GUI_DECLARE_MESSAGE_MAP()              GUI_BEGIN_MESSAGE_MAP(Panel, gui::Window)
//                                            GUI_MESSAGE_ENTRY(gui::MsgCommand, 0, 12, Panel, OnApply)
//                                          GUI_END_MESSAGE_MAP()
#include <cstdint>

#include "Gui/Message.h"

namespace gui {

class WindowBase;

using MessageHandler = void (*)(WindowBase& window, const Message& message);

struct MessageMapEntry {
  std::int32_t id;
  std::int32_t code;
  std::int32_t controlId;
  MessageHandler handler;  // none ends the table
};

struct MessageMap {
  const MessageMap* base;  // none ends the chain
  const MessageMapEntry* entries;
};

}  // namespace gui

// Declares the class's map and its GetMessageMap; leaves the access public.
#define GUI_DECLARE_MESSAGE_MAP()                                 \
 public:                                                          \
  const ::gui::MessageMap* GetMessageMap() const override;        \
  static const ::gui::MessageMap ClassMessageMap;                 \
  static const ::gui::MessageMapEntry ClassMessageEntries[];

#define GUI_BEGIN_MESSAGE_MAP(Class, Base)                                                         \
  const ::gui::MessageMap* Class::GetMessageMap() const { return &Class::ClassMessageMap; }        \
  const ::gui::MessageMap Class::ClassMessageMap{&Base::ClassMessageMap, Class::ClassMessageEntries}; \
  const ::gui::MessageMapEntry Class::ClassMessageEntries[] = {

// Slot is a member operation of Class taking the message; its result, if any, is ignored.
#define GUI_MESSAGE_ENTRY(messageId, notifyCode, control, Class, Slot)               \
  {static_cast<std::int32_t>(messageId), static_cast<std::int32_t>(notifyCode),      \
   static_cast<std::int32_t>(control),                                               \
   [](::gui::WindowBase& window, const ::gui::Message& message) { static_cast<Class&>(window).Slot(message); }},

#define GUI_END_MESSAGE_MAP() \
  {0, 0, 0, nullptr}          \
  }                           \
  ;
