/*
 * Defines the message map that LogWindow declares, routing messages to handlers that write lines
 * into the shared log.
 */
#include "GuiTestSupport.h"

namespace gui_test {

// The command row matches only code 5 from control 7. The button rows share OnButton, which logs
// the message id to tell them apart. The left and right button-down, mouse-move and timer handlers
// are overrides and have no row here.
GUI_BEGIN_MESSAGE_MAP(LogWindow, gui::Window)
  GUI_MESSAGE_ENTRY(gui::MsgCommand, ApplyCode, ApplyControl, LogWindow, OnApply)
  GUI_MESSAGE_ENTRY(gui::MsgBroadcast, BroadcastCode, 0, LogWindow, OnBroadcastSeen)
  GUI_MESSAGE_ENTRY(gui::MsgKeyDown, 0, 0, LogWindow, OnKeyDown)
  GUI_MESSAGE_ENTRY(gui::MsgKeyUp, 0, 0, LogWindow, OnKeyUp)
  GUI_MESSAGE_ENTRY(gui::MsgChar, 0, 0, LogWindow, OnChar)
  GUI_MESSAGE_ENTRY(gui::MsgMouseWheel, 0, 0, LogWindow, OnWheel)
  GUI_MESSAGE_ENTRY(gui::MsgContextMenu, 0, 0, LogWindow, OnContextMenu)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonUp, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgLButtonDblClk, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgMButtonDown, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgMButtonUp, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgMButtonDblClk, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonUp, 0, 0, LogWindow, OnButton)
  GUI_MESSAGE_ENTRY(gui::MsgRButtonDblClk, 0, 0, LogWindow, OnButton)
GUI_END_MESSAGE_MAP()

}  // namespace gui_test
