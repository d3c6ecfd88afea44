/*
 * Breaks a text into lines of positioned pieces for one font, width and alignment, then draws a
 * range of them clipped. SetText stores its input and runs Layout, which has the renderer wrap the
 * text and passes each line to AddLine for trimming and alignment; Justify spreads a line over the
 * full width. Draw only reads the stored result, so a change of input needs a new layout.
 */
#include "Gui/TextLayout.h"

#include <algorithm>

#include "Engine/render/FontManager.h"
#include "Engine/render/Renderer.h"

namespace gui {

TextLayout::TextLayout() : font_(render::FontManager::DefaultFont) { Layout(); }

void TextLayout::SetText(const std::wstring& text, const std::wstring& font, std::int32_t width,
                         std::int32_t alignment) {
  text_ = text;
  font_ = font;
  width_ = width;
  alignment_ = alignment;
  Layout();
}

std::int32_t TextLayout::Width(const std::wstring& text) const {
  int width = 0;
  int height = 0;
  if (render::Renderer* renderer = render::GetRenderer()) renderer->GetTextExtentFont(text, font_, width, height);
  return width;
}

// Without a renderer nothing can be measured, so the layout stays empty until this runs again with
// one.
void TextLayout::Layout() {
  lines_.clear();
  render::Renderer* renderer = render::GetRenderer();
  if (renderer == nullptr) {
    lineHeight_ = 0;
    return;
  }
  int width = 0;
  int height = 0;
  renderer->GetTextExtentFont(std::wstring(), font_, width, height);
  lineHeight_ = height;
  // Soft breaks come back as NUL, hard ones stay line feeds: only soft ones justify their line.
  std::wstring wrapped;
  renderer->WrapTextSimple(wrapped, text_, font_, width_, L'\0');
  std::int32_t y = 0;
  std::wstring current;
  bool trimLeading = false;
  for (const wchar_t c : wrapped) {
    if (c == L'\0' || c == L'\n') {
      AddLine(current, y, trimLeading, c == L'\0');
      y += lineHeight_;
      current.clear();
      // Spaces after a soft break are left over from wrapping and are dropped; those after a line
      // feed are kept as indentation.
      trimLeading = c == L'\0';
    } else if (c != L'\r') {
      current += c;
    }
  }
  // The last line ends in no break, so it is never justified, and a text ending in a line feed
  // gains no extra blank line.
  if (!current.empty()) AddLine(current, y, trimLeading, false);
}

void TextLayout::AddLine(const std::wstring& text, std::int32_t y, bool trimLeading, bool justify) {
  // Added before trimming, so a blank line still takes up its height although it has no pieces.
  lines_.push_back(Line{{}, y});
  Line& line = lines_.back();
  std::size_t begin = 0;
  if (trimLeading) {
    while (begin < text.size() && text[begin] == L' ') ++begin;
  }
  std::size_t end = text.size();
  while (end > begin && text[end - 1] == L' ') --end;
  if (end == begin) return;
  const std::wstring trimmed = text.substr(begin, end - begin);
  switch (alignment_) {
    case AlignRight:
      line.pieces.push_back(Piece{trimmed, width_ - Width(trimmed)});
      break;
    case AlignHalfRight:
      line.pieces.push_back(Piece{trimmed, width_ - Width(trimmed) / 2});
      break;
    case AlignJustify:
      if (justify) {
        Justify(trimmed, line);
        break;
      }
      line.pieces.push_back(Piece{trimmed, 0});
      break;
    default:
      line.pieces.push_back(Piece{trimmed, 0});
      break;
  }
}

void TextLayout::Justify(const std::wstring& text, Line& line) const {
  std::vector<std::int32_t> widths(text.size());
  std::int32_t spaces = 0;
  std::int32_t others = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    widths[i] = Width(std::wstring(1, text[i]));
    if (text[i] == L' ') {
      ++spaces;
    } else {
      others += widths[i];
    }
  }
  if (spaces > 0) {
    // The spaces' own widths are ignored. With width 100 and two words of 30 and 40, the gap is 30
    // and the second word starts at 60, ending at 100.
    const float spacing = static_cast<float>(width_ - others) / static_cast<float>(spaces);
    float x = 0.0f;
    std::wstring word;
    std::int32_t wordWidth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L' ') {
        line.pieces.push_back(Piece{word, static_cast<std::int32_t>(x)});
        x = static_cast<float>(wordWidth) + x + spacing;
        word.clear();
        wordWidth = 0;
      } else {
        word += text[i];
        wordWidth += widths[i];
      }
    }
    if (!word.empty()) line.pieces.push_back(Piece{word, static_cast<std::int32_t>(x)});
    return;
  }
  // A single character has no gaps to widen, and the division below would be by zero.
  if (text.size() < 2) {
    line.pieces.push_back(Piece{text, 0});
    return;
  }
  // Without spaces the characters themselves are spread: three of width 10 in 60 get gaps of 15
  // and start at 0, 25 and 50.
  const float spacing = static_cast<float>(width_ - others) / static_cast<float>(text.size() - 1);
  float x = 0.0f;
  for (std::size_t i = 0; i < text.size(); ++i) {
    line.pieces.push_back(Piece{std::wstring(1, text[i]), static_cast<std::int32_t>(x)});
    x += static_cast<float>(widths[i]) + spacing;
  }
}

std::int32_t TextLayout::Draw(std::uint32_t color, const Rect& rect, float depth, const Rect& clip,
                              std::int32_t first, std::int32_t count) const {
  const std::int32_t total = GetLineCount();
  if (count < 0) count = total;
  first = std::min(std::max(first, 0), total);
  // Added in 64 bits so that a huge count cannot overflow before it is cut to the total.
  const std::int32_t last = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{first} + count, total));
  std::int32_t y = rect.top;
  render::Renderer* renderer = render::GetRenderer();
  const render::TextClipRect clipRect{static_cast<float>(clip.left), static_cast<float>(clip.top),
                                      static_cast<float>(clip.right), static_cast<float>(clip.bottom)};
  for (std::int32_t i = first; i < last; ++i) {
    if (renderer != nullptr) {
      for (const Piece& piece : lines_[static_cast<std::size_t>(i)].pieces) {
        renderer->DrawTextClipped(piece.text, font_,
                                  math::vec3(static_cast<float>(rect.left + piece.x), static_cast<float>(y), depth),
                                  clipRect, color);
      }
    }
    y += lineHeight_;
    // Checked after drawing, so the last line may cross the bottom: with top 0, bottom 30 and
    // height 12, lines at 0, 12 and 24 are drawn and 36 is returned.
    if (y > rect.bottom) break;
  }
  return y;
}

}  // namespace gui
