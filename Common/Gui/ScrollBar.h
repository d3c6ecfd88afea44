#pragma once
// The range controls. A scroll bar holds an integer position between a minimum and a maximum, moved by
// its two repeating arrows, by page clicks on its track and by dragging its thumb; list boxes and
// multi-line labels read it. A slider holds a float value set by dragging a thumb along a line or, in
// step mode, by stepping towards a click. A scroll list shows a run of image items side by side or
// stacked, with hover, selection and multi-selection. Each tells its parent through Command codes.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/math/Color.h"
#include "Gui/Button.h"
#include "Gui/StateImage.h"
#include "Gui/Window.h"

namespace gui {

class ScrollBar : public Window {
 public:
  enum : std::uint32_t { StyleHorizontal = 0x100000 };
  enum : std::int32_t { NotifyScrolled = 10, FirstArrowId = 2, SecondArrowId = 3, ThumbLength = 10 };
  // What moved the position, in the data of the Scrolled notification.
  enum ScrollKind : std::int32_t { LineBack = 0, LineForward = 1, PageBack = 2, PageForward = 3, ThumbDragged = 4 };

  class ScrollData : public BaseMsgData {
   public:
    explicit ScrollData(std::int32_t k) : kind(k) {}
    std::int32_t kind = 0;
  };

  ScrollBar();
  ~ScrollBar() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnLButtonDown(const Message& message) override;
  void OnTimer(const Message& message) override;
  void OnMouseMove(const Message& message) override;
  virtual void LineUp(const Message& message);
  virtual void LineDown(const Message& message);
  virtual void OnLButtonUp(const Message& message);

  // The arrows' strip stays in pixels (left half the first arrow, right half the second); the thumb
  // and track become texture coordinates of the window texture.
  void Setup(const Rect& button, const Rect& thumb, const Rect& track);
  // Track and thumb from the window's size, the thumb placed, the arrows made.
  void Layout();
  void SetScrollPos(std::int32_t position);
  std::int32_t GetScrollPos() const { return position_; }
  // Moves by the delta, clamped into the range; notifies with the kind (none for -1).
  void ScrollBy(std::int32_t delta, std::int32_t kind);
  // Keeps a whole page inside the range after the owner changed it; notifies without data.
  void ClampPos();
  void UpdateThumb();

  // Owners write the range and page directly, then ClampPos or UpdateThumb.
  std::int32_t minimum = 0;
  std::int32_t maximum = 40;
  std::int32_t page = 5;

  bool IsHorizontal() const { return (GetStyle() & StyleHorizontal) != 0; }
  const Point& GetThumbPosition() const { return thumbPosition_; }  // For tests.
  const Size& GetThumbSize() const { return thumbSize_; }  // For tests.
  const Point& GetTrackPosition() const { return trackPosition_; }  // For tests.
  const Size& GetTrackSize() const { return trackSize_; }  // For tests.
  bool IsDragging() const { return dragging_; }
  std::int32_t GetTrackTimer() const { return trackTimer_; }  // For tests.
  RepeatButton& GetFirstArrow() { return first_; }  // For tests.
  RepeatButton& GetSecondArrow() { return second_; }  // For tests.

 private:
  void PlaceArrows();
  void PageTowards(const Point& point);
  // Along the bar's axis.
  std::int32_t Along(const Point& p) const { return IsHorizontal() ? p.x : p.y; }
  std::int32_t Length(const Size& s) const { return IsHorizontal() ? s.cx : s.cy; }
  bool InTrack(const Point& p) const;
  void StopTrackTimer();

  Rect button_;
  TexCoords thumbCoords_;
  TexCoords trackCoords_;
  Size trackSize_;
  Size thumbSize_;
  RepeatButton first_;
  RepeatButton second_;
  Point trackPosition_;
  Point thumbPosition_;
  std::int32_t position_ = 0;
  std::int32_t grabOffset_ = 0;
  bool dragging_ = false;
  float repeatInterval_ = 0.2f;
  std::int32_t trackTimer_ = 0;
  Point lastPoint_;
};

class Slider : public Window {
 public:
  enum : std::uint32_t { StyleVertical = 0x200000, StyleStep = 0x400000 };
  enum : std::int32_t { NotifyPressed = 11, NotifyChanged = 12, NotifyReleased = 13 };

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  bool HitTestMask(const Point& point) const override;
  void Assign(Window* other) override;
  void OnLButtonDown(const Message& message) override;
  void OnTimer(const Message& message) override;
  void OnMouseMove(const Message& message) override;
  virtual void OnLButtonUp(const Message& message);

  // The line centred in the slider, the thumb at its start; the range must be set first.
  void Setup(const Size& line, const Size& thumb, const Rect& linePixels, const Rect& thumbPixels);
  void SetRange(float minimum, float maximum);
  void SetStep(float step) { step_ = step; }  // For tests.
  void SetPos(float value);
  float GetPos() const { return value_; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  const Point& GetThumbPosition() const { return thumbPosition_; }  // For tests.
  std::int32_t GetTimerId() const { return timerId_; }
  bool IsDragging() const { return dragging_; }

 private:
  bool IsVertical() const { return (GetStyle() & StyleVertical) != 0; }
  bool IsStepMode() const { return (GetStyle() & StyleStep) != 0; }
  std::int32_t Along(const Point& p) const { return IsVertical() ? p.y : p.x; }
  std::int32_t Length(const Size& s) const { return IsVertical() ? s.cy : s.cx; }
  float ValueFromPoint(const Point& point) const;
  float Clamp(float value) const;
  // The value snapped down onto the steps.
  float Snap(float value) const;
  void UpdateThumb();
  void StepTo(float value, bool towards);
  bool InLine(const Point& point) const;
  bool BesideThumb(const Point& point) const;
  void StopTimer();

  float minimum_ = 0.0f;
  float maximum_ = 100.0f;
  float value_ = 0.0f;
  float step_ = 1.0f;
  bool dragging_ = false;
  Size lineSize_;
  Size thumbSize_;
  Point linePosition_;
  Point thumbPosition_;
  Point lastPoint_;
  float repeatInterval_ = 0.2f;
  std::int32_t timerId_ = 0;
  TexCoords lineCoords_;
  TexCoords thumbCoords_;
  float unitsPerPixel_ = 0.0f;
};

class ScrollList : public Window {
 public:
  enum : std::uint32_t { StyleMultiSelect = 0x100000, StyleVertical = 0x200000, StyleHoverTracking = 0x400000 };
  enum : std::uint32_t { ItemHover = 0x1, ItemSelected = 0x2, ItemDisabled = 0x4 };
  enum : std::int32_t { NotifyClicked = 5, NotifyDoubleClicked = 6 };

  struct Item {
    std::int32_t image = 0;
    std::wstring text;
    std::uint32_t state = 0;
    Point textOffset;
    Point position;  // in the client area, set by UpdateVisible
  };

  ScrollList();
  ~ScrollList() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnMouseHover(bool entered) override;
  void OnMove() override;
  void OnDestroy() override;
  void OnLButtonDown(const Message& message) override;
  void OnMouseMove(const Message& message) override;
  virtual void OnLButtonDblClk(const Message& message);

  // Places the items from the first visible one until one no longer fits the client area.
  void UpdateVisible();
  std::int32_t HitItem(const Point& client) const;
  void SetItemSelected(std::int32_t index, bool selected);
  void SetRangeSelected(std::int32_t first, std::int32_t end, bool selected);

  // Filled by the owner directly.
  math::color4 textColors[5];
  std::vector<StateImage> images;
  std::vector<Item> items;
  std::int32_t firstVisible = 0;

  std::int32_t GetEndVisible() const { return endVisible_; }
  std::int32_t GetAnchor() const { return anchor_; }
  std::int32_t GetHovered() const { return hovered_; }  // For tests.

 private:
  Size ImageSize(const Item& item) const;
  bool Usable(std::int32_t index) const;
  void SetBit(std::int32_t index, std::uint32_t bit, bool on);
  Point ToClient(const Message& message) const;

  std::int32_t endVisible_ = 0;
  std::int32_t anchor_ = -1;
  std::int32_t hovered_ = -1;
};

}  // namespace gui
