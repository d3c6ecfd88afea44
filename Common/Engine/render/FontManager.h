#pragma once
// Text of the whole game is queued per font while a frame is built and drawn once per frame, font by
// font, at the end of the scene. The font manager keeps the fonts by name with their queues; the back
// end's TextDrawImpl draws a queue's glyphs.
//
// For now a font is its name and its queue: fonts are not read from their files yet, so measuring
// gives no size and wrapping leaves the text as it is.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Foundation/math/Vector.h"

namespace render {

struct TextClipRect {
  float Left = 0.0f;
  float Top = 0.0f;
  float Right = 0.0f;
  float Bottom = 0.0f;
};

// One queued text.
struct TextItem {
  std::wstring Text;
  math::vec3 Position;  // pixels; z is the depth handed to the vertices
  std::uint32_t Color = 0;  // ARGB
  TextClipRect Clip;
  bool Unclipped = true;
};

class Font {
 public:
  std::vector<TextItem> Queue;
};

// The back end's glyph drawer; the base draws nothing.
class TextDrawImpl {
 public:
  virtual ~TextDrawImpl();
  virtual void Begin(Font& font);
  virtual void End();
  virtual void DrawText(const std::wstring& text, const math::vec3& position, std::uint32_t color);
  virtual void DrawTextClipped(const std::wstring& text, const math::vec3& position, const TextClipRect& clip,
                               std::uint32_t color);
};

class FontManager {
 public:
  static constexpr const wchar_t* DefaultFont = L"Default";

  // Empties the fonts and enters "Default".
  void LoadDefault();
  // The font of the name, entered on first use.
  Font& GetFont(const std::wstring& name);
  Font& GetDrawFont(const std::wstring& name) { return GetFont(name); }

  // Queues the text on the font unclipped; an empty text queues nothing. True in both cases.
  bool DrawText(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                std::uint32_t color);
  // Queues the text clipped to the rectangle; an empty text queues nothing.
  void DrawTextClipped(const std::wstring& text, const std::wstring& font, const math::vec3& position,
                       const TextClipRect& clip, std::uint32_t color);
  // The text's size in pixels, truncated.
  void GetTextExtent(const std::wstring& text, const std::wstring& font, int& width, int& height);
  // The text with break characters inserted where a line would pass the width; returns the height.
  int WrapText(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
               wchar_t breakCharacter);

  // Draws each font's queue with the drawer, fonts in name order, and empties the queues drawn.
  // Without a drawer nothing happens.
  void Flush(TextDrawImpl* drawer);
  // Empties every queue without drawing: for back ends that never draw text.
  void DiscardQueued();
  // The number of texts queued on all fonts.
  std::size_t QueuedCount() const;
  std::size_t FontCount() const { return fonts_.size(); }

 private:
  std::map<std::wstring, Font> fonts_;
};

}  // namespace render
