#pragma once
// Tiny fonts for tests, written with the font file's save side. The glyph texture is 16 x 16, so the
// size factor 16 makes texture coordinates sixteenths of a pixel row: the box (glyph 0, also every
// character the tables miss) is 8 x 10 pixels, space 4, letters and digits 5, 'W' 10.
#include <string>

#include "Engine/render/FontResource.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"

namespace render_test {

constexpr float TestFontLine = 10.0f;
constexpr float TestFontBox = 8.0f;
constexpr float TestFontSpace = 4.0f;
constexpr float TestFontLetter = 5.0f;
constexpr float TestFontWide = 10.0f;

inline render::FontResource MakeTestFont() {
  render::FontResource font;
  font.Texture = new render::Texture(render::TextureDesc(1, 1, 16, 16, 1, 1, 1));
  font.SizeFactor = 16.0f;
  font.Glyphs = {math::vec4(0.0f, 0.0f, 0.5f, 0.625f), math::vec4(0.5f, 0.0f, 0.75f, 0.625f),
                 math::vec4(0.0f, 0.0f, 0.3125f, 0.625f), math::vec4(0.0f, 0.0f, 0.625f, 0.625f)};
  font.Tables.resize(1);
  font.Tables[0].fill(0);
  font.Tables[0][32] = 1;
  for (int c = '0'; c <= '9'; ++c) font.Tables[0][c] = 2;
  for (int c = 'a'; c <= 'z'; ++c) font.Tables[0][c] = 2;
  for (int c = 'A'; c <= 'Z'; ++c) font.Tables[0][c] = 2;
  font.Tables[0]['W'] = 3;
  font.TTF = L"Test";
  font.TTFSize = 10;
  return font;
}

// Writes the test font as "<name>.fnt" into the native folder.
inline void WriteTestFont(const std::wstring& folderRoot, const std::wstring& name,
                          const render::FontResource& font = MakeTestFont()) {
  render::SaveFontResource(font, name, poly::PolyContext(poly::PolyContext_Impl_CRT::Create(folderRoot)));
}

// Mounts "Fonts/" of the current root (made when there is none) on a folder holding the test font as
// "Default".
inline void MountTestFonts() {
  static testing_support::TempFolder folder;
  static const bool written = (WriteTestFont(folder.Root(), L"Default"), true);
  (void)written;
  if (!poly::GetRootContext()) poly::CreateRootContext();
  poly::GetRootContext()->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
}

}  // namespace render_test
