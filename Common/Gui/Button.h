#pragma once
// The push-button family. ButtonBase turns mouse presses and releases into a press/click protocol and
// draws one of five state images cut from the window texture with its caption; the leaves decide what a
// press and a click mean: a plain click, a toggle that stays pushed, a repeat while held, a cycle through
// item images. Parents hear of it through Command notifications; the controls play no sounds.
#include <cstdint>
#include <vector>

#include "Foundation/math/Color.h"
#include "Gui/StateImage.h"
#include "Gui/Window.h"

namespace gui {

// The notification codes buttons send to their parent.
struct ButtonNotify {
  enum : std::int32_t {
    Clicked = 0,
    DoubleClicked = 1,
    Pushed = 2,    // a fixed button left pushed by a click
    Released = 3,  // a fixed button left released by a click
    Changed = 4,   // a fixed button's or a check control's state changed
  };
};

// Where a text of the size goes inside a box by the alignment bits of the style word: left, right or
// centred across, top, bottom or centred down (halves rounded toward zero).
Point AlignOffset(std::uint32_t style, std::int32_t boxWidth, std::int32_t boxHeight, std::int32_t textWidth,
                  std::int32_t textHeight);

// The texture coordinates of a pixel rectangle of the texture, with half-texel offsets; 0 along an axis
// of size 0 (a texture without implementation).
TexCoords HalfTexelCoords(const render::TexturePtr& texture, const Rect& pixels);

class ButtonBase : public Window {
 public:
  // Bits of the state word; the two together number the image (0 normal, 1 hover, 2 pushed, 3 both).
  enum : std::uint32_t { StateHover = 0x1, StatePushed = 0x2, StateDisabledRequest = 0x4 };
  static constexpr int DisabledImage = 4;

  struct StateRecord {
    math::color4 color{0.0f, 0.0f, 0.0f, 0.0f};  // caption colour
    TexCoords coords;
  };

  ButtonBase();
  ~ButtonBase() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  bool OnCreate() override;
  void OnCaptionChanged() override;
  void OnMouseHover(bool entered) override;
  void OnMove() override;
  void OnDestroy() override;
  // Takes the capture and activates the chain up to the top-level window without taking the focus.
  void OnLButtonDown(const Message& message) override;

  // True clears a disabled request, false disables (both through SetState).
  virtual void Enable(bool enable);
  // Ends the press made on this button (which holds the capture from it): a click over it, else the
  // press is cancelled. A release without such a press, the end of a drag begun elsewhere, does nothing.
  virtual void OnLButtonUp(const Message& message);
  virtual void OnLButtonDblClk(const Message& message);
  virtual bool IsClicked() const;
  virtual void Press();
  virtual void OnClicked();
  // The press ended outside the button: the mouse-over window is found again at the point.
  virtual void CancelPress(const Point& point);

  // Five state images side by side in the pixel rectangle of the window texture: normal, hover, pushed,
  // pushed and hovered, disabled.
  void SetImageStrip(const Rect& pixels);
  // The disabled request (0x4) goes to the Disabled style and never stays in the word; the hover bit
  // follows the mouse-over window, whatever the value says.
  void SetState(std::uint32_t state);
  std::uint32_t GetState() const { return state_; }
  bool IsPushed() const { return (state_ & StatePushed) != 0; }
  StateRecord& GetStateRecord(int index) { return records_[static_cast<std::size_t>(index)]; }
  const StateRecord& GetStateRecord(int index) const { return records_[static_cast<std::size_t>(index)]; }
  const Point& GetCaptionPosition() const { return captionPosition_; }  // For tests.

 protected:
  void SetPushed(bool pushed);
  void UpdateCaptionPosition();
  bool IsMouseOver() const;

  Point captionPosition_;
  StateRecord records_[5];
  std::uint32_t state_ = 0;
};

class Button : public ButtonBase {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void OnClicked() override;
};

// A toggle: every press flips it, and it stays so.
class FixedButton : public ButtonBase {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  bool IsClicked() const override;
  void Press() override;
  void OnClicked() override;
  void CancelPress(const Point& point) override;

  // Pushed or released without the mouse; with notify the parent hears Changed when the bit changed.
  void Check(bool notify);
  void Uncheck(bool notify);

 private:
  bool changed_ = false;
};

// Notifies Clicked on the press and then again every interval while held over it; the first repeat
// waits three intervals.
class RepeatButton : public ButtonBase {
 public:
  explicit RepeatButton(float interval = 0.2f) : interval_(interval) {}

  GUI_DECLARE_MESSAGE_MAP()
  void OnMouseHover(bool entered) override;
  void OnTimer(const Message& message) override;
  void Press() override;
  void OnClicked() override;
  void CancelPress(const Point& point) override;

  float GetInterval() const { return interval_; }
  void SetInterval(float interval) { interval_ = interval; }
  std::int32_t GetTimerId() const { return timerId_; }

 private:
  void StopRepeat();

  std::int32_t timerId_ = 0;
  float interval_;
};

// Cycles through its items on every click, showing the current item's image.
class MultiButton : public ButtonBase {
 public:
  struct Item {
    std::int32_t id = 0;
    std::int32_t image = 0;
  };

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnClicked() override;

  // Returns the new item's index.
  std::int32_t AddItem(std::int32_t id, const StateImage& image);
  std::int32_t InsertItem(std::int32_t position, std::int32_t id, std::int32_t image);
  const std::vector<Item>& GetItems() const { return items_; }
  const std::vector<StateImage>& GetImages() const { return images_; }
  std::int32_t GetCurrentItem() const { return current_; }  // For tests.

 private:
  std::vector<StateImage> images_;
  std::vector<Item> items_;
  std::int32_t current_ = 0;
};

// Shows the selected one of several items; the left button steps forward, the right one back.
class CheckControl : public Window {
 public:
  struct Item {
    TexCoords coords[3];  // normal, hover, disabled
  };

  CheckControl();
  ~CheckControl() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnLButtonDown(const Message& message) override;
  void OnRButtonDown(const Message& message) override;
  virtual void OnLButtonUp(const Message& message);
  virtual void OnRButtonUp(const Message& message);

  void SetItemCount(std::int32_t count);
  // Three images side by side in the pixel rectangle of the window texture; index -1 sets the mixed
  // record shown while nothing is selected. An index past the items is ignored.
  void SetItemCoords(std::int32_t index, const Rect& pixels);
  // Negative selects nothing (-1); an index past the items is ignored.
  void SetCheckedItem(std::int32_t index);
  std::int32_t GetCheckedItem() const { return selected_; }
  std::int32_t GetItemCount() const { return static_cast<std::int32_t>(items_.size()); }  // For tests.
  const Item& GetMixed() const { return mixed_; }  // For tests.
  const std::vector<Item>& GetItemRecords() const { return items_; }  // For tests.

 private:
  // Ends the press made on the control (releasing its capture) and says whether the mouse is still over
  // it; a release whose press was made elsewhere ends nothing and says no.
  bool EndClick();

  std::vector<Item> items_;
  Item mixed_;
  std::int32_t selected_ = 0;
};

}  // namespace gui
