#pragma once
// A bitmap font as stored in "Fonts/<name>.fnt": the glyph texture, one rectangle per glyph in
// texture coordinates, and two levels of tables from a 16-bit character code to its glyph. Fonts are
// made beforehand by the font tool (the save side here) and only read by the game.
//
// Lookups never leave the tables: a character above 0xFFFF, a table number past the tables or a glyph
// index past the glyphs all give glyph 0, the box for missing characters. A file without glyphs is
// refused on reading, so glyph 0 always exists in a loaded font.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/RenderFwd.h"
#include "Foundation/common/ArchiveFwd.h"
#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContext.h"

namespace render {

class FontResource {
 public:
  static constexpr unsigned ClassVersion = 1;
  using Table = std::array<std::uint16_t, 256>;

  TexturePtr Texture;
  float SizeFactor = 1.0f;
  std::vector<math::vec4> Glyphs;  // left, top, right, bottom in texture coordinates
  Table MainTable{};
  std::vector<Table> Tables;
  std::wstring TTF = L"Unknown";
  int TTFSize = 0;
  int TTFStyle = 0;

  FontResource();
  ~FontResource();
  FontResource(const FontResource&);
  FontResource& operator=(const FontResource&);

  // The glyph rectangle of the character (glyph 0 for anything the tables do not reach).
  const math::vec4& Glyph(std::uint32_t character) const;
  float GlyphWidth(std::uint32_t character) const {
    const math::vec4& g = Glyph(character);
    return (g.z - g.x) * SizeFactor;
  }
  float LineHeight() const { return Glyphs.empty() ? 0.0f : (Glyphs[0].w - Glyphs[0].y) * SizeFactor; }
  float SpaceWidth() const { return GlyphWidth(32); }

  template <class Archive>
  void serialize(Archive& ar, unsigned version);
};

// Reads "<name>.fnt" of the folder as the archive's item "FontResource". Raises the archive's or the
// file system's error, naming the file, for a missing, damaged or newer file.
void LoadFontResource(FontResource& font, const std::wstring& name, const poly::PolyContext& folder);
// Writes the font as "<name>.fnt" of the folder (the font tool and tests).
void SaveFontResource(const FontResource& font, const std::wstring& name, const poly::PolyContext& folder);

}  // namespace render
