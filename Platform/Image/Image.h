#pragma once
// Images in memory, as the image services read them from files and write them to files: every mip
// level of a plain image, of each of the six faces of a cube map, or of a volume (each level holding
// its slices), in one gfx format. Rows are top first and tightly packed: a level's row pitch is
// gfx::RowPitch(format, width), and block-compressed formats keep their 4 x 4 blocks as they are.
//
// The services report failures the way the device layer does, as result codes, with a reason in plain
// text where the caller wants one; nothing here throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx/GfxTypes.h"

namespace image {

// Image-file kinds, numbered as the texture services the renderer was written against number them.
enum FileFormat : int {
  FileBmp = 0,
  FileJpg = 1,
  FileTga = 2,
  FilePng = 3,
  FileDds = 4,
  FilePpm = 5,
  FileDib = 6,
  FileHdr = 7,
  FilePfm = 8,
};

// The result of data that is not a readable image (a damaged or short file, an unknown kind).
constexpr gfx::Result ResultInvalidData = static_cast<gfx::Result>(0x88760B59u);

// How every service refuses: the reason goes to the caller that asked for one (`why` may be null), and
// the failure is returned.
gfx::Result Refuse(std::string* why, const std::string& reason, gfx::Result result = ResultInvalidData);

enum ImageType { ImagePlain = 0, ImageCube = 1, ImageVolume = 2 };

struct Image {
  ImageType type = ImagePlain;
  gfx::Format format = gfx::FormatUnknown;
  unsigned width = 0, height = 0, depth = 1;
  unsigned levels = 1;
  // Face f, level l at f * levels + l; a volume level holds LevelDepth(l) slices one after the other.
  std::vector<std::vector<std::uint8_t>> surfaces;

  unsigned Faces() const { return type == ImageCube ? 6u : 1u; }
  unsigned LevelWidth(unsigned level) const { return Halve(width, level); }
  unsigned LevelHeight(unsigned level) const { return Halve(height, level); }
  unsigned LevelDepth(unsigned level) const { return type == ImageVolume ? Halve(depth, level) : 1u; }
  std::size_t RowBytes(unsigned level) const { return gfx::RowPitch(format, LevelWidth(level)); }
  std::size_t SliceBytes(unsigned level) const {
    return RowBytes(level) * gfx::RowCount(format, LevelHeight(level));
  }
  std::size_t LevelBytes(unsigned level) const { return SliceBytes(level) * LevelDepth(level); }

  std::vector<std::uint8_t>& At(unsigned face, unsigned level) { return surfaces[face * levels + level]; }
  const std::vector<std::uint8_t>& At(unsigned face, unsigned level) const { return surfaces[face * levels + level]; }

  // Sizes the surfaces for the type, format, size and level count set above, zero-filled.
  void Allocate();

  static unsigned Halve(unsigned size, unsigned level) {
    const unsigned s = level < 32 ? size >> level : 0;
    return s ? s : 1;
  }
};

// Levels of the full chain of an image of that size, down to 1 x 1 (x 1).
unsigned FullChainLength(unsigned width, unsigned height, unsigned depth = 1);

// One texel as four floats, red, green, blue, alpha.
struct Texel {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

}  // namespace image
