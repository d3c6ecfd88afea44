#pragma once
// A text laid out in lines that fit a width in a named font, aligned left, right or justified, and
// drawn a range of lines at a time, clipped: the mission objective texts. Continuation lines of a
// paragraph lose their leading spaces and are justified; the last line of a paragraph is not.
#include <cstdint>
#include <string>
#include <vector>

#include "Gui/GuiTypes.h"

namespace gui {

class TextLayout {
 public:
  enum Alignment : std::int32_t { AlignLeft = 0, AlignRight = 1, AlignHalfRight = 2, AlignJustify = 3 };

  struct Piece {
    std::wstring text;
    std::int32_t x = 0;
  };
  struct Line {
    std::vector<Piece> pieces;
    std::int32_t y = 0;
  };

  TextLayout();

  void SetText(const std::wstring& text, const std::wstring& font, std::int32_t width, std::int32_t alignment);
  // Draws lines from `first` (clamped into the lines), `count` of them (all when negative), one line
  // height apart from the rectangle's top, stopping once below its bottom; returns the y below the last
  // line drawn.
  std::int32_t Draw(std::uint32_t color, const Rect& rect, float depth, const Rect& clip, std::int32_t first,
                    std::int32_t count) const;

  std::int32_t GetLineHeight() const { return lineHeight_; }
  std::int32_t GetLineCount() const { return static_cast<std::int32_t>(lines_.size()); }
  std::int32_t GetHeight() const { return lineHeight_ * GetLineCount(); }
  const std::vector<Line>& GetLines() const { return lines_; }

 private:
  void Layout();
  void AddLine(const std::wstring& text, std::int32_t y, bool trimLeading, bool justify);
  void Justify(const std::wstring& text, Line& line) const;
  std::int32_t Width(const std::wstring& text) const;

  std::wstring text_;
  std::wstring font_;
  std::int32_t lineHeight_ = 0;
  std::int32_t alignment_ = AlignLeft;
  std::int32_t width_ = 0;
  std::vector<Line> lines_;
};

}  // namespace gui
