// Image files (DDS through our reader; TGA, BMP, JPEG, PNG and HDR through stb_image): any bytes give
// an image or a refusal with its reason. An image read is whole: every surface as long as its level
// says. Its texels decode, a small one gets its mip chain, and a DDS file written from it reads back
// the same.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Image/Dds.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/PixelCodec.h"
#include "Platform/Image/Resample.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)image::IsDds(data, size);
  image::Image picture;
  std::string why;
  if (gfx::Failed(image::ReadImageFile(data, size, picture, &why))) {
    if (why.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (picture.surfaces.size() != static_cast<std::size_t>(picture.Faces()) * picture.levels) __builtin_trap();
  for (unsigned f = 0; f < picture.Faces(); ++f)
    for (unsigned l = 0; l < picture.levels; ++l)
      if (picture.At(f, l).size() != picture.LevelBytes(l)) __builtin_trap();

  if (image::CanDecode(picture.format)) {
    std::vector<image::Texel> texels(static_cast<std::size_t>(picture.width) * picture.height);
    image::DecodeSurface(picture.format, picture.At(0, 0).data(), picture.RowBytes(0), picture.width, picture.height,
                         texels.data());
  }
  if (static_cast<std::uint64_t>(picture.width) * picture.height * picture.depth <= 128u * 128u) {
    image::Image chain = picture;
    image::CompleteMipChain(chain);
  }
  std::vector<std::uint8_t> file;
  if (image::WriteDds(picture, file)) {
    image::Image back;
    if (gfx::Failed(image::ReadDds(file.data(), file.size(), back)) || back.surfaces != picture.surfaces ||
        back.format != picture.format || back.levels != picture.levels)
      __builtin_trap();
  }
  return 0;
}
