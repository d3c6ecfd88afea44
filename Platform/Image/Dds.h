#pragma once
// DDS files, read and written by our own code: plain, cube-map and volume images with their mip
// levels, in the block-compressed formats DXT1 to DXT5 and the uncompressed formats of the device
// layer (as bit masks, or as the device's format number where the file has no masks for it).
//
// A DDS file is outside data. The reader checks the header (magic, sizes, flags, mip count, the
// pixel format) and the length the header asks for against the bytes there are before it reads any
// texel, so a short or damaged file is refused with a reason and never read past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Image/Image.h"

namespace image {

constexpr std::size_t DdsHeaderBytes = 128;  // the magic "DDS " and the 124-byte header
// Bits of the header's caps2 word (byte offset 112).
constexpr std::uint32_t DdsCaps2CubeMap = 0x200;
constexpr std::uint32_t DdsCaps2Volume = 0x200000;

// Whether the bytes start with the magic "DDS " and the header size 124.
bool IsDds(const std::uint8_t* data, std::size_t size);

// Reads a whole DDS file. ResultInvalidData with the reason in `why` for anything it cannot read.
gfx::Result ReadDds(const std::uint8_t* data, std::size_t size, Image& out, std::string* why = nullptr);

// The DDS file of an image; false (nothing written) for a format a DDS file cannot name.
bool WriteDds(const Image& image, std::vector<std::uint8_t>& out);

}  // namespace image
