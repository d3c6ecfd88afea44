#pragma once
// The static display controls: a label shows its caption in one colour and font, aligned in its client
// area, optionally wrapped to the client width and over its background; a picture only draws its
// texture. Both swallow the left button press, so a click on them neither focuses them nor reaches the
// parent.
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/math/Color.h"
#include "Gui/Window.h"

namespace gui {

class ScrollBar;

// A label's own style bits. They share their values with the vertical alignment bits: a wrapping label
// is top-aligned, one with a background bottom-aligned, one with both centred.
struct LabelStyle {
  enum : std::uint32_t {
    WrapText = 0x40000,
    Background = 0x80000,
    AutoHideScroll = 0x100000,
  };
};

class Label : public Window {
 public:
  Label();
  ~Label() override;

  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void Assign(Window* other) override;
  void OnCaptionChanged() override;
  void OnMove() override;
  void OnStyleChanged(std::uint32_t oldStyle, std::uint32_t newStyle) override;
  void OnLButtonDown(const Message& message) override;

  // Prepares the text, measures it in the window's font and places it in the client area.
  virtual void UpdateLayout();
  // The caption as drawn: itself, or wrapped to the client width with line feeds.
  virtual void PrepareText();

  void SetColor(const math::color4& color) { color_ = color; }
  const math::color4& GetColor() const { return color_; }
  void SetBackground(bool background);
  // The background only when the label has one: for screens that draw labels themselves.
  void DrawBackground(float depthFactor);
  const std::wstring& GetDisplayText() const { return displayText_; }  // For tests.
  const Point& GetTextPosition() const { return textPosition_; }  // For tests.

 protected:
  // The client area's size: the window less the client offset's margins.
  Size ClientSize() const;
  // The client rectangle in screen pixels, as the clip rectangle of the text.
  Rect ClientScreenRect() const;

  std::wstring displayText_;
  math::color4 color_{1.0f, 1.0f, 1.0f, 1.0f};
  Point textPosition_;
};

// A long caption laid out as separate lines, scrolled by an attached scroll bar: message boxes and the
// objective description.
class MultiStringLabel : public Label {
 public:
  struct Line {
    std::wstring text;
    std::int32_t x = 0;  // screen position before scrolling
    std::int32_t y = 0;
  };

  void Render(float depthFactor) override;
  void OnShow(bool visible) override;
  void UpdateLayout() override;
  // Always wraps, whatever the WrapText bit, and splits the wrapped caption into lines.
  void PrepareText() override;
  // The lines that do not fit a page: the scroll bar's maximum.
  virtual std::int32_t GetScrollRange() const;

  // The bar becomes the label's child with control id 0; none only forgets the bar.
  void SetScrollBar(ScrollBar* bar);
  // Shows or hides, ranges and enables the bar by the lines that do not fit.
  void UpdateScrollBar();
  const std::vector<Line>& GetLines() const { return lines_; }
  std::int32_t GetLinesPerPage() const { return linesPerPage_; }
  std::int32_t GetLineHeight() const { return lineHeight_; }
  ScrollBar* GetScrollBar() const { return scrollBar_; }

 protected:
  // For labels that lay their text out themselves but keep the page and the bar here.
  void SetLinesPerPage(std::int32_t lines) { linesPerPage_ = lines; }

 private:
  std::vector<Line> lines_;
  std::int32_t linesPerPage_ = 0;
  std::int32_t lineHeight_ = 0;
  ScrollBar* scrollBar_ = nullptr;
};

class Picture : public Window {
 public:
  GUI_DECLARE_MESSAGE_MAP()
  void Render(float depthFactor) override;
  void OnLButtonDown(const Message& message) override;
};

}  // namespace gui
