/*
 * Sizes an image's zero-filled surfaces, counts mip levels from its largest dimension, and hands
 * refusal reasons back with a result code.
 */
#include "Platform/Image/Image.h"

namespace image {

void Image::Allocate() {
  surfaces.assign(static_cast<std::size_t>(Faces()) * levels, {});
  for (unsigned f = 0; f < Faces(); ++f)
    for (unsigned l = 0; l < levels; ++l) At(f, l).assign(LevelBytes(l), 0);
}

gfx::Result Refuse(std::string* why, const std::string& reason, gfx::Result result) {
  if (why) *why = reason;
  return result;
}

unsigned FullChainLength(unsigned width, unsigned height, unsigned depth) {
  unsigned largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  unsigned levels = 1;
  // Each halving adds a level: 5 goes to 2, then 1, giving 3.
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

}  // namespace image
