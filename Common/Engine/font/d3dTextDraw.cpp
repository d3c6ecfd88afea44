/*
 * Lays text out as textured quads and draws them in batches. Begin opens the font effect's pass
 * and locks the vertex buffer, WriteText moves a pen along the string and hands visible glyphs to
 * WriteGlyph, and a full batch or End unlocks and draws. While write_ is null, glyphs are dropped
 * without an error, so text has to come between Begin and End.
 */
#include "Engine/font/d3dTextDraw.h"

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Foundation/common/Log.h"

namespace render {
namespace d3dRender {

// ---- the font effect

d3dFontEffect::d3dFontEffect(EffectImplPtr impl)
    : BasicEffect(std::move(impl)), TLHelper(Impl()), texture_(Impl().GetParameter("tFontTexture")) {}

int d3dFontEffect::Begin() {
  Impl().SetTechnique(0);
  SetTLParams(Impl());
  return Impl().Begin();
}

// ---- the drawer

d3dTextDrawImpl::d3dTextDrawImpl(d3dRenderer& renderer, d3dDeviceContextPtr context)
    : renderer_(renderer), context_(std::move(context)) {
  RecreateDeviceObjects();
}

d3dTextDrawImpl::~d3dTextDrawImpl() { ReleaseDeviceObjects(); }

void d3dTextDrawImpl::ReleaseDeviceObjects() {
  // A non-null write_ is the sign that the lock is held and must be given back before the release.
  if (write_ != nullptr && vertices_) vertices_->Unlock();
  write_ = nullptr;
  glyphs_ = 0;
  vertices_.reset();
}

void d3dTextDrawImpl::RecreateDeviceObjects() {
  ReleaseDeviceObjects();
  if (!context_ || context_->device == nullptr) return;
  const gfx::Result result = context_->device->CreateVertexBuffer(
      BufferBytes, gfx::UsageDynamic | gfx::UsageWriteOnly, gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1,
      gfx::PoolDefault, vertices_.out());
  if (gfx::Failed(result) || !vertices_) {
    vertices_.reset();
    debug::LogLine(L"Error creating VErtex buffer for text draw");
  }
}

// Discard hands out fresh memory while the device may still read the last batch, so writing
// restarts at glyph 0. A lock already held keeps its glyphs.
void d3dTextDrawImpl::Lock() {
  if (write_ != nullptr || !vertices_) return;
  void* data = nullptr;
  if (gfx::Succeeded(vertices_->Lock(0, BufferBytes, &data, gfx::LockDiscard)) && data != nullptr) {
    write_ = static_cast<Vertex*>(data);
  }
  glyphs_ = 0;
}

// The unlock comes first because Direct3D cannot draw from a locked buffer. Without an open pass
// the batch is thrown away. Three glyphs are 18 vertices, drawn as 2 * 3 = 6 triangles.
void d3dTextDrawImpl::DrawBuffered() {
  if (write_ == nullptr) return;
  vertices_->Unlock();
  write_ = nullptr;
  if (glyphs_ > 0 && inPass_ && context_->device != nullptr) {
    renderer_.CommitStates();
    context_->device->DrawPrimitive(gfx::PrimitiveTriangleList, 0, 2 * glyphs_);
    ++drawCalls_;
  }
  glyphs_ = 0;
}

void d3dTextDrawImpl::Begin(Font& font) {
  font_ = &font;
  // A failed load leaves effect_ null, so the next Begin tries again.
  if (!effect_) {
    try {
      effect_ = GetSharedEffect<d3dFontEffect>();
    } catch (const std::exception&) {
      debug::LogLine(L"can't load font effect");
    }
  }
  inPass_ = false;
  if (effect_ && vertices_) {
    if (effect_->Begin() > 0) {
      effect_->BeginPass(0);
      inPass_ = true;
    }
    effect_->SetTexture(effect_->TextureParameter(), font.Texture);
    d3dStateManager& states = renderer_.GetStateManager();
    states.SetFVF(gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1);
    states.SetStreamSource(0, vertices_.get(), 0, VertexBytes);
    states.SetIndices(nullptr);
  }
  Lock();
}

void d3dTextDrawImpl::End() {
  font_ = nullptr;
  // The last, partly filled batch has to be drawn while the pass is still open.
  DrawBuffered();
  if (effect_ && vertices_) {
    if (inPass_) effect_->EndPass();
    effect_->End();
  }
  inPass_ = false;
}

void d3dTextDrawImpl::WriteGlyph(float left, float top, float right, float bottom, const math::vec4& uv, float z,
                                 std::uint32_t color) {
  if (write_ == nullptr) return;
  // uv holds the left, top, right and bottom texture edges in x, y, z and w. Both triangles run
  // clockwise on screen, so they face the same way.
  Vertex* v = write_ + glyphs_ * 6;
  v[0] = Vertex{left, bottom, z, color, uv.x, uv.w};
  v[1] = Vertex{left, top, z, color, uv.x, uv.y};
  v[2] = Vertex{right, bottom, z, color, uv.z, uv.w};
  v[3] = Vertex{right, top, z, color, uv.z, uv.y};
  v[4] = v[2];
  v[5] = v[1];
  // Drawing at glyph 300 keeps the next write inside the buffer; if the new lock fails, later
  // glyphs are dropped.
  if (++glyphs_ == BatchGlyphs) {
    DrawBuffered();
    Lock();
  }
}

void d3dTextDrawImpl::WriteText(const std::wstring& text, const math::vec3& position, std::uint32_t color,
                                const TextClipRect* clip) {
  if (font_ == nullptr) return;
  const Font& font = *font_;
  const float line = font.LineHeight();
  const float space = font.SpaceWidth();
  // Direct3D 9 has pixel centres at whole coordinates, so half a pixel is taken off to line texels
  // up with pixels: position 10 starts at 9.5.
  const float startX = position.x - 0.5f;
  float penX = startX;
  float top = position.y - 0.5f;
  float bottom = top + line;
  for (const wchar_t c : text) {
    if (c == L'\n') {
      top = bottom;
      bottom += line;
      penX = startX;
      continue;
    }
    if (c == L'\t') {
      penX += 4.0f * space;
      continue;
    }
    if (c == L' ') {
      penX += space;
      continue;
    }
    math::vec4 uv = font.Glyph(static_cast<std::uint32_t>(c));
    const float width = (uv.z - uv.x) * font.SizeFactor;
    float left = penX;
    float right = penX + width;
    // The pen moves before clipping, so a cut or skipped glyph still takes its full width.
    penX += width;
    if (clip == nullptr) {
      WriteGlyph(left, top, right, bottom, uv, position.z, color);
      continue;
    }
    // Lines and glyphs outside the rectangle draw nothing; cut ones move their texture coordinates
    // by the fraction cut off.
    if (!(top < clip->Bottom && clip->Top < bottom)) continue;
    if (!(left < clip->Right && clip->Left < right)) continue;
    float glyphTop = top;
    float glyphBottom = bottom;
    const float du = uv.z - uv.x;
    const float dv = uv.w - uv.y;
    math::vec4 cut = uv;
    if (glyphTop < clip->Top) {
      // With top 10, bottom 30 and a clip top of 15, a quarter is cut: uv.y 0.2 and dv 0.4 give
      // 0.3.
      cut.y = uv.y + (clip->Top - top) / (bottom - top) * dv;
      glyphTop = clip->Top;
    }
    if (clip->Bottom < glyphBottom) {
      cut.w = uv.y + (clip->Bottom - top) / (bottom - top) * dv;
      glyphBottom = clip->Bottom;
    }
    if (left < clip->Left) {
      cut.x = uv.x + (clip->Left - left) / (right - left) * du;
      left = clip->Left;
    }
    if (clip->Right < right) {
      // left may already have moved to the clip edge, so right - width recovers the glyph's
      // original left. For a glyph from 100 to 120 cut at 105 and 115, the fraction is (115 - 100)
      // / 20 = 0.75.
      cut.z = uv.x + (clip->Right - (right - width)) / width * du;
      right = clip->Right;
    }
    WriteGlyph(left, glyphTop, right, glyphBottom, cut, position.z, color);
  }
}

void d3dTextDrawImpl::DrawText(const std::wstring& text, const math::vec3& position, std::uint32_t color) {
  WriteText(text, position, color, nullptr);
}

void d3dTextDrawImpl::DrawTextClipped(const std::wstring& text, const math::vec3& position, const TextClipRect& clip,
                                      std::uint32_t color) {
  WriteText(text, position, color, &clip);
}

}  // namespace d3dRender
}  // namespace render
