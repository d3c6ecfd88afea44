// The strategic map's textures, in the folders of the main menu's GUI resources (24-pixel pictograms
// for the 1024-wide screen in "mainMenu", 32-pixel ones in "mainMenu_1280"):
//   "pictos.dds": one row of pictograms per strategic icon index (row 0 an airfield's runway, row 1 a
//     vehicle), each row three blocks (own or allied, without owner, enemy) of five button looks
//     (normal, hovered, pushed, disabled, checked);
//   "objectives.dds": one row of 32-pixel objective marks per icon id, 64 pixels a state (active,
//     disabled, completed, failed), the right half of each the chosen objective's look.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "SampleData.h"

namespace sampledata {

namespace {

constexpr unsigned PictogramRows = 2;
constexpr unsigned ButtonLooks = 5;
constexpr unsigned SideBlocks = 3;
constexpr unsigned ObjectiveCell = 32;
constexpr unsigned ObjectiveStates = 4;

// The shape of a pictogram row at (u, v) in 0..1 of its cell: a runway with its hangar for an
// airfield, a hull with a gun for a vehicle.
bool PictogramShape(unsigned row, float u, float v) {
  if (row == 0) {
    const bool runway = u > 0.42f && u < 0.58f && v > 0.12f && v < 0.88f;
    const bool hangar = u > 0.62f && u < 0.84f && v > 0.3f && v < 0.5f;
    return runway || hangar;
  }
  const bool hull = u > 0.22f && u < 0.78f && v > 0.4f && v < 0.72f;
  const bool gun = u > 0.45f && u < 0.55f && v > 0.15f && v < 0.45f;
  return hull || gun;
}

image::Image Pictograms(unsigned cell) {
  // Own in blue, without owner in grey, enemy in red.
  const float sides[SideBlocks][3] = {{0.25f, 0.45f, 0.95f}, {0.65f, 0.65f, 0.65f}, {0.9f, 0.2f, 0.15f}};
  return DrawPicture(cell * ButtonLooks * SideBlocks, cell * PictogramRows, [&](unsigned x, unsigned y) {
    const unsigned column = x / cell;
    const unsigned block = column / ButtonLooks;
    const unsigned look = column % ButtonLooks;
    const unsigned row = y / cell;
    const unsigned cx = x % cell;
    const unsigned cy = y % cell;
    const float u = (static_cast<float>(cx) + 0.5f) / static_cast<float>(cell);
    const float v = (static_cast<float>(cy) + 0.5f) / static_cast<float>(cell);
    const bool edge = cx == 0 || cy == 0 || cx == cell - 1 || cy == cell - 1;
    // Hovered brighter, pushed darker, disabled greyed, checked with a white frame.
    const float light = look == 1 ? 1.25f : look == 2 ? 0.7f : 1.0f;
    const float* rgb = look == 3 ? sides[1] : sides[block];
    if (edge) return look == 4 ? 0xffffffffu : Argb(rgb[0] * 0.5f, rgb[1] * 0.5f, rgb[2] * 0.5f);
    if (PictogramShape(row, u, v)) return Argb(0.95f * light, 0.95f * light, 0.9f * light);
    return Argb(rgb[0] * light, rgb[1] * light, rgb[2] * light, look == 3 ? 0.6f : 0.85f);
  });
}

image::Image ObjectiveMarks() {
  // Active yellow, disabled grey, completed green, failed red.
  const float states[ObjectiveStates][3] = {{0.95f, 0.8f, 0.2f}, {0.5f, 0.5f, 0.5f}, {0.3f, 0.85f, 0.3f}, {0.9f, 0.2f, 0.15f}};
  return DrawPicture(ObjectiveCell * 2 * ObjectiveStates, ObjectiveCell, [&](unsigned x, unsigned y) {
    const unsigned state = x / (2 * ObjectiveCell);
    const bool chosen = (x / ObjectiveCell) % 2 == 1;
    const float dx = static_cast<float>(x % ObjectiveCell) + 0.5f - ObjectiveCell / 2.0f;
    const float dy = static_cast<float>(y) + 0.5f - ObjectiveCell / 2.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float* rgb = states[state];
    if (r < 9.0f) return Argb(rgb[0], rgb[1], rgb[2]);
    if (r < 12.0f) return 0xff202020u;
    if (chosen && r < 15.0f) return 0xffffffffu;
    return 0x00000000u;
  });
}

void WriteStrategicTextures(const Output& output) {
  const image::Image marks = ObjectiveMarks();
  for (const auto& [menu, cell] : {std::pair<const char*, unsigned>{"mainMenu", 24}, {"mainMenu_1280", 32}}) {
    const std::string folder = std::string("Media/GUI/") + menu;
    const std::wstring mount = L"Strategic" + std::wstring(menu, menu + std::strlen(menu)) + L"/";
    output.Mount(mount, folder);
    WriteAndCheck(Pictograms(cell), output.Root() / folder / "pictos.dds", mount + L"pictos.dds");
    WriteAndCheck(marks, output.Root() / folder / "objectives.dds", mount + L"objectives.dds");
  }
}

}  // namespace

SAMPLEDATA_GENERATOR("strategic", WriteStrategicTextures);

}  // namespace sampledata
