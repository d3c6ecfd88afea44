/*
 * Converts DDS files held in memory to Image and back. ReadDds checks the header field by field,
 * lets FormatOf map the pixel format, and confirms that enough texel bytes are present before it
 * allocates and copies. WriteDds searches the same two format tables in the other direction,
 * checks the surfaces, then builds a header and appends the texels. Header words are copied in
 * host byte order, so the code relies on a little-endian machine.
 */
#include "Platform/Image/Dds.h"

#include <cstring>
#include <sstream>

namespace image {
namespace {

// Header flags.
constexpr std::uint32_t FlagCaps = 0x1, FlagHeight = 0x2, FlagWidth = 0x4, FlagPitch = 0x8, FlagPixelFormat = 0x1000,
                        FlagMipMapCount = 0x20000, FlagLinearSize = 0x80000, FlagDepth = 0x800000;
// Pixel-format flags.
constexpr std::uint32_t PfAlphaPixels = 0x1, PfAlpha = 0x2, PfFourCC = 0x4, PfRgb = 0x40, PfLuminance = 0x20000,
                        PfBumpDuDv = 0x80000;
// Caps.
constexpr std::uint32_t CapsComplex = 0x8, CapsTexture = 0x1000, CapsMipMap = 0x400000;
// Six bits, one for each face of a cube map.
constexpr std::uint32_t Caps2AllFaces = 0xFC00;

// Larger images than these are refused as damaged headers before anything is sized from them.
constexpr unsigned MaxExtent = 16384;
constexpr unsigned MaxDepth = 4096;

// One row serves both directions: FormatOf searches by flags, bits and masks, WriteDds by format.
// A zero alpha mask means the format has no alpha, which is what separates the A and X variants.
struct MaskFormat {
  gfx::Format format;
  std::uint32_t flags;  // the kind bit: RGB, luminance, alpha or bump
  std::uint32_t bits, r, g, b, a;
};

// Formats a DDS file names by bit masks; the alpha mask is matched only when the file says it has alpha.
const MaskFormat MaskFormats[] = {
    {gfx::FormatA8R8G8B8, PfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {gfx::FormatX8R8G8B8, PfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FormatA8B8G8R8, PfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {gfx::FormatX8B8G8R8, PfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {gfx::FormatA2R10G10B10, PfRgb, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {gfx::FormatA2B10G10R10, PfRgb, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {gfx::FormatG16R16, PfRgb, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {gfx::FormatR8G8B8, PfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {gfx::FormatR5G6B5, PfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {gfx::FormatA1R5G5B5, PfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {gfx::FormatX1R5G5B5, PfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {gfx::FormatA4R4G4B4, PfRgb, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {gfx::FormatX4R4G4B4, PfRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {gfx::FormatA8R3G3B2, PfRgb, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {gfx::FormatR3G3B2, PfRgb, 8, 0xE0, 0x1C, 0x3, 0},
    {gfx::FormatL8, PfLuminance, 8, 0xFF, 0, 0, 0},
    {gfx::FormatA8L8, PfLuminance, 16, 0xFF, 0, 0, 0xFF00},
    {gfx::FormatA4L4, PfLuminance, 8, 0xF, 0, 0, 0xF0},
    {gfx::FormatL16, PfLuminance, 16, 0xFFFF, 0, 0, 0},
    {gfx::FormatA8, PfAlpha, 8, 0, 0, 0, 0xFF},
    {gfx::FormatV8U8, PfBumpDuDv, 16, 0xFF, 0xFF00, 0, 0},
    {gfx::FormatQ8W8V8U8, PfBumpDuDv, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {gfx::FormatV16U16, PfBumpDuDv, 32, 0xFFFF, 0xFFFF0000, 0, 0},
};

// Formats a DDS file names by their four characters or by the device's format number.
const gfx::Format FourCCFormats[] = {
    gfx::FormatDXT1,      gfx::FormatDXT2,          gfx::FormatDXT3,          gfx::FormatDXT4,
    gfx::FormatDXT5,      gfx::FormatA16B16G16R16,  gfx::FormatQ16W16V16U16,  gfx::FormatR16F,
    gfx::FormatG16R16F,   gfx::FormatA16B16G16R16F, gfx::FormatR32F,          gfx::FormatG32R32F,
    gfx::FormatA32B32G32R32F, gfx::FormatCxV8U8};

// Copying through memcpy allows an unaligned offset. There is no bounds check: the caller must
// know that four bytes exist at the offset.
std::uint32_t Word(const std::uint8_t* data, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

// Overwrites bytes in place and never grows the vector, so out must already cover offset + 4.
void PutWord(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t v) {
  std::memcpy(out.data() + offset, &v, sizeof v);
}

// Finds the format a header describes. A set FourCC flag decides alone, without falling back to
// the masks; out is written only on success.
bool FormatOf(std::uint32_t flags, std::uint32_t fourCC, std::uint32_t bits, const std::uint32_t masks[4],
              gfx::Format& out) {
  if (flags & PfFourCC) {
    for (gfx::Format f : FourCCFormats)
      if (static_cast<std::uint32_t>(f) == fourCC) {
        out = f;
        return true;
      }
    return false;
  }
  const bool alpha = (flags & (PfAlphaPixels | PfAlpha)) != 0;
  for (const MaskFormat& m : MaskFormats) {
    if (!(flags & m.flags) || bits != m.bits) continue;
    // Alpha-only formats are matched without looking at the colour masks, which mean nothing for
    // them.
    if (m.flags != PfAlpha && (masks[0] != m.r || masks[1] != m.g || masks[2] != m.b)) continue;
    // Without an alpha flag the file's alpha mask counts as zero. A 32-bit RGB header with masks
    // FF0000, FF00, FF and a stray FF000000 therefore fails the A8R8G8B8 row and matches X8R8G8B8.
    if ((alpha ? masks[3] : 0u) != m.a) continue;
    out = m.format;
    return true;
  }
  return false;
}

std::string FourCCText(std::uint32_t fourCC) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

}  // namespace

bool IsDds(const std::uint8_t* data, std::size_t size) {
  // Eight bytes cover the magic and the header-size word, the only things tested, so ReadDds may
  // still refuse data that passes here.
  return data && size >= 8 && std::memcmp(data, "DDS ", 4) == 0 && Word(data, 4) == 124;
}

// Offsets below count from the start of the file, magic included. The result is built in a local
// image and moved to out at the very end, so a refused file leaves out as it was.
gfx::Result ReadDds(const std::uint8_t* data, std::size_t size, Image& out, std::string* why) {
  if (!data || size < DdsHeaderBytes) {
    std::ostringstream s;
    s << "DDS file of " << size << " bytes is shorter than its " << DdsHeaderBytes << "-byte header";
    return Refuse(why, s.str());
  }
  if (std::memcmp(data, "DDS ", 4) != 0) return Refuse(why, "no DDS magic");
  if (Word(data, 4) != 124) return Refuse(why, "DDS header size is not 124");
  if (Word(data, 76) != 32) return Refuse(why, "DDS pixel-format size is not 32");
  const std::uint32_t flags = Word(data, 8);
  const std::uint32_t height = Word(data, 12), width = Word(data, 16);
  const std::uint32_t caps2 = Word(data, 112);
  if ((flags & (FlagWidth | FlagHeight)) != (FlagWidth | FlagHeight)) return Refuse(why, "DDS header has no size");
  // Checked before the extents reach FullChainLength or any byte count, which keeps later sizes
  // bounded.
  if (width == 0 || height == 0 || width > MaxExtent || height > MaxExtent) {
    std::ostringstream s;
    s << "DDS size " << width << " x " << height << " is outside 1.." << MaxExtent;
    return Refuse(why, s.str());
  }

  Image image;
  image.width = width;
  image.height = height;
  const bool cube = (caps2 & DdsCaps2CubeMap) != 0, volume = (caps2 & DdsCaps2Volume) != 0;
  if (cube && volume) return Refuse(why, "DDS header is both a cube map and a volume");
  if (cube) {
    if ((caps2 & Caps2AllFaces) != Caps2AllFaces) return Refuse(why, "DDS cube map lacks faces");
    if (width != height) return Refuse(why, "DDS cube map faces are not square");
    image.type = ImageCube;
  } else if (volume) {
    // A volume whose header does not flag a depth is read as a single slice.
    const std::uint32_t depth = (flags & FlagDepth) ? Word(data, 24) : 1;
    if (depth == 0 || depth > MaxDepth) {
      std::ostringstream s;
      s << "DDS volume depth " << depth << " is outside 1.." << MaxDepth;
      return Refuse(why, s.str());
    }
    image.type = ImageVolume;
    image.depth = depth;
  }
  const unsigned full = FullChainLength(image.width, image.height, image.depth);
  // An absent flag and a stored count of zero both end up as one level; a count longer than the
  // full chain is refused.
  const std::uint32_t mips = (flags & FlagMipMapCount) ? Word(data, 28) : 0;
  if (mips > full) {
    std::ostringstream s;
    s << "DDS mip count " << mips << " is more than the " << full << " levels of a " << width << " x " << height
      << " image";
    return Refuse(why, s.str());
  }
  image.levels = mips ? mips : 1;

  const std::uint32_t masks[4] = {Word(data, 92), Word(data, 96), Word(data, 100), Word(data, 104)};
  const std::uint32_t pfFlags = Word(data, 80), fourCC = Word(data, 84);
  if (!FormatOf(pfFlags, fourCC, Word(data, 88), masks, image.format)) {
    if (pfFlags & PfFourCC) return Refuse(why, "DDS format \"" + FourCCText(fourCC) + "\" is not supported");
    std::ostringstream s;
    s << "DDS pixel format (flags " << std::hex << pfFlags << ", " << std::dec << Word(data, 88)
      << " bits) is not supported";
    return Refuse(why, s.str());
  }

  // Summed in 64 bits and compared with the bytes present before Allocate, so a short file with a
  // huge header cannot trigger a huge allocation. Surplus bytes at the end are accepted.
  std::uint64_t needed = 0;
  for (unsigned l = 0; l < image.levels; ++l) needed += image.LevelBytes(l);
  needed *= image.Faces();
  const std::uint64_t available = size - DdsHeaderBytes;
  if (needed > available) {
    std::ostringstream s;
    s << "DDS file holds " << available << " bytes of texels, its header asks for " << needed;
    return Refuse(why, s.str());
  }

  image.Allocate();
  const std::uint8_t* at = data + DdsHeaderBytes;
  // The file stores every level of one face before the next face. The pointer advances by surface
  // sizes, so the check above covers these reads only while Allocate sizes surfaces by LevelBytes.
  for (unsigned f = 0; f < image.Faces(); ++f)
    for (unsigned l = 0; l < image.levels; ++l) {
      std::vector<std::uint8_t>& surface = image.At(f, l);
      std::memcpy(surface.data(), at, surface.size());
      at += surface.size();
    }
  out = std::move(image);
  return gfx::ResultOk;
}

// Returns false, with out untouched, for a format in neither table or for surfaces that do not fit
// the image's description.
bool WriteDds(const Image& image, std::vector<std::uint8_t>& out) {
  std::uint32_t pfFlags = 0, fourCC = 0, bits = 0, masks[4] = {0, 0, 0, 0};
  bool named = false;
  for (gfx::Format f : FourCCFormats)
    if (f == image.format) {
      pfFlags = PfFourCC;
      fourCC = static_cast<std::uint32_t>(f);
      named = true;
    }
  // The named test gives the FourCC table precedence and stops at the first matching row.
  for (const MaskFormat& m : MaskFormats)
    if (!named && m.format == image.format) {
      // Colour formats with an alpha mask get the extra alpha flag: A8R8G8B8 yields 0x41, X8R8G8B8
      // 0x40. A8 keeps just 0x2, which FormatOf also takes as having alpha.
      pfFlags = m.flags | (m.a && m.flags != PfAlpha ? PfAlphaPixels : 0u);
      bits = m.bits;
      masks[0] = m.r;
      masks[1] = m.g;
      masks[2] = m.b;
      masks[3] = m.a;
      named = true;
    }
  // The surface count is verified first because the loop below indexes every face and level.
  if (!named || image.levels == 0 || image.surfaces.size() != static_cast<std::size_t>(image.Faces()) * image.levels)
    return false;
  for (unsigned f = 0; f < image.Faces(); ++f)
    for (unsigned l = 0; l < image.levels; ++l)
      if (image.At(f, l).size() != image.LevelBytes(l)) return false;

  const bool compressed = gfx::IsCompressedFormat(image.format);
  // The flag tells readers how to take the word at offset 20: the byte size of the top level for
  // compressed formats, the length of a row for others.
  std::uint32_t flags = FlagCaps | FlagHeight | FlagWidth | FlagPixelFormat | (compressed ? FlagLinearSize : FlagPitch);
  std::uint32_t caps = CapsTexture, caps2 = 0;
  if (image.levels > 1) {
    flags |= FlagMipMapCount;
    caps |= CapsComplex | CapsMipMap;
  }
  if (image.type == ImageCube) {
    caps |= CapsComplex;
    caps2 = DdsCaps2CubeMap | Caps2AllFaces;
  } else if (image.type == ImageVolume) {
    flags |= FlagDepth;
    caps |= CapsComplex;
    caps2 = DdsCaps2Volume;
  }

  // Clears any old contents and zeroes the whole header, so reserved words need no writes of their
  // own.
  out.assign(DdsHeaderBytes, 0);
  std::memcpy(out.data(), "DDS ", 4);
  PutWord(out, 4, 124);
  PutWord(out, 8, flags);
  PutWord(out, 12, image.height);
  PutWord(out, 16, image.width);
  // ReadDds does not use this word; it works out sizes from the format and extents.
  PutWord(out, 20, static_cast<std::uint32_t>(compressed ? image.SliceBytes(0) : image.RowBytes(0)));
  PutWord(out, 24, image.type == ImageVolume ? image.depth : 0);
  // A single level is written as zero with its flag left off, which ReadDds turns back into one.
  PutWord(out, 28, image.levels > 1 ? image.levels : 0);
  PutWord(out, 76, 32);
  PutWord(out, 80, pfFlags);
  PutWord(out, 84, fourCC);
  PutWord(out, 88, bits);
  for (int i = 0; i < 4; ++i) PutWord(out, 92 + 4 * static_cast<std::size_t>(i), masks[i]);
  PutWord(out, 108, caps);
  PutWord(out, 112, caps2);
  // Surfaces go out in stored order, which has to be the face-then-level order ReadDds walks.
  for (const auto& surface : image.surfaces) out.insert(out.end(), surface.begin(), surface.end());
  return true;
}

}  // namespace image
