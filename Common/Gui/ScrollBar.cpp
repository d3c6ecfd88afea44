/*
 * Implements three controls: a bar with two arrows, a track and a thumb; a slider over a range of
 * floats; and a list of image and text items. Their handlers turn mouse and timer messages into
 * client points, change the position, value or selection, and tell the parent through
 * NotifyParent. The thumbs are placed from the position or value, and Layout or Setup must run
 * before drawing and hit tests have rectangles to use. The list depends on UpdateVisible in the
 * same way: Render and HitItem use the item positions and end index it leaves behind.
 */
#include "Gui/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "Engine/render/Renderer.h"
#include "Gui/BufferPool.h"
#include "Gui/WindowManager.h"
#include "Input/GameAction.h"

namespace gui {

namespace {

WindowManager& RangeManager() { return WindowManager::Instance(); }

// One textured part of a control: its rectangle relative to the control's screen corner.
void DrawPart(const Window& window, float depthFactor, const Point& position, const Size& size,
              const TexCoords& uv) {
  const Rect& screen = window.GetWindowRect();
  const Rect rect{screen.left + position.x, screen.top + position.y, screen.left + position.x + size.cx,
                  screen.top + position.y + size.cy};
  RangeManager().GetBufferPool().AddTexturedRect(rect, static_cast<float>(window.GetDepth()) * depthFactor,
                                                 window.GetTexture(), math::vec2(uv.u0, uv.v0),
                                                 math::vec2(uv.u1, uv.v1));
}

// Both edges count as inside: a part at 10 with width 5 is hit from 10 to 15. Parts that touch
// share an edge, and the order of the tests decides which one gets it.
bool Inside(const Point& p, const Point& position, const Size& size) {
  return p.x >= position.x && p.x <= position.x + size.cx && p.y >= position.y && p.y <= position.y + size.cy;
}

Point ClientPoint(const Window& window, const Message& message) {
  Point point = message.data ? Point{message.data->x, message.data->y} : RangeManager().GetLastMousePosition();
  window.ScreenToClient(point);
  return point;
}

// An id of 0 means no timer runs, so nothing matches. A message without DefTimerData is accepted
// while a timer runs; one with it must name the same id.
bool IsOwnTimer(const Message& message, std::int32_t id) {
  const auto* timer = dynamic_cast<const DefTimerData*>(message.data.get());
  return id != 0 && (timer == nullptr || timer->timerId == id);
}

}  // namespace

// ---- ScrollBar

GUI_BEGIN_MESSAGE_MAP(ScrollBar, Window)
  GUI_MESSAGE_ENTRY(MsgCommand, ButtonNotify::Clicked, ScrollBar::FirstArrowId, ScrollBar, LineUp)
  GUI_MESSAGE_ENTRY(MsgCommand, ButtonNotify::Clicked, ScrollBar::SecondArrowId, ScrollBar, LineDown)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, ScrollBar, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, ScrollBar, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, ScrollBar, OnMouseMove)
  GUI_MESSAGE_ENTRY(MsgTimer, 0, 0, ScrollBar, OnTimer)
GUI_END_MESSAGE_MAP()

ScrollBar::ScrollBar() : first_(0.2f), second_(0.2f) {}
ScrollBar::~ScrollBar() {
  // The embedded arrows must leave the window tree before their objects go.
  for (RepeatButton* arrow : {&first_, &second_}) {
    if (arrow->GetHandle() != 0) arrow->Destroy();
  }
}

void ScrollBar::Render(float depthFactor) {
  DrawPart(*this, depthFactor, trackPosition_, trackSize_, trackCoords_);
  DrawPart(*this, depthFactor, thumbPosition_, thumbSize_, thumbCoords_);
}

void ScrollBar::Assign(Window* other) {
  Window::Assign(other);
  auto* bar = dynamic_cast<ScrollBar*>(other);
  if (bar == nullptr) return;
  trackSize_ = bar->trackSize_;
  thumbSize_ = bar->thumbSize_;
  trackPosition_ = bar->trackPosition_;
  thumbPosition_ = bar->thumbPosition_;
  button_ = bar->button_;
  thumbCoords_ = bar->thumbCoords_;
  trackCoords_ = bar->trackCoords_;
  if (bar == this) return;
  // The children came over with Window::Assign, the other bar's arrows among them: ours take their
  // places under their control ids.
  RepeatButton* arrows[2][2] = {{&first_, &bar->first_}, {&second_, &bar->second_}};
  for (auto& pair : arrows) {
    if (pair[1]->GetHandle() == 0) continue;
    pair[0]->Assign(pair[1]);
    RangeManager().ReplaceWindow(pair[1], pair[0]);
    ReplaceChildEntry(pair[1], pair[0]);
  }
}

// Call it after SetTexture, since the coordinates are worked out from the texture set now, and
// before Layout, since PlaceArrows cuts the arrow images out of button_.
void ScrollBar::Setup(const Rect& button, const Rect& thumb, const Rect& track) {
  button_ = button;
  thumbCoords_ = HalfTexelCoords(GetTexture(), thumb);
  trackCoords_ = HalfTexelCoords(GetTexture(), track);
}

// The arrows are squares as wide as the bar is thick and the track fills the space between: a
// horizontal bar of 200 by 16 gets a track from 16 with length 168. The thumb size must be set
// before UpdateThumb, which reads it.
void ScrollBar::Layout() {
  const std::int32_t w = GetRect().Width();
  const std::int32_t h = GetRect().Height();
  if (IsHorizontal()) {
    trackPosition_ = Point{h, 0};
    trackSize_ = Size{w - 2 * h, h};
    thumbSize_ = Size{ThumbLength, h};
  } else {
    trackPosition_ = Point{0, w};
    trackSize_ = Size{w, h - 2 * w};
    thumbSize_ = Size{w, ThumbLength};
  }
  UpdateThumb();
  PlaceArrows();
}

void ScrollBar::PlaceArrows() {
  const std::int32_t w = GetRect().Width();
  const std::int32_t h = GetRect().Height();
  const std::int32_t a = IsHorizontal() ? h : w;
  // Arrows from an earlier layout are destroyed first, so that Layout can run again.
  for (RepeatButton* arrow : {&first_, &second_}) {
    if (arrow->GetHandle() != 0) arrow->Destroy();
  }
  const std::uint32_t style = WindowStyle::Child | WindowStyle::Visible;
  first_.Create(style, Rect{0, 0, a, a}, this, FirstArrowId);
  const Point second = IsHorizontal() ? Point{w - a, 0} : Point{0, h - a};
  second_.Create(style, Rect{second.x, second.y, second.x + a, second.y + a}, this, SecondArrowId);
  // The halves are taken from the outer edges of the image, so an odd width leaves out the middle
  // column: 0 to 33 gives 0 to 16 and 17 to 33.
  const std::int32_t half = (button_.right - button_.left) / 2;
  first_.SetTexture(GetTexture());
  second_.SetTexture(GetTexture());
  first_.SetImageStrip(Rect{button_.left, button_.top, button_.left + half, button_.bottom});
  second_.SetImageStrip(Rect{button_.right - half, button_.top, button_.right, button_.bottom});
}

// Sets the position without telling the parent, unlike ScrollBy and ClampPos.
void ScrollBar::SetScrollPos(std::int32_t position) {
  position_ = std::min(std::max(position, minimum), maximum);
  UpdateThumb();
}

// Stops at the ends: with a range of 0 to 100, position 95 and delta 10 give 100. A range that
// fits in one page goes to minimum. The parent is told even if the position stayed the same; a
// kind of -1 sends no ScrollData.
void ScrollBar::ScrollBy(std::int32_t delta, std::int32_t kind) {
  position_ += delta;
  if (position_ < minimum || maximum - minimum <= page) {
    position_ = minimum;
  } else if (position_ > maximum) {
    position_ = maximum;
  }
  NotifyParent(NotifyScrolled, kind == -1 ? nullptr : MsgDataPtr(new ScrollData(kind)));
  UpdateThumb();
}

// The upper limit here is maximum - page, which leaves a full page to show: with 0 to 100, page 10
// and position 95 the result is 90.
void ScrollBar::ClampPos() {
  if (position_ < minimum || maximum - minimum <= page) {
    position_ = minimum;
  } else if (position_ + page > maximum) {
    position_ = maximum - page;
  }
  NotifyParent(NotifyScrolled);
}

void ScrollBar::UpdateThumb() {
  std::int32_t& length = IsHorizontal() ? thumbSize_.cx : thumbSize_.cy;
  // Nothing to scroll, so the thumb shrinks to nothing. With a page of 0 or more, this return also
  // keeps a range of 0 out of the division below.
  if (maximum - minimum <= page) {
    length = 0;
    return;
  }
  const std::int32_t track = Along(trackPosition_);
  const std::int32_t span = Length(trackSize_) - length;
  // Maps the position onto the room the thumb has: with the track at 16, span 140 and range 0 to
  // 100, position 50 gives 16 + 50 * 140 / 100 = 86.
  const std::int32_t along = track + (position_ - minimum) * span / (maximum - minimum);
  (IsHorizontal() ? thumbPosition_.x : thumbPosition_.y) = along;
  length = ThumbLength;
}

void ScrollBar::LineUp(const Message&) {
  if (position_ > minimum) {
    --position_;
    NotifyParent(NotifyScrolled, MsgDataPtr(new ScrollData(LineBack)));
  }
  UpdateThumb();
}

void ScrollBar::LineDown(const Message&) {
  if (position_ < maximum) {
    ++position_;
    NotifyParent(NotifyScrolled, MsgDataPtr(new ScrollData(LineForward)));
  }
  UpdateThumb();
}

bool ScrollBar::InTrack(const Point& p) const { return Inside(p, trackPosition_, trackSize_); }

// A point on the thumb does nothing, so the repeated calls from OnTimer stop paging once the thumb
// has reached the mouse.
void ScrollBar::PageTowards(const Point& point) {
  const std::int32_t at = Along(point);
  const std::int32_t thumb = Along(thumbPosition_);
  if (at < thumb) {
    ScrollBy(-page, PageBack);
  } else if (at >= thumb + Length(thumbSize_)) {
    ScrollBy(page, PageForward);
  }
}

void ScrollBar::OnLButtonDown(const Message& message) {
  const Point point = ClientPoint(*this, message);
  lastPoint_ = point;
  if (Inside(point, thumbPosition_, thumbSize_)) {
    SetCapture();
    dragging_ = true;
    // Remembers where the thumb was grabbed, so that it does not jump: a press at 90 on a thumb at
    // 86 gives 4, and a move to 100 puts the thumb at 96.
    grabOffset_ = Along(point) - Along(thumbPosition_);
  } else if (InTrack(point)) {
    SetCapture();
    // A timer still running must be stopped before its id is overwritten, or it could no longer be
    // killed.
    StopTrackTimer();
    // The first repeat waits three intervals; OnTimer then switches to one.
    trackTimer_ = SetTimer(3.0f * repeatInterval_);
    PageTowards(point);
  }
  Window::OnLButtonDown(message);
}

void ScrollBar::OnTimer(const Message& message) {
  // While the mouse is off the track the timer keeps running without paging, and paging resumes
  // when it comes back.
  if (!IsOwnTimer(message, trackTimer_) || !InTrack(lastPoint_)) return;
  SetTimerInterval(trackTimer_, repeatInterval_);
  PageTowards(lastPoint_);
}

void ScrollBar::OnMouseMove(const Message& message) {
  const Point point = ClientPoint(*this, message);
  // Recorded even without a drag, because OnTimer pages towards this point.
  lastPoint_ = point;
  if (!dragging_) return;
  const std::int32_t track = Along(trackPosition_);
  const std::int32_t span = Length(trackSize_) - Length(thumbSize_);
  const std::int32_t along = std::min(std::max(Along(point) - grabOffset_, track), track + std::max(span, 0));
  (IsHorizontal() ? thumbPosition_.x : thumbPosition_.y) = along;
  const std::int32_t range = maximum - minimum;
  // An empty range or a track no longer than the thumb gives the thumb no room to stand for a
  // position: the position stays, and nothing is announced (a list kept by the bar stays where it is).
  if (range <= 0 || span <= 0) return;
  // The inverse of UpdateThumb. Adding span / (2 * range), half a position's width in pixels,
  // rounds to the nearest position: with span 140 and range 10, offset 63 gives (63 + 7) * 10 /
  // 140 = 5, and 62 gives 4.
  position_ = minimum + (along - track + span / (2 * range)) * range / span;
  NotifyParent(NotifyScrolled, MsgDataPtr(new ScrollData(ThumbDragged)));
}

void ScrollBar::OnLButtonUp(const Message&) {
  dragging_ = false;
  StopTrackTimer();
  // Another window may hold the capture by now, and its capture must not be ended here.
  if (RangeManager().GetCaptureWindow() == this) ReleaseCapture();
}

void ScrollBar::StopTrackTimer() {
  if (trackTimer_ != 0) KillTimer(trackTimer_);
  trackTimer_ = 0;
}

// ---- Slider

GUI_BEGIN_MESSAGE_MAP(Slider, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Slider, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonUp, 0, 0, Slider, OnLButtonUp)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, Slider, OnMouseMove)
GUI_END_MESSAGE_MAP()

void Slider::Render(float depthFactor) {
  DrawPart(*this, depthFactor, linePosition_, lineSize_, lineCoords_);
  DrawPart(*this, depthFactor, thumbPosition_, thumbSize_, thumbCoords_);
}

// The point comes in screen coordinates. The line and the thumb count as hits, the rest of the
// window's rectangle does not.
bool Slider::HitTestMask(const Point& point) const {
  Point client = point;
  ScreenToClient(client);
  return Inside(client, thumbPosition_, thumbSize_) || Inside(client, linePosition_, lineSize_);
}

void Slider::Assign(Window* other) {
  Window::Assign(other);
  auto* slider = dynamic_cast<Slider*>(other);
  if (slider == nullptr) return;
  lineSize_ = slider->lineSize_;
  thumbSize_ = slider->thumbSize_;
  linePosition_ = slider->linePosition_;
  thumbPosition_ = slider->thumbPosition_;
  lineCoords_ = slider->lineCoords_;
  thumbCoords_ = slider->thumbCoords_;
  unitsPerPixel_ = slider->unitsPerPixel_;
  value_ = minimum_;
}

// Centres the line and puts the middle of the thumb on its start, the place of the minimum. In a
// window of 200 by 20, a horizontal line of 180 by 4 starts at 10, 8 and a thumb of 10 by 16 at 5,
// 2.
void Slider::Setup(const Size& line, const Size& thumb, const Rect& linePixels, const Rect& thumbPixels) {
  const std::int32_t w = GetRect().Width();
  const std::int32_t h = GetRect().Height();
  lineSize_ = line;
  thumbSize_ = thumb;
  linePosition_ = Point{w / 2 - line.cx / 2, h / 2 - line.cy / 2};
  const std::int32_t length = IsVertical() ? line.cy : line.cx;
  if (IsVertical()) {
    thumbPosition_ = Point{w / 2 - thumb.cx / 2, linePosition_.y - thumb.cy / 2};
  } else {
    thumbPosition_ = Point{w / 2 - line.cx / 2 - thumb.cx / 2, h / 2 - thumb.cy / 2};
  }
  // Uses the range set so far, and SetRange does not work it out again, so SetRange must come
  // before Setup. A line of length 0 would divide by zero.
  unitsPerPixel_ = length != 0 ? (maximum_ - minimum_) / static_cast<float>(length) : 0.0f;
  lineCoords_ = HalfTexelCoords(GetTexture(), linePixels);
  thumbCoords_ = HalfTexelCoords(GetTexture(), thumbPixels);
}

void Slider::SetRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

float Slider::Clamp(float value) const { return std::min(std::max(value, minimum_), maximum_); }

float Slider::Snap(float value) const {
  // A step of 0 or less has no steps to snap to.
  if (!IsStepMode() || step_ <= 0.0f) return value;
  // Rounds down to a step counted from the minimum: step 0.25 from 0 turns 0.6 into 0.5. If the
  // range is no multiple of the step, the maximum is not reached: 0 to 1 with step 0.3 ends at
  // 0.9.
  return minimum_ + std::floor((value - minimum_) / step_) * step_;
}

void Slider::SetPos(float value) {
  const float v = Snap(Clamp(value));
  // An unchanged value sends no notice, so a parent that sets the same value again from its
  // handler does not start an endless round.
  if (v == value_) return;
  value_ = v;
  UpdateThumb();
}

// The result may lie outside the range; the callers clamp it.
float Slider::ValueFromPoint(const Point& point) const {
  return static_cast<float>(Along(point) - Along(linePosition_)) * unitsPerPixel_ + minimum_;
}

// Also announces the change, so call it only after value_ has changed. The thumb is centred on the
// value: 0.5 of a 0 to 1 range, on a line of 100 starting at 10 with a thumb of 10, gives 50 + 10
// - 5 = 55.
void Slider::UpdateThumb() {
  const float range = maximum_ - minimum_;
  const std::int32_t offset =
      range != 0.0f ? static_cast<std::int32_t>((value_ - minimum_) * static_cast<float>(Length(lineSize_)) / range)
                    : 0;
  (IsVertical() ? thumbPosition_.y : thumbPosition_.x) = offset + Along(linePosition_) - Length(thumbSize_) / 2;
  NotifyParent(NotifyChanged);
}

// In step mode, towards moves one step in the target's direction; without it the value goes
// straight to the target's step. From 20, with step 10 and minimum 0, a target of 57 gives 30 or
// 50.
void Slider::StepTo(float value, bool towards) {
  float v = Clamp(value);
  if (IsStepMode() && step_ > 0.0f) {
    const std::int32_t target = static_cast<std::int32_t>((v - minimum_) / step_);
    std::int32_t k = target;
    if (towards) {
      const std::int32_t current = static_cast<std::int32_t>((value_ - minimum_) / step_);
      k = target < current ? current - 1 : (target > current ? current + 1 : target);
    }
    v = static_cast<float>(k) * step_ + minimum_;
  }
  if (v == value_) return;
  value_ = v;
  UpdateThumb();
}

bool Slider::InLine(const Point& point) const { return Inside(point, linePosition_, lineSize_); }

bool Slider::BesideThumb(const Point& point) const {
  const std::int32_t at = Along(point);
  const std::int32_t thumb = Along(thumbPosition_);
  return at < thumb || at > thumb + Length(thumbSize_);
}

void Slider::OnLButtonDown(const Message& message) {
  const Point point = ClientPoint(*this, message);
  lastPoint_ = point;
  SetCapture();
  bool beside = false;
  // In step mode a press beside the thumb steps towards the mouse and starts no drag. Any other
  // press takes the value to the mouse and starts dragging.
  if (IsStepMode() && BesideThumb(point)) {
    beside = true;
    if (InLine(point)) {
      StopTimer();
      timerId_ = SetTimer(3.0f * repeatInterval_);
    }
  }
  StepTo(ValueFromPoint(point), beside);
  dragging_ = !beside;
  NotifyParent(NotifyPressed);
  Window::OnLButtonDown(message);
}

void Slider::OnTimer(const Message& message) {
  if (!IsOwnTimer(message, timerId_) || !InLine(lastPoint_)) return;
  // Worked out again at each tick: once the thumb is under the mouse, stepping ends and the button
  // still held begins to drag.
  const bool beside = IsStepMode() && BesideThumb(lastPoint_);
  StepTo(ValueFromPoint(lastPoint_), beside);
  dragging_ = !beside;
  SetTimerInterval(timerId_, repeatInterval_);
}

void Slider::OnMouseMove(const Message& message) {
  lastPoint_ = ClientPoint(*this, message);
  if (RangeManager().GetFocusWindow() != this || !dragging_) return;
  const float v = Snap(Clamp(ValueFromPoint(lastPoint_)));
  if (v == value_) return;
  value_ = v;
  UpdateThumb();
}

void Slider::OnLButtonUp(const Message&) {
  dragging_ = false;
  if (RangeManager().GetCaptureWindow() == this) ReleaseCapture();
  StopTimer();
  // Sent last, so the drag, capture and timer have ended when the parent hears of it.
  NotifyParent(NotifyReleased);
}

void Slider::StopTimer() {
  if (timerId_ != 0) KillTimer(timerId_);
  timerId_ = 0;
}

// ---- ScrollList

GUI_BEGIN_MESSAGE_MAP(ScrollList, Window)
  GUI_MESSAGE_ENTRY(MsgMouseMove, 0, 0, ScrollList, OnMouseMove)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, ScrollList, OnLButtonDown)
  GUI_MESSAGE_ENTRY(MsgLButtonDblClk, 0, 0, ScrollList, OnLButtonDblClk)
GUI_END_MESSAGE_MAP()

ScrollList::ScrollList() = default;

ScrollList::~ScrollList() {
  items.clear();
  images.clear();
}

Size ScrollList::ImageSize(const Item& item) const {
  if (item.image < 0 || item.image >= static_cast<std::int32_t>(images.size())) return Size{};
  const StateImage& image = images[static_cast<std::size_t>(item.image)];
  return Size{image.GetCellWidth(), image.GetCellHeight()};
}

// Lays out the items from firstVisible and sets endVisible_ to one past the last that fits whole.
// With room for 100 and items of 40, they start at 0, 40 and 80; the third would end at 120, so
// two are visible. It must run again when the items, images or firstVisible change.
void ScrollList::UpdateVisible() {
  endVisible_ = firstVisible;
  if (firstVisible < 0 || firstVisible >= static_cast<std::int32_t>(items.size())) return;
  const bool vertical = (GetStyle() & StyleVertical) != 0;
  const Rect& offset = GetClientOffset();
  const std::int32_t room = vertical ? GetRect().Height() - offset.top - offset.bottom
                                     : GetRect().Width() - offset.left - offset.right;
  std::int32_t s = 0;
  for (std::int32_t i = firstVisible; i < static_cast<std::int32_t>(items.size()); ++i) {
    Item& item = items[static_cast<std::size_t>(i)];
    const Size size = ImageSize(item);
    item.position = vertical ? Point{0, s} : Point{s, 0};
    s += vertical ? size.cy : size.cx;
    if (s > room) {
      endVisible_ = i;
      return;
    }
    endVisible_ = i + 1;
  }
}

// Tests the visible range alone, since positions outside it may be left from an earlier layout. A
// miss gives -1, and on an edge shared by two items the earlier one wins. The size check covers
// items removed since UpdateVisible.
std::int32_t ScrollList::HitItem(const Point& client) const {
  for (std::int32_t i = std::max(firstVisible, 0); i < endVisible_ && i < static_cast<std::int32_t>(items.size());
       ++i) {
    const Item& item = items[static_cast<std::size_t>(i)];
    if (Inside(client, item.position, ImageSize(item))) return i;
  }
  return -1;
}

// Also false for -1, so SetBit can take the result of HitItem unchecked.
bool ScrollList::Usable(std::int32_t index) const {
  return index >= 0 && index < static_cast<std::int32_t>(items.size()) &&
         (items[static_cast<std::size_t>(index)].state & ItemDisabled) == 0;
}

void ScrollList::SetBit(std::int32_t index, std::uint32_t bit, bool on) {
  if (!Usable(index)) return;
  std::uint32_t& state = items[static_cast<std::size_t>(index)].state;
  state = on ? (state | bit) : (state & ~bit);
}

void ScrollList::SetItemSelected(std::int32_t index, bool selected) { SetBit(index, ItemSelected, selected); }

void ScrollList::SetRangeSelected(std::int32_t first, std::int32_t end, bool selected) {
  for (std::int32_t i = first; i < end; ++i) SetItemSelected(i, selected);
}

void ScrollList::Render(float depthFactor) {
  Point origin;
  ClientToScreen(origin);
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  render::Renderer* renderer = render::GetRenderer();
  for (std::int32_t i = std::max(firstVisible, 0); i < endVisible_ && i < static_cast<std::int32_t>(items.size());
       ++i) {
    const Item& item = items[static_cast<std::size_t>(i)];
    // A disabled item that was selected or hovered before shows as disabled.
    const int state = item.state > 4 ? 4 : static_cast<int>(item.state);
    const Point at{origin.x + item.position.x, origin.y + item.position.y};
    if (item.image >= 0 && item.image < static_cast<std::int32_t>(images.size())) {
      images[static_cast<std::size_t>(item.image)].Draw(at, z, state);
    }
    if (!item.text.empty() && renderer != nullptr) {
      renderer->DrawTextDepth(item.text, at.x + item.textOffset.x + 1, at.y + item.textOffset.y + 1, z,
                              textColors[state].ToARGB());
    }
  }
}

void ScrollList::Assign(Window* other) {
  Window::Assign(other);
  if (auto* list = dynamic_cast<ScrollList*>(other)) {
    for (int i = 0; i < 5; ++i) textColors[i] = list->textColors[i];
  }
}

void ScrollList::OnMouseHover(bool entered) {
  // OnMouseMove clears the old mark only at the next move it gets, so leaving the window must
  // clear it here.
  if (!entered) SetBit(hovered_, ItemHover, false);
}

void ScrollList::OnMove() {
  Window::OnMove();
  UpdateVisible();
}

void ScrollList::OnDestroy() {
  items.clear();
  images.clear();
  Window::OnDestroy();
}

Point ScrollList::ToClient(const Message& message) const { return ClientPoint(*this, message); }

void ScrollList::OnLButtonDown(const Message& message) {
  const std::int32_t index = HitItem(ToClient(message));
  const auto* mouse = dynamic_cast<const DefMouseData*>(message.data.get());
  const std::uint32_t flags = mouse != nullptr ? mouse->flags : 0;
  if ((GetStyle() & StyleMultiSelect) != 0) {
    if ((flags & static_cast<std::uint32_t>(input::ActionFlagCtrl)) != 0) {
      if (index != -1) {
        const bool selected = (items[static_cast<std::size_t>(index)].state & ItemSelected) != 0;
        SetItemSelected(index, !selected);
      }
    } else if ((flags & static_cast<std::uint32_t>(input::ActionFlagShift)) != 0 && anchor_ != -1 && index != -1) {
      SetRangeSelected(0, static_cast<std::int32_t>(items.size()), false);
      // Works in both directions: anchor 5 and a click on 2 select 2 to 5. The + 1 is needed
      // because the end is exclusive.
      SetRangeSelected(std::min(anchor_, index), std::max(anchor_, index) + 1, true);
    } else {
      SetRangeSelected(0, static_cast<std::int32_t>(items.size()), false);
      // A miss gives -1, which SetBit ignores, so a plain click on empty space just clears the
      // selection.
      SetItemSelected(index, true);
    }
  } else {
    SetItemSelected(anchor_, false);
    SetItemSelected(index, true);
  }
  // A Shift click moves the anchor too, so the next Shift range starts at the latest click. After
  // a miss the anchor is -1, and a Shift click then acts as a plain one.
  anchor_ = index;
  NotifyParent(NotifyClicked);
}

void ScrollList::OnLButtonDblClk(const Message& message) {
  anchor_ = HitItem(ToClient(message));
  NotifyParent(NotifyDoubleClicked);
}

void ScrollList::OnMouseMove(const Message& message) {
  if ((GetStyle() & StyleHoverTracking) == 0) return;
  SetBit(hovered_, ItemHover, false);
  hovered_ = HitItem(ToClient(message));
  SetBit(hovered_, ItemHover, true);
}

}  // namespace gui
