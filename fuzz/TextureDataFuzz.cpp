// Textures and texture data records: any bytes give a texture (realised on the null renderer, as
// loading does) or a documented error. Dynamic data that loads must hold every row its levels
// promise: the target reads each one, as an upload would.
#include <cstdint>
#include <string>

#include "Engine/render/Renderer.h"
#include "Engine/render/RenderWindow.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "RecordReaders.h"

namespace {

volatile std::uint8_t sink;

void ReadRows(const render::TextureDataPtr& data) {
  const auto* dynamic = dynamic_cast<const render::_DynamicTextureData*>(data.get());
  if (dynamic == nullptr) return;
  for (const render::TextureMipLevelData& level : dynamic->Levels) {
    const std::size_t bytes = static_cast<std::size_t>(level.Pitch) * static_cast<std::size_t>(level.Height);
    for (const auto& surface : level.Surfaces) {
      if (bytes > surface.Data.size()) fuzz::Finding("a dynamic level shorter than pitch x height loaded");
      if (bytes > 0) sink = surface.Data[bytes - 1];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game's renderer is made once at start-up; loading realises textures on it.
  render::CreateRenderer(render::Renderer::NullKind);
  render::RenderWindow window;
  render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  fuzz::ReadWithBoth<render::TexturePtr>(bytes, "Texture", [](const render::TexturePtr& texture) {
    if (texture) ReadRows(texture->GetData());
  });
  fuzz::ReadWithBoth<render::TextureDataPtr>(bytes, "TextureData", ReadRows);
  return 0;
}
