#pragma once
// One input of the texture target, also replayed by the renderer tests: the bytes read as a texture
// and as a texture data record, through both readers, on the global renderer (the null one). Dynamic
// data that loads must hold every row its levels promise: each is read, as an upload would.
#include <cstdint>
#include <string>

#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "RecordReaders.h"

namespace fuzz {

// Where the rows' last bytes go, so that reading them is not optimised away.
inline volatile std::uint8_t textureSink;

inline void ReadTextureRows(const render::TextureDataPtr& data) {
  const auto* dynamic = dynamic_cast<const render::_DynamicTextureData*>(data.get());
  if (dynamic == nullptr) return;
  for (const render::TextureMipLevelData& level : dynamic->Levels) {
    const std::size_t bytes = static_cast<std::size_t>(level.Pitch) * static_cast<std::size_t>(level.Height);
    for (const auto& surface : level.Surfaces) {
      if (bytes > surface.Data.size()) Finding("a dynamic level shorter than pitch x height loaded");
      if (bytes > 0) textureSink = surface.Data[bytes - 1];
    }
  }
}

inline void ReadTextureRecords(const std::string& bytes) {
  ReadWithBoth<render::TexturePtr>(bytes, "Texture", [](const render::TexturePtr& texture) {
    if (texture) ReadTextureRows(texture->GetData());
  });
  ReadWithBoth<render::TextureDataPtr>(bytes, "TextureData", ReadTextureRows);
}

}  // namespace fuzz
