/*
 * Converts surfaces between the device layer's storage formats and float texels, in both
 * directions. DecodeSurface sends block-compressed formats to DecodeBlocks and takes the others
 * texel by texel; EncodeSurface has no compressed path. Formats made of plain bit fields share the
 * table in PackedLayout, while the rest have their own cases in DecodeTexel and EncodeTexel, and
 * CanEncode has to agree with both. Nothing is kept between calls. The caller's buffers must cover
 * the whole size and pitch it passes, since only the format is checked here.
 */
#include "Platform/Image/PixelCodec.h"

#include <cmath>
#include <cstring>

namespace image {
namespace {

// Copying the bytes lets a value be read from any address, where a cast pointer would need an
// aligned one. The value comes out in the machine's byte order.
template <class T>
T Load(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// `max` must not be zero; a full field, such as 31 of 31, gives exactly 1.
float Unit(std::uint32_t value, std::uint32_t max) { return static_cast<float>(value) / static_cast<float>(max); }

// The nearest step of 0..max to a value clamped to 0..1 (NaN reads as 0).
std::uint32_t Steps(float value, std::uint32_t max) {
  // Written as a negation because NaN fails every comparison: it leaves here and never reaches the
  // integer cast below.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return max;
  // The added half turns truncation into rounding: 0.5 with max 31 is 15.5, then 16.
  return static_cast<std::uint32_t>(value * static_cast<float>(max) + 0.5f);
}

// Each channel is given as a bit count and a shift. Opaque red in 5-6-5 becomes 31 << 11, which is
// 0xF800; a channel of zero bits adds nothing.
std::uint32_t Pack(const Texel& t, unsigned ab, unsigned as, unsigned rb, unsigned rs, unsigned gb, unsigned gs,
                   unsigned bb, unsigned bs) {
  const auto field = [](float v, unsigned bits, unsigned shift) {
    return bits ? Steps(v, (1u << bits) - 1u) << shift : 0u;
  };
  return field(t.a, ab, as) | field(t.r, rb, rs) | field(t.g, gb, gs) | field(t.b, bb, bs);
}

Texel Unpack(std::uint32_t v, unsigned ab, unsigned as, unsigned rb, unsigned rs, unsigned gb, unsigned gs, unsigned bb,
             unsigned bs) {
  const auto field = [v](unsigned bits, unsigned shift) {
    const std::uint32_t max = (1u << bits) - 1u;
    return Unit((v >> shift) & max, max);
  };
  Texel t;
  // A channel the format lacks reads as 1, so X formats decode as opaque. The bit count is tested
  // first because a field of zero bits would divide by zero.
  t.r = rb ? field(rb, rs) : 1.0f;
  t.g = gb ? field(gb, gs) : 1.0f;
  t.b = bb ? field(bb, bs) : 1.0f;
  t.a = ab ? field(ab, as) : 1.0f;
  return t;
}

// The channel layout of the packed formats: bits and shift of alpha, red, green, blue; byte size.
struct Packed {
  unsigned bytes, ab, as, rb, rs, gb, gs, bb, bs;
  std::uint32_t unused;  // bits written as ones (the X channel)
};

// On false `p` is left unset, so callers use it only after true. A format added here is at once
// accepted by CanEncode and CanDecode, and its byte size must equal gfx::FormatBytes, by which the
// surface loops step.
bool PackedLayout(gfx::Format f, Packed& p) {
  switch (f) {
    case gfx::FormatA8R8G8B8: p = {4, 8, 24, 8, 16, 8, 8, 8, 0, 0}; return true;
    case gfx::FormatX8R8G8B8: p = {4, 0, 0, 8, 16, 8, 8, 8, 0, 0xFF000000u}; return true;
    case gfx::FormatA8B8G8R8: p = {4, 8, 24, 8, 0, 8, 8, 8, 16, 0}; return true;
    case gfx::FormatX8B8G8R8: p = {4, 0, 0, 8, 0, 8, 8, 8, 16, 0xFF000000u}; return true;
    case gfx::FormatA2R10G10B10: p = {4, 2, 30, 10, 20, 10, 10, 10, 0, 0}; return true;
    case gfx::FormatA2B10G10R10: p = {4, 2, 30, 10, 0, 10, 10, 10, 20, 0}; return true;
    case gfx::FormatR5G6B5: p = {2, 0, 0, 5, 11, 6, 5, 5, 0, 0}; return true;
    case gfx::FormatX1R5G5B5: p = {2, 0, 0, 5, 10, 5, 5, 5, 0, 0x8000u}; return true;
    case gfx::FormatA1R5G5B5: p = {2, 1, 15, 5, 10, 5, 5, 5, 0, 0}; return true;
    case gfx::FormatA4R4G4B4: p = {2, 4, 12, 4, 8, 4, 4, 4, 0, 0}; return true;
    case gfx::FormatX4R4G4B4: p = {2, 0, 0, 4, 8, 4, 4, 4, 0, 0xF000u}; return true;
    case gfx::FormatR3G3B2: p = {1, 0, 0, 3, 5, 3, 2, 2, 0, 0}; return true;
    case gfx::FormatA8R3G3B2: p = {2, 8, 8, 3, 5, 3, 2, 2, 0, 0}; return true;
    default: return false;
  }
}

// The lowest byte comes first on any machine: 34 12 reads as 0x1234. At most 4 bytes fit the
// result.
std::uint32_t LoadBytes(const std::uint8_t* p, unsigned bytes) {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

void StoreBytes(std::uint8_t* p, std::uint32_t v, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ---- block-compressed formats

Texel Rgb565(std::uint16_t c) { return Unpack(c, 0, 0, 5, 11, 6, 5, 5, 0); }

// The weights must add up to `total`, or the colour changes in brightness. Alpha is set to 1
// whatever the inputs hold.
Texel Mix(const Texel& a, const Texel& b, float wa, float wb, float total) {
  Texel t;
  t.r = (a.r * wa + b.r * wb) / total;
  t.g = (a.g * wa + b.g * wb) / total;
  t.b = (a.b * wa + b.b * wb) / total;
  t.a = 1.0f;
  return t;
}

// The 16 colours of a colour block; `threeColour` allows the mode with transparent black (DXT1 only).
void DecodeColourBlock(const std::uint8_t* block, bool threeColour, Texel out[16]) {
  const std::uint16_t c0 = Load<std::uint16_t>(block), c1 = Load<std::uint16_t>(block + 2);
  Texel palette[4];
  palette[0] = Rgb565(c0);
  palette[1] = Rgb565(c1);
  // The order of the two stored colours selects the mode, compared as raw 16-bit numbers. Equal
  // colours in DXT1 therefore take the other branch, where index 3 is transparent; the other
  // formats get four opaque colours in either order.
  if (c0 > c1 || !threeColour) {
    palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
    palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
  } else {
    palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
    palette[3] = Texel{0.0f, 0.0f, 0.0f, 0.0f};
  }
  const std::uint32_t indices = Load<std::uint32_t>(block + 4);
  // Two bits a texel, lowest first, row by row from the top left: texel 5 uses bits 10 and 11.
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
}

// Replaces only the alpha of texels whose colour is already decoded. Each byte holds two texels,
// low half first, so texel 5 is the high half of byte 2.
void DecodeExplicitAlpha(const std::uint8_t* block, Texel out[16]) {
  for (int i = 0; i < 16; ++i) {
    const unsigned nibble = (block[i / 2] >> ((i % 2) * 4)) & 15u;
    out[i].a = Unit(nibble, 15);
  }
}

void DecodeInterpolatedAlpha(const std::uint8_t* block, Texel out[16]) {
  const unsigned a0 = block[0], a1 = block[1];
  float palette[8];
  palette[0] = Unit(a0, 255);
  palette[1] = Unit(a1, 255);
  // With a0 above a1 there are six steps between them; otherwise four, and the last two entries
  // are fixed at 0 and 1. For a0 = 0 and a1 = 255, entry 2 is (4 * 0 + 1 * 255) / 5 = 51, or 0.2.
  if (a0 > a1) {
    for (unsigned i = 1; i < 7; ++i) palette[i + 1] = static_cast<float>((7 - i) * a0 + i * a1) / 7.0f / 255.0f;
  } else {
    for (unsigned i = 1; i < 5; ++i) palette[i + 1] = static_cast<float>((5 - i) * a0 + i * a1) / 5.0f / 255.0f;
    palette[6] = 0.0f;
    palette[7] = 1.0f;
  }
  // The 3-bit indices cross byte borders (texel 2 takes two bits of the first byte and one of the
  // second), so all 48 bits are gathered before any is read.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i].a = palette[(bits >> (3 * i)) & 7];
}

// `pitch` is the distance between rows of blocks, not rows of texels. `out` is packed, width *
// height texels.
void DecodeBlocks(gfx::Format f, const std::uint8_t* data, std::size_t pitch, unsigned width, unsigned height,
                  Texel* out) {
  const unsigned blockBytes = gfx::FormatBytes(f);
  // Rounded up, so a partly used block still counts: a height of 5 takes two rows of blocks.
  for (unsigned by = 0; by < (height + 3) / 4; ++by) {
    const std::uint8_t* row = data + by * pitch;
    for (unsigned bx = 0; bx < (width + 3) / 4; ++bx) {
      const std::uint8_t* block = row + static_cast<std::size_t>(bx) * blockBytes;
      Texel texels[16];
      if (f == gfx::FormatDXT1) {
        DecodeColourBlock(block, true, texels);
      } else {
        // The colour half follows the 8 alpha bytes. It has to be decoded first, because it writes
        // whole texels and would overwrite the alpha with 1.
        DecodeColourBlock(block + 8, false, texels);
        // DXT2 shares its alpha layout with DXT3, and DXT4 with DXT5. Colours are returned as
        // stored, with no division by alpha.
        if (f == gfx::FormatDXT2 || f == gfx::FormatDXT3) DecodeExplicitAlpha(block, texels);
        else DecodeInterpolatedAlpha(block, texels);
      }
      for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x) {
          const unsigned px = bx * 4 + x, py = by * 4 + y;
          // Drops the part of an edge block that lies outside the image; at width 5 the second
          // block gives only its first column.
          if (px < width && py < height) out[static_cast<std::size_t>(py) * width + px] = texels[y * 4 + x];
        }
    }
  }
}

// ---- one texel of the other formats

Texel DecodeTexel(gfx::Format f, const std::uint8_t* p) {
  // Starts as opaque black. The luminance formats without alpha rely on this for their alpha of 1,
  // and a format with no case returns it unchanged.
  Texel t;
  switch (f) {
    case gfx::FormatR8G8B8: t = {Unit(p[2], 255), Unit(p[1], 255), Unit(p[0], 255), 1.0f}; break;
    // Colour reads as black here, unlike the missing channels of the red and red-green formats,
    // which read as 1.
    case gfx::FormatA8: t = {0.0f, 0.0f, 0.0f, Unit(p[0], 255)}; break;
    case gfx::FormatL8: t.r = t.g = t.b = Unit(p[0], 255); break;
    case gfx::FormatA8L8: t.r = t.g = t.b = Unit(p[0], 255); t.a = Unit(p[1], 255); break;
    // Luminance is the low half of the byte and alpha the high half: 0xF3 gives 0.2 and 1.
    case gfx::FormatA4L4: t.r = t.g = t.b = Unit(p[0] & 15u, 15); t.a = Unit(p[0] >> 4, 15); break;
    case gfx::FormatL16: t.r = t.g = t.b = Unit(Load<std::uint16_t>(p), 65535); break;
    case gfx::FormatG16R16:
      t.r = Unit(Load<std::uint16_t>(p), 65535);
      t.g = Unit(Load<std::uint16_t>(p + 2), 65535);
      t.b = 1.0f;
      break;
    case gfx::FormatA16B16G16R16:
      t = {Unit(Load<std::uint16_t>(p), 65535), Unit(Load<std::uint16_t>(p + 2), 65535),
           Unit(Load<std::uint16_t>(p + 4), 65535), Unit(Load<std::uint16_t>(p + 6), 65535)};
      break;
    case gfx::FormatR16F: t = {HalfToFloat(Load<std::uint16_t>(p)), 1.0f, 1.0f, 1.0f}; break;
    case gfx::FormatG16R16F:
      t = {HalfToFloat(Load<std::uint16_t>(p)), HalfToFloat(Load<std::uint16_t>(p + 2)), 1.0f, 1.0f};
      break;
    case gfx::FormatA16B16G16R16F:
      t = {HalfToFloat(Load<std::uint16_t>(p)), HalfToFloat(Load<std::uint16_t>(p + 2)),
           HalfToFloat(Load<std::uint16_t>(p + 4)), HalfToFloat(Load<std::uint16_t>(p + 6))};
      break;
    case gfx::FormatR32F: t = {Load<float>(p), 1.0f, 1.0f, 1.0f}; break;
    case gfx::FormatG32R32F: t = {Load<float>(p), Load<float>(p + 4), 1.0f, 1.0f}; break;
    case gfx::FormatA32B32G32R32F:
      t = {Load<float>(p), Load<float>(p + 4), Load<float>(p + 8), Load<float>(p + 12)};
      break;
    default: {
      Packed k;
      if (PackedLayout(f, k)) t = Unpack(LoadBytes(p, k.bytes), k.ab, k.as, k.rb, k.rs, k.gb, k.gs, k.bb, k.bs);
      break;
    }
  }
  return t;
}

std::uint16_t Unorm16(float v) { return static_cast<std::uint16_t>(Steps(v, 65535)); }
std::uint8_t Unorm8(float v) { return static_cast<std::uint8_t>(Steps(v, 255)); }
// The weights add up to 1, so a grey texel keeps its value apart from float error, which the
// rounding in Steps absorbs.
float Luminance(const Texel& t) { return 0.2125f * t.r + 0.7154f * t.g + 0.0721f * t.b; }

// Integer formats clamp to 0..1 through Steps, while 32-bit float formats store the value as it is
// and half formats clamp nothing either. Channels the format has no room for are lost, and a
// format with no case writes nothing.
void EncodeTexel(gfx::Format f, const Texel& t, std::uint8_t* p) {
  switch (f) {
    case gfx::FormatR8G8B8: p[0] = Unorm8(t.b); p[1] = Unorm8(t.g); p[2] = Unorm8(t.r); break;
    case gfx::FormatA8: p[0] = Unorm8(t.a); break;
    case gfx::FormatL8: p[0] = Unorm8(Luminance(t)); break;
    case gfx::FormatA8L8: p[0] = Unorm8(Luminance(t)); p[1] = Unorm8(t.a); break;
    case gfx::FormatA4L4:
      p[0] = static_cast<std::uint8_t>(Steps(Luminance(t), 15) | (Steps(t.a, 15) << 4));
      break;
    case gfx::FormatL16: Store(p, Unorm16(Luminance(t))); break;
    case gfx::FormatG16R16: Store(p, Unorm16(t.r)); Store(p + 2, Unorm16(t.g)); break;
    case gfx::FormatA16B16G16R16:
      Store(p, Unorm16(t.r)); Store(p + 2, Unorm16(t.g)); Store(p + 4, Unorm16(t.b)); Store(p + 6, Unorm16(t.a));
      break;
    case gfx::FormatR16F: Store(p, FloatToHalf(t.r)); break;
    case gfx::FormatG16R16F: Store(p, FloatToHalf(t.r)); Store(p + 2, FloatToHalf(t.g)); break;
    case gfx::FormatA16B16G16R16F:
      Store(p, FloatToHalf(t.r)); Store(p + 2, FloatToHalf(t.g));
      Store(p + 4, FloatToHalf(t.b)); Store(p + 6, FloatToHalf(t.a));
      break;
    case gfx::FormatR32F: Store(p, t.r); break;
    case gfx::FormatG32R32F: Store(p, t.r); Store(p + 4, t.g); break;
    case gfx::FormatA32B32G32R32F: Store(p, t.r); Store(p + 4, t.g); Store(p + 8, t.b); Store(p + 12, t.a); break;
    default: {
      Packed k;
      // Unused bits are set after packing: black in X1R5G5B5 is stored as 0x8000.
      if (PackedLayout(f, k)) StoreBytes(p, Pack(t, k.ab, k.as, k.rb, k.rs, k.gb, k.gs, k.bb, k.bs) | k.unused, k.bytes);
      break;
    }
  }
}

}  // namespace

// A format listed here without a case in EncodeTexel would be reported as written while its bytes
// stayed untouched, so the two must change together.
bool CanEncode(gfx::Format f) {
  Packed k;
  if (PackedLayout(f, k)) return true;
  switch (f) {
    case gfx::FormatR8G8B8: case gfx::FormatA8: case gfx::FormatL8: case gfx::FormatA8L8: case gfx::FormatA4L4:
    case gfx::FormatL16: case gfx::FormatG16R16: case gfx::FormatA16B16G16R16: case gfx::FormatR16F:
    case gfx::FormatG16R16F: case gfx::FormatA16B16G16R16F: case gfx::FormatR32F: case gfx::FormatG32R32F:
    case gfx::FormatA32B32G32R32F:
      return true;
    default:
      return false;
  }
}

bool CanDecode(gfx::Format f) { return CanEncode(f) || gfx::IsCompressedFormat(f); }

// DXT1 counts because one of its block modes has a transparent entry. WriteImageFile uses the
// answer to choose between three and four channels.
bool HasAlpha(gfx::Format f) {
  switch (f) {
    case gfx::FormatA8R8G8B8: case gfx::FormatA8B8G8R8: case gfx::FormatA2R10G10B10: case gfx::FormatA2B10G10R10:
    case gfx::FormatA1R5G5B5: case gfx::FormatA4R4G4B4: case gfx::FormatA8R3G3B2: case gfx::FormatA8:
    case gfx::FormatA8L8: case gfx::FormatA4L4: case gfx::FormatA16B16G16R16: case gfx::FormatA16B16G16R16F:
    case gfx::FormatA32B32G32R32F: case gfx::FormatDXT1: case gfx::FormatDXT2: case gfx::FormatDXT3:
    case gfx::FormatDXT4: case gfx::FormatDXT5:
      return true;
    default:
      return false;
  }
}

// These are the formats EncodeTexel stores without clamping to 0..1.
bool IsFloatFormat(gfx::Format f) {
  switch (f) {
    case gfx::FormatR16F: case gfx::FormatG16R16F: case gfx::FormatA16B16G16R16F: case gfx::FormatR32F:
    case gfx::FormatG32R32F: case gfx::FormatA32B32G32R32F:
      return true;
    default:
      return false;
  }
}

// Writes width * height packed texels; `pitch` applies to the source alone, and for compressed
// formats spans one row of blocks. On false `out` is untouched.
bool DecodeSurface(gfx::Format f, const std::uint8_t* data, std::size_t pitch, unsigned width, unsigned height,
                   Texel* out) {
  if (!CanDecode(f)) return false;
  if (gfx::IsCompressedFormat(f)) {
    DecodeBlocks(f, data, pitch, width, height, out);
    return true;
  }
  const unsigned bytes = gfx::FormatBytes(f);
  for (unsigned y = 0; y < height; ++y) {
    const std::uint8_t* row = data + y * pitch;
    Texel* to = out + static_cast<std::size_t>(y) * width;
    // Gives the same texels as DecodeTexel, with the format settled once a row instead of once a
    // texel.
    if (f == gfx::FormatA8R8G8B8 || f == gfx::FormatX8R8G8B8) {
      const bool alpha = f == gfx::FormatA8R8G8B8;
      for (unsigned x = 0; x < width; ++x) {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        to[x] = Texel{Unit(p[2], 255), Unit(p[1], 255), Unit(p[0], 255), alpha ? Unit(p[3], 255) : 1.0f};
      }
    } else {
      for (unsigned x = 0; x < width; ++x) to[x] = DecodeTexel(f, row + static_cast<std::size_t>(x) * bytes);
    }
  }
  return true;
}

bool EncodeSurface(gfx::Format f, const Texel* texels, unsigned width, unsigned height, std::uint8_t* data,
                   std::size_t pitch) {
  if (!CanEncode(f)) return false;
  const unsigned bytes = gfx::FormatBytes(f);
  for (unsigned y = 0; y < height; ++y) {
    // Only the texels themselves are written; any bytes between the row's end and the next pitch
    // step keep their content.
    std::uint8_t* row = data + y * pitch;
    const Texel* from = texels + static_cast<std::size_t>(y) * width;
    if (f == gfx::FormatA8R8G8B8 || f == gfx::FormatX8R8G8B8) {
      const bool alpha = f == gfx::FormatA8R8G8B8;
      for (unsigned x = 0; x < width; ++x) {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
        p[0] = Unorm8(from[x].b);
        p[1] = Unorm8(from[x].g);
        p[2] = Unorm8(from[x].r);
        p[3] = alpha ? Unorm8(from[x].a) : 0xFF;
      }
    } else {
      for (unsigned x = 0; x < width; ++x) EncodeTexel(f, from[x], row + static_cast<std::size_t>(x) * bytes);
    }
  }
  return true;
}

float HalfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1Fu;
  std::uint32_t mantissa = h & 0x3FFu;
  std::uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: normalise
      // Shifts until the leading one reaches the hidden-bit place, with `e` ending one below the
      // number of shifts. The smallest half, 0x0001, takes ten, so e is 9 and the exponent 103,
      // which is 2^-24.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400u) == 0);
      bits = sign | static_cast<std::uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
    }
  } else if (exponent == 31) {
    // Infinity and NaN: the float exponent is all ones too, and the mantissa is carried over so a
    // NaN stays a NaN.
    bits = sign | 0x7F800000u | mantissa << 13;
  } else {
    // Moves the exponent from a bias of 15 to one of 127: 0x3C00 has 15, becomes 127, and reads as
    // 1.
    bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::uint16_t FloatToHalf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  const std::uint32_t exponent = (bits >> 23) & 0xFFu;
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  // Must come before the range test below, which would turn NaN into infinity. A NaN keeps its
  // sign but not its payload.
  if (exponent == 0xFF) return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa ? 0x200u : 0u));
  const int e = static_cast<int>(exponent) - 127 + 15;
  // From 65536 up the exponent does not fit, and the result is infinity with the sign kept.
  if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
  if (e <= 0) {
    // Below 2^-25 even rounding cannot reach the smallest half, so a signed zero is left.
    if (e < -10) return sign;
    // Subnormal halves have no hidden bit, so the leading one is made explicit before the shift.
    // For 2^-24, e is -9 and the shift 23, which leaves 1.
    mantissa |= 0x800000u;
    const unsigned shift = static_cast<unsigned>(14 - e);
    std::uint32_t half = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1u), halfway = 1u << (shift - 1);
    // Rounds to nearest, ties to even. A carry out of the mantissa gives 0x400, which is the
    // smallest normal half, as it should be.
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = static_cast<std::uint32_t>(e) << 10 | mantissa >> 13;
  const std::uint32_t rest = mantissa & 0x1FFFu;
  // The 13 dropped bits decide, with 0x1000 as the tie: 1 + 2^-11 lies exactly halfway and stays
  // at the even 0x3C00. From 65520 the carry yields infinity.
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent: still right
  return static_cast<std::uint16_t>(sign | half);
}

}  // namespace image
