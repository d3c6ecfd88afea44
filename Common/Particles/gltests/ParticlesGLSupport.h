#pragma once
// What the particle library's GL tests share: solid textures and a war fog that darkens nothing.
#include <cstdint>
#include <cstring>

#include "Engine/render/PixelFormat.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/WarFogHelper.h"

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

}  // namespace particles_gl_test
