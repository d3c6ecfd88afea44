// The game's bitmap fonts, rasterised from DejaVu Sans with FreeType into a square A8R8G8B8 atlas:
// white texels with the glyph coverage in alpha. Each glyph's rectangle is one full line high and as
// wide as its advance, so the drawer lays glyphs side by side with no further metrics. Glyph 0 is a
// full-height box standing for every character the font lacks.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/render/FontResource.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "SampleData.h"

namespace sampledata {
namespace {

constexpr const char* FontFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct AtlasTooSmall {};

struct FontSpec {
  const wchar_t* name;
  int pixels;
};

// Every font the game and the GUI resources name: "Default", the status panel's numbers and the unit
// groups' numbers ("arial_08"), the paused text ("arial_20"); their point sizes at 96 dots an inch.
constexpr FontSpec SampleFonts[] = {{L"Default", 14}, {L"arial_08", 11}, {L"arial_20", 27}};

class FreeTypeFace {
 public:
  FreeTypeFace(const char* path, int pixels) {
    if (FT_Init_FreeType(&library_) != 0) throw SampleDataError("FreeType does not start");
    if (FT_New_Face(library_, path, 0, &face_) != 0) {
      FT_Done_FreeType(library_);
      throw SampleDataError(std::string("cannot open the font face ") + path);
    }
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
  }
  ~FreeTypeFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  FT_Face operator->() const { return face_; }
  FT_Face get() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The characters of the sample fonts: printable ASCII, Latin-1 and Latin Extended-A.
std::vector<std::uint32_t> FontCharacters() {
  std::vector<std::uint32_t> characters;
  for (std::uint32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
  for (std::uint32_t c = 0xA0; c < 0x180; ++c) characters.push_back(c);
  return characters;
}

// The glyphs of the font laid out in a square atlas of the side: false when they do not fit.
render::FontResource RasteriseFont(const FontSpec& spec, int size);

// The font in the smallest square atlas, of a power of two from 256 pixels, that holds its glyphs.
render::FontResource RasteriseFont(const FontSpec& spec) {
  for (int size = 256; size <= 2048; size *= 2) {
    try {
      return RasteriseFont(spec, size);
    } catch (const AtlasTooSmall&) {
    }
  }
  throw SampleDataError("the font atlas is too small");
}

render::FontResource RasteriseFont(const FontSpec& spec, int size) {
  const FreeTypeFace face(FontFace, spec.pixels);
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int lineHeight = static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
  const std::vector<std::uint32_t> characters = FontCharacters();

  struct Cell {
    int x, y, width;
  };
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size) * size, 0);
  std::vector<Cell> cells;
  int penX = 0;
  int penY = 0;
  auto place = [&](int width) {
    if (penX + width > size) {
      penX = 0;
      penY += lineHeight + 1;
    }
    if (penY + lineHeight > size) throw AtlasTooSmall();
    cells.push_back(Cell{penX, penY, width});
    penX += width + 1;
    return cells.back();
  };

  // Glyph 0: the box.
  const int boxWidth = std::max(3, spec.pixels * 3 / 5);
  const Cell box = place(boxWidth);
  for (int y = 1; y < lineHeight - 1; ++y) {
    for (int x = 1; x < boxWidth - 1; ++x) {
      const bool edge = y == 1 || y == lineHeight - 2 || x == 1 || x == boxWidth - 2;
      if (edge) alpha[static_cast<std::size_t>(box.y + y) * size + box.x + x] = 255;
    }
  }

  render::FontResource font;
  font.Tables.resize(1);
  for (std::uint32_t c : characters) {
    if (FT_Load_Char(face.get(), c, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    const int advance = std::max(1, static_cast<int>((slot->advance.x + 32) >> 6));
    const Cell cell = place(advance);
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = ascender - slot->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= lineHeight) continue;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int x = slot->bitmap_left + static_cast<int>(column);
        if (x < 0 || x >= advance) continue;
        std::uint8_t& texel = alpha[static_cast<std::size_t>(cell.y + y) * size + cell.x + x];
        texel = std::max(texel, bitmap.buffer[row * bitmap.pitch + column]);
      }
    }
    const std::uint32_t table = c >> 8;
    if (font.MainTable[table] == 0 && table != 0) {
      font.MainTable[table] = static_cast<std::uint16_t>(font.Tables.size());
      font.Tables.emplace_back();
    }
    font.Tables[font.MainTable[table]][c & 0xFF] = static_cast<std::uint16_t>(cells.size() - 1);
  }
  // Table 0 must not give its glyphs to high bytes that have no table of their own.
  for (std::size_t high = 1; high < font.MainTable.size(); ++high) {
    if (font.MainTable[high] == 0) font.MainTable[high] = static_cast<std::uint16_t>(font.Tables.size());
  }
  font.Tables.emplace_back();  // all glyph 0: the high bytes the font lacks

  const float scale = 1.0f / static_cast<float>(size);
  for (const Cell& cell : cells) {
    font.Glyphs.emplace_back(static_cast<float>(cell.x) * scale, static_cast<float>(cell.y) * scale,
                             static_cast<float>(cell.x + cell.width) * scale,
                             static_cast<float>(cell.y + lineHeight) * scale);
  }
  font.SizeFactor = static_cast<float>(size);
  font.TTF = L"DejaVu Sans";
  font.TTFSize = spec.pixels;
  font.TTFStyle = 0;

  font.Texture = new render::Texture(
      render::TextureDesc(render::TexturePlain, render::UsageDynamic, size, size, 1, 1, render::FormatA8R8G8B8));
  auto& data = static_cast<render::_DynamicTextureData&>(*font.Texture->GetData());
  auto& texels = data.Levels[0].Surfaces[0].Data;
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    texels[i * 4 + 0] = 255;
    texels[i * 4 + 1] = 255;
    texels[i * 4 + 2] = 255;
    texels[i * 4 + 3] = alpha[i];
  }
  return font;
}

void WriteSampleFonts(const Output& output) {
  output.Mount(L"Fonts/", "Media/Fonts");
  const poly::PolyContext folder = poly::PolyContext().GetSubContext(L"Fonts/");
  for (const FontSpec& spec : SampleFonts) {
    const render::FontResource font = RasteriseFont(spec);
    render::SaveFontResource(font, spec.name, folder);
    render::FontResource read;
    render::LoadFontResource(read, spec.name, folder);
    if (read.Glyphs.size() != font.Glyphs.size() || read.Tables != font.Tables || read.LineHeight() <= 0.0f) {
      throw SampleDataError("the font reads back wrong");
    }
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("fonts", WriteSampleFonts);

}  // namespace sampledata
