// What the game screen draws over the battlefield: the order circles "Cursors/circle_green.dds" and
// "Cursors/circle_red.dds" (2 x 2 atlases of a ring growing through four frames) and the unit icons
// "soldier_icons.dds" (a column of 21-pixel cells at the texture's right edge) in the folders of the
// main menu's GUI resources, which the game window loads them through.
#include <cmath>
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

constexpr unsigned CircleCell = 32;
constexpr unsigned IconCell = 21;
constexpr unsigned IconCount = 4;

void SetTexel(image::Image& picture, unsigned x, unsigned y, std::uint32_t argb) {
  std::memcpy(picture.At(0, 0).data() + (static_cast<std::size_t>(y) * picture.width + x) * 4, &argb, 4);
}

image::Image NewPicture(unsigned width, unsigned height) {
  image::Image picture;
  picture.format = gfx::FormatA8R8G8B8;
  picture.width = width;
  picture.height = height;
  picture.Allocate();
  return picture;
}

// Cell f (column f mod 2, row f div 2) holds a ring of radius growing with f.
image::Image CircleAtlas(std::uint32_t rgb) {
  image::Image picture = NewPicture(2 * CircleCell, 2 * CircleCell);
  for (unsigned frame = 0; frame < 4; ++frame) {
    const float radius = 6.0f + 3.0f * static_cast<float>(frame);
    const unsigned left = (frame % 2) * CircleCell;
    const unsigned top = (frame / 2) * CircleCell;
    for (unsigned y = 0; y < CircleCell; ++y) {
      for (unsigned x = 0; x < CircleCell; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - CircleCell / 2.0f;
        const float dy = static_cast<float>(y) + 0.5f - CircleCell / 2.0f;
        const bool ring = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) < 1.5f;
        SetTexel(picture, left + x, top + y, ring ? (0xff000000u | rgb) : rgb);
      }
    }
  }
  return picture;
}

// Icon i: a framed square whose inner bar count tells the icons apart.
image::Image IconColumn() {
  image::Image picture = NewPicture(IconCell, IconCell * IconCount);
  for (unsigned icon = 0; icon < IconCount; ++icon) {
    for (unsigned y = 0; y < IconCell; ++y) {
      for (unsigned x = 0; x < IconCell; ++x) {
        const bool edge = x == 0 || y == 0 || x == IconCell - 1 || y == IconCell - 1;
        const bool bar = y >= 4 && y < 4 + 3 * (icon + 1) && y % 3 != 0 && x > 4 && x < IconCell - 5;
        const std::uint32_t argb = edge ? 0xff202020u : bar ? 0xffe0e0e0u : 0xc0406040u;
        SetTexel(picture, x, icon * IconCell + y, argb);
      }
    }
  }
  return picture;
}

void WriteSelectionTextures(const Output& output) {
  output.Mount(L"Cursors/", "Media/Cursors");
  WriteAndCheck(CircleAtlas(0x0000ff00u), output.Root() / "Media/Cursors/circle_green.dds", L"Cursors/circle_green.dds");
  WriteAndCheck(CircleAtlas(0x00ff0000u), output.Root() / "Media/Cursors/circle_red.dds", L"Cursors/circle_red.dds");
  const image::Image icons = IconColumn();
  for (const char* menu : {"mainMenu", "mainMenu_1280"}) {
    const std::string folder = std::string("Media/GUI/") + menu;
    const std::wstring mount = L"Icons" + std::wstring(menu, menu + std::strlen(menu)) + L"/";
    output.Mount(mount, folder);
    WriteAndCheck(icons, output.Root() / folder / "soldier_icons.dds", mount + L"soldier_icons.dds");
  }
}

}  // namespace

void WriteAndCheck(const image::Image& picture, const std::filesystem::path& path, const std::wstring& name) {
  std::vector<std::uint8_t> bytes;
  const std::string label(name.begin(), name.end());
  if (!image::WriteDds(picture, bytes)) throw SampleDataError(label + " cannot be written as DDS");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const poly::PolyBuf file = poly::PolyContext().LoadFile(poly::PolyPath(name));
  image::Image read;
  std::string why;
  if (gfx::Failed(image::ReadDds(reinterpret_cast<const std::uint8_t*>(file.Data()),
                                 static_cast<std::size_t>(file.Size()), read, &why))) {
    throw SampleDataError(label + " reads back wrong: " + why);
  }
  if (read.format != picture.format || read.width != picture.width || read.height != picture.height ||
      read.At(0, 0) != picture.At(0, 0)) {
    throw SampleDataError(label + " reads back with other texels");
  }
}

SAMPLEDATA_GENERATOR("selection", WriteSelectionTextures);

}  // namespace sampledata
