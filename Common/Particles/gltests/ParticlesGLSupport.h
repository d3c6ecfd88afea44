#pragma once
// What the particle library's GL tests share: solid textures and a war fog that darkens nothing.
#include <cstdint>
#include <cstring>
#include <string>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/WarFogHelper.h"
#include "FontTestSupport.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"

namespace particles_gl_test {

// A 2 x 2 texture of one colour.
inline render::TexturePtr SolidTexture(std::uint32_t argb) {
  render::TexturePtr texture(new render::Texture(
      render::TextureDesc(render::TexturePlain, render::UsageDynamic, 2, 2, 1, 1, render::FormatA8R8G8B8)));
  render::SurfaceData r;
  texture->GetImpl()->Lock(r, 2, render::SurfaceSelector{});
  const std::uint32_t texels[2] = {argb, argb};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(r.Data) + y * r.Pitch, texels, 8);
  r.Modified = 1;
  texture->GetImpl()->Unlock(r);
  return texture;
}

// The fog of a 64-unit map, as white as the texture given it.
class WhiteFog final : public render::WarFogSource {
 public:
  float GetMapSize() const override { return 64.0f; }
  render::TexturePtr GetFogTexture() const override { return texture; }
  render::TexturePtr texture;
};

// The main renderer on the OpenGL device, headless, drawing size x size pixels, with the sample
// effect files and the test fonts mounted. Empty when it runs; else why it could not start (no
// device here), and the test is skipped.
inline std::string StartRenderer(render::RenderWindow& window, int size, render::d3dRender::d3dRenderer*& out) {
  poly::CreateRootContext()->Mount(L"Effects/",
                                   poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(SAMPLE_EFFECTS_DIR)));
  render_test::MountTestFonts();
  out = static_cast<render::d3dRender::d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
  try {
    out->InitRenderer(window, render::ViewParams(size, size, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
  } catch (const render::InitRendererError& e) {
    return std::string("no OpenGL device here: ") + e.what();
  }
  return std::string();
}

// A camera looking from the front: world x to the right, z up, depth from y; x from 0 to 8 and z
// from -3 to 5 fill the picture.
inline void LookFromTheFront(render::Camera& camera) {
  camera.view = math::mat4x4(0.25f, 0, 0, 0,  //
                             0, 0, 0.1f, 0,  //
                             0, 0.25f, 0, 0,  //
                             -0.8f, -0.25f, 0.5f, 1);
  camera.viewProjection = camera.view;
  camera.dir = math::vec3(0, 1, 0);
  camera.up = math::vec3(0, 0, 1);
  camera.right = math::vec3(1, 0, 0);
}

}  // namespace particles_gl_test
