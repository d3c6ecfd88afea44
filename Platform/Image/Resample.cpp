/*
 * Resizes blocks of texels and builds mip chains on top of that. Resample works one axis at a
 * time, width, height, then depth, and each axis that changes size runs through Axis, which weighs
 * source texels by the table Taps makes. GenerateMips decodes a level, resamples it and encodes
 * the next, which in turn feeds the level after it. CompleteMipChain makes room for the missing
 * levels before it hands the image to GenerateMips.
 */
#include "Platform/Image/Resample.h"

#include <algorithm>

#include "Platform/Image/PixelCodec.h"

namespace image {
namespace {

// The source texels one destination texel reads, with their weights.
struct Tap {
  unsigned first = 0;
  std::vector<float> weights;
};

// The weights of a box tap add up to one, so flat areas keep their value. Going from 5 to 2, scale
// is 2.5: texel 0 covers 0 to 2.5 and reads texels 0, 1, 2 with 0.4, 0.4, 0.2; texel 1 reads 2, 3,
// 4 with 0.2, 0.4, 0.4.
std::vector<Tap> Taps(unsigned from, unsigned to, bool box) {
  std::vector<Tap> taps(to);
  const double scale = static_cast<double>(from) / static_cast<double>(to);
  for (unsigned i = 0; i < to; ++i) {
    Tap& tap = taps[i];
    // Equal sizes take this branch under the box filter too. From 4 to 2 the centres fall at 1 and
    // 3, so texels 1 and 3 are taken.
    if (!box || from == to) {
      const double centre = (static_cast<double>(i) + 0.5) * scale;
      tap.first = std::min(static_cast<unsigned>(centre), from - 1);
      tap.weights.assign(1, 1.0f);
      continue;
    }
    const double begin = static_cast<double>(i) * scale, end = static_cast<double>(i + 1) * scale;
    const unsigned first = std::min(static_cast<unsigned>(begin), from - 1);
    unsigned last = static_cast<unsigned>(end);
    if (static_cast<double>(last) >= end && last > first) --last;  // an end on a texel edge takes none of it
    last = std::min(last, from - 1);
    tap.first = first;
    for (unsigned j = first; j <= last; ++j) {
      const double lo = std::max(begin, static_cast<double>(j)), hi = std::min(end, static_cast<double>(j + 1));
      tap.weights.push_back(static_cast<float>((hi - lo) / scale));
    }
  }
  return taps;
}

// Resamples along one axis: `lines` runs of `from` texels, `stride` apart inside a run, each run
// starting at its own offset; writes `to` texels per run the same way.
void Axis(const std::vector<Texel>& in, std::vector<Texel>& out, unsigned from, unsigned to, bool box,
          unsigned before, unsigned after) {
  // Layout: index = (outer * axis + a) * inner + inner-index, with inner = before, outer = after.
  const std::vector<Tap> taps = Taps(from, to, box);
  // in and out must be different vectors, since this clears out before in is read.
  out.assign(static_cast<std::size_t>(before) * to * after, Texel{});
  for (unsigned o = 0; o < after; ++o)
    for (unsigned i = 0; i < to; ++i) {
      const Tap& tap = taps[i];
      for (unsigned n = 0; n < before; ++n) {
        Texel sum{0.0f, 0.0f, 0.0f, 0.0f};
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
          const Texel& t = in[(static_cast<std::size_t>(o) * from + tap.first + k) * before + n];
          const float w = tap.weights[k];
          sum.r += t.r * w;
          sum.g += t.g * w;
          sum.b += t.b * w;
          sum.a += t.a * w;
        }
        out[(static_cast<std::size_t>(o) * to + i) * before + n] = sum;
      }
    }
}

}  // namespace

void Resample(const Texel* source, unsigned sw, unsigned sh, unsigned sd, Texel* destination, unsigned dw,
              unsigned dh, unsigned dd, unsigned filter) {
  const bool box = filter != FilterNone && filter != FilterPoint;
  // The copy lets source and destination overlap; a holds the latest result after each pass.
  std::vector<Texel> a(source, source + static_cast<std::size_t>(sw) * sh * sd), b;
  if (sw != dw) {
    Axis(a, b, sw, dw, box, 1, sh * sd);
    a.swap(b);
  }
  if (sh != dh) {
    // Width is already resized here, so a row is dw texels long, while the depth is still sd.
    Axis(a, b, sh, dh, box, dw, sd);
    a.swap(b);
  }
  if (sd != dd) {
    Axis(a, b, sd, dd, box, dw * dh, 1);
    a.swap(b);
  }
  std::copy(a.begin(), a.end(), destination);
}

bool GenerateMips(Image& image) {
  if (!CanDecode(image.format) || !CanEncode(image.format)) return false;
  for (unsigned f = 0; f < image.Faces(); ++f) {
    for (unsigned l = 1; l < image.levels; ++l) {
      const unsigned sw = image.LevelWidth(l - 1), sh = image.LevelHeight(l - 1), sd = image.LevelDepth(l - 1);
      const unsigned dw = image.LevelWidth(l), dh = image.LevelHeight(l), dd = image.LevelDepth(l);
      std::vector<Texel> from(static_cast<std::size_t>(sw) * sh * sd), to(static_cast<std::size_t>(dw) * dh * dd);
      // Level l - 1 is read back in its encoded form, so each level starts from values already
      // rounded to the format.
      const std::vector<std::uint8_t>& above = image.At(f, l - 1);
      for (unsigned z = 0; z < sd; ++z)
        DecodeSurface(image.format, above.data() + z * image.SliceBytes(l - 1), image.RowBytes(l - 1), sw, sh,
                      from.data() + static_cast<std::size_t>(z) * sw * sh);
      Resample(from.data(), sw, sh, sd, to.data(), dw, dh, dd, FilterBox);
      std::vector<std::uint8_t>& level = image.At(f, l);
      level.assign(image.LevelBytes(l), 0);
      for (unsigned z = 0; z < dd; ++z)
        EncodeSurface(image.format, to.data() + static_cast<std::size_t>(z) * dw * dh, dw, dh,
                      level.data() + z * image.SliceBytes(l), image.RowBytes(l));
    }
  }
  return true;
}

void CompleteMipChain(Image& image) {
  if (image.levels != 1 || !CanDecode(image.format) || !CanEncode(image.format)) return;
  const unsigned full = FullChainLength(image.width, image.height, image.depth);
  if (full == 1) return;
  // The top levels are moved aside because the assign below replaces every surface with an empty
  // one.
  std::vector<std::vector<std::uint8_t>> top(image.Faces());
  for (unsigned f = 0; f < image.Faces(); ++f) top[f] = std::move(image.At(f, 0));
  image.levels = full;
  image.surfaces.assign(static_cast<std::size_t>(image.Faces()) * full, {});
  for (unsigned f = 0; f < image.Faces(); ++f) image.At(f, 0) = std::move(top[f]);
  GenerateMips(image);
}

}  // namespace image
