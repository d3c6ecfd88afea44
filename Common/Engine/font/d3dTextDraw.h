#pragma once
// The main renderer's glyph drawer: each glyph becomes two screen-space triangles written into one
// dynamic vertex buffer of 300 glyphs, locked with discard and drawn whenever it fills and at the end
// of a font, so the font effect and its texture are set once per font per frame. Clipped text cuts
// lines and glyphs at the rectangle, moving their texture coordinates by the same fraction.
#include "Engine/d3dRenderer/d3dDeviceContext.h"
#include "Engine/render/Effect.h"
#include "Engine/render/EffectNames.h"
#include "Engine/render/FontManager.h"

namespace render {
namespace d3dRender {

class d3dRenderer;

// The font effect: screen-space glyph quads of one texture ("tFontTexture"), modulated by the
// vertex colour.
class d3dFontEffect : public BasicEffect, public TLHelper {
 public:
  static constexpr const wchar_t* RegistryName = names::FontEffect.registryName;
  static constexpr const wchar_t* EffectFile = names::FontEffect.effectFile;
  static constexpr int Priority = 10000;

  explicit d3dFontEffect(EffectImplPtr impl);
  // Technique 0 and the view's screen-space parameters; the pass count.
  int Begin() override;
  int GetPriority() const override { return Priority; }
  std::wstring GetResourceName() const override { return RegistryName; }
  int TextureParameter() const { return texture_; }

 private:
  int texture_;
};

class d3dTextDrawImpl : public TextDrawImpl {
 public:
  // 1800 vertices of position, colour and one texture set: room for 300 glyphs.
  static constexpr unsigned VertexBytes = 24;
  static constexpr unsigned BatchGlyphs = 300;
  static constexpr unsigned BufferBytes = BatchGlyphs * 6 * VertexBytes;

  // Makes the device objects at once; the font effect is obtained at the first Begin.
  d3dTextDrawImpl(d3dRenderer& renderer, d3dDeviceContextPtr context);
  ~d3dTextDrawImpl() override;

  void Begin(Font& font) override;
  void End() override;
  void DrawText(const std::wstring& text, const math::vec3& position, std::uint32_t color) override;
  void DrawTextClipped(const std::wstring& text, const math::vec3& position, const TextClipRect& clip,
                       std::uint32_t color) override;

  // Unlocks and releases the vertex buffer (device lost).
  void ReleaseDeviceObjects();
  // Makes the vertex buffer (dynamic, write-only, default pool); none when the device refuses it, with
  // a log line.
  void RecreateDeviceObjects();
  gfx::VertexBuffer* GetVertexBuffer() const { return vertices_.get(); }
  // Draw calls made since the drawer was made: tests and benchmarks.
  unsigned DrawCalls() const { return drawCalls_; }

 private:
  struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
  };
  static_assert(sizeof(Vertex) == VertexBytes, "position, colour, one texture set");

  void Lock();
  void DrawBuffered();
  void WriteText(const std::wstring& text, const math::vec3& position, std::uint32_t color, const TextClipRect* clip);
  void WriteGlyph(float left, float top, float right, float bottom, const math::vec4& uv, float z,
                  std::uint32_t color);

  d3dRenderer& renderer_;
  d3dDeviceContextPtr context_;
  gfx::Ptr<gfx::VertexBuffer> vertices_;
  boost::intrusive_ptr<d3dFontEffect> effect_;
  Font* font_ = nullptr;
  bool inPass_ = false;
  Vertex* write_ = nullptr;
  unsigned glyphs_ = 0;
  unsigned drawCalls_ = 0;
};

}  // namespace d3dRender
}  // namespace render
