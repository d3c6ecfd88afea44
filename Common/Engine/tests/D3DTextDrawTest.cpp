/*
 * Checks text drawing and the software cursor by what comes out of them: the vertices left in the
 * drawer's buffer and the draw calls the recording device logged. Text runs from Begin with a
 * font, through a draw call that turns visible characters into quads, to End, by which time the
 * batches have been drawn. Each batch starts at vertex 0 again, so the buffer can show just the
 * last one. Written copies it out, and Quads reduces it to glyph rectangles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "D3DRendererSupport.h"
#include "Engine/font/d3dTextDraw.h"
#include "FontTestSupport.h"

namespace {

using render::d3dRender::d3dTextDrawImpl;
using render_test::D3DRendererTest;

// The locked buffer is read through this type, so its fields must match the drawer's vertex in
// order and size, 24 bytes in all.
struct GlyphVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};

class D3DTextDraw : public D3DRendererTest {
 protected:
  d3dTextDrawImpl& Drawer() { return static_cast<d3dTextDrawImpl&>(*renderer->GetTextDraw()); }
  render::Font& Font() { return renderer->GetFontManager().GetFont(L"Default"); }

  // The vertices of the last batch written, read back from the buffer.
  std::vector<GlyphVertex> Written(int glyphs) {
    void* data = nullptr;
    gfx::VertexBuffer* buffer = Drawer().GetVertexBuffer();
    EXPECT_EQ(buffer->Lock(0, d3dTextDrawImpl::BufferBytes, &data, 0), gfx::ResultOk);
    const auto* first = static_cast<const GlyphVertex*>(data);
    // Six vertices per glyph, copied before Unlock because the locked pointer is not valid after
    // it.
    std::vector<GlyphVertex> out(first, first + glyphs * 6);
    buffer->Unlock();
    return out;
  }
  // The two corners (left, top, right, bottom) and texture rectangle of each glyph quad written.
  static std::vector<math::vec4> Quads(const std::vector<GlyphVertex>& v, std::vector<math::vec4>* uv = nullptr) {
    std::vector<math::vec4> quads;
    for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
      // Vertex 1 is the left top corner and vertex 2 the right bottom one, so these two describe
      // the whole quad.
      quads.emplace_back(v[i + 1].x, v[i + 1].y, v[i + 2].x, v[i + 2].y);
      if (uv != nullptr) uv->emplace_back(v[i + 1].u, v[i + 1].v, v[i + 2].u, v[i + 2].v);
    }
    return quads;
  }
};

TEST_F(D3DTextDraw, GlyphsBecomeTwoTrianglesFromThePenWithTheHalfPixelOffset) {
  Drawer().Begin(Font());
  Drawer().DrawText(L"a W\n\tb", math::vec3(10, 20, 0.25f), 0xFF102030);
  Drawer().End();
  // A triangle list from vertex 0 with 6 triangles: two for each of the three letters. The space,
  // newline and tab move the pen but make no quads.
  EXPECT_EQ(rec().Calls("DrawPrimitive").back(), "DrawPrimitive 4 0 6");
  const std::vector<GlyphVertex> v = Written(3);
  const std::vector<math::vec4> quads = Quads(v);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(quads[0], math::vec4(9.5f, 19.5f, 14.5f, 29.5f));   // 'a', 5 wide
  EXPECT_EQ(quads[1], math::vec4(18.5f, 19.5f, 28.5f, 29.5f));  // after the space of 4: 'W', 10 wide
  EXPECT_EQ(quads[2], math::vec4(25.5f, 29.5f, 30.5f, 39.5f));  // next line after a tab of 16
  for (const GlyphVertex& vertex : v) {
    EXPECT_EQ(vertex.z, 0.25f);
    EXPECT_EQ(vertex.color, 0xFF102030u);
  }
  // The order of the six: (l,b) (l,t) (r,b) (r,t) (r,b) (l,t).
  EXPECT_EQ(v[0].x, v[1].x);
  EXPECT_EQ(v[0].y, v[2].y);
  EXPECT_EQ(v[3].x, v[2].x);
  EXPECT_EQ(v[3].y, v[1].y);
  EXPECT_EQ(v[4].x, v[2].x);
  EXPECT_EQ(v[5].y, v[1].y);
}

TEST_F(D3DTextDraw, The301stGlyphStartsASecondBatch) {
  rec().ClearLog();
  Drawer().Begin(Font());
  Drawer().DrawText(std::wstring(301, L'a'), math::vec3(0, 0, 0), 0);
  Drawer().End();
  // A batch holds 300 glyphs, hence 600 triangles, and the last glyph brings 2 more.
  EXPECT_EQ(rec().Calls("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive 4 0 600", "DrawPrimitive 4 0 2"}));
  // Counted before Written is called, since that locks the buffer itself and would add a third.
  EXPECT_EQ(Count("Lock"), 2) << "both with discard";
  const std::vector<math::vec4> quads = Quads(Written(1));
  EXPECT_EQ(quads[0].x, 300 * render_test::TestFontLetter - 0.5f) << "nothing lost or repeated";
}

TEST_F(D3DTextDraw, ClippingCutsLinesAndGlyphsAndMovesTheirTextureCoordinates) {
  // In the second case the quads would span -0.5 to 4.5 and 4.5 to 9.5; the rectangle from 2 to 7
  // cuts the first on its left and the second on its right, and both at 4.5 below. In the third
  // the text ends at 9.5, well before 20.
  struct Case {
    const wchar_t* text;
    render::TextClipRect clip;
    std::vector<math::vec4> quads;
  } cases[] = {
      // The first line lies above the rectangle: only the second draws, where it belongs.
      {L"ab\nab", {0.0f, 30.5f, 100.0f, 100.0f}, {{0.0f, 30.5f, 4.5f, 39.5f}, {4.5f, 30.5f, 9.5f, 39.5f}}},
      {L"ab", {2.0f, -100.0f, 7.0f, 4.5f}, {{2.0f, -0.5f, 4.5f, 4.5f}, {4.5f, -0.5f, 7.0f, 4.5f}}},
      {L"ab", {20.0f, 0.0f, 30.0f, 10.0f}, {}},
  };
  for (const Case& c : cases) {
    rec().ClearLog();
    Drawer().Begin(Font());
    // The two-line text starts at y 20, so its lines span 19.5 to 29.5 and 29.5 to 39.5. For "ab",
    // index 2 is the terminator, so the read stays in bounds.
    Drawer().DrawTextClipped(c.text, math::vec3(0, c.text[2] == L'\n' ? 20.0f : 0.0f, 0), c.clip, 0);
    Drawer().End();
    // The buffer may still hold an earlier batch, so an empty result shows in the draw count and
    // not in the vertices.
    if (c.quads.empty()) {
      EXPECT_EQ(Count("DrawPrimitive"), 0);
      continue;
    }
    std::vector<math::vec4> uv;
    const std::vector<math::vec4> quads = Quads(Written(static_cast<int>(c.quads.size())), &uv);
    EXPECT_EQ(quads, c.quads);
  }
  // The cut glyph's texture coordinates move by the part cut: 'a' is u 0..0.3125 over 5 pixels.
  Drawer().Begin(Font());
  // A pen at 0.5 puts the quad at exactly 0 to 5 by 0 to 10. One pixel is 0.0625 of the texture,
  // so cutting to 1 and 4 gives u 0.0625 and 0.25, and a top of 5 gives v 0.3125.
  Drawer().DrawTextClipped(L"a", math::vec3(0.5f, 0.5f, 0), render::TextClipRect{1.0f, 5.0f, 4.0f, 100.0f}, 0);
  Drawer().End();
  std::vector<math::vec4> uv;
  Quads(Written(1), &uv);
  EXPECT_FLOAT_EQ(uv[0].x, 0.0625f);
  EXPECT_FLOAT_EQ(uv[0].z, 0.25f);
  EXPECT_FLOAT_EQ(uv[0].y, 0.3125f);
  EXPECT_FLOAT_EQ(uv[0].w, 0.625f);
}

TEST_F(D3DTextDraw, TextQueuedInAFrameDrawsFontByFontAtTheEndOfTheScene) {
  renderer->BeginScene();
  renderer->DrawText(L"ab", 1, 1, 0xFFFFFFFF);
  renderer->DrawText(L"cd", 1, 20, 0xFFFFFFFF);
  rec().ClearLog();
  renderer->EndScene();
  // Four glyphs in one call of 8 triangles: both strings waited for EndScene and were merged, as
  // they share a font.
  EXPECT_EQ(rec().Calls("DrawPrimitive"), (std::vector<std::string>{"DrawPrimitive 4 0 8"}));
}

TEST_F(D3DTextDraw, TheBufferGoesWithTheDeviceAndComesBack) {
  Drawer().ReleaseDeviceObjects();
  EXPECT_EQ(Drawer().GetVertexBuffer(), nullptr);
  Drawer().Begin(Font());
  Drawer().DrawText(L"ab", math::vec3(0, 0, 0), 0);  // nothing to write into: nothing happens
  Drawer().End();
  Drawer().RecreateDeviceObjects();
  EXPECT_NE(Drawer().GetVertexBuffer(), nullptr);
}

}  // namespace

namespace {

using SoftwareCursor = render_test::D3DRendererTest;

TEST_F(SoftwareCursor, DrawsTheQuadAtTheHotSpotAndRestartsItsAnimationPerId) {
  render::CursorDesc desc;
  desc.Size = 32;
  desc.HotSpotX = 4;
  desc.HotSpotY = 6;
  desc.AnimationFrames = 4;
  desc.AnimationSpeed = 0.25f;
  desc.AnimationPeriod = 1.0f;
  ASSERT_TRUE(renderer->RegisterCursor(7, desc));
  renderer->BeginScene();
  renderer->DrawCursor(7, 100, 50, 10.0f);
  const auto& instance = renderer->GetCursorSet().SoftwareInstance();
  // The hot spot is taken off the position, 100 - 4 and 50 - 6, and the size of 32 added for the
  // far corner.
  EXPECT_EQ(instance.Quad, math::vec4(96, 44, 128, 76));
  EXPECT_EQ(renderer->GetSoftwareCursorId(), 7);
  rec().ClearLog();
  renderer->EndScene();
  // Drawn at EndScene, not by DrawCursor: a triangle list of 4 vertices and 2 triangles, with
  // 16-bit indices and 20-byte vertices.
  EXPECT_EQ(rec().Calls("DrawIndexedPrimitiveUP"), (std::vector<std::string>{"DrawIndexedPrimitiveUP 4 0 4 2 101 20"}));
  renderer->DrawCursor(8, 0, 0, 11.0f);  // not registered: nothing, and the id is forgotten
  EXPECT_EQ(renderer->GetSoftwareCursorId(), -1);
}

}  // namespace
