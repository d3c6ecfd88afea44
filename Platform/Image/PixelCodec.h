#pragma once
// Texels of the device formats read into four floats and written back. Every conversion of the image
// services (resampling, format changes, reading pixels back, writing image files) passes through
// here. Channels a format lacks read as the device samples them: missing colour channels as 1 (0 for
// the colour of an alpha-only format), missing alpha as 1. Writing rounds to the nearest step and
// clamps to the format's range; the bits of a format's unused channel are written as ones.
#include <cstddef>
#include <cstdint>

#include "Platform/Image/Image.h"

namespace image {

// Whether texels of the format can be read: the colour formats of the device layer, block-compressed
// ones included, without the palette and bump-map formats.
bool CanDecode(gfx::Format format);
// Whether texels can be written in the format: the readable ones without the block-compressed ones.
bool CanEncode(gfx::Format format);
// Whether the format carries alpha.
bool HasAlpha(gfx::Format format);
// Whether the format's channels are floats (its values are not limited to 0..1).
bool IsFloatFormat(gfx::Format format);

// Reads a width x height surface (rows pitch bytes apart; block rows for compressed formats) into
// out, width x height texels, rows top first. False, with nothing read, for a format CanDecode refuses.
bool DecodeSurface(gfx::Format format, const std::uint8_t* data, std::size_t pitch, unsigned width, unsigned height,
                   Texel* out);
// Writes width x height texels into a surface of the format. False for a format CanEncode refuses.
bool EncodeSurface(gfx::Format format, const Texel* texels, unsigned width, unsigned height, std::uint8_t* data,
                   std::size_t pitch);

// Half-precision floats, as the 16-bit float formats hold them.
float HalfToFloat(std::uint16_t half);
std::uint16_t FloatToHalf(float value);

}  // namespace image
