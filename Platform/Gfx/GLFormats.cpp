/*
 * Translates device formats to their OpenGL equivalents through one switch in Lookup, from which
 * both the texture description and the format support answers are taken. Make, Depth and
 * Compressed each fill a FormatInfo for their kind of format. A format without a case gives an
 * entry whose internal is 0, which Supports turns into a refusal. No state is kept and the driver
 * is not asked, so the answers are those of the table alone.
 */
#include "Platform/Gfx/GLFormats.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <GL/glext.h>

namespace gfx {
namespace gl {
namespace {

// A channel left at 0 is sampled unchanged. GL_ONE is the number 1, so a channel forced to one
// stays distinct from that identity value.
FormatInfo Make(GLenum internal, GLenum format, GLenum type, bool renderable, GLint r = 0, GLint g = 0,
                GLint b = 0, GLint a = 0) {
  FormatInfo f;
  f.internal = internal;
  f.format = format;
  f.type = type;
  f.renderable = renderable;
  f.swizzle[0] = r;
  f.swizzle[1] = g;
  f.swizzle[2] = b;
  f.swizzle[3] = a;
  return f;
}

// Leaves renderable false, since that flag speaks of colour targets; Supports answers
// depth-stencil requests from depth instead.
FormatInfo Depth(GLenum internal, GLenum format, GLenum type, bool stencil) {
  FormatInfo f = Make(internal, format, type, false);
  f.depth = true;
  f.stencil = stencil;
  return f;
}

// The upload format and type stay 0 because OpenGL takes compressed blocks by internal format and
// byte count.
FormatInfo Compressed(GLenum internal) {
  FormatInfo f;
  f.internal = internal;
  f.compressed = true;
  return f;
}

FormatInfo Lookup(Format format) {
  switch (format) {
    // The _REV type puts the first component in the lowest bits, so BGRA matches an ARGB word:
    // 0x80FF0000 gives blue 0, green 0, red 255, alpha 128.
    case FormatA8R8G8B8: return Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true);
    case FormatX8R8G8B8: return Make(GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, 0, 0, 0, GL_ONE);
    case FormatA8B8G8R8: return Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, true);
    case FormatX8B8G8R8: return Make(GL_RGB8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, true, 0, 0, 0, GL_ONE);
    case FormatR8G8B8: return Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false);
    // Without _REV the first component takes the highest bits: 0xF800 is full red.
    case FormatR5G6B5: return Make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true);
    case FormatX1R5G5B5: return Make(GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, 0, 0, 0, GL_ONE);
    case FormatA1R5G5B5: return Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true);
    case FormatA4R4G4B4: return Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true);
    case FormatX4R4G4B4: return Make(GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, 0, 0, 0, GL_ONE);
    case FormatR3G3B2: return Make(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, false);
    case FormatA2R10G10B10: return Make(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true);
    case FormatA2B10G10R10: return Make(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true);
    case FormatA16B16G16R16: return Make(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, true);
    case FormatG16R16: return Make(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, true, 0, 0, GL_ONE, GL_ONE);
    case FormatA8: return Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    case FormatL8: return Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, GL_RED, GL_RED, GL_RED, GL_ONE);
    case FormatL16: return Make(GL_R16, GL_RED, GL_UNSIGNED_SHORT, false, GL_RED, GL_RED, GL_RED, GL_ONE);
    case FormatA8L8: return Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false, GL_RED, GL_RED, GL_RED, GL_GREEN);
    case FormatR16F: return Make(GL_R16F, GL_RED, GL_HALF_FLOAT, true, 0, GL_ONE, GL_ONE, GL_ONE);
    case FormatG16R16F: return Make(GL_RG16F, GL_RG, GL_HALF_FLOAT, true, 0, 0, GL_ONE, GL_ONE);
    case FormatA16B16G16R16F: return Make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true);
    case FormatR32F: return Make(GL_R32F, GL_RED, GL_FLOAT, true, 0, GL_ONE, GL_ONE, GL_ONE);
    case FormatG32R32F: return Make(GL_RG32F, GL_RG, GL_FLOAT, true, 0, 0, GL_ONE, GL_ONE);
    case FormatA32B32G32R32F: return Make(GL_RGBA32F, GL_RGBA, GL_FLOAT, true);
    case FormatDXT1: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // Each pair shares one block layout; its two formats differ in whether the colour is
    // premultiplied by alpha, which decoding does not touch.
    case FormatDXT2: case FormatDXT3: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    case FormatDXT4: case FormatDXT5: return Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    case FormatD16: case FormatD16Lockable:
      return Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false);
    case FormatD24X8: return Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false);
    case FormatD32: case FormatD32FLockable:
      return Depth(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false);
    case FormatD24S8: case FormatD24X4S4: case FormatD15S1:
      return Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true);
    case FormatD24FS8: return Depth(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, true);
    default: return FormatInfo{};
  }
}

}  // namespace

FormatInfo Info(Format format) { return Lookup(format); }

bool Supports(Format format, std::uint32_t usage, ResourceType type) {
  const FormatInfo f = Lookup(format);
  if (f.internal == 0) return false;
  // Has to come before the refusal of depth formats below, or no depth buffer could be made. It
  // also decides alone when both usage bits are set.
  if (usage & UsageDepthStencil) return f.depth && (type == ResourceSurface || type == ResourceTexture);
  if (f.depth) return false;  // depth formats only as depth-stencil
  if (usage & UsageRenderTarget) return f.renderable && type != ResourceVolumeTexture;
  // The S3TC formats are defined for two-dimensional images, so their blocks cannot fill a volume.
  if (f.compressed && type == ResourceVolumeTexture) return false;
  return true;
}

}  // namespace gl
}  // namespace gfx
