#include "Gui/Message.h"

#include "Gui/KeyCodes.h"

namespace gui {

namespace {

bool IsNavigationKey(std::int32_t key) {
  switch (key) {
    case KeyHome:
    case KeyUp:
    case KeyPageUp:
    case KeyLeft:
    case KeyRight:
    case KeyEnd:
    case KeyDown:
    case KeyPageDown:
      return true;
    default:
      return false;
  }
}

bool IsFunctionKey(std::int32_t key) {
  return (key >= KeyF1 && key <= KeyF10) || key == KeyF11 || key == KeyF12 || (key >= KeyF13 && key <= KeyF15);
}

bool IsEditingKey(std::int32_t key) {
  switch (key) {
    case KeyBackspace:
    case KeyCapsLock:
    case KeyNumLock:
    case KeyScrollLock:
    case KeyShift:
    case KeyCtrl:
    case KeyAlt:
    case KeyPrintScreen:
    case KeyPause:
    case KeyInsert:
    case KeyDelete:
    case KeyApps:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool BaseMsgData::NamesWindow(const Window*) const { return false; }

bool AcceptsKey(std::uint32_t mask, const Message& message) {
  if (mask == 0) return false;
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
  if (!keyDown) return false;
  return ((mask & KeyMask::Enter) != 0 && key == KeyEnter) || ((mask & KeyMask::Escape) != 0 && key == KeyEscape) ||
         ((mask & KeyMask::Tab) != 0 && key == KeyTab) || ((mask & KeyMask::Function) != 0 && IsFunctionKey(key));
}

}  // namespace gui
