/*
 * Keeps a scrolling list of text and image items, with single or multiple selection by mouse and
 * keyboard. Content changes go through Relayout, which measures the items, fits the window and
 * scroll bars and finds the visible range from top_ up to, but not including, end_. Scrolling
 * moves by whole items while the vertical bar counts pixels; OffsetOf and IndexAtOffset convert
 * between the two. Input handlers move current_, set the ItemSelected flags and notify the parent.
 * Drawing and hit testing walk the same visible range, so UpdateVisibleEnd must follow a change to
 * top_, the item heights or the client height.
 */
#include "Gui/ListBox.h"

#include <algorithm>
#include <cwchar>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Foundation/math/Scalar.h"
#include "Gui/BufferPool.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"
#include "Input/KeyCodes.h"

namespace gui {

namespace {

WindowManager& ListManager() { return WindowManager::Instance(); }

constexpr auto FlagShift = static_cast<std::uint32_t>(input::ActionFlagShift);
constexpr auto FlagCtrl = static_cast<std::uint32_t>(input::ActionFlagCtrl);

bool IsListKey(std::int32_t key) {
  return key == input::KeyHome || key == input::KeyUp || key == input::KeyPageUp || key == input::KeyEnd || key == input::KeyDown || key == input::KeyPageDown;
}

// A colour with an alpha of practically zero turns off the selection fill or the focus frame.
bool Visible(const math::color4& color) { return std::fabs(color.a) > math::Epsilon; }

}  // namespace

GUI_BEGIN_MESSAGE_MAP(ListBox, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, ListBox, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, ListBox, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, ListBox, OnMouseMove)
  GUI_MESSAGE_ENTRY(MsgKeyDown, 0, 0, ListBox, OnKeyDown)
  GUI_MESSAGE_ENTRY(MsgKeyUp, 0, 0, ListBox, OnKeyUp)
  GUI_MESSAGE_ENTRY(MsgMouseWheel, 0, 0, ListBox, OnMouseWheel)
  GUI_MESSAGE_ENTRY(MsgCommand, ScrollBar::NotifyScrolled, 0, ListBox, OnScroll)
  GUI_MESSAGE_ENTRY(MsgLButtonDblClk, 0, 0, ListBox, OnLButtonDblClk)
  GUI_MESSAGE_ENTRY(MsgTimer, 0, 0, ListBox, OnTimer)
GUI_END_MESSAGE_MAP()

ListBox::ListBox() { SetKeyMask(0xffff); }
ListBox::~ListBox() {
  // The embedded bars must leave the window tree before their objects go.
  for (ScrollBar* bar : {&vScroll_, &hScroll_}) {
    if (bar->GetHandle() != 0) bar->Destroy();
  }
}

Size ListBox::ClientSize() const {
  const Rect& offset = GetClientOffset();
  return Size{GetRect().Width() - offset.left - offset.right, GetRect().Height() - offset.top - offset.bottom};
}

// ---- content

void ListBox::ResetContent() {
  // The images stay in images_, so image indices given out earlier remain valid for new items.
  items_.clear();
  current_ = -1;
  top_ = 0;
  Relayout();
}

// The count as index means appending; in a sorted list the index is ignored and the text decides
// the place.
std::int32_t ListBox::AddString(const std::wstring& text, const StateImage& image) {
  return InsertString(GetCount(), text, image);
}

std::int32_t ListBox::AddString(const std::wstring& text, std::int32_t image) {
  return InsertString(GetCount(), text, image);
}

std::int32_t ListBox::InsertString(std::int32_t index, const std::wstring& text, const StateImage& image) {
  // Images are not shared between calls: each one adds an entry, and the item refers to it by
  // index. To reuse an image, pass its index to the other overload.
  images_.push_back(image);
  return InsertString(index, text, static_cast<std::int32_t>(images_.size()) - 1);
}

std::int32_t ListBox::InsertString(std::int32_t index, const std::wstring& text, std::int32_t image) {
  Item item;
  // The index is stored unchecked; measuring and drawing treat one outside images_ as no image.
  item.image = image;
  item.text = text;
  return InsertItem(index, std::move(item));
}

std::int32_t ListBox::InsertItem(std::int32_t index, Item item) {
  std::int32_t at = GetCount();
  // The new item goes before the first one with a greater text, so equal texts keep their order of
  // insertion: "b" added to "a", "c" lands at 1, a second "c" at the end. This is a plain
  // character comparison, not a locale one. In an unsorted list an index out of range, such as -1,
  // appends.
  if (HasStyle(Style::Sort)) {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
      if (items_[static_cast<std::size_t>(i)].text > item.text) {
        at = i;
        break;
      }
    }
  } else if (index >= 0 && index < GetCount()) {
    at = index;
  }
  items_.insert(items_.begin() + at, std::move(item));
  Relayout();
  // Keeps the same item current: with item 2 current, an insertion at 2 or before makes it 3. With
  // nothing current, -1 is below any position and stays.
  if (current_ >= at) ++current_;
  return at;
}

// Removes only the first item whose text matches exactly.
void ListBox::DeleteString(const std::wstring& text) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    if (items_[static_cast<std::size_t>(i)].text == text) {
      DeleteItem(i);
      return;
    }
  }
}

void ListBox::DeleteItem(std::int32_t position) {
  if (position < 0 || position >= GetCount()) return;
  items_.erase(items_.begin() + position);
  Relayout();
  // The heights must be laid out again first, because removing the tallest item can shrink all
  // rows. Then top_ is pulled back so that the list does not end above the bottom of the client
  // area.
  top_ = std::min(top_, MaxTop(-1));
  // Removing an earlier item shifts the current one down: with 5 current, deleting 2 makes it 4.
  // Removing the current item leaves none current; no neighbour takes its place and the parent is
  // not notified.
  if (position < current_) {
    --current_;
    EnsureVisible(current_);
  } else if (position == current_) {
    current_ = -1;
  }
  UpdateVisibleEnd();
}

void ListBox::SetItemData(std::int32_t index, std::int32_t value) {
  if (index >= 0 && index < GetCount()) items_[static_cast<std::size_t>(index)].userValue = value;
}

std::int32_t ListBox::GetItemData(std::int32_t index) const {
  // An index out of range gives 0, which a caller cannot tell from a stored 0.
  return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].userValue : 0;
}

std::wstring ListBox::GetItemText(std::int32_t index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].text : std::wstring();
}

std::int32_t ListBox::SelectString(const std::wstring& text) {
  for (std::int32_t i = 0; i < GetCount(); ++i) {
    // The comparison follows the locale's collation, unlike the exact match in DeleteString. If
    // nothing matches, the selection stays as it was.
    if (std::wcscoll(items_[static_cast<std::size_t>(i)].text.c_str(), text.c_str()) == 0) {
      SetCurSel(i);
      return i;
    }
  }
  return -1;
}

bool ListBox::IsItemSelected(std::int32_t index) const {
  return index >= 0 && index < GetCount() && (items_[static_cast<std::size_t>(index)].flags & ItemSelected) != 0;
}

void ListBox::SetCurSel(std::int32_t index) {
  // An index past the end is ignored, while a negative one clears the current item. No
  // notification is sent from here; that happens only on user input.
  if (index >= GetCount() || index == current_) return;
  const std::int32_t old = current_;
  current_ = index < 0 ? -1 : index;
  if (current_ != -1) EnsureVisible(current_);
  // With multiple selection only current_ moves, and the selected flags stay as they are.
  if (!HasStyle(Style::Multiselect)) {
    if (old >= 0 && old < GetCount()) items_[static_cast<std::size_t>(old)].flags &= ~ItemSelected;
    if (current_ != -1) items_[static_cast<std::size_t>(current_)].flags |= ItemSelected;
  }
}

void ListBox::SetColors(const math::color4& text, const math::color4& selection, const math::color4& focus,
                        const math::color4& selectText) {
  textColor_ = text;
  selectionColor_ = selection;
  focusColor_ = focus;
  selectTextColor_ = selectText;
}

void ListBox::SetVariableHeight(bool on) {
  const std::uint32_t bit = Style::VariableHeight;
  ModifyStyle(on ? 0u : bit, on ? bit : 0u);
  Relayout();
}

void ListBox::SetWrapItemText(bool on) {
  const std::uint32_t bit = Style::WrapItemText;
  ModifyStyle(on ? 0u : bit, on ? bit : 0u);
  Relayout();
}

void ListBox::MeasureItem(std::int32_t& width, std::int32_t& height, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) {
  // An owner-drawn list gets its item sizes from here and its drawing from DrawItem. As they
  // stand, the two give items no size and draw nothing.
  width = 0;
  height = 0;
}

void ListBox::DrawItem(std::int32_t, float, const Rect&, const Rect&, bool, bool) {}

// ---- layout

void ListBox::Relayout() {
  // The order matters: fitting the window needs the content size, and the visible range needs both
  // the item heights and the final client height.
  LayoutItems();
  AutoSize();
  UpdateVisibleEnd();
}

void ListBox::MeasureText(Item& item, std::int32_t available, std::int32_t imageWidth) {
  render::Renderer* renderer = render::GetRenderer();
  item.displayText = item.text;
  item.textOffset.y = itemInterval_;
  int textWidth = 0;
  int textHeight = 0;
  // With horizontal resizing the text sets the width, so that the window can grow to fit it.
  // Otherwise the items fill the client width, and only WrapItemText breaks the text into lines.
  if (HasStyle(WindowStyle::HorizontalResize)) {
    if (renderer != nullptr) renderer->GetTextExtentFont(item.text, GetFontName(), textWidth, textHeight);
    item.width = textWidth + imageWidth + margin_;
  } else if (HasStyle(Style::WrapItemText)) {
    item.width = available + imageWidth + margin_;
    if (renderer != nullptr) renderer->WrapText(item.displayText, item.text, GetFontName(), available, textHeight, L'\n');
  } else {
    item.width = available + imageWidth + margin_;
    if (renderer != nullptr) renderer->GetTextExtentFont(item.text, GetFontName(), textWidth, textHeight);
  }
  // All texts start after the widest image of the list, so they line up even for items without
  // one.
  item.textOffset.x = imageWidth + margin_;
  item.height = textHeight;
  if (item.image >= 0 && item.image < static_cast<std::int32_t>(images_.size())) {
    const std::int32_t imageHeight = images_[static_cast<std::size_t>(item.image)].GetCellHeight();
    // The taller of text and image sets the row, and the other is centred in it: text 12 high
    // beside an image of 20 moves down by 4.
    const std::int32_t d = std::max(imageHeight, static_cast<std::int32_t>(textHeight));
    item.textOffset.y = (d - textHeight) / 2;
    item.imageOffset = Point{0, (d - imageHeight) / 2};
    item.height = d;
  }
  item.height += 2 * itemInterval_;
  item.width += margin_;
}

void ListBox::LayoutItems() {
  content_ = Size{};
  const std::int32_t w = ClientSize().cx;
  if (HasStyle(Style::OwnerDraw)) {
    for (std::int32_t i = 0; i < GetCount(); ++i) {
      Item& item = items_[static_cast<std::size_t>(i)];
      MeasureItem(item.width, item.height, i, w, itemInterval_, margin_);
    }
  } else {
    std::int32_t imageWidth = 0;
    for (const Item& item : items_) {
      if (item.image >= 0 && item.image < static_cast<std::int32_t>(images_.size())) {
        imageWidth = std::max(imageWidth, images_[static_cast<std::size_t>(item.image)].GetCellWidth());
      }
    }
    // A client width of 200, a margin of 4 and a widest image of 16 leave 176 for the text.
    // MeasureText adds the image and both margins back, which gives an item width of 200.
    const std::int32_t available = w - 2 * margin_ - imageWidth;
    for (Item& item : items_) MeasureText(item, available, imageWidth);
  }
  std::int32_t tallest = 0;
  for (const Item& item : items_) {
    content_.cx = std::max(content_.cx, item.width);
    content_.cy += item.height;
    tallest = std::max(tallest, item.height);
  }
  // Without VariableHeight all rows take the tallest height: 12, 20 and 12 become three rows of
  // 20, and the content is 60 high instead of 44.
  if (!HasStyle(Style::VariableHeight)) {
    for (Item& item : items_) item.height = tallest;
    content_.cy = tallest * GetCount();
  }
}

void ListBox::AutoSize() {
  const Rect& offset = GetClientOffset();
  if (HasStyle(WindowStyle::HorizontalResize) && content_.cx > maxSize_.cx && GetHandle() != 0) {
    SetWindowPos(0, 0, 0, content_.cx + offset.left + offset.right, GetRect().Height(), WindowPos::KeepPosition);
  }
  if (HasStyle(WindowStyle::VerticalResize) && GetHandle() != 0) {
    // The height follows the content up to maxSize_.cy, and the margins come on top: content of
    // 300 with a maximum of 200 and margins of 5 and 5 gives 210.
    SetWindowPos(0, 0, 0, GetRect().Width(), std::min(content_.cy, maxSize_.cy) + offset.top + offset.bottom,
                 WindowPos::KeepPosition);
  }
  // The bars come last because their ranges depend on the client size after the resize.
  UpdateScrollBars();
}

void ListBox::UpdateScrollBars() {
  const Size client = ClientSize();
  const bool autoHide = HasStyle(Style::AutoHideScrolls);
  if (hScroll_.GetHandle() != 0) {
    // With AutoHideScrolls the No-scroll styles are not consulted. Content exactly as large as the
    // client area still shows the bar, with a range of 0.
    if ((autoHide && content_.cx < client.cx) || (!autoHide && HasStyle(Style::NoHScroll))) {
      hScroll_.ShowWindow(1);
    } else {
      hScroll_.ShowWindow(2);
      hScroll_.minimum = 0;
      hScroll_.maximum = std::max(content_.cx - client.cx, 0);
      hScroll_.SetScrollPos(0);
      hScroll_.ModifyStyle(0, WindowStyle::Disabled);
      // The horizontal bar is held disabled at 0, since items are drawn from the left edge without
      // a horizontal offset.
      hScroll_.OnEnable(false);
      hScroll_.ClampPos();
      hScroll_.UpdateThumb();
    }
  }
  if (vScroll_.GetHandle() != 0) {
    if ((autoHide && content_.cy < client.cy) || (!autoHide && HasStyle(Style::NoVScroll))) {
      vScroll_.ShowWindow(1);
    } else {
      vScroll_.ShowWindow(2);
      vScroll_.minimum = 0;
      // The range is in pixels: content of 500 in a client height of 200 can scroll by 300. The
      // old position may lie beyond a smaller range, so it is clamped before the thumb is updated.
      vScroll_.maximum = std::max(content_.cy - client.cy, 0);
      vScroll_.ClampPos();
      vScroll_.UpdateThumb();
      SyncVScroll();
    }
  }
}

void ListBox::SyncVScroll() {
  if (vScroll_.GetHandle() != 0) vScroll_.SetScrollPos(OffsetOf(top_));
}

void ListBox::UpdateVisibleEnd() {
  end_ = top_;
  std::int32_t left = ClientSize().cy;
  // An item that shows only in part still counts. With a height of 50, rows of 20 and top_ at 2,
  // the room left goes 50, 30, 10, -10 and end_ becomes 5.
  for (std::int32_t i = std::max(top_, 0); i < GetCount() && left >= 1; ++i) {
    left -= items_[static_cast<std::size_t>(i)].height;
    end_ = i + 1;
  }
}

std::int32_t ListBox::OffsetOf(std::int32_t index) const {
  std::int32_t sum = 0;
  // An index past the end gives the full content height, a negative one 0.
  for (std::int32_t i = 0; i < index && i < GetCount(); ++i) sum += items_[static_cast<std::size_t>(i)].height;
  return sum;
}

std::int32_t ListBox::IndexAtOffset(std::int32_t offset) const {
  // Rounds up to the next item boundary: with rows of 20, offset 40 gives item 2, and so does 30.
  // An offset beyond the content gives the item count, which is not a valid index.
  std::int32_t i = 0;
  while (offset > 0 && i < GetCount()) offset -= items_[static_cast<std::size_t>(i++)].height;
  return i;
}

std::int32_t ListBox::MaxTop(std::int32_t index) const {
  if (items_.empty()) return 0;
  // An index out of range stands for the last item, so MaxTop(-1) is the furthest the list may
  // scroll.
  if (index < 0 || index >= GetCount()) index = GetCount() - 1;
  const std::int32_t room = ClientSize().cy;
  std::int32_t sum = 0;
  for (std::int32_t i = index; i >= 0; --i) {
    sum += items_[static_cast<std::size_t>(i)].height;
    // Adds heights upwards from the item until the room is used up. With rows of 20, a height of
    // 50 and index 9, the sum passes 50 at item 7, so 8 is the first item shown.
    if (sum > room) return i + 1;
  }
  return 0;
}

void ListBox::EnsureVisible(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  // Scrolls as little as needed: an item above the view becomes the top one, an item below it goes
  // to the bottom, and one that fits entirely leaves top_ alone.
  const std::int32_t y = OffsetOf(index) - OffsetOf(top_);
  if (y < 0) {
    top_ = index;
  } else if (y + items_[static_cast<std::size_t>(index)].height > ClientSize().cy) {
    top_ = MaxTop(index);
  }
  UpdateVisibleEnd();
  SyncVScroll();
}

std::int32_t ListBox::ItemAtPoint(const Point& client) const {
  std::int32_t y = 0;
  for (std::int32_t i = std::max(top_, 0); i < end_ && i < GetCount(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    // A row reaches only as far as its own item width; a point to the right of it hits nothing.
    if (item.width > client.x && y < client.y && client.y < y + item.height) return i;
    y += item.height;
  }
  return -1;
}

void ListBox::PlaceScrollBars() {
  const Size client = ClientSize();
  if (vScroll_.GetHandle() != 0) vScroll_.SetPosition(0, client.cx, 0, WindowPos::KeepSize);
  if (hScroll_.GetHandle() != 0) hScroll_.SetPosition(0, 0, client.cy, WindowPos::KeepSize);
}

// ---- selection

void ListBox::ClearSelection() {
  for (Item& item : items_) item.flags &= ~ItemSelected;
}

void ListBox::SelectRange(std::int32_t from, std::int32_t to) {
  ClearSelection();
  // The ends may come in either order and both are included. An anchor of -1, when nothing was
  // current, is raised to 0, so -1 to 2 selects items 0 to 2.
  for (std::int32_t i = std::max(std::min(from, to), 0); i <= std::max(from, to) && i < GetCount(); ++i) {
    items_[static_cast<std::size_t>(i)].flags |= ItemSelected;
  }
}

// ---- input

void ListBox::OnLButtonDown(const Message& message) {
  // Without message data the last known mouse position stands in; both are screen coordinates.
  Point point = message.data ? Point{message.data->x, message.data->y} : ListManager().GetLastMousePosition();
  ScreenToClient(point);
  const std::int32_t index = ItemAtPoint(point);
  const auto* mouse = dynamic_cast<const DefMouseData*>(message.data.get());
  const std::uint32_t flags = mouse != nullptr ? mouse->flags : 0;
  // Pressing the item that is already current changes no selection and goes straight to the click
  // notification.
  if (index != -1 && index != current_) {
    if (!HasStyle(Style::ComboBoxStyle)) SetCapture();
    current_ = index;
    EnsureVisible(index);
    bool plain = true;
    if (HasStyle(Style::Multiselect)) {
      // The anchor moves only on a click without Shift. After a click on 2, a Shift click on 5
      // selects 2 to 5, and a further one on 1 selects 1 to 2.
      if ((flags & FlagShift) == 0) anchor_ = index;
      // Ctrl is tested before Shift, so with both held the item is toggled and no range is made.
      if ((flags & FlagCtrl) != 0) {
        items_[static_cast<std::size_t>(index)].flags ^= ItemSelected;
        plain = false;
      } else if ((flags & FlagShift) != 0) {
        SelectRange(anchor_, index);
        plain = false;
      }
    }
    if (plain) {
      ClearSelection();
      items_[static_cast<std::size_t>(index)].flags |= ItemSelected;
    }
    // Sent once the flags are complete and before the click notification, so a parent handling the
    // click already finds the new selection.
    NotifyParent(NotifySelChange);
  }
  if (index != -1) NotifyParent(NotifyItemClicked);
  Window::OnLButtonDown(message);
}

void ListBox::ReleaseListCapture() {
  // The button can also come up when no capture was taken, as after pressing the current item or
  // in a combo box list; a capture held by another window must be left alone.
  if (ListManager().GetCaptureWindow() == this) ReleaseCapture();
}

void ListBox::OnLButtonUp(const Message&) {
  ReleaseListCapture();
  mouseMoved_ = false;
}

void ListBox::OnMouseMove(const Message&) { mouseMoved_ = true; }

void ListBox::OnLButtonDblClk(const Message& message) {
  Point point = message.data ? Point{message.data->x, message.data->y} : ListManager().GetLastMousePosition();
  ScreenToClient(point);
  const std::int32_t index = ItemAtPoint(point);
  if (index != -1) NotifyParent(NotifyDoubleClicked, MsgDataPtr(new ListBoxData(index)));
}

void ListBox::OnKeyDown(const Message& message) {
  const auto* key = dynamic_cast<const DefKeyData*>(message.data.get());
  if (key == nullptr) return;
  // Kept so that OnTimer can repeat the same key with the same modifiers.
  lastKey_ = key->key;
  lastKeyFlags_ = key->flags;
  HandleKey(key->key, key->flags, false);
}

void ListBox::OnTimer(const Message& message) {
  const auto* timer = dynamic_cast<const DefTimerData*>(message.data.get());
  // Timer messages that carry another timer's id are ignored, as are all of them while no repeat
  // is running.
  if (keyTimer_ == 0 || (timer != nullptr && timer->timerId != keyTimer_)) return;
  // A tap whose key-up has not been routed yet is over all the same: it repeats nothing.
  if (!WindowManager::Instance().IsKeyDown(static_cast<std::uint16_t>(lastKey_))) {
    StopKeyTimer();
    return;
  }
  HandleKey(lastKey_, lastKeyFlags_, true);
}

void ListBox::OnKeyUp(const Message&) { StopKeyTimer(); }

void ListBox::StopKeyTimer() {
  // An id of 0 means that no timer is running, so this may be called at any time.
  if (keyTimer_ != 0) KillTimer(keyTimer_);
  keyTimer_ = 0;
}

void ListBox::HandleKey(std::int32_t key, std::uint32_t flags, bool repeat) {
  if (items_.empty() || !IsListKey(key)) return;
  const bool shift = (flags & FlagShift) != 0;
  // Until Shift is held the anchor follows the current item. From item 3, Shift with two presses
  // of Down selects 3 to 5, and Up then shrinks the range to 3 to 4.
  if (!shift) anchor_ = current_;
  if (!repeat) {
    StopKeyTimer();
    // The first repeat waits three intervals and the later ones one each, so a short tap moves a
    // single step: an interval of 0.1 gives 0.3, then 0.1.
    keyTimer_ = SetTimer(3.0f * keyInterval_);
  } else {
    SetTimerInterval(keyTimer_, keyInterval_);
  }
  const std::int32_t old = current_;
  const std::int32_t last = GetCount() - 1;
  switch (key) {
    case input::KeyHome:
      current_ = 0;
      break;
    case input::KeyUp:
      // With nothing current Up does nothing, while Down moves from -1 to the first item.
      if (current_ > 0) --current_;
      break;
    case input::KeyEnd:
      current_ = last;
      break;
    case input::KeyDown:
      if (current_ < last) ++current_;
      break;
    default:
      break;
  }
  EnsureVisible(current_);
  if (HasStyle(Style::Multiselect) && shift) {
    SelectRange(anchor_, current_);
  } else {
    ClearSelection();
    if (current_ >= 0) items_[static_cast<std::size_t>(current_)].flags |= ItemSelected;
  }
  SyncVScroll();
  // A key held at either end of the list keeps repeating but sends no more notifications, because
  // current_ no longer changes.
  if (current_ != old) NotifyParent(NotifySelChange);
}

void ListBox::OnMouseWheel(const Message& message) {
  const auto* mouse = dynamic_cast<const DefMouseData*>(message.data.get());
  const std::int32_t wheel = mouse != nullptr ? mouse->value : 0;
  // Only the sign of the wheel value counts: each message moves the list by one item, within 0 and
  // MaxTop(-1).
  if (wheel > 0 && top_ > 0) {
    --top_;
  } else if (wheel < 0 && top_ < MaxTop(-1)) {
    ++top_;
  }
  UpdateVisibleEnd();
  SyncVScroll();
}

void ListBox::OnScroll(const Message& message) {
  const auto* data = dynamic_cast<const ScrollBar::ScrollData*>(message.data.get());
  if (data == nullptr) {
    // Without scroll data the bar's position decides. It is rounded to a whole item and written
    // back: with rows of 20, position 30 gives item 2 and the bar moves to 40.
    top_ = IndexAtOffset(vScroll_.GetScrollPos());
    UpdateVisibleEnd();
    SyncVScroll();
    vScroll_.UpdateThumb();
    return;
  }
  switch (data->kind) {
    case ScrollBar::LineBack:
      if (top_ > 0) --top_;
      UpdateVisibleEnd();
      SyncVScroll();
      break;
    case ScrollBar::LineForward:
      if (top_ < MaxTop(-1)) ++top_;
      UpdateVisibleEnd();
      SyncVScroll();
      break;
    case ScrollBar::ThumbDragged:
      // While the thumb is dragged the rounded position is not written back, since that would move
      // the thumb away from the mouse.
      top_ = IndexAtOffset(vScroll_.GetScrollPos());
      UpdateVisibleEnd();
      break;
    default:
      break;
  }
}

// ---- drawing and the window's slots

void ListBox::Render(float depthFactor) {
  RenderBackground(depthFactor);
  const Size size = ClientSize();
  const Rect client = ClientRectToScreen(Rect{0, 0, size.cx, size.cy});
  const bool multi = HasStyle(Style::Multiselect);
  std::int32_t y = client.top;
  if (HasStyle(Style::OwnerDraw)) {
    for (std::int32_t i = std::max(top_, 0); i < end_ && i < GetCount(); ++i) {
      const Item& item = items_[static_cast<std::size_t>(i)];
      const Rect row{client.left, y, client.left + item.width, y + item.height};
      // In a single-selection list the current item is passed as the selected one, whatever its
      // flag says.
      DrawItem(i, depthFactor, row, client, multi ? (item.flags & ItemSelected) != 0 : i == current_, i == current_);
      y += item.height;
    }
    return;
  }
  BufferPool& pool = ListManager().GetBufferPool();
  const float itemZ = static_cast<float>(itemDepth_) * depthFactor;
  const float highlightZ = static_cast<float>(highlightDepth_) * depthFactor;
  render::Renderer* renderer = render::GetRenderer();
  const render::TextClipRect clip{static_cast<float>(client.left), static_cast<float>(client.top),
                                  static_cast<float>(client.right), static_cast<float>(client.bottom)};
  for (std::int32_t i = std::max(top_, 0); i < end_ && i < GetCount(); ++i) {
    const Item& item = items_[static_cast<std::size_t>(i)];
    const Rect row{client.left, y, client.left + item.width, y + item.height};
    const Rect cut{std::max(row.left, client.left), std::max(row.top, client.top), std::min(row.right, client.right),
                   std::min(row.bottom, client.bottom)};
    // A row cut off by the client area gets its selection fill, trimmed to the visible part, but
    // no focus frame, which would otherwise enclose only a piece of the item.
    const bool clipped = cut.left != row.left || cut.top != row.top || cut.right != row.right || cut.bottom != row.bottom;
    const bool selected = (item.flags & ItemSelected) != 0;
    const bool current = i == current_;
    const bool fill = multi ? selected : current;
    if (fill && Visible(selectionColor_)) pool.AddColorRect(cut, highlightZ, selectionColor_.ToARGB());
    if (current && !clipped && Visible(focusColor_)) pool.AddColorFrame(cut, highlightZ, focusColor_.ToARGB());
    if (item.image >= 0 && item.image < static_cast<std::int32_t>(images_.size())) {
      images_[static_cast<std::size_t>(item.image)].Draw(
          Point{row.left + item.imageOffset.x, row.top + item.imageOffset.y}, itemZ, static_cast<int>(item.flags));
    }
    if (renderer != nullptr && !item.displayText.empty()) {
      renderer->DrawTextClipped(item.displayText, GetFontName(),
                                math::vec3(static_cast<float>(row.left + item.textOffset.x),
                                           static_cast<float>(row.top + item.textOffset.y), itemZ),
                                clip, (selected ? selectTextColor_ : textColor_).ToARGB());
    }
    y += item.height;
  }
}

void ListBox::Assign(Window* other) {
  Window::Assign(other);
  auto* list = dynamic_cast<ListBox*>(other);
  // Assigning a list to itself must skip this block, or its bars would be replaced by themselves.
  if (list != nullptr && list != this) {
    maxSize_ = list->maxSize_;
    ScrollBar* bars[2][2] = {{&vScroll_, &list->vScroll_}, {&hScroll_, &list->hScroll_}};
    for (auto& pair : bars) {
      if (pair[1]->GetHandle() == 0) continue;
      pair[0]->Assign(pair[1]);
      // The bars are embedded in each list, so copying their state is not enough: the window
      // manager and this window's child entries must also point to this list's own bars.
      ListManager().ReplaceWindow(pair[1], pair[0]);
      ReplaceChildEntry(pair[1], pair[0]);
    }
    const Size client = ClientSize();
    // A zero in maxSize_ means unset. With a client area of 200 by 100, a height of 0 takes both
    // values from it, while 0 by 300 becomes 200 by 300.
    if (maxSize_.cy == 0) {
      maxSize_ = client;
    } else if (maxSize_.cx == 0) {
      maxSize_.cx = client.cx;
    }
    if (hScroll_.GetHandle() != 0) hScroll_.ShowWindow(1);
    textColor_ = list->textColor_;
    selectionColor_ = list->selectionColor_;
    focusColor_ = list->focusColor_;
    selectTextColor_ = list->selectTextColor_;
  }
  OnMove();
}

void ListBox::OnMove() {
  Window::OnMove();
  // The visible range and the bars depend on the client size. The items are not measured again
  // here, so their widths and wrapping stay as the last Relayout left them.
  UpdateVisibleEnd();
  UpdateScrollBars();
}

std::int32_t ListBox::UpdateDepth(std::int32_t next) {
  // The list takes two depth values for itself before the base class continues: given 10, items
  // use 10, highlights 11, and Window goes on from 12.
  itemDepth_ = next;
  highlightDepth_ = next + 1;
  return Window::UpdateDepth(next + 2);
}

}  // namespace gui
