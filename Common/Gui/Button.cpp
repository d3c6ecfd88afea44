/*
 * Turns mouse messages into presses and clicks for buttons and check controls, and picks the image
 * each one shows from its state. A left press takes the capture and calls Press; the release
 * counts only while that capture is still held here, and then leads to OnClicked or CancelPress,
 * which the button classes override to give a click its meaning. Strip coordinates are worked out
 * once from the texture's size at that moment, so the texture has to be set before them. The
 * caption position is likewise kept in screen pixels and has to be worked out again after a move
 * or a new caption.
 */
#include "Gui/Button.h"

#include "Engine/render/Renderer.h"
#include "Gui/BufferPool.h"
#include "Gui/WindowManager.h"

namespace gui {

namespace {

WindowManager& ControlManager() { return WindowManager::Instance(); }

// A message without data carries no point, so the manager's last mouse position stands in for it.
Point MessagePoint(const Message& message) {
  return message.data ? Point{message.data->x, message.data->y} : ControlManager().GetLastMousePosition();
}

// Column `column` of `columns` equal ones in the pixel rectangle.
TexCoords StripCell(const render::TexturePtr& texture, const Rect& pixels, int columns, int column) {
  // Integer division: a strip 103 pixels wide cut in 5 gives cells of 20, and the 3 pixels left
  // over at the right belong to no cell.
  const std::int32_t width = (pixels.right - pixels.left) / columns;
  return HalfTexelCoords(texture, Rect{pixels.left + column * width, pixels.top, pixels.left + (column + 1) * width,
                                       pixels.bottom});
}

void AddImage(const Window& window, float depthFactor, const TexCoords& uv) {
  const float z = static_cast<float>(window.GetDepth()) * depthFactor;
  ControlManager().GetBufferPool().AddTexturedRect(window.GetWindowRect(), z, window.GetTexture(),
                                            math::vec2(uv.u0, uv.v0), math::vec2(uv.u1, uv.v1));
}

// Whether a release belongs to a press made on the window: every press takes the capture, so a
// release that finds another holder, or none, ends a drag begun elsewhere.
bool PressedHere(const Window* window) { return ControlManager().GetCaptureWindow() == window; }

}  // namespace

// Both edges move by half a texel in the same direction, so the span keeps its width: pixels 0 to
// 64 of a texture 256 wide give u0 = 1/512 and u1 = 0.25 + 1/512.
TexCoords HalfTexelCoords(const render::TexturePtr& texture, const Rect& pixels) {
  const Size size = Window::GetTextureSize(texture);
  TexCoords out;
  if (size.cx > 0) {
    const float w = static_cast<float>(size.cx);
    out.u0 = static_cast<float>(pixels.left) / w + 1.0f / (2.0f * w);
    out.u1 = static_cast<float>(pixels.right) / w + 1.0f / (2.0f * w);
  }
  if (size.cy > 0) {
    const float h = static_cast<float>(size.cy);
    out.v0 = static_cast<float>(pixels.top) / h + 1.0f / (2.0f * h);
    out.v1 = static_cast<float>(pixels.bottom) / h + 1.0f / (2.0f * h);
  }
  return out;
}

// When both bits of an axis are set, left wins over right and top over bottom; with neither, the
// text is centred. A text larger than its box gets a negative offset unless it is aligned left or
// top: centring 31 in a box of 20 gives -5.
Point AlignOffset(std::uint32_t style, std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t textWidth,
                  std::int32_t textHeight) {
  Point out;
  if ((style & WindowStyle::AlignLeft) != 0) {
    out.x = 0;
  } else if ((style & WindowStyle::AlignRight) != 0) {
    out.x = boxWidth - textWidth;
  } else {
    out.x = (boxWidth - textWidth) / 2;
  }
  if ((style & WindowStyle::AlignTop) != 0) {
    out.y = 0;
  } else if ((style & WindowStyle::AlignBottom) != 0) {
    out.y = boxHeight - textHeight;
  } else {
    out.y = (boxHeight - textHeight) / 2;
  }
  return out;
}

// ---- ButtonBase

GUI_BEGIN_MESSAGE_MAP(ButtonBase, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, ButtonBase, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, ButtonBase, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgLButtonDblClk, 0, 0, ButtonBase, OnLButtonDblClk)
GUI_END_MESSAGE_MAP()

ButtonBase::ButtonBase() = default;
ButtonBase::~ButtonBase() = default;

void ButtonBase::Render(float depthFactor) {
  // Hover and pushed together give 0 to 3, which index the records directly; a disabled button
  // shows record 4 whatever its bits say.
  const int image = IsEnabled() ? static_cast<int>(state_ & (StateHover | StatePushed)) : DisabledImage;
  const StateRecord& record = records_[image];
  AddImage(*this, depthFactor, record.coords);
  render::Renderer* renderer = render::GetRenderer();
  // Without a renderer the caption is left out, but the image has already been queued in the pool.
  if (renderer == nullptr) return;
  renderer->DrawTextDepth(GetCaption(), captionPosition_.x, captionPosition_.y,
                          static_cast<float>(GetDepth()) * depthFactor, record.color.ToARGB());
}

// Takes over images and caption colours, not the state word: the copy keeps its own hover and
// pushed bits.
void ButtonBase::Assign(Window* other) {
  Window::Assign(other);
  if (auto* button = dynamic_cast<ButtonBase*>(other)) {
    for (int i = 0; i < 5; ++i) records_[i] = button->records_[i];
    UpdateCaptionPosition();
  }
}

bool ButtonBase::OnCreate() {
  UpdateCaptionPosition();
  return true;
}

void ButtonBase::OnCaptionChanged() { UpdateCaptionPosition(); }

// Changes the hover bit alone. The pushed bit survives leaving the button, so a press dragged off
// and back again still ends as a click.
void ButtonBase::OnMouseHover(bool entered) {
  if (entered) {
    state_ |= StateHover;
  } else {
    state_ &= ~static_cast<std::uint32_t>(StateHover);
  }
}

void ButtonBase::OnMove() {
  Window::OnMove();
  UpdateCaptionPosition();
}

void ButtonBase::OnDestroy() { Window::OnDestroy(); }

void ButtonBase::OnLButtonDown(const Message&) {
  SetCapture();
  // The chain up to the top-level window becomes active; the keyboard focus stays where it is.
  Window* level = this;
  // Each parent on the way up is told which child is active; the walk stops at the first window
  // that is no child or has no parent.
  while (level->IsChild() && level->GetParent() != nullptr) {
    level->GetParent()->SetActiveChild(level);
    level = level->GetParent();
  }
  if (level->IsTopLevel()) ControlManager().Activate(level);
  Press();
}

void ButtonBase::Enable(bool enable) {
  // Enabling keeps the other bits, while disabling passes the request alone and so drops the
  // pushed bit too.
  SetState(enable ? (state_ & ~static_cast<std::uint32_t>(StateDisabledRequest)) : StateDisabledRequest);
}

void ButtonBase::OnLButtonUp(const Message& message) {
  // A drag that began elsewhere and ends here neither clicks nor cancels anything: only the press
  // made on this button is ended by its release.
  if (!PressedHere(this)) return;
  // The capture goes before the click is handled, so OnClicked and the parent it notifies run
  // without it.
  Window::ReleaseCapture();
  if (IsMouseOver() && IsClicked()) {
    OnClicked();
  } else {
    CancelPress(MessagePoint(message));
  }
}

void ButtonBase::OnLButtonDblClk(const Message&) { NotifyParent(ButtonNotify::DoubleClicked); }

bool ButtonBase::IsClicked() const { return (state_ & (StatePushed | StateHover)) == (StatePushed | StateHover); }

void ButtonBase::Press() { SetPushed(true); }

void ButtonBase::OnClicked() { SetPushed(false); }

void ButtonBase::CancelPress(const Point& point) {
  SetPushed(false);
  // The hover is looked up afresh at the release point, since the mouse may be over another window
  // by now.
  ControlManager().UpdateMouseOver(point);
}

void ButtonBase::SetImageStrip(const Rect& pixels) {
  for (int i = 0; i < 5; ++i) records_[i].coords = StripCell(GetTexture(), pixels, 5, i);
}

// The request bit is turned into the window style and the hover bit is recomputed. For example,
// 0x6 with the mouse elsewhere disables the window and leaves 0x2 in the word.
void ButtonBase::SetState(std::uint32_t state) {
  if ((state & StateDisabledRequest) != 0) {
    ModifyStyle(0, WindowStyle::Disabled);
    OnEnable(false);
    state &= ~static_cast<std::uint32_t>(StateHover | StateDisabledRequest);
  } else {
    ModifyStyle(WindowStyle::Disabled, 0);
    OnEnable(true);
    state &= ~static_cast<std::uint32_t>(StateHover);
  }
  state_ = state;
  if (IsMouseOver()) state_ |= StateHover;
}

void ButtonBase::SetPushed(bool pushed) {
  if (pushed) {
    state_ |= StatePushed;
  } else {
    state_ &= ~static_cast<std::uint32_t>(StatePushed);
  }
}

// Has to run after anything that changes the caption, its extent or the window's place, because
// Render uses the stored result as it is. Without a renderer the extent counts as 0 by 0, so a
// centred caption would start in the middle of the box.
void ButtonBase::UpdateCaptionPosition() {
  int width = 0;
  int height = 0;
  if (render::Renderer* renderer = render::GetRenderer()) renderer->GetTextExtent(GetCaption(), width, height);
  // Aligned in the whole window, placed from the client area's corner.
  Point position = AlignOffset(GetStyle(), GetRect().Width(), GetRect().Height(), width, height);
  ClientToScreen(position);
  captionPosition_ = position;
}

bool ButtonBase::IsMouseOver() const { return ControlManager().GetMouseOverWindow() == this; }

// ---- Button

GUI_BEGIN_MESSAGE_MAP(Button, ButtonBase)
GUI_END_MESSAGE_MAP()

void Button::OnClicked() {
  // Released before the notification, so the parent's handler already sees the button up.
  SetPushed(false);
  NotifyParent(ButtonNotify::Clicked);
}

// ---- FixedButton

GUI_BEGIN_MESSAGE_MAP(FixedButton, ButtonBase)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, FixedButton, OnLButtonUp)
GUI_END_MESSAGE_MAP()

bool FixedButton::IsClicked() const { return changed_; }

// The flip happens on the press, not on the release. The second press clears the pushed bit, so
// the base's test for a click would miss it; changed_ marks the click instead.
void FixedButton::Press() {
  SetPushed(!IsPushed());
  changed_ = true;
}

// The parent hears two codes in this order: Changed, then Pushed or Released according to the
// state the press left.
void FixedButton::OnClicked() {
  NotifyParent(ButtonNotify::Changed);
  NotifyParent(IsPushed() ? ButtonNotify::Pushed : ButtonNotify::Released);
  changed_ = false;
}

// A second flip brings back the state from before the press, and the parent hears nothing.
void FixedButton::CancelPress(const Point&) { SetPushed(!IsPushed()); }

// Does nothing on a button already pushed, so no notification goes out then. Only Changed is sent,
// not Pushed as after a click.
void FixedButton::Check(bool notify) {
  if (IsPushed()) return;
  SetPushed(true);
  changed_ = true;
  if (notify) NotifyParent(ButtonNotify::Changed);
}

void FixedButton::Uncheck(bool notify) {
  if (!IsPushed()) return;
  SetPushed(false);
  changed_ = false;
  if (notify) NotifyParent(ButtonNotify::Changed);
}

// ---- RepeatButton

GUI_BEGIN_MESSAGE_MAP(RepeatButton, ButtonBase)
  GUI_MESSAGE_ENTRY(MsgTimer, 0, 0, RepeatButton, OnTimer)
GUI_END_MESSAGE_MAP()

void RepeatButton::OnMouseHover(bool entered) {
  // While the button is held, leaving it stops the repeat; coming back notifies at once and goes
  // on at the plain interval, without the longer first wait.
  if (IsPushed()) {
    if (entered) {
      NotifyParent(ButtonNotify::Clicked);
      StopRepeat();
      timerId_ = SetTimer(interval_);
    } else {
      StopRepeat();
    }
  }
  ButtonBase::OnMouseHover(entered);
}

void RepeatButton::OnTimer(const Message& message) {
  const auto* timer = dynamic_cast<const DefTimerData*>(message.data.get());
  // Ticks of other timers are ignored; a message without timer data is let through.
  if (timer != nullptr && timer->timerId != timerId_) return;
  if (!IsMouseOver()) return;
  // Ends the long first wait: with an interval of 0.2 the first tick comes after 0.6, the
  // following ones 0.2 apart.
  SetTimerInterval(timerId_, interval_);
  NotifyParent(ButtonNotify::Clicked);
}

void RepeatButton::Press() {
  SetPushed(true);
  // An earlier timer has to be killed before its id is overwritten, or it could no longer be
  // stopped.
  StopRepeat();
  timerId_ = SetTimer(3.0f * interval_);
  NotifyParent(ButtonNotify::Clicked);
}

// Sends no notification, because Press has already sent Clicked.
void RepeatButton::OnClicked() {
  SetPushed(false);
  StopRepeat();
}

void RepeatButton::CancelPress(const Point& point) {
  StopRepeat();
  ButtonBase::CancelPress(point);
}

// Id 0 means that no timer runs, so a repeated call does nothing.
void RepeatButton::StopRepeat() {
  if (timerId_ != 0) KillTimer(timerId_);
  timerId_ = 0;
}

// ---- MultiButton

GUI_BEGIN_MESSAGE_MAP(MultiButton, ButtonBase)
GUI_END_MESSAGE_MAP()

void MultiButton::Render(float depthFactor) {
  // Nothing is drawn without a current item, or when the item's image number lies outside images_,
  // which InsertItem does not check.
  if (current_ < 0 || current_ >= static_cast<std::int32_t>(items_.size())) return;
  const std::int32_t image = items_[static_cast<std::size_t>(current_)].image;
  if (image < 0 || image >= static_cast<std::int32_t>(images_.size())) return;
  Point corner;
  ClientToScreen(corner);
  images_[static_cast<std::size_t>(image)].Draw(corner, static_cast<float>(GetDepth()) * depthFactor,
                                                static_cast<int>(state_ & (StateHover | StatePushed)));
}

void MultiButton::Assign(Window* other) {
  Window::Assign(other);
  if (auto* multi = dynamic_cast<MultiButton*>(other)) {
    items_ = multi->items_;
    images_ = multi->images_;
  }
}

void MultiButton::OnClicked() {
  // Without items there is nothing to cycle or announce; the press still ends.
  if (!items_.empty()) {
    // Steps before announcing, so the broadcast carries the id of the item now shown. With three
    // items the index runs 0, 1, 2, 0.
    current_ = current_ + 1 < static_cast<std::int32_t>(items_.size()) ? current_ + 1 : 0;
    ControlManager().PostBroadcast(items_[static_cast<std::size_t>(current_)].id);
    NotifyParent(ButtonNotify::Clicked);
  }
  SetPushed(false);
}

std::int32_t MultiButton::AddItem(std::int32_t id, const StateImage& image) {
  images_.push_back(image);
  // Items name their image by index, so several may share one, and inserting an item leaves the
  // image numbers valid.
  items_.push_back(Item{id, static_cast<std::int32_t>(images_.size()) - 1});
  return static_cast<std::int32_t>(items_.size()) - 1;
}

std::int32_t MultiButton::InsertItem(std::int32_t position, std::int32_t id, std::int32_t image) {
  const std::int32_t count = static_cast<std::int32_t>(items_.size());
  // A position outside the list is clamped: with 3 items, -2 inserts at 0 and 9 appends at 3.
  const std::int32_t at = position < 0 ? 0 : (position > count ? count : position);
  items_.insert(items_.begin() + at, Item{id, image});
  return at;
}

// ---- CheckControl

GUI_BEGIN_MESSAGE_MAP(CheckControl, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, CheckControl, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, CheckControl, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgRButtonUp, 0, 0, CheckControl, OnRButtonUp)
  GUI_MESSAGE_ENTRY(MsgRButtonDown, 0, 0, CheckControl, OnRButtonDown)
GUI_END_MESSAGE_MAP()

CheckControl::CheckControl() = default;
CheckControl::~CheckControl() = default;

void CheckControl::Render(float depthFactor) {
  // Disabled takes precedence over hover.
  const int state = !IsEnabled() ? 2 : (ControlManager().GetMouseOverWindow() == this ? 1 : 0);
  const Item* item = &mixed_;
  if (selected_ >= 0 && selected_ < static_cast<std::int32_t>(items_.size())) {
    item = &items_[static_cast<std::size_t>(selected_)];
  } else if (selected_ >= 0) {
    // Selected past the items (a click on a control without any): nothing to show.
    return;
  }
  AddImage(*this, depthFactor, item->coords[state]);
}

void CheckControl::Assign(Window* other) {
  Window::Assign(other);
  if (auto* check = dynamic_cast<CheckControl*>(other)) {
    items_ = check->items_;
    mixed_ = check->mixed_;
  }
}

void CheckControl::OnLButtonDown(const Message& message) {
  Window::OnLButtonDown(message);
  // The capture marks the press as made here; EndClick looks for it on release.
  SetCapture();
}

void CheckControl::OnRButtonDown(const Message& message) {
  Window::OnRButtonDown(message);
  SetCapture();
}

bool CheckControl::EndClick() {
  // A release whose press was made elsewhere (a drag ending over the control) steps nothing.
  if (!PressedHere(this)) return false;
  Window::ReleaseCapture();
  return ControlManager().GetMouseOverWindow() == this;
}

void CheckControl::OnLButtonUp(const Message&) {
  if (!EndClick()) return;
  const std::int32_t count = static_cast<std::int32_t>(items_.size());
  // With three items the steps go 0, 1, 2, 0, and from the mixed state (-1) to 0. Without items
  // the result is 0, for which Render draws nothing.
  selected_ = selected_ < 0 || selected_ + 1 >= count ? 0 : selected_ + 1;
  NotifyParent(ButtonNotify::Changed);
}

void CheckControl::OnRButtonUp(const Message&) {
  if (!EndClick()) return;
  // Both 0 and the mixed state step back to the last item; without items the result is -1, which
  // shows the mixed image.
  selected_ = selected_ > 0 ? selected_ - 1 : static_cast<std::int32_t>(items_.size()) - 1;
  NotifyParent(ButtonNotify::Changed);
}

// Items that remain keep their coordinates, and a negative count empties the list. The selection
// is left alone, even if it now lies past the end.
void CheckControl::SetItemCount(std::int32_t count) { items_.resize(count > 0 ? static_cast<std::size_t>(count) : 0); }

void CheckControl::SetItemCoords(std::int32_t index, const Rect& pixels) {
  Item* item = nullptr;
  if (index == -1) {
    item = &mixed_;
  } else if (index >= 0 && index < static_cast<std::int32_t>(items_.size())) {
    item = &items_[static_cast<std::size_t>(index)];
  }
  if (item == nullptr) return;
  for (int i = 0; i < 3; ++i) item->coords[i] = StripCell(GetTexture(), pixels, 3, i);
}

// Sends no Changed notification, unlike a click.
void CheckControl::SetCheckedItem(std::int32_t index) {
  if (index < 0) {
    selected_ = -1;
  } else if (index < static_cast<std::int32_t>(items_.size())) {
    selected_ = index;
  }
}

}  // namespace gui
