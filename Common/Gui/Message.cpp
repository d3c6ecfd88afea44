#include "Gui/Message.h"

namespace gui {

namespace {

// Key codes the masks name.
enum : std::int32_t {
  KeyEscape = 1,
  KeyBackspace = 14,
  KeyTab = 15,
  KeyEnter = 28,
  KeyCapsLock = 58,
  KeyF1 = 59,
  KeyF10 = 68,
  KeyNumLock = 69,
  KeyScrollLock = 70,
  KeyF11 = 87,
  KeyF12 = 88,
  KeyF13 = 100,
  KeyF15 = 102,
  KeyShift = 128,
  KeyCtrl = 129,
  KeyAlt = 130,
  KeyPrintScreen = 183,
  KeyPause = 197,
  KeyHome = 199,
  KeyUp = 200,
  KeyPageUp = 201,
  KeyLeft = 203,
  KeyRight = 205,
  KeyEnd = 207,
  KeyDown = 208,
  KeyPageDown = 209,
  KeyInsert = 210,
  KeyDelete = 211,
  KeyApps = 221,
};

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
