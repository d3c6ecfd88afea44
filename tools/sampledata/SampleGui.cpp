// The GUI's line-pattern texture "GUI/line_patterns.dds": one pattern per band of 4 texel rows, laid
// along pattern lines once per texture width of screen pixels. The texels are white and carry the
// pattern in their alpha, so a line takes its hue from its vertex colour.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/Dds.h"
#include "SampleData.h"

namespace sampledata {

namespace {

constexpr unsigned PatternWidth = 64;
constexpr unsigned RowsPerPattern = 4;

// Each pattern as the run lengths of its repeat, on first: solid, then dashes, dots and their mixes.
// Every repeat divides the texture width, so the pattern joins up where the texture wraps.
const std::vector<std::vector<unsigned>> Patterns = {
    {64},                  // 0 solid
    {8, 8},                // 1 dashes
    {2, 2},                // 2 dots
    {16, 8, 2, 6},         // 3 long dash, dot
    {4, 4},                // 4 short dashes
    {1, 3},                // 5 sparse dots
    {24, 8},               // 6 long dashes
    {12, 4, 12, 4, 4, 4, 4, 4, 4, 12},  // 7 two dashes, three short ones
};

bool On(const std::vector<unsigned>& runs, unsigned x) {
  unsigned period = 0;
  for (unsigned run : runs) period += run;
  unsigned at = x % period;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (at < runs[i]) return i % 2 == 0;
    at -= runs[i];
  }
  return false;
}

image::Image LinePatterns() {
  image::Image picture;
  picture.format = gfx::FormatA8R8G8B8;
  picture.width = PatternWidth;
  picture.height = static_cast<unsigned>(Patterns.size()) * RowsPerPattern;
  picture.Allocate();
  std::uint8_t* texels = picture.At(0, 0).data();
  for (unsigned y = 0; y < picture.height; ++y) {
    const std::vector<unsigned>& pattern = Patterns[y / RowsPerPattern];
    for (unsigned x = 0; x < picture.width; ++x) {
      const std::uint32_t argb = On(pattern, x) ? 0xFFFFFFFFu : 0x00FFFFFFu;
      std::memcpy(texels + (static_cast<std::size_t>(y) * picture.width + x) * 4, &argb, 4);
    }
  }
  return picture;
}

void WriteGuiTextures(const Output& output) {
  output.Mount(L"GUI/", "Media/GUI");
  const image::Image patterns = LinePatterns();
  std::vector<std::uint8_t> bytes;
  if (!image::WriteDds(patterns, bytes)) throw SampleDataError("GUI/line_patterns.dds cannot be written as DDS");
  const auto path = output.Root() / "Media/GUI/line_patterns.dds";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  const poly::PolyBuf file = poly::PolyContext().LoadFile(poly::PolyPath(L"GUI/line_patterns.dds"));
  image::Image read;
  std::string why;
  if (gfx::Failed(image::ReadDds(reinterpret_cast<const std::uint8_t*>(file.Data()),
                                 static_cast<std::size_t>(file.Size()), read, &why))) {
    throw SampleDataError("GUI/line_patterns.dds reads back wrong: " + why);
  }
  if (read.format != patterns.format || read.width != patterns.width || read.height != patterns.height ||
      read.At(0, 0) != patterns.At(0, 0)) {
    throw SampleDataError("GUI/line_patterns.dds reads back with other texels");
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("gui", WriteGuiTextures);

}  // namespace sampledata
