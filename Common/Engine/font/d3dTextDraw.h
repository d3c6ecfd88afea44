#pragma once
// The main renderer's glyph drawer. For now it owns only its device objects (the dynamic vertex
// buffer the glyphs of a font are written into), released and made again with the device's losses;
// the text drawing completes it in place, with the font effect and the glyph quads.
#include "Engine/d3dRenderer/d3dDeviceContext.h"
#include "Engine/render/FontManager.h"

namespace render {
namespace d3dRender {

class d3dTextDrawImpl : public TextDrawImpl {
 public:
  // 1800 vertices of position, colour and one texture set: room for 300 glyphs.
  static constexpr unsigned VertexBytes = 24;
  static constexpr unsigned BufferBytes = 43200;

  // Makes the device objects at once.
  explicit d3dTextDrawImpl(d3dDeviceContextPtr context);
  ~d3dTextDrawImpl() override;

  void ReleaseDeviceObjects();
  // Makes the vertex buffer (dynamic, write-only, default pool); none when the device refuses it.
  void RecreateDeviceObjects();
  gfx::VertexBuffer* GetVertexBuffer() const { return vertices_.get(); }

 private:
  d3dDeviceContextPtr context_;
  gfx::Ptr<gfx::VertexBuffer> vertices_;
};

}  // namespace d3dRender
}  // namespace render
