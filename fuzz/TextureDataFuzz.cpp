// Textures and texture data records: any bytes give a texture or a documented error (see
// TextureDataInput.h).
#include <cstdint>

#include "NullRenderer.h"
#include "TextureDataInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeNullRenderer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ReadTextureRecords(fuzz::Bytes(data, size));
  return 0;
}
