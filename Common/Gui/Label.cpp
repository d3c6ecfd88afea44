/*
 * Lays out and draws static text taken from a window's caption. A caption, move or style change
 * runs UpdateLayout, which has PrepareText build the displayed text, then measures it and stores
 * its position in screen pixels. Render only draws those stored results, clipped to the client
 * area, so a change to the text or the client area needs a new layout before the next draw.
 * MultiStringLabel overrides both layout steps, so the same triggers rebuild its lines, page size
 * and scroll bar.
 */
#include "Gui/Label.h"

#include <algorithm>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"
#include "Gui/Button.h"
#include "Gui/ScrollBar.h"

namespace gui {

GUI_BEGIN_MESSAGE_MAP(Label, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Label, OnLButtonDown)
GUI_END_MESSAGE_MAP()

Label::Label() { SetKeyMask(0xffff); }
Label::~Label() = default;

void Label::Render(float depthFactor) {
  if (!IsVisible()) return;
  if ((GetStyle() & LabelStyle::Background) != 0) RenderBackground(depthFactor);
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  const Rect clip = ClientScreenRect();
  renderer->DrawTextClipped(
      displayText_, GetFontName(),
      math::vec3(static_cast<float>(textPosition_.x), static_cast<float>(textPosition_.y),
                 static_cast<float>(GetDepth()) * depthFactor),
      render::TextClipRect{static_cast<float>(clip.left), static_cast<float>(clip.top), static_cast<float>(clip.right),
                           static_cast<float>(clip.bottom)},
      color_.ToARGB());
}

void Label::Assign(Window* other) {
  Window::Assign(other);
  if (auto* label = dynamic_cast<Label*>(other)) {
    // The layout reads this window's caption, style and rectangle, so it runs after the base
    // class's part of the assignment. The colour takes no part in it and can follow.
    UpdateLayout();
    color_ = label->color_;
  }
}

void Label::OnCaptionChanged() { UpdateLayout(); }

void Label::OnMove() {
  Window::OnMove();
  // The stored text position is in screen pixels, so it goes stale when the window moves.
  UpdateLayout();
}

void Label::OnStyleChanged(std::uint32_t, std::uint32_t) { UpdateLayout(); }

void Label::OnLButtonDown(const Message&) {}

void Label::PrepareText() {
  render::Renderer* renderer = render::GetRenderer();
  // Wrapping needs the renderer's font measures; without a renderer the caption is kept unwrapped.
  if ((GetStyle() & LabelStyle::WrapText) != 0 && renderer != nullptr) {
    renderer->WrapTextSimple(displayText_, GetCaption(), GetFontName(), ClientSize().cx, L'\n');
  } else {
    displayText_ = GetCaption();
  }
}

void Label::UpdateLayout() {
  PrepareText();
  int width = 0;
  int height = 0;
  if (render::Renderer* renderer = render::GetRenderer()) {
    renderer->GetTextExtentFont(displayText_, GetFontName(), width, height);
  }
  const Size client = ClientSize();
  // The offset is in client coordinates, and ClientToScreen converts it in place. Without a
  // renderer the text counts as 0 by 0.
  Point position = AlignOffset(GetStyle(), client.cx, client.cy, width, height);
  ClientToScreen(position);
  textPosition_ = position;
}

void Label::SetBackground(bool background) {
  if (background) {
    // The first argument of ModifyStyle names the bits to clear, the second the bits to set.
    ModifyStyle(0, LabelStyle::Background);
  } else {
    ModifyStyle(LabelStyle::Background, 0);
  }
}

void Label::DrawBackground(float depthFactor) {
  if ((GetStyle() & LabelStyle::Background) != 0) RenderBackground(depthFactor);
}

Size Label::ClientSize() const {
  // The client offset holds a margin for each side, not a rectangle: a window 200 wide with left
  // 10 and right 15 leaves 175. Margins larger than the window give a negative size.
  const Rect& offset = GetClientOffset();
  return Size{GetRect().Width() - offset.left - offset.right, GetRect().Height() - offset.top - offset.bottom};
}

Rect Label::ClientScreenRect() const {
  const Size client = ClientSize();
  return ClientRectToScreen(Rect{0, 0, client.cx, client.cy});
}

// ---- MultiStringLabel

void MultiStringLabel::PrepareText() {
  lines_.clear();
  render::Renderer* renderer = render::GetRenderer();
  // Starting from the caption means that its own line feeds still split it into lines when there
  // is no renderer to wrap it.
  std::wstring wrapped = GetCaption();
  if (renderer != nullptr) renderer->WrapTextSimple(wrapped, GetCaption(), GetFontName(), ClientSize().cx, L'\n');
  displayText_ = wrapped;
  std::size_t start = 0;
  // Each line feed closes a line, even an empty one: "a\n\nb" gives "a", "" and "b". A line feed
  // at the very end adds no further line, since nothing is left after it.
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    if (wrapped[i] != L'\n') continue;
    lines_.push_back(Line{wrapped.substr(start, i - start), 0, 0});
    start = i + 1;
  }
  if (start < wrapped.size()) lines_.push_back(Line{wrapped.substr(start), 0, 0});
}

void MultiStringLabel::UpdateLayout() {
  PrepareText();
  if (lines_.empty()) return;
  render::Renderer* renderer = render::GetRenderer();
  const Size client = ClientSize();
  int width = 0;
  int height = 0;
  if (renderer != nullptr) renderer->GetTextExtentFont(std::wstring(), GetFontName(), width, height);
  // One height serves as the pitch for paging, scrolling and bottom alignment, whatever the single
  // lines measure.
  lineHeight_ = height;
  const std::int32_t count = static_cast<std::int32_t>(lines_.size());
  // Text taller than the client area is stacked from the top whatever its alignment, so that
  // scroll position 0 shows the first line. Ten lines of 20 in a height of 150 need 200 and
  // overflow.
  const bool overflow = count * lineHeight_ > client.cy;
  const std::uint32_t style = GetStyle();
  const bool top = overflow || (style & LabelStyle::WrapText) != 0;
  const bool bottom = !top && (style & LabelStyle::Background) != 0;
  std::int32_t stacked = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    Line& line = lines_[static_cast<std::size_t>(i)];
    width = 0;
    height = 0;
    if (renderer != nullptr) renderer->GetTextExtentFont(line.text, GetFontName(), width, height);
    Point position = AlignOffset(style, client.cx, client.cy, width, height);
    if (top) {
      // Top-aligned lines are stacked by their own measured heights.
      position.y = stacked;
    } else if (bottom) {
      // The block sits on the bottom of the client area, one line height apart.
      position.y = client.cy - (count - i) * lineHeight_;
    } else {
      position.y += static_cast<std::int32_t>((static_cast<float>(i) - static_cast<float>(count) / 2.0f) *
                                              static_cast<float>(lineHeight_));
    }
    stacked += height;
    ClientToScreen(position);
    line.x = position.x;
    line.y = position.y;
  }
  // Only whole lines count: a height of 150 with lines of 20 gives 7. A zero line height, as
  // without a renderer, gives an empty page instead of a division by zero.
  linesPerPage_ = lineHeight_ > 0 ? client.cy / lineHeight_ : 0;
  if (scrollBar_ != nullptr) {
    // The bar's range depends on the page size, so this comes after it. Each new layout goes back
    // to the first line.
    UpdateScrollBar();
    scrollBar_->SetScrollPos(0);
  }
}

std::int32_t MultiStringLabel::GetScrollRange() const {
  const std::int32_t range = static_cast<std::int32_t>(lines_.size()) - linesPerPage_;
  return range > 0 ? range : 0;
}

void MultiStringLabel::SetScrollBar(ScrollBar* bar) {
  scrollBar_ = bar;
  if (bar != nullptr) bar->SetParent(this, 0);
}

void MultiStringLabel::UpdateScrollBar() {
  if (scrollBar_ == nullptr) return;
  if (!IsVisible()) {
    scrollBar_->ShowWindow(1);
    return;
  }
  scrollBar_->ShowWindow(2);
  const std::int32_t range = GetScrollRange();
  scrollBar_->minimum = 0;
  if (range < 1) {
    scrollBar_->maximum = 0;
    scrollBar_->UpdateThumb();
    // The style bit and OnEnable are changed together, here and in the other branch, so that the
    // bar's state and its handler agree.
    scrollBar_->ModifyStyle(0, WindowStyle::Disabled);
    scrollBar_->OnEnable(false);
    if ((GetStyle() & LabelStyle::AutoHideScroll) != 0) scrollBar_->ShowWindow(1);
  } else {
    scrollBar_->maximum = range;
    scrollBar_->UpdateThumb();
    scrollBar_->ModifyStyle(WindowStyle::Disabled, 0);
    scrollBar_->OnEnable(true);
  }
}

void MultiStringLabel::OnShow(bool visible) {
  Label::OnShow(visible);
  UpdateScrollBar();
}

void MultiStringLabel::Render(float depthFactor) {
  if (!IsVisible()) return;
  if ((GetStyle() & LabelStyle::Background) != 0) RenderBackground(depthFactor);
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) return;
  // The scroll position counts lines, not pixels: it is the index of the first line drawn.
  const std::int32_t first = scrollBar_ != nullptr ? scrollBar_->GetScrollPos() : 0;
  const std::int32_t last = std::min(first + linesPerPage_, static_cast<std::int32_t>(lines_.size()));
  const Rect clip = ClientScreenRect();
  const render::TextClipRect clipRect{static_cast<float>(clip.left), static_cast<float>(clip.top),
                                      static_cast<float>(clip.right), static_cast<float>(clip.bottom)};
  const float z = static_cast<float>(GetDepth()) * depthFactor;
  for (std::int32_t i = std::max(first, 0); i < last; ++i) {
    const Line& line = lines_[static_cast<std::size_t>(i)];
    renderer->DrawTextClipped(
        line.text, GetFontName(),
        math::vec3(static_cast<float>(line.x), static_cast<float>(line.y - first * lineHeight_), z), clipRect,
        color_.ToARGB());
  }
}

GUI_BEGIN_MESSAGE_MAP(Picture, Window)
  GUI_MESSAGE_ENTRY(MsgLButtonDown, 0, 0, Picture, OnLButtonDown)
GUI_END_MESSAGE_MAP()

void Picture::Render(float depthFactor) { RenderBackground(depthFactor); }

void Picture::OnLButtonDown(const Message&) {}

}  // namespace gui
