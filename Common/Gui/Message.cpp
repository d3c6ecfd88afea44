/*
 * Decides which messages a key mask lets through to a window. AcceptsKey settles the masks 0 and
 * All first, then Char by its id alone, and reads the key code from the payload only for KeyDown
 * and EditKey. The helpers above it sort key codes into the mask's groups.
 */
#include "Gui/Message.h"

#include "Input/KeyCodes.h"

namespace gui {

namespace {

bool IsNavigationKey(std::int32_t key) {
  switch (key) {
    case input::KeyHome:
    case input::KeyUp:
    case input::KeyPageUp:
    case input::KeyLeft:
    case input::KeyRight:
    case input::KeyEnd:
    case input::KeyDown:
    case input::KeyPageDown:
      return true;
    default:
      return false;
  }
}

bool IsFunctionKey(std::int32_t key) {
  // Tested in pieces, so nothing relies on the codes of F10, F11, F12 and F13 being adjacent.
  return (key >= input::KeyF1 && key <= input::KeyF10) || key == input::KeyF11 || key == input::KeyF12 || (key >= input::KeyF13 && key <= input::KeyF15);
}

bool IsEditingKey(std::int32_t key) {
  switch (key) {
    case input::KeyBackspace:
    case input::KeyCapsLock:
    case input::KeyNumLock:
    case input::KeyScrollLock:
    case input::KeyShift:
    case input::KeyCtrl:
    case input::KeyAlt:
    case input::KeyPrintScreen:
    case input::KeyPause:
    case input::KeyInsert:
    case input::KeyDelete:
    case input::KeyApps:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool BaseMsgData::NamesWindow(const Window*) const { return false; }

bool AcceptsKey(std::uint32_t mask, const Message& message) {
  if (mask == 0) return false;
  // Compared whole, not bit by bit: 0x7F, the named groups together, still refuses KeyUp.
  if (mask == KeyMask::All) return true;
  if (message.id == MsgChar) return (mask & KeyMask::Characters) != 0;
  const bool keyDown = message.id == MsgKeyDown;
  const bool editKey = message.id == MsgEditKey;
  if (!keyDown && !editKey) return false;
  // A key message without key data names no key.
  const auto* data = dynamic_cast<const DefKeyData*>(message.data.get());
  if (data == nullptr) return false;
  const std::int32_t key = data->key;
  if ((mask & KeyMask::Navigation) != 0 && IsNavigationKey(key)) return true;
  if ((mask & KeyMask::Editing) != 0 && IsEditingKey(key)) return true;
  // EditKey ends here. With the mask 0x18, an EditKey of TAB is refused, while its KeyDown passes
  // by the Tab bit.
  if (!keyDown) return false;
  return ((mask & KeyMask::Enter) != 0 && key == input::KeyEnter) || ((mask & KeyMask::Escape) != 0 && key == input::KeyEscape) ||
         ((mask & KeyMask::Tab) != 0 && key == input::KeyTab) || ((mask & KeyMask::Function) != 0 && IsFunctionKey(key));
}

}  // namespace gui
