/*
 * Implements a single-line text box, a combo box derived from it and the popup list that the combo
 * drops down. Key, character, mouse and timer messages end up changing text_, caret_, anchor_ and
 * firstVisible_, from which Render works out what to draw. The span between anchor_ and caret_ is
 * the selection, and SetCaret scrolls the view to follow the caret. The combo's button and list
 * report back to it through Command messages, and chosen_ remembers the full text of the picked
 * item. Assign lets a typed control take over one built from a resource, which includes the
 * combo's button and list.
 */
#include "Gui/EditBox.h"

#include <algorithm>
#include <cwctype>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Gui/BufferPool.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"

namespace gui {

namespace {

WindowManager& EditManager() { return WindowManager::Instance(); }

// The A key, for select-all; the key table names only the keys the bindings use.
constexpr std::int32_t KeyA = 30;
constexpr auto EditShift = static_cast<std::uint32_t>(input::ActionFlagShift);
constexpr auto EditCtrl = static_cast<std::uint32_t>(input::ActionFlagCtrl);

// The top-level window a control sits in.
Window* TopLevelOf(Window* window) {
  while (window != nullptr && window->IsChild() && window->GetParent() != nullptr) window = window->GetParent();
  // A null window gives null back. The climb ends at the first window that is not a child or has
  // no parent.
  return window;
}

}  // namespace

// ---- EditBox

GUI_BEGIN_MESSAGE_MAP(EditBox, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, EditBox, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, EditBox, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, EditBox, OnMouseMove)
  GUI_MESSAGE_ENTRY(MsgKeyDown, 0, 0, EditBox, OnKeyDown)
  GUI_MESSAGE_ENTRY(MsgKeyUp, 0, 0, EditBox, OnKeyUp)
  GUI_MESSAGE_ENTRY(MsgChar, 0, 0, EditBox, OnChar)
  GUI_MESSAGE_ENTRY(MsgTimer, 0, 0, EditBox, OnTimer)
GUI_END_MESSAGE_MAP()

// The limit holds from construction, so a box used before its set-up never takes more than it may.
EditBox::EditBox() : maxLength_(MaxLength) { SetKeyMask(0xffff); }
EditBox::~EditBox() = default;

// Measures the first count characters as one string. The count is cut to the text's length, and
// without a renderer every width is 0, so SetCaret then never scrolls.
std::int32_t EditBox::PrefixWidth(std::int32_t count) const {
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr || count <= 0) return 0;
  int width = 0;
  int height = 0;
  const std::size_t n = std::min(static_cast<std::size_t>(count), text_.size());
  renderer->GetTextExtentFont(text_.substr(0, n), editFont_.empty() ? GetFontName() : editFont_, width, height);
  return width;
}

// Turns a distance from the start of the whole text, hidden part included, into the nearest gap
// between characters. A negative x gives 0 and one past the end gives the length.
std::int32_t EditBox::CharAtX(std::int32_t x) const {
  if (x < 0) return 0;
  const std::int32_t length = static_cast<std::int32_t>(text_.size());
  for (std::int32_t i = 0; i < length; ++i) {
    const std::int32_t start = PrefixWidth(i);
    const std::int32_t end = PrefixWidth(i + 1);
    if (x > end) continue;
    // The middle of the character decides the side: for one spanning 10 to 20, x = 15 gives the
    // gap before it and x = 16 the gap after it.
    return x <= start + (end - start) / 2 ? i : i + 1;
  }
  return length;
}

// Clamps the index to the text and scrolls just far enough to keep the caret in view. It leaves
// anchor_ alone, so a caller that wants no selection sets anchor_ to caret_ afterwards.
void EditBox::SetCaret(std::int32_t index) {
  const std::int32_t length = static_cast<std::int32_t>(text_.size());
  caret_ = std::min(std::max(index, 0), length);
  const std::int32_t w0 = PrefixWidth(firstVisible_);
  const std::int32_t wc = PrefixWidth(caret_);
  const std::int32_t areaWidth = textArea_.right - textArea_.left;
  if (wc < w0) {
    firstVisible_ = caret_;
  } else if (wc > w0 + areaWidth) {
    // The view must start at least target pixels into the text. With characters 10 wide, an area
    // of 96 and the caret after 15 characters, target is 54; CharAtX gives 5, whose width of 50
    // falls short, so the view starts at character 6 and the caret sits at 90.
    const std::int32_t target = wc - areaWidth;
    std::int32_t k = CharAtX(target);
    if (PrefixWidth(k) < target) ++k;
    firstVisible_ = k;
  }
}

// The caret takes the text colour. The Reset at the end empties the box and restores the default
// limit, so text or a limit set before this call is lost.
void EditBox::SetColors(const math::color4& text, const math::color4& selectedText, const math::color4& selection) {
  textColor_ = text;
  selTextColor_ = selectedText;
  selBkColor_ = selection;
  caretColor_ = text;
  Reset(std::wstring());
}

// Starts the box afresh: text area, font and limit are taken again, and the caret goes to the end
// with nothing selected. The area is relative to the window's corner, with the right and bottom
// offsets counted inwards from the far edges.
void EditBox::Reset(const std::wstring& text) {
  const Rect& offset = GetClientOffset();
  textArea_ = Rect{offset.left, offset.top, GetRect().Width() - offset.right, GetRect().Height() - offset.bottom};
  editFont_ = GetFontName();
  maxLength_ = MaxLength;
  text_ = text.substr(0, static_cast<std::size_t>(maxLength_));
  caret_ = static_cast<std::int32_t>(text_.size());
  anchor_ = caret_;
  firstVisible_ = 0;
}

// With selectAll the anchor goes to the start while the caret stays at the end, so the next typed
// character replaces the whole text. The parent is not notified.
void EditBox::SetText(const std::wstring& text, bool selectAll) {
  ReplaceText(text);
  anchor_ = selectAll ? 0 : caret_;
}

void EditBox::ReplaceText(const std::wstring& text) {
  // A negative limit counts as 0; cast to size_t as it is, it would become a huge number and cut
  // nothing.
  text_ = text.substr(0, static_cast<std::size_t>(std::max(maxLength_, 0)));
  caret_ = static_cast<std::int32_t>(text_.size());
  anchor_ = caret_;
  firstVisible_ = 0;
}

// The coordinates are computed from the current texture, so the texture has to be set before this
// is called.
void EditBox::SetTexCoords(const Rect& pixels) { boxCoords_ = HalfTexelCoords(GetTexture(), pixels); }

void EditBox::StartBlink() {
  // The old timer is killed first, since overwriting its id would leave it running with nobody
  // able to stop it.
  StopBlink();
  blinkTimer_ = SetTimer(blinkInterval_);
}

void EditBox::StopBlink() {
  if (blinkTimer_ != 0) KillTimer(blinkTimer_);
  blinkTimer_ = 0;
}

// The first repeat waits one and a half blink intervals, and OnTimer then shortens the wait to
// one. Blinking stops meanwhile so that the caret stays visible while the key is held; OnKeyUp
// starts it again.
void EditBox::StartKeyRepeat() {
  StopBlink();
  StopKeyRepeat();
  repeatTimer_ = SetTimer(1.5f * blinkInterval_);
  caretShown_ = true;
}

void EditBox::StopKeyRepeat() {
  if (repeatTimer_ != 0) KillTimer(repeatTimer_);
  repeatTimer_ = 0;
}

// Leaves the caret where the selected span began. Read-only boxes are not checked for here or in
// Delete and Backspace: the key, timer and character handlers do that before calling.
void EditBox::RemoveSelection() {
  const std::int32_t start = std::min(caret_, anchor_);
  const std::int32_t end = std::max(caret_, anchor_);
  // start and end are taken before this call, because it changes caret_, from which they were
  // derived.
  SetCaret(start);
  anchor_ = caret_;
  NotifyParent(NotifyChanged);
  text_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

void EditBox::Delete() {
  if (HasSelection()) {
    RemoveSelection();
    return;
  }
  NotifyParent(NotifyChanged);
  if (caret_ < static_cast<std::int32_t>(text_.size())) text_.erase(static_cast<std::size_t>(caret_), 1);
}

void EditBox::Backspace() {
  if (HasSelection()) {
    RemoveSelection();
    return;
  }
  if (caret_ == 0) return;
  NotifyParent(NotifyChanged);
  // The caret steps back first, so that it indexes the character to erase: in "abc" with the caret
  // at 2 it moves to 1 and "b" goes, leaving "ac".
  SetCaret(caret_ - 1);
  anchor_ = caret_;
  text_.erase(static_cast<std::size_t>(caret_), 1);
}

void EditBox::OnKeyDown(const Message& message) {
  const auto* key = dynamic_cast<const DefKeyData*>(message.data.get());
  if (key == nullptr) return;
  // The key is remembered because a timer message does not say which key is being repeated;
  // OnTimer reads it from here.
  lastKey_ = key->key;
  lastKeyFlags_ = key->flags;
  HandleEditKey(key->key, key->flags);
}

void EditBox::HandleEditKey(std::int32_t key, std::uint32_t flags) {
  const std::int32_t length = static_cast<std::int32_t>(text_.size());
  bool moved = false;
  switch (key) {
    case input::KeyBackspace:
      if (!IsReadOnly()) {
        StartKeyRepeat();
        Backspace();
      }
      return;
    case input::KeyEnter:
      if (!IsReadOnly()) NotifyParent(NotifyEnter);
      return;
    case KeyA:
      // Selects everything by putting the anchor at 0 and the caret at the end. The case returns
      // rather than breaks, as the line after the switch would collapse the selection again.
      if ((flags & EditCtrl) != 0 && !HasSelection()) {
        anchor_ = 0;
        SetCaret(length);
      }
      return;
    case input::KeyHome:
      SetCaret(0);
      moved = true;
      break;
    case input::KeyLeft:
      StartKeyRepeat();
      if (caret_ > 0) SetCaret(caret_ - 1);
      moved = true;
      break;
    case input::KeyRight:
      StartKeyRepeat();
      if (caret_ < length) SetCaret(caret_ + 1);
      moved = true;
      break;
    case input::KeyEnd:
      SetCaret(length);
      moved = true;
      break;
    case input::KeyDelete:
      if (!IsReadOnly()) {
        Delete();
        StartKeyRepeat();
      }
      return;
    default:
      return;
  }
  // Without Shift the anchor follows the caret and the selection is dropped; with Shift it stays,
  // so the selection grows or shrinks with the caret.
  if (moved && (flags & EditShift) == 0) anchor_ = caret_;
}

void EditBox::OnTimer(const Message& message) {
  const auto* timer = dynamic_cast<const DefTimerData*>(message.data.get());
  if (timer == nullptr) return;
  // An id of 0 stands for no timer, so a stopped timer must not match a message that carries 0.
  if (timer->timerId == blinkTimer_ && blinkTimer_ != 0) {
    SetTimerInterval(blinkTimer_, blinkInterval_);
    caretShown_ = !caretShown_;
    return;
  }
  if (timer->timerId != repeatTimer_ || repeatTimer_ == 0) return;
  // A tap whose key-up has not been routed yet is over all the same: it repeats nothing.
  if (!EditManager().IsKeyDown(static_cast<std::uint16_t>(lastKey_))) {
    StopKeyRepeat();
    return;
  }
  // From the first repeat on, the pace is one blink interval instead of the longer initial wait.
  SetTimerInterval(repeatTimer_, blinkInterval_);
  const std::int32_t length = static_cast<std::int32_t>(text_.size());
  switch (lastKey_) {
    case input::KeyBackspace:
      if (!IsReadOnly()) Backspace();
      break;
    case input::KeyLeft:
      if (caret_ > 0) SetCaret(caret_ - 1);
      anchor_ = caret_;
      break;
    case input::KeyRight:
      if (caret_ < length) SetCaret(caret_ + 1);
      anchor_ = caret_;
      break;
    case input::KeyDelete:
      if (!IsReadOnly()) Delete();
      break;
    default:
      break;
  }
}

void EditBox::OnKeyUp(const Message&) {
  StopKeyRepeat();
  StartBlink();
  // The caret starts hidden here, and the first tick of the new blink timer shows it.
  caretShown_ = false;
}

void EditBox::OnChar(const Message& message) {
  const auto* data = dynamic_cast<const DefCharData*>(message.data.get());
  if (data == nullptr || IsReadOnly()) return;
  const auto c = static_cast<wchar_t>(data->character);
  // Only letters and digits are accepted; spaces, punctuation and control characters such as the
  // one for Backspace are dropped, and that key is handled in HandleEditKey instead.
  if (!std::iswalnum(static_cast<wint_t>(c))) return;
  if (HasSelection()) RemoveSelection();
  // Checked after the selection is gone, so a full box can still be typed over: with a limit of 10
  // and 3 of 10 characters selected, 7 remain and the new one fits.
  if (static_cast<std::int32_t>(text_.size()) + 1 > maxLength_) return;
  text_.insert(static_cast<std::size_t>(caret_), 1, c);
  NotifyParent(NotifyChanged);
  SetCaret(caret_ + 1);
  anchor_ = caret_;
}

void EditBox::OnSetFocus() {
  StartBlink();
  caretShown_ = true;
}

void EditBox::OnKillFocus() {
  StopBlink();
  caretShown_ = false;
}

// Finds the text boundary under the mouse, using the last known mouse position when the message
// carries no data.
std::int32_t EditBox::BoundaryAt(const Message& message) const {
  Point point = message.data ? Point{message.data->x, message.data->y} : EditManager().GetLastMousePosition();
  ScreenToClient(point);
  // The width scrolled off to the left is added back, because CharAtX measures from the start of
  // the whole text.
  return CharAtX(point.x + PrefixWidth(firstVisible_) - textArea_.left);
}

void EditBox::OnLButtonDown(const Message& message) {
  SetCaret(BoundaryAt(message));
  // The anchor is fixed where the button goes down. OnMouseMove then moves only the caret, which
  // makes the dragged span the selection.
  anchor_ = caret_;
  selecting_ = true;
  // The capture keeps the drag coming to this box when the cursor leaves it; OnLButtonUp gives it
  // back.
  SetCapture();
  OnSetFocus();
  Window::OnLButtonDown(message);
}

void EditBox::OnMouseMove(const Message& message) {
  if (EditManager().GetFocusWindow() != this || !selecting_) return;
  const std::int32_t boundary = BoundaryAt(message);
  if (boundary != 0 && boundary + 1 <= static_cast<std::int32_t>(text_.size())) SetCaret(boundary + 1);
}

void EditBox::OnLButtonUp(const Message&) {
  if (EditManager().GetCaptureWindow() == this) ReleaseCapture();
  selecting_ = false;
}

void EditBox::Render(float depthFactor) {
  BufferPool& pool = EditManager().GetBufferPool();
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  const Rect& screen = GetWindowRect();
  pool.AddTexturedRect(screen, z, GetTexture(), math::vec2(boxCoords_.u0, boxCoords_.v0),
                       math::vec2(boxCoords_.u1, boxCoords_.v1));
  const std::int32_t x = screen.left;
  const std::int32_t y = screen.top;
  // All three widths are measured from the start of the text, so subtracting w0 turns them into
  // positions within the visible part.
  const std::int32_t w0 = PrefixWidth(firstVisible_);
  const std::int32_t wc = PrefixWidth(caret_);
  const std::int32_t wa = PrefixWidth(anchor_);
  // The selection is cut to the text area. With an area from 4 to 104, w0 = 60, the anchor at 50
  // and the caret at 90, the left edge would be -6 and becomes 4, and the right edge is 34.
  Rect selection{std::max(textArea_.left + std::min(wa, wc) - w0, textArea_.left), textArea_.top,
                 std::min(textArea_.left + std::max(wa, wc) - w0, textArea_.right), textArea_.bottom};
  selection = Rect{selection.left + x, selection.top + y, selection.right + x, selection.bottom + y};
  if (HasSelection()) pool.AddColorRect(selection, z, selBkColor_.ToARGB());
  render::Renderer* renderer = render::GetRenderer();
  const std::wstring& font = editFont_.empty() ? GetFontName() : editFont_;
  if (renderer != nullptr && !text_.empty()) {
    int width = 0;
    int height = 0;
    renderer->GetTextExtentFont(text_, font, width, height);
    // Centres the text vertically: a height of 14 in an area of 20 starts 3 pixels down.
    const std::int32_t textY = y + textArea_.top + (textArea_.bottom - textArea_.top - height) / 2;
    const Rect& offset = GetClientOffset();
    const Rect clipRect = ClientRectToScreen(
        Rect{0, 0, GetRect().Width() - offset.left - offset.right, GetRect().Height() - offset.top - offset.bottom});
    const render::TextClipRect clip{static_cast<float>(clipRect.left), static_cast<float>(clipRect.top),
                                    static_cast<float>(clipRect.right), static_cast<float>(clipRect.bottom)};
    // substr raises when its start lies beyond the end of the string, hence the clamp.
    const std::size_t first = static_cast<std::size_t>(std::min(firstVisible_, static_cast<std::int32_t>(text_.size())));
    renderer->DrawTextClipped(text_.substr(first), font,
                              math::vec3(static_cast<float>(x + textArea_.left), static_cast<float>(textY), z), clip,
                              textColor_.ToARGB());
    // The selected part is drawn a second time over the plain text in its own colour. It starts at
    // the first visible character, which matches the cut left edge of the selection rectangle.
    if (HasSelection()) {
      const std::int32_t start = std::max(firstVisible_, std::min(caret_, anchor_));
      const std::int32_t end = std::max(caret_, anchor_);
      // Fails when the selection lies wholly to the left of the view, where end - start would not
      // be a valid length.
      if (end > start) {
        renderer->DrawTextClipped(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                                  font, math::vec3(static_cast<float>(selection.left), static_cast<float>(textY), z),
                                  clip, selTextColor_.ToARGB());
      }
    }
  }
  if (EditManager().GetFocusWindow() == this && caretShown_ && !IsReadOnly()) {
    const std::int32_t caretX = x + textArea_.left + wc - w0;
    pool.AddColorRect(Rect{caretX - 1, y + textArea_.top, caretX + 1, y + textArea_.bottom}, z, caretColor_.ToARGB());
  }
}

// Colours and box coordinates come over only from another EditBox. The text does not: Reset, which
// runs last so that it works from the window state just assigned, leaves the box empty.
void EditBox::Assign(Window* other) {
  Window::Assign(other);
  if (auto* box = dynamic_cast<EditBox*>(other)) {
    textColor_ = box->textColor_;
    selTextColor_ = box->selTextColor_;
    selBkColor_ = box->selBkColor_;
    caretColor_ = box->caretColor_;
    boxCoords_ = box->boxCoords_;
  }
  Reset(std::wstring());
}

// ---- ComboBox

GUI_BEGIN_MESSAGE_MAP(ComboBox, EditBox)
  GUI_MESSAGE_ENTRY(MsgCommand, ButtonNotify::Changed, ComboBox::ButtonId, ComboBox, OnDropButtonChanged)
  GUI_MESSAGE_ENTRY(MsgCommand, ListBox::NotifyItemClicked, ComboBox::ListId, ComboBox, OnListPick)
  GUI_MESSAGE_ENTRY(MsgCommand, ButtonNotify::Released, ComboBox::ButtonId, ComboBox, OnDropButtonReleased)
  GUI_MESSAGE_ENTRY(MsgCommand, ComboBox::NotifyListCancel, ComboBox::ListId, ComboBox, OnListCancel)
  GUI_MESSAGE_ENTRY(MsgCommand, ComboBox::NotifyListReleased, ComboBox::ListId, ComboBox, OnListPick)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, ComboBox, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgKeyDown, 0, 0, ComboBox, OnKeyDown)
GUI_END_MESSAGE_MAP()

ComboBox::ComboBox() { list_.SetComboBox(this); }

ComboBox::~ComboBox() {
  // The popup list lives outside the box's tree; it must be gone before its object is.
  if (list_.GetHandle() != 0) list_.Destroy();
  // A handle of 0 means the window does not exist, so nothing is destroyed twice when OnDestroy
  // has already run.
  if (button_.GetHandle() != 0) button_.Destroy();
}

// The button's pushed state is what opens and closes the list: pushed shows it and gives it the
// focus, released puts it away.
void ComboBox::OnDropButtonChanged(const Message&) {
  if (button_.IsPushed()) {
    list_.ShowWindow(2);
    list_.SetFocus();
  } else {
    CloseDropDown();
  }
}

void ComboBox::OnListPick(const Message&) {
  // The text has to be read before CloseDropDown, which clears the list's selection unless the
  // style is a drop-down list. The parent is notified last, when the box already shows the new
  // text.
  chosen_ = list_.GetCurSelText();
  ReplaceText(chosen_);
  button_.Uncheck(true);
  CloseDropDown();
  NotifyParent(NotifyChanged);
}

void ComboBox::OnDropButtonReleased(const Message&) { CloseDropDown(); }
void ComboBox::OnListCancel(const Message&) { CloseDropDown(); }

void ComboBox::CloseDropDown() {
  if (list_.GetHandle() != 0) list_.ShowWindow(1);
  // An editable combo forgets the list position, since its text may be changed freely afterwards;
  // a drop-down list keeps it, because its text stands for that item.
  if ((GetStyle() & StyleDropDownList) == 0) list_.SetCurSel(-1);
  if (button_.IsEnabled()) button_.SetState(0);
  if (GetParent() != nullptr) EditManager().Activate(GetParent());
}

void ComboBox::OnLButtonDown(const Message& message) {
  CloseDropDown();
  EditBox::OnLButtonDown(message);
}

void ComboBox::OnKeyDown(const Message& message) {
  const auto* key = dynamic_cast<const DefKeyData*>(message.data.get());
  // ENTER in an editable combo adds the typed text to the list. This comes before the base
  // handler, so the item is there when the parent receives NotifyEnter.
  if (key != nullptr && key->key == input::KeyEnter && !IsReadOnly()) AddString(text_);
  EditBox::OnKeyDown(message);
}

void ComboBox::OnSetFocus() {
  StartBlink();
  caretShown_ = true;
  SetActiveChild(nullptr);
}

void ComboBox::OnDestroy() {
  // The list is a popup outside the box's tree, so it is destroyed explicitly along with the box.
  if (list_.GetHandle() != 0) list_.Destroy();
  EditBox::OnDestroy();
}

std::int32_t ComboBox::AddString(const std::wstring& text) {
  const std::int32_t index = list_.AddString(text);
  // Assign leaves the button disabled; the first item enables it, and DeleteString disables it
  // again once the list is empty.
  if (!list_.IsEmpty()) button_.Enable(true);
  return index;
}

void ComboBox::DeleteString(const std::wstring& text) {
  // Has to be found out before the deletion, which can change the list's current item. In a
  // drop-down list the box then shows whatever the list has selected afterwards.
  const bool wasCurrent = list_.GetCurSel() != -1 && list_.GetCurSelText() == text;
  list_.DeleteString(text);
  if ((GetStyle() & StyleDropDownList) != 0 && wasCurrent) {
    chosen_ = list_.GetCurSelText();
    ReplaceText(chosen_);
  } else if (chosen_ == text) {
    // The box may still show the name, but it no longer stands for an item.
    chosen_.clear();
  }
  button_.Enable(!list_.IsEmpty());
}

void ComboBox::SelectString(const std::wstring& text) {
  list_.SelectString(text);
  // The text is read back from the list instead of taken from the argument, so the box shows what
  // was really selected. The parent is not notified.
  chosen_ = list_.GetCurSelText();
  ReplaceText(chosen_);
}

// Gives the full item text even when the box could hold only its start. With a limit of 5 and the
// item "Warriors" the box shows "Warri" and "Warriors" is returned; after one Backspace "Warr" is
// too short to match and is returned as it is.
std::wstring ComboBox::GetChosenText() const {
  // Typing or deleting in the box leaves it showing something else than the chosen item's start.
  if (!chosen_.empty() && chosen_.compare(0, text_.size(), text_) == 0 &&
      text_.size() == std::min(chosen_.size(), static_cast<std::size_t>(std::max(maxLength_, 0)))) {
    return chosen_;
  }
  return text_;
}

void ComboBox::PlaceChildren() {
  const Rect& offset = GetClientOffset();
  const std::int32_t w = GetRect().Width();
  const std::int32_t h = GetRect().Height();
  if (button_.GetHandle() != 0) {
    // Puts the button at the right edge, centred vertically; the offsets are subtracted because a
    // child's position counts from the client corner. A 16 by 16 button in a 120 by 20 box with
    // offsets of 2 goes to 102, 0.
    button_.SetPosition(0, w - button_.GetRect().Width() - offset.left,
                        h / 2 - button_.GetRect().Height() / 2 - offset.top, WindowPos::KeepSize);
  }
  if (list_.GetHandle() != 0) {
    // The list is placed in screen coordinates, directly below the box and aligned with its left
    // edge.
    const Rect& screen = GetWindowRect();
    list_.SetPosition(0, screen.left, screen.bottom, WindowPos::KeepSize);
  }
}

void ComboBox::Assign(Window* other) {
  EditBox::Assign(other);
  auto* combo = dynamic_cast<ComboBox*>(other);
  if (combo != nullptr && combo != this) {
    // The button object of this combo takes the place of the other's: first its state, then the
    // manager's record, then the entry among the children.
    if (combo->button_.GetHandle() != 0) {
      button_.Assign(&combo->button_);
      EditManager().ReplaceWindow(&combo->button_, &button_);
      ReplaceChildEntry(&combo->button_, &button_);
    }
    if (combo->list_.GetHandle() != 0) {
      list_.Assign(&combo->list_);
      EditManager().ReplaceWindow(&combo->list_, &list_);
      ReplaceChildEntry(&combo->list_, &list_);
      // Taking over the list goes one step further than the button: it is detached to a popup
      // before PlaceChildren positions it by screen coordinates, and its link is pointed at this
      // combo.
      list_.DetachToPopup();
      list_.SetComboBox(this);
      list_.ShowWindow(1);
    }
  }
  PlaceChildren();
  const bool dropList = (GetStyle() & StyleDropDownList) != 0;
  // The first argument is removed from the style and the second added: a drop-down list becomes
  // read-only, so its text comes from items alone, while any other combo becomes editable.
  ModifyStyle(dropList ? 0u : static_cast<std::uint32_t>(StyleReadOnly), dropList ? static_cast<std::uint32_t>(StyleReadOnly) : 0u);
  if (button_.GetHandle() != 0) button_.Enable(false);
}

// ---- ComboListBox

GUI_BEGIN_MESSAGE_MAP(ComboListBox, ListBox)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, ComboListBox, OnLButtonUp)
GUI_END_MESSAGE_MAP()

void ComboListBox::OnDeactivate() {
  ShowWindow(1);
  // With the cursor on the drop button, the button is left as it is, so that a click on it is
  // handled by the button itself.
  if (combo_ != nullptr && EditManager().GetMouseOverWindow() != &combo_->GetButton()) {
    combo_->GetButton().Uncheck(false);
  }
}

void ComboListBox::OnActivate() { SetFocus(); }

void ComboListBox::OnLButtonUp(const Message&) {
  ReleaseListCapture();
  if (combo_ == nullptr) return;
  // Reaches ComboBox::OnListPick through the message map, which matches on both the notification
  // and the list's control id.
  combo_->SendMessage(Message{MsgCommand, ComboBox::NotifyListReleased, GetControlId(), nullptr});
  if (Window* top = TopLevelOf(combo_)) EditManager().Activate(top);
}

}  // namespace gui
