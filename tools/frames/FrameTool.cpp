// frametool png FRAME OUTPUT.png [WIDTH]
//   Reads a captured frame (BMP, PNG, any image the image services read) and writes it as a PNG file,
//   scaled down by box averaging to WIDTH pixels across (the height keeps the proportions) when WIDTH
//   is given and smaller than the frame.
// frametool compare FRAME REFERENCE.png TOLERANCE
//   Scales the frame to the reference's size the same way and compares them: the mean difference of
//   the colour channels, in levels of 0..255, must not exceed TOLERANCE. Prints both figures; exits 0
//   when they match, 1 when they do not, 2 when a file cannot be read or written.
//
// Captured frames differ a little between rasterizers and their versions (rounding, filtering), so
// the comparison is of a small averaged image with a tolerance, never of exact pixels.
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

bool Read(const std::string& path, Rgb& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(path + ": cannot be opened");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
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

int Usage() {
  std::fprintf(stderr,
               "usage: frametool png FRAME OUTPUT.png [WIDTH]\n"
               "       frametool compare FRAME REFERENCE.png TOLERANCE\n");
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
  return Usage();
}
