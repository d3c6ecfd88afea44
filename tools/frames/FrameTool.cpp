// frametool png FRAME OUTPUT.png [WIDTH]
//   Reads a captured frame (BMP, PNG, any image the image services read) and writes it as a PNG file,
//   scaled down by box averaging to WIDTH pixels across (the height keeps the proportions) when WIDTH
//   is given and smaller than the frame.
// frametool differ FRAME OTHER LEFT TOP RIGHT BOTTOM LEVEL
//   Counts the pixels of the rectangle [LEFT, RIGHT) x [TOP, BOTTOM) where the two frames (of one size)
//   differ by more than LEVEL (0..255) in any colour channel; prints the count. Exits 0, or 2 when a
//   file cannot be read or the rectangle is not inside both.
// frametool count FRAME LEFT TOP RIGHT BOTTOM RMIN RMAX GMIN GMAX BMIN BMAX
//   Counts the pixels of the rectangle whose red, green and blue lie in the ranges given; prints it.
// frametool tone FRAME LEFT TOP RIGHT BOTTOM
//   Prints two whole numbers for the rectangle: the mean of each pixel's brightest channel (how bright
//   it looks, 0..255) and the mean of its brightest less its darkest channel (how strongly coloured).
// frametool text FRAME [COLUMNS]
//   Describes the frame in text, for a test's log: its size, its mean colour, how much of it is dark,
//   and a picture COLUMNS characters across (64 when not given; a character stands for a cell twice as
//   high as wide), each character by the brightness of the pixels it covers, from ' ' (black) to '@'
//   (white), each row between bars.
// Besides the image files the image services read, FRAME and OTHER may be screen dumps of an X server
// ("xwd -root": 24 or 32 bits a pixel, true colour), as the tests of the program in a window take them.
// frametool compare FRAME REFERENCE.png TOLERANCE
//   Scales the frame to the reference's size the same way and compares them: the mean difference of
//   the colour channels, in levels of 0..255, must not exceed TOLERANCE. Prints both figures; exits 0
//   when they match, 1 when they do not, 2 when a file cannot be read or written.
//
// Captured frames differ a little between rasterizers and their versions (rounding, filtering), so
// the comparison is of a small averaged image with a tolerance, never of exact pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Image/Image.h"
#include "Platform/Image/ImageFile.h"

namespace {

// An image as 8-bit red, green, blue, rows top first.
struct Rgb {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> texels;
};

bool Fail(const std::string& what) {
  std::fprintf(stderr, "frametool: %s\n", what.c_str());
  return false;
}

// An X window dump: a header of big-endian 32-bit fields (its size first, version 7), the window's
// name, the colour map, then the pixels row by row. Only the true-colour form of 24 or 32 bits a pixel
// that "xwd" writes of a true-colour screen is read.
bool ReadXwd(const std::string& path, const std::vector<std::uint8_t>& bytes, Rgb& out) {
  const auto field = [&](std::size_t index) {
    const std::size_t at = index * 4;
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           std::uint32_t(bytes[at + 3]);
  };
  if (bytes.size() < 100) return Fail(path + ": too short for a window dump");
  const std::uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
  const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || redMask != 0xFF0000u || greenMask != 0xFF00u ||
      blueMask != 0xFFu) {
    return Fail(path + ": not a true-colour window dump of 24 or 32 bits a pixel");
  }
  const std::uint64_t start = std::uint64_t(headerSize) + std::uint64_t(colours) * 12;
  if (width == 0 || height == 0 || width > 65536 || height > 65536 || bytesPerLine < width * (bitsPerPixel / 8) ||
      start + std::uint64_t(bytesPerLine) * height > bytes.size()) {
    return Fail(path + ": a window dump cut short");
  }
  out.width = width;
  out.height = height;
  out.texels.resize(std::size_t(width) * height * 3);
  const unsigned step = bitsPerPixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = bytes.data() + start + std::uint64_t(y) * bytesPerLine + std::uint64_t(x) * step;
      // Most significant byte first (1) or last (0); the low 24 bits are red, green, blue.
      const std::uint32_t pixel = byteOrder == 1 ? (step == 4 ? (std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                                                              : (std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]))
                                                 : (std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
      std::uint8_t* texel = &out.texels[(std::size_t(y) * width + x) * 3];
      texel[0] = std::uint8_t(pixel >> 16);
      texel[1] = std::uint8_t(pixel >> 8);
      texel[2] = std::uint8_t(pixel);
    }
  }
  return true;
}

bool Read(const std::string& path, Rgb& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(path + ": cannot be opened");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A window dump starts with its header's size (at least 100) and the version 7, big-endian.
  if (bytes.size() >= 8 && bytes[0] == 0 && bytes[1] == 0 && bytes[4] == 0 && bytes[5] == 0 && bytes[6] == 0 &&
      bytes[7] == 7) {
    return ReadXwd(path, bytes, out);
  }
  image::Image read;
  std::string why;
  if (gfx::Failed(image::ReadImageFile(bytes.data(), bytes.size(), read, &why))) return Fail(path + ": " + why);
  image::Image argb;
  if (!image::ConvertImage(read, gfx::FormatA8R8G8B8, argb)) return Fail(path + ": not a colour image");
  out.width = argb.width;
  out.height = argb.height;
  out.texels.resize(std::size_t(out.width) * out.height * 3);
  const std::vector<std::uint8_t>& level = argb.At(0, 0);
  for (std::size_t i = 0; i < std::size_t(out.width) * out.height; ++i) {
    // A8R8G8B8 lies in memory as blue, green, red, alpha.
    out.texels[i * 3 + 0] = level[i * 4 + 2];
    out.texels[i * 3 + 1] = level[i * 4 + 1];
    out.texels[i * 3 + 2] = level[i * 4 + 0];
  }
  return true;
}

// Each destination texel is the mean of the source texels whose centres fall inside it.
Rgb Shrink(const Rgb& source, unsigned width, unsigned height) {
  if (width >= source.width && height >= source.height) return source;
  Rgb out;
  out.width = width;
  out.height = height;
  out.texels.assign(std::size_t(width) * height * 3, 0);
  std::vector<std::uint64_t> sums(std::size_t(width) * height * 3, 0);
  std::vector<std::uint32_t> counts(std::size_t(width) * height, 0);
  for (unsigned y = 0; y < source.height; ++y) {
    const unsigned dy = unsigned((std::uint64_t(y) * height) / source.height);
    for (unsigned x = 0; x < source.width; ++x) {
      const unsigned dx = unsigned((std::uint64_t(x) * width) / source.width);
      const std::size_t d = std::size_t(dy) * width + dx;
      const std::size_t s = (std::size_t(y) * source.width + x) * 3;
      for (int c = 0; c < 3; ++c) sums[d * 3 + c] += source.texels[s + c];
      ++counts[d];
    }
  }
  for (std::size_t d = 0; d < counts.size(); ++d) {
    for (int c = 0; c < 3; ++c) {
      out.texels[d * 3 + c] = counts[d] ? std::uint8_t((sums[d * 3 + c] + counts[d] / 2) / counts[d]) : 0;
    }
  }
  return out;
}

bool WritePng(const Rgb& rgb, const std::string& path) {
  image::Image out;
  out.format = gfx::FormatX8R8G8B8;
  out.width = rgb.width;
  out.height = rgb.height;
  out.Allocate();
  std::vector<std::uint8_t>& level = out.At(0, 0);
  for (std::size_t i = 0; i < std::size_t(rgb.width) * rgb.height; ++i) {
    level[i * 4 + 0] = rgb.texels[i * 3 + 2];
    level[i * 4 + 1] = rgb.texels[i * 3 + 1];
    level[i * 4 + 2] = rgb.texels[i * 3 + 0];
    level[i * 4 + 3] = 0xFF;
  }
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (gfx::Failed(image::WriteImageFile(out, image::FilePng, bytes, &why))) return Fail(path + ": " + why);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) return Fail(path + ": cannot be written");
  return true;
}

int Png(const std::string& frame, const std::string& output, unsigned width) {
  Rgb rgb;
  if (!Read(frame, rgb)) return 2;
  if (width > 0 && width < rgb.width) {
    const unsigned height = std::max(1u, unsigned((std::uint64_t(rgb.height) * width + rgb.width / 2) / rgb.width));
    rgb = Shrink(rgb, width, height);
  }
  return WritePng(rgb, output) ? 0 : 2;
}

int Compare(const std::string& frame, const std::string& reference, double tolerance) {
  Rgb got;
  Rgb expected;
  if (!Read(frame, got) || !Read(reference, expected)) return 2;
  if (got.width < expected.width || got.height < expected.height ||
      got.width * expected.height != got.height * expected.width) {
    std::fprintf(stderr, "frametool: the frame is %ux%u, the reference %ux%u: not the same picture\n", got.width,
                 got.height, expected.width, expected.height);
    return 1;
  }
  got = Shrink(got, expected.width, expected.height);
  std::uint64_t total = 0;
  int worst = 0;
  for (std::size_t i = 0; i < got.texels.size(); ++i) {
    const int difference = std::abs(int(got.texels[i]) - int(expected.texels[i]));
    total += std::uint64_t(difference);
    worst = std::max(worst, difference);
  }
  const double mean = double(total) / double(got.texels.size());
  const bool same = mean <= tolerance;
  std::printf("frametool: mean difference %.3f (tolerance %.3f), largest %d: %s\n", mean, tolerance, worst,
              same ? "matches" : "DIFFERS");
  return same ? 0 : 1;
}

int Differ(const std::string& frame, const std::string& other, const unsigned (&rect)[4], int level) {
  Rgb a;
  Rgb b;
  if (!Read(frame, a) || !Read(other, b)) return 2;
  if (a.width != b.width || a.height != b.height || rect[0] >= rect[2] || rect[1] >= rect[3] || rect[2] > a.width ||
      rect[3] > a.height) {
    std::fprintf(stderr, "frametool: frames of %ux%u and %ux%u, the rectangle not inside both\n", a.width, a.height,
                 b.width, b.height);
    return 2;
  }
  std::uint64_t count = 0;
  for (unsigned y = rect[1]; y < rect[3]; ++y) {
    for (unsigned x = rect[0]; x < rect[2]; ++x) {
      const std::size_t at = (std::size_t(y) * a.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(a.texels[at + c]) - int(b.texels[at + c])) > level) {
          ++count;
          break;
        }
      }
    }
  }
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}

// Reads the frame; false, with a message, when it cannot be read or the rectangle is not inside it.
bool ReadWithRect(const std::string& frame, const unsigned (&rect)[4], Rgb& a) {
  if (!Read(frame, a)) return false;
  if (rect[0] >= rect[2] || rect[1] >= rect[3] || rect[2] > a.width || rect[3] > a.height) {
    std::fprintf(stderr, "frametool: a frame of %ux%u, the rectangle not inside it\n", a.width, a.height);
    return false;
  }
  return true;
}

int Count(const std::string& frame, const unsigned (&rect)[4], const unsigned (&ranges)[6]) {
  Rgb a;
  if (!ReadWithRect(frame, rect, a)) return 2;
  std::uint64_t count = 0;
  for (unsigned y = rect[1]; y < rect[3]; ++y) {
    for (unsigned x = rect[0]; x < rect[2]; ++x) {
      const std::uint8_t* texel = &a.texels[(std::size_t(y) * a.width + x) * 3];
      bool inside = true;
      for (int c = 0; c < 3; ++c) inside = inside && texel[c] >= ranges[2 * c] && texel[c] <= ranges[2 * c + 1];
      if (inside) ++count;
    }
  }
  std::printf("%llu\n", static_cast<unsigned long long>(count));
  return 0;
}

int Tone(const std::string& frame, const unsigned (&rect)[4]) {
  Rgb a;
  if (!ReadWithRect(frame, rect, a)) return 2;
  std::uint64_t brightest = 0;
  std::uint64_t spread = 0;
  for (unsigned y = rect[1]; y < rect[3]; ++y) {
    for (unsigned x = rect[0]; x < rect[2]; ++x) {
      const std::uint8_t* texel = &a.texels[(std::size_t(y) * a.width + x) * 3];
      const int high = std::max({texel[0], texel[1], texel[2]});
      const int low = std::min({texel[0], texel[1], texel[2]});
      brightest += std::uint64_t(high);
      spread += std::uint64_t(high - low);
    }
  }
  const std::uint64_t count = std::uint64_t(rect[2] - rect[0]) * (rect[3] - rect[1]);
  std::printf("%llu %llu\n", static_cast<unsigned long long>(brightest / count), static_cast<unsigned long long>(spread / count));
  return 0;
}

int Text(const std::string& frame, unsigned columns) {
  Rgb a;
  if (!Read(frame, a)) return 2;
  std::uint64_t sums[3] = {};
  std::uint64_t dark = 0;
  for (std::size_t i = 0; i < std::size_t(a.width) * a.height; ++i) {
    const std::uint8_t* texel = &a.texels[i * 3];
    for (int c = 0; c < 3; ++c) sums[c] += texel[c];
    if (std::max({texel[0], texel[1], texel[2]}) < 32) ++dark;
  }
  const std::uint64_t count = std::uint64_t(a.width) * a.height;
  std::printf("a frame of %ux%u: mean colour %llu %llu %llu, %llu%% dark (no channel above 31)\n", a.width, a.height,
              static_cast<unsigned long long>(sums[0] / count), static_cast<unsigned long long>(sums[1] / count),
              static_cast<unsigned long long>(sums[2] / count), static_cast<unsigned long long>(dark * 100 / count));
  columns = std::min(columns, a.width);
  const unsigned rows = std::max(1u, unsigned((std::uint64_t(a.height) * columns + a.width) / (2 * std::uint64_t(a.width))));
  const Rgb small = Shrink(a, columns, std::min(rows, a.height));
  static const char ramp[] = " .:-=+*#%@";
  for (unsigned y = 0; y < small.height; ++y) {
    std::string line = "|";
    for (unsigned x = 0; x < small.width; ++x) {
      const std::uint8_t* texel = &small.texels[(std::size_t(y) * small.width + x) * 3];
      const unsigned brightness = (299u * texel[0] + 587u * texel[1] + 114u * texel[2]) / 1000u;
      line += ramp[brightness * (sizeof(ramp) - 1) / 256];
    }
    std::printf("%s|\n", line.c_str());
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: frametool png FRAME OUTPUT.png [WIDTH]\n"
               "       frametool compare FRAME REFERENCE.png TOLERANCE\n"
               "       frametool differ FRAME OTHER LEFT TOP RIGHT BOTTOM LEVEL\n"
               "       frametool count FRAME LEFT TOP RIGHT BOTTOM RMIN RMAX GMIN GMAX BMIN BMAX\n"
               "       frametool tone FRAME LEFT TOP RIGHT BOTTOM\n"
               "       frametool text FRAME [COLUMNS]\n");
  return 2;
}

bool Number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(out) && out >= 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  double number = 0.0;
  if (command == "png" && (argc == 4 || argc == 5)) {
    if (argc == 5 && (!Number(argv[4], number) || number < 1.0 || number > 65536.0)) return Usage();
    return Png(argv[2], argv[3], unsigned(number));
  }
  if (command == "compare" && argc == 5) {
    if (!Number(argv[4], number)) return Usage();
    return Compare(argv[2], argv[3], number);
  }
  if (command == "differ" && argc == 9) {
    unsigned rect[4] = {};
    for (int i = 0; i < 4; ++i) {
      if (!Number(argv[4 + i], number) || number > 65536.0) return Usage();
      rect[i] = unsigned(number);
    }
    if (!Number(argv[8], number) || number > 255.0) return Usage();
    return Differ(argv[2], argv[3], rect, int(number));
  }
  if (command == "count" && argc == 13) {
    unsigned rect[4] = {};
    unsigned ranges[6] = {};
    for (int i = 0; i < 10; ++i) {
      if (!Number(argv[3 + i], number) || number > (i < 4 ? 65536.0 : 255.0)) return Usage();
      (i < 4 ? rect[i] : ranges[i - 4]) = unsigned(number);
    }
    return Count(argv[2], rect, ranges);
  }
  if (command == "tone" && argc == 7) {
    unsigned rect[4] = {};
    for (int i = 0; i < 4; ++i) {
      if (!Number(argv[3 + i], number) || number > 65536.0) return Usage();
      rect[i] = unsigned(number);
    }
    return Tone(argv[2], rect);
  }
  if (command == "text" && (argc == 3 || argc == 4)) {
    if (argc == 4 && (!Number(argv[3], number) || number < 1.0 || number > 1024.0)) return Usage();
    return Text(argv[2], argc == 4 ? unsigned(number) : 64u);
  }
  return Usage();
}
