// The drawn textures of the sample tree, written as DDS files:
//   "Media/Textures/Map/": the tiling ground of the map layers ("grass.dds", "sand.dds", "rock.dds")
//     and of the works over it ("road.dds", "track.dds"), which the maps name as "MapTextures/...";
//   "Media/Textures/Water/": the maps' water ("WaterTextures/..."): the colour by depth "depth.dds"
//     (light and clear at the shore, deep blue and opaque further out), the wave heights "bump.dds"
//     and the sky the surface reflects, the cube map "sky.dds";
//   "Media/Textures/Models/": one texture per surface of the sample models (cloth, steel, canvas, bark,
//     plaster, concrete ...), which the models name as "ModelTextures/...".
// Every texture tiles: its patterns repeat with the image's side, so that the ground's repeats and a
// box face's edges show no seam. Also the drawing helpers the other generators share (SampleData.h).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/math/Scalar.h"
#include "Platform/Image/Dds.h"
#include "SampleData.h"

namespace sampledata {

image::Image DrawPicture(unsigned width, unsigned height, const std::function<std::uint32_t(unsigned x, unsigned y)>& texel) {
  image::Image out;
  out.format = gfx::FormatA8R8G8B8;
  out.width = width;
  out.height = height;
  out.Allocate();
  std::uint8_t* texels = out.At(0, 0).data();
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const std::uint32_t argb = texel(x, y);
      std::uint8_t* at = texels + (std::size_t(y) * width + x) * 4;
      at[0] = std::uint8_t(argb);
      at[1] = std::uint8_t(argb >> 8);
      at[2] = std::uint8_t(argb >> 16);
      at[3] = std::uint8_t(argb >> 24);
    }
  }
  return out;
}

image::Image DrawImage(unsigned side, const std::function<std::uint32_t(float x, float y)>& texel) {
  return DrawPicture(side, side, [&](unsigned x, unsigned y) {
    return texel((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side));
  });
}

void WriteDdsFile(const std::filesystem::path& file, const image::Image& picture, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (!image::WriteDds(picture, bytes)) throw SampleDataError(name + " cannot be written");
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw SampleDataError(name + " cannot be written");
}

namespace {

// An integer hash of a lattice point, in 0..1.
float LatticeValue(int x, int y, unsigned seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

}  // namespace

float TileNoise(float x, float y, int period, unsigned seed) {
  const float fx = x * float(period), fy = y * float(period);
  const float flx = std::floor(fx), fly = std::floor(fy);
  const int x0 = static_cast<int>(flx), y0 = static_cast<int>(fly);
  const float tx = fx - flx, ty = fy - fly;
  const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
  const auto at = [&](int i, int j) {
    return LatticeValue(((x0 + i) % period + period) % period, ((y0 + j) % period + period) % period, seed);
  };
  const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

std::uint32_t Argb(float r, float g, float b, float a) {
  const auto byte = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

namespace {

// Two octaves of noise, in 0..1.
float Rough(float x, float y, unsigned seed) {
  return 0.65f * TileNoise(x, y, 8, seed) + 0.35f * TileNoise(x, y, 32, seed + 1);
}

enum class Pattern { Speckle, Blotches, Weave, Stripes, Rows };

struct DrawnTexture {
  const char* file;  // below Media/Textures/
  float r, g, b;
  Pattern pattern;
  unsigned seed;
};

// The colour of a texel: the base colour shaded by the pattern.
std::uint32_t Shade(const DrawnTexture& t, float x, float y) {
  float shade = 0.85f + 0.3f * Rough(x, y, t.seed);
  switch (t.pattern) {
    case Pattern::Speckle:
      break;
    case Pattern::Blotches:
      // Camouflage: large patches a third darker.
      shade *= TileNoise(x, y, 4, t.seed + 7) > 0.55f ? 0.65f : 1.0f;
      break;
    case Pattern::Weave:
      shade *= 0.9f + 0.1f * std::cos(x * 32.0f * math::Pi * 2.0f) * std::cos(y * 32.0f * math::Pi * 2.0f);
      break;
    case Pattern::Stripes:
      shade *= 0.8f + 0.2f * std::sin(x * 8.0f * math::Pi * 2.0f + 3.0f * TileNoise(x, y, 4, t.seed + 3));
      break;
    case Pattern::Rows: {
      // Courses of bricks or tiles: a dark joint every eighth of the height, the joints between
      // neighbours offset by half a brick.
      const float row = y * 8.0f;
      const float column = x * 4.0f + (static_cast<int>(row) % 2 == 0 ? 0.0f : 0.5f);
      const bool joint = row - std::floor(row) < 0.1f || column - std::floor(column) < 0.05f;
      shade *= joint ? 0.6f : 1.0f;
      break;
    }
  }
  return Argb(t.r * shade, t.g * shade, t.b * shade);
}

const DrawnTexture Textures[] = {
    // The ground layers.
    {"Map/grass.dds", 0.36f, 0.5f, 0.22f, Pattern::Speckle, 11},
    {"Map/sand.dds", 0.72f, 0.64f, 0.45f, Pattern::Speckle, 12},
    {"Map/rock.dds", 0.5f, 0.48f, 0.45f, Pattern::Blotches, 13},
    // The model surfaces.
    {"Models/olive.dds", 0.58f, 0.64f, 0.4f, Pattern::Blotches, 21},
    {"Models/olive_dark.dds", 0.42f, 0.46f, 0.3f, Pattern::Speckle, 22},
    {"Models/uniform.dds", 0.55f, 0.58f, 0.38f, Pattern::Weave, 23},
    {"Models/skin.dds", 0.85f, 0.68f, 0.52f, Pattern::Speckle, 24},
    {"Models/steel.dds", 0.6f, 0.62f, 0.56f, Pattern::Speckle, 25},
    {"Models/dark_steel.dds", 0.24f, 0.24f, 0.24f, Pattern::Speckle, 26},
    {"Models/paint.dds", 0.55f, 0.6f, 0.45f, Pattern::Speckle, 27},
    {"Models/canvas.dds", 0.72f, 0.66f, 0.5f, Pattern::Weave, 28},
    {"Models/bark.dds", 0.42f, 0.3f, 0.17f, Pattern::Stripes, 29},
    {"Models/needles.dds", 0.16f, 0.38f, 0.16f, Pattern::Blotches, 30},
    {"Models/plaster.dds", 0.82f, 0.78f, 0.68f, Pattern::Rows, 31},
    {"Models/tiles.dds", 0.62f, 0.28f, 0.22f, Pattern::Rows, 32},
    {"Models/concrete.dds", 0.66f, 0.65f, 0.62f, Pattern::Speckle, 33},
    {"Models/aircraft.dds", 0.5f, 0.56f, 0.66f, Pattern::Speckle, 34},
    {"Models/loco.dds", 0.2f, 0.3f, 0.22f, Pattern::Speckle, 35},
    {"Models/wood.dds", 0.5f, 0.34f, 0.2f, Pattern::Stripes, 36},
    {"Models/sandbag.dds", 0.62f, 0.56f, 0.4f, Pattern::Rows, 37},
    {"Models/planks.dds", 0.45f, 0.36f, 0.25f, Pattern::Stripes, 39},
    {"Models/hull_grey.dds", 0.5f, 0.53f, 0.56f, Pattern::Speckle, 40},
    {"Models/sub_dark.dds", 0.2f, 0.22f, 0.25f, Pattern::Speckle, 41},
    {"Models/signal_red.dds", 0.75f, 0.15f, 0.12f, Pattern::Speckle, 42},
};

void WriteWaterTextures(const Output& output) {
  const std::filesystem::path folder = output.Root() / "Media/Textures/Water";
  // Along x the depth from 0 to 200 units; the first few units carry the shore's colour.
  WriteDdsFile(folder / "depth.dds", DrawImage(64, [](float x, float) {
                 const float d = std::min(1.0f, x * 12.0f);
                 return Argb(0.25f - 0.17f * d, 0.45f - 0.2f * d, 0.5f - 0.05f * d, 0.35f + 0.55f * d);
               }), "Textures/Water/depth.dds");
  WriteDdsFile(folder / "bump.dds", DrawImage(64, [](float x, float y) {
                 const float h = Rough(x, y, 51);
                 return Argb(h, h, h);
               }), "Textures/Water/bump.dds");
  // Faces +x, -x, +y, -y, +z, -z: a pale sky above the horizon, a darker blue below it.
  image::Image sky;
  sky.type = image::ImageCube;
  sky.format = gfx::FormatA8R8G8B8;
  sky.width = sky.height = 16;
  sky.Allocate();
  for (unsigned face = 0; face < 6; ++face) {
    const image::Image side = DrawImage(16, [face](float, float y) {
      const float up = face == 2 ? 1.0f : face == 3 ? -1.0f : 1.0f - 2.0f * y;
      return up > 0.0f ? Argb(0.55f + 0.2f * (1.0f - up), 0.7f + 0.1f * (1.0f - up), 0.9f) : Argb(0.2f, 0.3f, 0.4f);
    });
    sky.At(face, 0) = side.At(0, 0);
  }
  WriteDdsFile(folder / "sky.dds", sky, "Textures/Water/sky.dds");
}

// The textures of the works laid over the ground, u along the line and v across it, their long
// edges fading into the ground beneath: "Map/road.dds", gravel with two darker wheel tracks, and
// "Map/track.dds", ballast under four sleepers and two rails.
void WriteWorksTextures(const Output& output) {
  const std::filesystem::path folder = output.Root() / "Media/Textures/Map";
  const auto edge = [](float v) { return std::clamp(std::min(v, 1.0f - v) * 10.0f, 0.0f, 1.0f); };
  WriteDdsFile(folder / "road.dds", DrawImage(64, [&](float u, float v) {
                 float shade = 0.85f + 0.3f * Rough(u, v, 71);
                 for (const float rut : {0.3f, 0.7f}) shade *= 1.0f - 0.25f * std::max(0.0f, 1.0f - std::abs(v - rut) * 14.0f);
                 return Argb(0.56f * shade, 0.5f * shade, 0.4f * shade, edge(v));
               }), "Textures/Map/road.dds");
  WriteDdsFile(folder / "track.dds", DrawImage(64, [&](float u, float v) {
                 const float shade = 0.8f + 0.35f * Rough(u, v, 73);
                 float r = 0.42f * shade, g = 0.39f * shade, b = 0.35f * shade;
                 const float sleeper = u * 4.0f - std::floor(u * 4.0f);
                 if (sleeper < 0.35f && v > 0.14f && v < 0.86f) {
                   r = 0.3f * shade;
                   g = 0.2f * shade;
                   b = 0.12f * shade;
                 }
                 for (const float rail : {0.3f, 0.7f}) {
                   if (std::abs(v - rail) < 0.035f) r = g = b = 0.72f;
                 }
                 return Argb(r, g, b, edge(v));
               }), "Textures/Map/track.dds");
}

void WriteSampleTextures(const Output& output) {
  WriteWaterTextures(output);
  WriteWorksTextures(output);
  for (const DrawnTexture& texture : Textures) {
    const std::string name = std::string("Textures/") + texture.file;
    WriteDdsFile(output.Root() / "Media" / name, DrawImage(64, [&](float x, float y) { return Shade(texture, x, y); }), name);
    std::vector<std::uint8_t> bytes;
    std::ifstream in(output.Root() / "Media" / name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    image::Image back;
    if (image::ReadDds(bytes.data(), bytes.size(), back) != gfx::ResultOk || back.width != 64 || back.height != 64) {
      throw SampleDataError(name + " reads back wrong");
    }
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("textures", WriteSampleTextures);

}  // namespace sampledata
