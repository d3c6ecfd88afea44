// Textures and texture data records: any bytes give a texture (realised on the null renderer, as
// loading does) or a documented error. Dynamic data that loads must hold every row its levels
// promise: the target reads each one, as an upload would.
#include <cstdint>
#include <string>

#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "NullRenderer.h"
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
  fuzz::MakeNullRenderer();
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
