#pragma once
// Text of the whole game is queued per font while a frame is built and drawn once per frame, font by
// font, at the end of the scene. The font manager keeps the fonts by name with their queues; the back
// end's TextDrawImpl draws a queue's glyphs.
//
// Font names come from data: they are read only from "Fonts/" of the confined root, and a name that
// could leave that folder ("..", a separator) fails like a missing file, so "Default" is used.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/render/FontResource.h"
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

class Font : public FontResource {
 public:
  Font() = default;
  explicit Font(const FontResource& resource) : FontResource(resource) {}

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

  // Empties the fonts, loads "Default" and enters it; raises common::failure "Can't load default
  // font" when it does not load.
  void LoadDefault();
  // For the null back end, which never draws text and may run without data: as LoadDefault, but
  // without a "Default" file the font is an empty one (no glyphs: every text measures 0 x 0).
  void LoadDefaultOrEmpty();
  // Empties the fonts (the back end's resources are gone); names that failed are tried again.
  void Clear() {
    fonts_.clear();
    failed_.clear();
  }
  // The font of the name, loaded on first use; a font that does not load is logged once and "Default"
  // is given instead (common::failure "Default font not found" without it). A failed name is not
  // tried again (text is drawn every frame: a missing file would be looked for and logged each time)
  // until the fonts are cleared or loaded again.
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
  // The text with break characters inserted where a line would reach the width; returns the height.
  // Every line keeps at least one character, so any width (0 and below too) ends.
  int WrapText(std::wstring& out, const std::wstring& text, const std::wstring& font, int width,
               wchar_t breakCharacter);
  // The names (without ".fnt") of the font files of "Fonts/", in listing order.
  void LoadFontFolder(std::vector<std::wstring>& names) const;

  // Measuring and wrapping on one font, in floats.
  static void MeasureText(const FontResource& font, const std::wstring& text, float& width, float& height);
  static float WrapText(const FontResource& font, std::wstring& out, const std::wstring& text, float width,
                        wchar_t breakCharacter);

  // Draws each font's queue with the drawer, fonts in name order, and empties the queues drawn.
  // Without a drawer nothing happens.
  void Flush(TextDrawImpl* drawer);
  // Empties every queue without drawing: for back ends that never draw text.
  void DiscardQueued();
  // The number of texts queued on all fonts.
  std::size_t QueuedCount() const;  // For tests.
  std::size_t FontCount() const { return fonts_.size(); }  // For tests.

 private:
  // Loads the font from "Fonts/" into the map; false (and nothing entered) when it does not load.
  bool Load(const std::wstring& name);

  std::map<std::wstring, Font> fonts_;
  // Why the last Load that failed did.
  std::wstring loadError_;
  std::set<std::wstring> failed_;
};

}  // namespace render
