#pragma once
// One input of the font target, also replayed by the renderer tests: the bytes as a font file
// ("FontResource", binary) on the global renderer (the null one). A font that loads must answer a
// glyph inside its glyph list for every character, inside the tables or not.
#include <cstdint>
#include <string>

#include "Engine/render/FontResource.h"
#include "Engine/render/Texture.h"
#include "RecordReaders.h"

namespace fuzz {

inline volatile float fontSink;

inline void UseLoadedFont(const render::FontResource& font) {
  if (font.Glyphs.empty()) Finding("a font without glyphs loaded");
  for (std::uint32_t c : {0u, 32u, 65u, 255u, 256u, 0x1234u, 0xFFFFu, 0x10000u, 0x10FFFFu, 0xFFFFFFFFu}) {
    const math::vec4& glyph = font.Glyph(c);
    if (&glyph < font.Glyphs.data() || &glyph >= font.Glyphs.data() + font.Glyphs.size())
      Finding("a character measured outside the glyph list");
    fontSink = font.GlyphWidth(c);
  }
  for (std::uint32_t c = 0; c < 0x10000u; c += 97) fontSink = font.GlyphWidth(c);
  fontSink = font.LineHeight() + font.SpaceWidth();
}

inline void ReadFontFile(const std::string& bytes) {
  render::FontResource font;
  if (Read<common::BinaryIArchiveFile>(bytes, "FontResource", font)) UseLoadedFont(font);
}

}  // namespace fuzz
