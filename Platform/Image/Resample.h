#pragma once
// Resampling of texel blocks, as the texture services filter when they copy between surfaces of
// different sizes and when they build mip chains. The box filter averages, for each destination
// texel, the source area it covers (weighted by how much of each source texel falls inside); an equal
// size copies exactly and a halving averages 2 x 2 (x 2) texels. Point sampling takes the source
// texel under each destination texel's centre.
#include <vector>

#include "Platform/Image/Image.h"

namespace image {

// Filter numbers as the texture services number them; anything else filters as the box.
enum Filter : unsigned { FilterNone = 1, FilterPoint = 2, FilterLinear = 3, FilterTriangle = 4, FilterBox = 5 };

// Resamples a sw x sh x sd block into a dw x dh x dd block (every size at least 1). FilterNone and
// FilterPoint sample; the others average as the box filter.
void Resample(const Texel* source, unsigned sw, unsigned sh, unsigned sd, Texel* destination, unsigned dw,
              unsigned dh, unsigned dd, unsigned filter = FilterBox);

// Fills levels 1.. of every face from the level above each with the box filter; levels the image
// has are replaced. False, with the image unchanged, when the format cannot be read and written
// (block-compressed formats among them).
bool GenerateMips(Image& image);

// Gives an image the full chain down to 1 x 1 when it has one level: levels are added and filled
// with GenerateMips. An image with more levels, or of a format GenerateMips refuses, is left as it is.
void CompleteMipChain(Image& image);

}  // namespace image
