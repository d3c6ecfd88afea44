// The mouse cursors of the application's cursor table, drawn here: each as a system cursor file
// (".ani") and as the renderer's description (".cdsc") with its strip of frames (".png") in
// "Media/Cursors/". Pointers are still; the order cursors pulse through four frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/render/CursorDescFile.h"
#include "Foundation/poly/PolyContext.h"
#include "Platform/Image/StbCodecs.h"
#include "Platform/Window/CursorFile.h"
#include "SampleData.h"

namespace sampledata {
namespace {

// Side of every frame in texels. The shapes in Texel are laid out in literal coordinates around
// (16, 16), so a change here alone moves neither them nor the direction arrows' hot spots.
constexpr int kSide = 32;
// Tied to the pulse formula in Texel, which swells and shrinks evenly for exactly four frames.
constexpr int kPulseFrames = 4;
// Goes into the description as seconds and into the system cursor as ticks of 1/60 second, so both
// play at one speed.
constexpr float kFrameSeconds = 0.15f;

enum class Shape { Pointer, Direction, Crosshair, Badge };

// One row of the table, from which three files are made. The names are plain ASCII, because they
// are widened character by character for the virtual file system.
struct CursorSpec {
  const char* file;         // the system cursor, "<file>.ani"
  const char* description;  // the renderer's description and strip, "<description>.cdsc" and ".png"
  Shape shape;
  float angle;  // degrees, for directions: 0 right, 90 down
  // 0xAARRGGBB; the rim and the clear texels do not come from here.
  std::uint32_t color;
};

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFE03020u;
constexpr std::uint32_t kYellow = 0xFFF0D020u;
constexpr std::uint32_t kGreen = 0xFF40D040u;
constexpr std::uint32_t kBlue = 0xFF4080F0u;

// Angles run clockwise on screen because y grows downwards: 315 is right and up. Only the
// "aim_active" row has a description named differently from its system cursor.
const CursorSpec SampleCursors[] = {
    {"standart", "standart", Shape::Pointer, 0, kWhite},
    {"standart_red", "standart_red", Shape::Pointer, 0, kRed},
    {"arrow_up", "arrow_up", Shape::Direction, 270, kWhite},
    {"arrow_down", "arrow_down", Shape::Direction, 90, kWhite},
    {"arrow_left", "arrow_left", Shape::Direction, 180, kWhite},
    {"arrow_right", "arrow_right", Shape::Direction, 0, kWhite},
    {"arrow_right_up", "arrow_right_up", Shape::Direction, 315, kWhite},
    {"arrow_right_down", "arrow_right_down", Shape::Direction, 45, kWhite},
    {"arrow_left_up", "arrow_left_up", Shape::Direction, 225, kWhite},
    {"arrow_left_down", "arrow_left_down", Shape::Direction, 135, kWhite},
    {"move", "move", Shape::Badge, 0, kGreen},
    {"aim_active", "aim_active3", Shape::Crosshair, 0, kRed},
    {"assault", "assault", Shape::Crosshair, 0, kYellow},
    {"ranged_attak", "ranged_attak", Shape::Crosshair, 0, kWhite},
    {"cam_rotate", "cam_rotate", Shape::Badge, 0, kWhite},
    {"aim_lock", "aim_lock", Shape::Crosshair, 0, kGreen},
    {"hook", "hook", Shape::Badge, 0, kYellow},
    {"load_soldiers", "load_soldiers", Shape::Badge, 0, kBlue},
    {"unload_soldiers", "unload_soldiers", Shape::Badge, 0, kRed},
    {"bullets_fuel", "bullets_fuel", Shape::Badge, 0, 0xFFF09020u},
    {"health_repair", "health_repair", Shape::Badge, 0, 0xFF20C0C0u},
};

// Shapes drawn as a single frame; their cases in Texel must not use the pulse.
bool Still(const CursorSpec& spec) { return spec.shape == Shape::Pointer || spec.shape == Shape::Direction; }

// Which side of the edge a to b the point lies on (positive: left, for clockwise corners).
float Side(float px, float py, float ax, float ay, float bx, float by) {
  // The cross product of the edge with the vector from a to the point; zero means on the edge's
  // line.
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Accepts either winding, since the three signs only have to agree, and counts points on an edge
// as inside. For (5.5, 10.5) in the pointer's outer triangle the sides are -132, -191 and -85, so
// it is inside.
bool InTriangle(float x, float y, const float (&t)[6]) {
  const float a = Side(x, y, t[0], t[1], t[2], t[3]);
  const float b = Side(x, y, t[2], t[3], t[4], t[5]);
  const float c = Side(x, y, t[4], t[5], t[0], t[1]);
  return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
}

// The texel of a shape in frame `frame`: the colour inside, a black rim around it, clear elsewhere.
std::uint32_t Texel(const CursorSpec& spec, int frame, int px, int py) {
  // Sampled at the texel's centre, so columns 15 and 16 lie evenly at 15.5 and 16.5 around the
  // middle.
  const float x = static_cast<float>(px) + 0.5f;
  const float y = static_cast<float>(py) + 0.5f;
  // Frames 0 to 3 give 0, 1, 2, 1, so the loop returns to its start without a jump.
  const float pulse = static_cast<float>(frame == 2 ? 2 : frame % 2);
  switch (spec.shape) {
    case Shape::Pointer: {
      // The tip is at the origin, where HotX and HotY put the pointer's hot spot.
      const float outer[6] = {0, 0, 0, 24, 17, 17};
      const float inner[6] = {1.5f, 3.5f, 1.5f, 20.5f, 13.5f, 15.5f};
      if (InTriangle(x, y, inner)) return spec.color;
      return InTriangle(x, y, outer) ? 0xFF000000u : 0u;
    }
    case Shape::Direction: {
      const float radians = spec.angle * 3.14159265f / 180.0f;
      const float dx = x - 16.0f, dy = y - 16.0f;
      // Turns the texel into the arrow's own frame: u runs along the arrow from the centre, v is
      // the distance from its axis. At 270 degrees u is -dy, so texels above the centre lie
      // towards the tip.
      const float u = dx * std::cos(radians) + dy * std::sin(radians);
      const float v = std::fabs(-dx * std::sin(radians) + dy * std::cos(radians));
      // The head narrows from a half width of 10.8 at u = 2 to nothing at u = 14, and the shaft
      // reaches back to u = -12. Growing the outline by 1.5 yields the rim.
      const auto inside = [u, v](float grow) {
        const bool head = u >= 2.0f - grow && u <= 14.0f + grow && v <= (14.0f - u) * 0.9f + grow;
        const bool shaft = u >= -12.0f - grow && u <= 2.0f && v <= 3.0f + grow;
        return head || shaft;
      };
      // The fill is tested first because the grown outline covers it too.
      if (inside(0.0f)) return spec.color;
      return inside(1.5f) ? 0xFF000000u : 0u;
    }
    case Shape::Crosshair: {
      const float r = std::hypot(x - 16.0f, y - 16.0f);
      const float ring = 9.0f + pulse;
      // Arms two texels wide that leave the middle open and keep their length while the ring
      // pulses.
      const bool line = (std::fabs(x - 16.0f) <= 1.0f || std::fabs(y - 16.0f) <= 1.0f) && r >= 4.0f && r <= 15.0f;
      // The arms are tested along with the ring, so they cross its black rim unbroken; they have
      // no rim themselves.
      if (std::fabs(r - ring) <= 1.0f || line) return spec.color;
      return std::fabs(r - ring) <= 2.0f ? 0xFF000000u : 0u;
    }
    case Shape::Badge: {
      const float r = std::hypot(x - 16.0f, y - 16.0f);
      // At most 10, which with the rim makes 11.5 and stays inside the 16 texels around the
      // centre.
      const float radius = 8.0f + pulse;
      if (r <= radius) return spec.color;
      return r <= radius + 1.5f ? 0xFF000000u : 0u;
    }
  }
  return 0u;
}

// The column that counts as the click point: the pointer's corner, the middle of a crosshair or
// badge, or the arrow's tip 14 texels from the centre. The fraction is dropped, so 45 degrees
// gives 25.9 and then 25.
int HotX(const CursorSpec& spec) {
  if (spec.shape == Shape::Pointer) return 0;
  if (spec.shape != Shape::Direction) return kSide / 2;
  return std::min(kSide - 1, std::max(0, static_cast<int>(16.0f + 14.0f * std::cos(spec.angle * 3.14159265f / 180.0f))));
}
// The row, by the same rules; the sine needs no change of sign as y grows downwards, so 270
// degrees gives 2, near the top.
int HotY(const CursorSpec& spec) {
  if (spec.shape == Shape::Pointer) return 0;
  if (spec.shape != Shape::Direction) return kSide / 2;
  return std::min(kSide - 1, std::max(0, static_cast<int>(16.0f + 14.0f * std::sin(spec.angle * 3.14159265f / 180.0f))));
}

platform::CursorAnimation Draw(const CursorSpec& spec) {
  platform::CursorAnimation cursor;
  const int frames = Still(spec) ? 1 : kPulseFrames;
  for (int f = 0; f < frames; ++f) {
    platform::CursorImage image;
    image.width = image.height = kSide;
    image.hotX = HotX(spec);
    image.hotY = HotY(spec);
    // Row by row from the top, the order in which Strip indexes the texels.
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) image.argb.push_back(Texel(spec, f, x, y));
    cursor.frames.push_back(std::move(image));
    // Step f shows frame f, so the frames play once each in drawn order.
    cursor.sequence.push_back(static_cast<std::uint32_t>(f));
    // 0.15 seconds becomes 9 ticks.
    cursor.rates.push_back(static_cast<std::uint32_t>(std::lround(kFrameSeconds * 60.0f)));
  }
  return cursor;
}

// One test after the write also catches a file that could not be opened, as writing to a failed
// stream leaves it failed.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw SampleDataError("cannot write " + path.string());
}

// The frames side by side, as the renderer cuts them.
std::vector<std::uint8_t> Strip(const platform::CursorAnimation& cursor) {
  const int width = kSide * static_cast<int>(cursor.frames.size());
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * kSide * 4);
  for (std::size_t f = 0; f < cursor.frames.size(); ++f) {
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const std::uint32_t t = cursor.frames[f].argb[static_cast<std::size_t>(y * kSide + x)];
        // Rows span the whole strip: with four frames, the first texel of row 1 in frame 1 is at
        // (128 + 32) * 4 = 640.
        std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * width + f * kSide + x) * 4];
        // From 0xAARRGGBB to bytes in the order R, G, B, A: kRed becomes E0, 30, 20, FF.
        out[0] = static_cast<std::uint8_t>(t >> 16);
        out[1] = static_cast<std::uint8_t>(t >> 8);
        out[2] = static_cast<std::uint8_t>(t);
        out[3] = static_cast<std::uint8_t>(t >> 24);
      }
    }
  }
  std::vector<std::uint8_t> png;
  if (!image::stb::WritePng(png, width, kSide, 4, rgba.data(), width * 4)) throw SampleDataError("cannot encode a strip");
  return png;
}

void WriteSampleCursors(const Output& output) {
  // Must come first: it creates the folder that WriteBytes writes into and the mount that the
  // descriptions are saved through.
  output.Mount(L"Cursors/", "Media/Cursors");
  const std::filesystem::path folder = output.Root() / "Media" / "Cursors";
  const poly::PolyContext cursors = poly::PolyContext().GetSubContext(L"Cursors/");
  for (const CursorSpec& spec : SampleCursors) {
    const platform::CursorAnimation cursor = Draw(spec);
    const std::string description(spec.description);
    const std::wstring wide(description.begin(), description.end());
    WriteBytes(folder / (std::string(spec.file) + ".ani"), platform::WriteAniFile(cursor));
    WriteBytes(folder / (description + ".png"), Strip(cursor));
    render::CursorDesc desc;
    desc.Size = kSide;
    desc.HotSpotX = cursor.frames[0].hotX;
    desc.HotSpotY = cursor.frames[0].hotY;
    // Named from the root of the virtual file system, while the description is saved relative to
    // the "Cursors/" context.
    desc.Texture = L"Cursors/" + wide + L".png";
    desc.AnimationFrames = static_cast<int>(cursor.frames.size());
    desc.AnimationSpeed = kFrameSeconds;
    desc.AnimationPeriod = -1.0f;
    desc.LoopAnimation = true;
    render::SaveCursorDesc(desc, wide + L".cdsc", cursors);

    // Read from the disk again, so the check covers the written file and not just the bytes in
    // memory.
    std::ifstream in(folder / (std::string(spec.file) + ".ani"), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::CursorAnimation read;
    std::string why;
    if (!platform::ReadCursorFile(bytes.data(), bytes.size(), read, why) || read.frames.size() != cursor.frames.size())
      throw SampleDataError(std::string("the cursor ") + spec.file + " reads back wrong: " + why);
    render::CursorDesc readDesc;
    render::LoadCursorDesc(readDesc, wide + L".cdsc", cursors);
    if (readDesc.Texture != desc.Texture || readDesc.AnimationFrames != desc.AnimationFrames)
      throw SampleDataError("the cursor description " + description + " reads back wrong");
  }
}

}  // namespace

// Registered during static initialisation, before main walks the generators.
SAMPLEDATA_GENERATOR("cursors", WriteSampleCursors);

}  // namespace sampledata
