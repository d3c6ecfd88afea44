#include "Platform/Image/ImageFile.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "Platform/Image/Dds.h"
#include "Platform/Image/PixelCodec.h"

// stb_image with only the decoders the game reads, built here with internal linkage so that no other
// copy of the library can clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace image {
namespace {

// Images whose texel count passes this are refused before they are decoded: a small compressed file
// can claim a size whose texels would not fit in memory.
constexpr std::uint64_t MaxDecodedTexels = 4096ull * 4096ull;

gfx::Result Refuse(std::string* why, const std::string& reason, gfx::Result result = ResultInvalidData) {
  if (why) *why = reason;
  return result;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size > 0) out->insert(out->end(), bytes, bytes + size);
}

const char* KindName(int kind) {
  switch (kind) {
    case FileBmp: return "BMP";
    case FileJpg: return "JPEG";
    case FileTga: return "TGA";
    case FilePng: return "PNG";
    case FileHdr: return "HDR";
    default: return "image";
  }
}

gfx::Result ReadWithStb(const std::uint8_t* data, std::size_t size, int kind, Image& out, std::string* why) {
  if (size > static_cast<std::size_t>(0x7FFFFFFF)) return Refuse(why, "image file is too large");
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w <= 0 || h <= 0) {
    const char* reason = stbi_failure_reason();
    return Refuse(why, std::string(KindName(kind)) + " file cannot be read: " + (reason ? reason : "unknown error"));
  }
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > MaxDecodedTexels) {
    std::ostringstream s;
    s << KindName(kind) << " image of " << w << " x " << h << " texels is too large";
    return Refuse(why, s.str());
  }
  Image image;
  image.width = static_cast<unsigned>(w);
  image.height = static_cast<unsigned>(h);
  const std::size_t texels = image.width * static_cast<std::size_t>(image.height);
  if (stbi_is_hdr_from_memory(data, length)) {
    float* rgba = stbi_loadf_from_memory(data, length, &w, &h, &channels, 4);
    if (!rgba) return Refuse(why, std::string("HDR file cannot be read: ") + stbi_failure_reason());
    image.format = gfx::FormatA32B32G32R32F;
    image.Allocate();
    std::memcpy(image.At(0, 0).data(), rgba, texels * 16);
    stbi_image_free(rgba);
  } else {
    // Grey images stay grey; colour ones become 32-bit texels, with alpha only when the file has it.
    const int wanted = channels <= 2 ? channels : 4;
    stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, wanted);
    if (!pixels) {
      const char* reason = stbi_failure_reason();
      return Refuse(why, std::string(KindName(kind)) + " file cannot be read: " + (reason ? reason : "unknown error"));
    }
    image.format = channels == 1 ? gfx::FormatL8
                   : channels == 2 ? gfx::FormatA8L8
                   : channels == 3 ? gfx::FormatX8R8G8B8
                                   : gfx::FormatA8R8G8B8;
    image.Allocate();
    std::uint8_t* to = image.At(0, 0).data();
    if (wanted <= 2) {
      std::memcpy(to, pixels, texels * static_cast<std::size_t>(wanted));
    } else {
      for (std::size_t i = 0; i < texels; ++i) {
        to[i * 4 + 0] = pixels[i * 4 + 2];
        to[i * 4 + 1] = pixels[i * 4 + 1];
        to[i * 4 + 2] = pixels[i * 4 + 0];
        to[i * 4 + 3] = channels == 4 ? pixels[i * 4 + 3] : 0xFF;
      }
    }
    stbi_image_free(pixels);
  }
  out = std::move(image);
  return gfx::ResultOk;
}

// The top level of the first face and slice as texels.
bool TopTexels(const Image& image, std::vector<Texel>& texels) {
  if (image.surfaces.empty() || image.At(0, 0).size() < image.SliceBytes(0)) return false;
  texels.resize(static_cast<std::size_t>(image.width) * image.height);
  return DecodeSurface(image.format, image.At(0, 0).data(), image.RowBytes(0), image.width, image.height,
                       texels.data());
}

std::uint8_t Byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace

int SniffFileFormat(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return -1;
  if (std::memcmp(data, "DDS ", 4) == 0) return FileDds;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return FilePng;
  if (data[0] == 0xFF && data[1] == 0xD8) return FileJpg;
  if (data[0] == 'B' && data[1] == 'M') return FileBmp;
  if (data[0] == '#' && data[1] == '?') return FileHdr;
  return FileTga;
}

gfx::Result ReadImageFile(const std::uint8_t* data, std::size_t size, Image& out, std::string* why) {
  const int kind = SniffFileFormat(data, size);
  if (kind < 0) return Refuse(why, "image file of fewer than 4 bytes");
  if (kind == FileDds) return ReadDds(data, size, out, why);
  return ReadWithStb(data, size, kind, out, why);
}

gfx::Result WriteImageFile(const Image& image, int fileFormat, std::vector<std::uint8_t>& out, std::string* why) {
  out.clear();
  if (fileFormat == FileDds) {
    if (!WriteDds(image, out)) return Refuse(why, "a DDS file cannot hold this image's format", gfx::ResultInvalidCall);
    return gfx::ResultOk;
  }
  if (fileFormat == FileTga || fileFormat == FilePpm || fileFormat < FileBmp || fileFormat > FilePfm)
    return Refuse(why, "image files of this kind are not written", gfx::ResultInvalidCall);
  std::vector<Texel> texels;
  if (!TopTexels(image, texels)) return Refuse(why, "the image's format cannot be converted", gfx::ResultInvalidCall);
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  const std::size_t count = texels.size();

  if (fileFormat == FileHdr || fileFormat == FilePfm) {
    std::vector<float> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
      rgb[i * 3 + 0] = texels[i].r;
      rgb[i * 3 + 1] = texels[i].g;
      rgb[i * 3 + 2] = texels[i].b;
    }
    if (fileFormat == FileHdr) {
      if (!stbi_write_hdr_to_func(Append, &out, w, h, 3, rgb.data()))
        return Refuse(why, "HDR file cannot be written", gfx::ResultFail);
      return gfx::ResultOk;
    }
    // PFM: a text header, then little-endian float rows from the bottom up.
    char header[64];
    const int length = std::snprintf(header, sizeof header, "PF\n%d %d\n-1.0\n", w, h);
    out.assign(header, header + length);
    for (int y = h - 1; y >= 0; --y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(rgb.data() + static_cast<std::size_t>(y) * w * 3);
      out.insert(out.end(), row, row + static_cast<std::size_t>(w) * 12);
    }
    return gfx::ResultOk;
  }

  const bool alpha = HasAlpha(image.format) && fileFormat != FileJpg;
  const int channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> bytes(count * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* p = bytes.data() + i * static_cast<std::size_t>(channels);
    p[0] = Byte(texels[i].r);
    p[1] = Byte(texels[i].g);
    p[2] = Byte(texels[i].b);
    if (alpha) p[3] = Byte(texels[i].a);
  }
  int written = 0;
  switch (fileFormat) {
    case FilePng: written = stbi_write_png_to_func(Append, &out, w, h, channels, bytes.data(), w * channels); break;
    case FileJpg: written = stbi_write_jpg_to_func(Append, &out, w, h, channels, bytes.data(), 90); break;
    default: written = stbi_write_bmp_to_func(Append, &out, w, h, channels, bytes.data()); break;
  }
  if (!written) return Refuse(why, "image file cannot be written", gfx::ResultFail);
  // A DIB is a BMP file without its 14-byte file header.
  if (fileFormat == FileDib && out.size() > 14) out.erase(out.begin(), out.begin() + 14);
  return gfx::ResultOk;
}

bool ConvertImage(const Image& image, gfx::Format format, Image& out) {
  if (!CanDecode(image.format) || !CanEncode(format)) return false;
  Image result = image;
  result.format = format;
  result.Allocate();
  for (unsigned f = 0; f < image.Faces(); ++f)
    for (unsigned l = 0; l < image.levels; ++l) {
      const unsigned w = image.LevelWidth(l), h = image.LevelHeight(l);
      std::vector<Texel> texels(static_cast<std::size_t>(w) * h);
      for (unsigned z = 0; z < image.LevelDepth(l); ++z) {
        DecodeSurface(image.format, image.At(f, l).data() + z * image.SliceBytes(l), image.RowBytes(l), w, h,
                      texels.data());
        EncodeSurface(format, texels.data(), w, h, result.At(f, l).data() + z * result.SliceBytes(l),
                      result.RowBytes(l));
      }
    }
  out = std::move(result);
  return true;
}

}  // namespace image
