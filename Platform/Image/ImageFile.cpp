#include "Platform/Image/ImageFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "Platform/Image/Dds.h"
#include "Platform/Image/PixelCodec.h"
#include "Platform/Image/StbCodecs.h"

namespace image {
namespace {

// Images whose texel count passes this are refused before they are decoded: a small compressed file
// can claim a size whose texels would not fit in memory.
constexpr std::uint64_t MaxDecodedTexels = 4096ull * 4096ull;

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

// Whether every chunk of a PNG file lies inside the file. stb_image sizes its buffer for the image data
// from a chunk's length before it reads the chunk, so a short file could make it ask for gigabytes.
bool PngChunksInside(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;
  while (at + 12 <= size) {
    const std::uint32_t length = static_cast<std::uint32_t>(data[at]) << 24 | static_cast<std::uint32_t>(data[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
    if (length > size - at - 12) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + static_cast<std::size_t>(length);
  }
  return at == size;
}

// Where a JPEG file's segments start: past its start-of-image marker, which stb_image finds after any
// number of fill bytes; 0 for bytes that are no JPEG file.
std::size_t JpegStart(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  while (at < size && data[at] == 0xFF) ++at;
  return (at > 0 && at < size && data[at] == 0xD8) ? at + 1 : 0;
}

// Whether every Huffman table of a JPEG file holds at most the 256 codes a table can have. stb_image
// fills its code-size list from a table's counts without that check, and writes past the list. The
// tables are read as stb_image reads them: a segment may claim more bytes than the file has, and
// what lies past the end reads as zero.
bool JpegTablesFit(const std::uint8_t* data, std::size_t size) {
  const auto byte = [data, size](std::size_t i) -> unsigned { return i < size ? data[i] : 0u; };
  std::size_t at = JpegStart(data, size);
  while (at + 1 < size) {
    if (data[at] != 0xFF) {
      ++at;  // entropy-coded data, or padding between segments
      continue;
    }
    const unsigned marker = data[at + 1];
    if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      at += marker == 0xFF ? 1 : 2;  // fill bytes, stuffed bytes and markers without a length
      continue;
    }
    if (marker == 0xD9) return true;  // end of image
    const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
    if (marker == 0xC4) {
      long left = static_cast<long>(length) - 2;
      std::size_t p = at + 4;
      while (left > 0) {
        const unsigned q = byte(p++);
        if ((q >> 4) > 1 || (q & 15) > 3) break;  // stb_image refuses the table itself
        unsigned codes = 0;
        for (int i = 0; i < 16; ++i) codes += byte(p++);
        if (codes > 256) return false;
        p += codes;
        left -= 17 + static_cast<long>(codes);
      }
    }
    at += 2 + length;
  }
  return true;
}

gfx::Result ReadWithStb(const std::uint8_t* data, std::size_t size, int kind, Image& out, std::string* why) {
  if (size > static_cast<std::size_t>(0x7FFFFFFF)) return Refuse(why, "image file is too large");
  if (kind == FilePng && !PngChunksInside(data, size)) return Refuse(why, "PNG file has a chunk past its end");
  if (kind == FileJpg && !JpegTablesFit(data, size)) return Refuse(why, "JPEG Huffman table has more than 256 codes");
  const int length = static_cast<int>(size);
  int w = 0, h = 0, channels = 0;
  if (!stb::Info(data, length, &w, &h, &channels) || w <= 0 || h <= 0)
    return Refuse(why, std::string(KindName(kind)) + " file cannot be read: " + stb::FailureReason());
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > MaxDecodedTexels) {
    std::ostringstream s;
    s << KindName(kind) << " image of " << w << " x " << h << " texels is too large";
    return Refuse(why, s.str());
  }
  Image image;
  image.width = static_cast<unsigned>(w);
  image.height = static_cast<unsigned>(h);
  const std::size_t texels = image.width * static_cast<std::size_t>(image.height);
  if (stb::IsHdr(data, length)) {
    float* rgba = stb::LoadFloat(data, length, &w, &h, &channels, 4);
    if (!rgba) return Refuse(why, std::string("HDR file cannot be read: ") + stb::FailureReason());
    image.format = gfx::FormatA32B32G32R32F;
    image.Allocate();
    std::memcpy(image.At(0, 0).data(), rgba, texels * 16);
    stb::Free(rgba);
  } else {
    // Grey images stay grey; colour ones become 32-bit texels, with alpha only when the file has it.
    const int wanted = channels <= 2 ? channels : 4;
    std::uint8_t* pixels = stb::Load(data, length, &w, &h, &channels, wanted);
    if (!pixels) return Refuse(why, std::string(KindName(kind)) + " file cannot be read: " + stb::FailureReason());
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
    stb::Free(pixels);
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

// Little-endian fields of a BMP header, appended.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A BMP (or DIB: no file header) of 32-bit colour rows, as stb_image_write writes one: with alpha 32
// bits a pixel (B, G, R, A, which is how the rows hold them) under a V4 header with bit fields, else
// 24 bits a pixel (B, G, R) in rows padded to 4 bytes; the last row first. The bytes are appended to
// room reserved once, never filled twice: a captured frame writes one a frame.
void WriteBmpFromRows(unsigned width, unsigned height, const std::uint8_t* rows, std::size_t pitch, bool alpha,
                      bool fileHeader, std::vector<std::uint8_t>& out) {
  const std::uint32_t w = width;
  const std::uint32_t h = height;
  const std::uint32_t pad = alpha ? 0 : (0u - w * 3u) & 3u;
  const std::uint32_t rowBytes = alpha ? w * 4 : w * 3 + pad;
  const std::uint32_t infoBytes = alpha ? 108 : 40;
  out.clear();
  out.reserve((fileHeader ? 14 : 0) + infoBytes + static_cast<std::size_t>(rowBytes) * h);
  if (fileHeader) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, 14 + infoBytes + rowBytes * h);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 14 + infoBytes);
  }
  Put32(out, infoBytes);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, alpha ? 32 : 24);
  Put32(out, alpha ? 3 : 0);
  for (int i = 0; i < 5; ++i) Put32(out, 0);
  if (alpha) {
    Put32(out, 0xff0000);
    Put32(out, 0xff00);
    Put32(out, 0xff);
    Put32(out, 0xff000000u);
    for (int i = 0; i < 13; ++i) Put32(out, 0);
  }
  std::vector<std::uint8_t> row(alpha ? 0 : rowBytes, 0);
  for (std::uint32_t y = h; y-- > 0;) {
    const std::uint8_t* from = rows + static_cast<std::size_t>(y) * pitch;
    if (alpha) {
      out.insert(out.end(), from, from + static_cast<std::size_t>(w) * 4);
      continue;
    }
    std::uint8_t* to = row.data();
    for (std::uint32_t x = 0; x < w; ++x, from += 4, to += 3) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
    out.insert(out.end(), row.begin(), row.end());
  }
}

// Whether the rows are 32-bit colour the writers take straight.
bool IsRowColour(gfx::Format format) { return format == gfx::FormatA8R8G8B8 || format == gfx::FormatX8R8G8B8; }

gfx::Result WriteRows(gfx::Format format, unsigned width, unsigned height, const std::uint8_t* rows, std::size_t pitch,
                      int fileFormat, std::vector<std::uint8_t>& out, std::string* why) {
  const bool alpha = format == gfx::FormatA8R8G8B8 && fileFormat != FileJpg;
  if (fileFormat == FileBmp || fileFormat == FileDib) {
    WriteBmpFromRows(width, height, rows, pitch, alpha, fileFormat == FileBmp, out);
    return gfx::ResultOk;
  }
  // PNG and JPEG files take R, G, B (and A) bytes.
  const int channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * static_cast<std::size_t>(channels));
  std::uint8_t* to = bytes.data();
  for (unsigned y = 0; y < height; ++y) {
    const std::uint8_t* from = rows + static_cast<std::size_t>(y) * pitch;
    for (unsigned x = 0; x < width; ++x, from += 4, to += channels) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      if (alpha) to[3] = from[3];
    }
  }
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  const bool written = fileFormat == FilePng ? stb::WritePng(out, w, h, channels, bytes.data(), w * channels)
                                             : stb::WriteJpg(out, w, h, channels, bytes.data(), 90);
  if (!written) return Refuse(why, "image file cannot be written", gfx::ResultFail);
  return gfx::ResultOk;
}

// Whether WriteRows writes that kind of file from such rows.
bool WritesRows(gfx::Format format, int fileFormat) {
  return IsRowColour(format) &&
         (fileFormat == FileBmp || fileFormat == FileDib || fileFormat == FilePng || fileFormat == FileJpg);
}

}  // namespace

int SniffFileFormat(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 4) return -1;
  if (std::memcmp(data, "DDS ", 4) == 0) return FileDds;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return FilePng;
  if (JpegStart(data, size) != 0) return FileJpg;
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
  if (WritesRows(image.format, fileFormat) && !image.surfaces.empty() && image.At(0, 0).size() >= image.SliceBytes(0)) {
    return WriteRows(image.format, image.width, image.height, image.At(0, 0).data(), image.RowBytes(0), fileFormat,
                     out, why);
  }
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
      if (!stb::WriteHdr(out, w, h, 3, rgb.data()))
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
  bool written = false;
  switch (fileFormat) {
    case FilePng: written = stb::WritePng(out, w, h, channels, bytes.data(), w * channels); break;
    case FileJpg: written = stb::WriteJpg(out, w, h, channels, bytes.data(), 90); break;
    default: written = stb::WriteBmp(out, w, h, channels, bytes.data()); break;
  }
  if (!written) return Refuse(why, "image file cannot be written", gfx::ResultFail);
  // A DIB is a BMP file without its 14-byte file header.
  if (fileFormat == FileDib && out.size() > 14) out.erase(out.begin(), out.begin() + 14);
  return gfx::ResultOk;
}

gfx::Result WriteImageFileFromRows(gfx::Format format, unsigned width, unsigned height, const std::uint8_t* rows,
                                   std::size_t pitch, int fileFormat, std::vector<std::uint8_t>& out, std::string* why) {
  out.clear();
  if (WritesRows(format, fileFormat) && rows != nullptr && pitch >= static_cast<std::size_t>(width) * 4) {
    return WriteRows(format, width, height, rows, pitch, fileFormat, out, why);
  }
  Image image;
  image.format = format;
  image.width = width;
  image.height = height;
  if (gfx::FormatBytes(format) == 0) return Refuse(why, "the image's format cannot be converted", gfx::ResultInvalidCall);
  image.Allocate();
  const std::size_t rowBytes = image.RowBytes(0);
  const std::size_t count = gfx::RowCount(format, height);
  for (std::size_t y = 0; y < count && rows != nullptr; ++y) {
    std::memcpy(image.At(0, 0).data() + y * rowBytes, rows + y * pitch, std::min(rowBytes, pitch));
  }
  return WriteImageFile(image, fileFormat, out, why);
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
