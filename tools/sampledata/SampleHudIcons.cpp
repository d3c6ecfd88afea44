// The game screen's icons (SampleHudIcons.h). Each glyph is a few strokes in a 16 x 16 box, drawn
// with soft edges in the glyph colour of a state over that state's background:
//   512 x 512 pixels; the buttons' strips (five cells of 56 x 18: normal, hover, pushed, pushed and
//   hovered, disabled) one under the other every 20 pixels from the top left; the choices' strips
//   (three cells of 16 x 16: normal, hover, disabled) from x = 300 every 20 pixels; the
//   bars' icons (10 x 10) from x = 400 along the top.
#include "SampleHudIcons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "SampleData.h"

namespace sampledata::hud {

namespace {

constexpr unsigned Side = 512;
constexpr int ButtonWidth = 56;
constexpr int ButtonHeight = 18;
constexpr int ChoiceSide = 16;
constexpr int ChoiceLeft = 300;
constexpr int BarSide = 10;
constexpr int BarLeft = 400;
constexpr int RowStep = 20;

struct Stroke {
  float x0, y0, x1, y1;
};

// A ring of the radius about the point, as strokes.
void AddRing(std::vector<Stroke>& strokes, float x, float y, float radius, float from = 0.0f, float to = 6.2832f) {
  constexpr int Steps = 14;
  for (int i = 0; i < Steps; ++i) {
    const float a = from + (to - from) * float(i) / Steps, b = from + (to - from) * float(i + 1) / Steps;
    strokes.push_back({x + radius * std::cos(a), y + radius * std::sin(a), x + radius * std::cos(b), y + radius * std::sin(b)});
  }
}

void Add(std::vector<Stroke>& strokes, std::initializer_list<Stroke> more) {
  for (const Stroke& stroke : more) strokes.push_back(stroke);
}

std::vector<Stroke> StrokesOf(Glyph glyph) {
  std::vector<Stroke> s;
  switch (glyph) {
    case Move: Add(s, {{2, 8, 13, 8}, {9, 4, 13, 8}, {9, 12, 13, 8}}); break;
    case Attack:
      AddRing(s, 8, 8, 5);
      Add(s, {{8, 1, 8, 5}, {8, 11, 8, 15}, {1, 8, 5, 8}, {11, 8, 15, 8}});
      break;
    case Assault: Add(s, {{2, 4, 6, 8}, {2, 12, 6, 8}, {7, 4, 11, 8}, {7, 12, 11, 8}, {11, 8, 14, 8}}); break;
    case FireAt:
      AddRing(s, 8, 8, 5.5f);
      AddRing(s, 8, 8, 2.5f);
      s.push_back({8, 7.5f, 8, 8.5f});
      break;
    case Turn:
      AddRing(s, 8, 9, 5, 3.4f, 7.6f);
      Add(s, {{12, 4, 13, 8}, {12, 4, 9, 5}});
      break;
    case Mine:
      AddRing(s, 8, 9, 4);
      Add(s, {{8, 2, 8, 5}, {3, 4, 5, 6}, {13, 4, 11, 6}});
      break;
    case Supply: Add(s, {{2, 5, 14, 5}, {2, 13, 14, 13}, {2, 5, 2, 13}, {14, 5, 14, 13}, {2, 5, 14, 13}, {14, 5, 2, 13}}); break;
    case Heal: Add(s, {{8, 2, 8, 14}, {2, 8, 14, 8}, {7, 2, 7, 14}, {2, 7, 14, 7}}); break;
    case Search:
      AddRing(s, 6.5f, 6.5f, 4);
      s.push_back({9.5f, 9.5f, 14, 14});
      break;
    case Unload: Add(s, {{8, 2, 8, 11}, {4, 7, 8, 11}, {12, 7, 8, 11}, {2, 14, 14, 14}}); break;
    case Stop: Add(s, {{3, 3, 13, 3}, {13, 3, 13, 13}, {13, 13, 3, 13}, {3, 13, 3, 3}}); break;
    case Deploy: Add(s, {{4, 2, 4, 14}, {4, 3, 13, 6}, {13, 6, 4, 9}, {2, 14, 8, 14}}); break;
    case Menu: Add(s, {{3, 4, 13, 4}, {3, 8, 13, 8}, {3, 12, 13, 12}}); break;
    case Pause: Add(s, {{5, 3, 5, 13}, {11, 3, 11, 13}, {6, 3, 6, 13}, {10, 3, 10, 13}}); break;
    case Hide: Add(s, {{3, 6, 8, 11}, {13, 6, 8, 11}}); break;
    case Open: Add(s, {{3, 11, 8, 6}, {13, 11, 8, 6}}); break;
    case MapScreen:
      // A folded map.
      Add(s, {{2, 4, 6, 2}, {6, 2, 10, 4}, {10, 4, 14, 2}, {14, 2, 14, 12}, {14, 12, 10, 14}, {10, 14, 6, 12},
              {6, 12, 2, 14}, {2, 14, 2, 4}, {6, 2, 6, 12}, {10, 4, 10, 14}});
      break;
    case TacticalView:
      // The camera's view on the ground, a dot in it.
      Add(s, {{2, 3, 14, 3}, {14, 3, 9, 13}, {9, 13, 7, 13}, {7, 13, 2, 3}, {8, 6, 8, 7}});
      break;
    case WholeMap:
      Add(s, {{2, 2, 14, 2}, {14, 2, 14, 14}, {14, 14, 2, 14}, {2, 14, 2, 2}, {6, 2, 6, 14}, {10, 2, 10, 14},
              {2, 6, 14, 6}, {2, 10, 14, 10}});
      break;
    case Health: Add(s, {{8, 3, 8, 13}, {3, 8, 13, 8}, {7, 3, 7, 13}, {3, 7, 13, 7}}); break;
    case Ammo: Add(s, {{6, 14, 6, 6}, {10, 14, 10, 6}, {6, 6, 8, 2}, {10, 6, 8, 2}, {6, 14, 10, 14}}); break;
    case Ammo2: Add(s, {{3, 14, 3, 7}, {7, 14, 7, 7}, {3, 7, 5, 3}, {7, 7, 5, 3}, {9, 14, 9, 7}, {13, 14, 13, 7}, {9, 7, 11, 3}, {13, 7, 11, 3}}); break;
    case Fuel: Add(s, {{3, 5, 3, 14}, {3, 14, 12, 14}, {12, 14, 12, 5}, {3, 5, 9, 5}, {9, 5, 12, 2}, {12, 5, 14, 3}}); break;
    case Experience: Add(s, {{2, 9, 8, 4}, {8, 4, 14, 9}, {2, 13, 8, 8}, {8, 8, 14, 13}}); break;
    case Hold: Add(s, {{4, 4, 12, 4}, {12, 4, 12, 12}, {12, 12, 4, 12}, {4, 12, 4, 4}, {8, 6, 8, 10}}); break;
    case Free: Add(s, {{2, 8, 13, 8}, {9, 4, 13, 8}, {9, 12, 13, 8}}); break;
    case HoldFire:
      AddRing(s, 8, 8, 5);
      s.push_back({4, 12, 12, 4});
      break;
    case FireAtWill:
      AddRing(s, 8, 8, 4);
      Add(s, {{8, 1, 8, 5}, {8, 11, 8, 15}, {1, 8, 5, 8}, {11, 8, 15, 8}});
      break;
    case Standing:
      AddRing(s, 8, 3, 1.5f);
      Add(s, {{8, 5, 8, 10}, {8, 10, 6, 15}, {8, 10, 10, 15}, {5, 7, 11, 7}});
      break;
    case Crouching:
      AddRing(s, 7, 6, 1.5f);
      Add(s, {{7, 8, 8, 11}, {8, 11, 11, 12}, {11, 12, 11, 15}, {8, 11, 5, 15}});
      break;
    case Lying:
      AddRing(s, 3, 10, 1.5f);
      Add(s, {{5, 11, 14, 12}, {8, 11, 9, 13}});
      break;
    case Walk: Add(s, {{5, 4, 9, 8}, {5, 12, 9, 8}}); break;
    case Run: Add(s, {{3, 4, 7, 8}, {3, 12, 7, 8}, {8, 4, 12, 8}, {8, 12, 12, 8}}); break;
    case GlyphCount: break;
  }
  return s;
}

float SegmentDistance(float px, float py, const Stroke& s) {
  const float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const float length = dx * dx + dy * dy;
  const float t = length > 0.0f ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / length, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// How much of a pixel at (px, py) of the glyph's 16 x 16 box its strokes cover, 0..1.
float Coverage(const std::vector<Stroke>& strokes, float px, float py, float width) {
  float best = 0.0f;
  for (const Stroke& stroke : strokes) {
    best = std::max(best, std::clamp(width * 0.5f + 0.5f - SegmentDistance(px, py, stroke), 0.0f, 1.0f));
  }
  return best;
}

struct Look {
  std::uint32_t background, frame, glyph;
};
enum LookIndex { LookNormal, LookHover, LookPushed, LookDisabled, LookChecked };
const Look Looks[5] = {{0xFF2E3646u, 0xFF55627Au, 0xFFD8DCE2u},
                       {0xFF3E4C66u, 0xFF8090B0u, 0xFFFFFFFFu},
                       {0xFF1E242Eu, 0xFF404A5Cu, 0xFFFFE060u},
                       {0xFF2C2C2Cu, 0xFF404040u, 0xFF6C6C6Cu},
                       {0xFF35553Au, 0xFF70A070u, 0xFFFFE060u}};

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = float((a >> shift) & 0xFFu), y = float((b >> shift) & 0xFFu);
    out |= std::uint32_t(std::lround(x + (y - x) * t)) << shift;
  }
  return out;
}

// The texel of a cell w x h at (x, y): the state's framed background and the glyph, scaled to fit the
// cell's height and centred.
std::uint32_t CellTexel(const std::vector<Stroke>& strokes, int lookIndex, int w, int h, int x, int y, bool framed) {
  const Look& look = Looks[lookIndex];
  std::uint32_t colour = look.background;
  if (framed && (x == 0 || y == 0 || x == w - 1 || y == h - 1)) colour = look.frame;
  const float scale = 16.0f / float(std::min(w, h));
  const float gx = (float(x) + 0.5f - float(w) * 0.5f) * scale + 8.0f;
  const float gy = (float(y) + 0.5f) * scale;
  if (gx < -1.0f || gx > 17.0f) return colour;
  return Mix(colour, look.glyph, Coverage(strokes, gx, gy, 1.6f));
}

}  // namespace

gui::Rect ButtonCells(Glyph glyph) {
  const int top = RowStep * static_cast<int>(glyph);
  return gui::Rect{0, top, 5 * ButtonWidth, top + ButtonHeight};
}

gui::Rect ChoiceCells(Glyph glyph) {
  const int top = RowStep * (static_cast<int>(glyph) - Hold);
  return gui::Rect{ChoiceLeft, top, ChoiceLeft + 3 * ChoiceSide, top + ChoiceSide};
}

gui::Rect BarIcon(Glyph glyph) {
  const int left = BarLeft + (BarSide + 2) * (static_cast<int>(glyph) - Health);
  return gui::Rect{left, 0, left + BarSide, BarSide};
}

void WriteIcons(const std::filesystem::path& file) {
  std::vector<std::uint32_t> texels(std::size_t(Side) * Side, 0x00000000u);
  // The cells of a strip left to right in the looks given.
  const auto cell = [&](Glyph glyph, const gui::Rect& strip, std::initializer_list<LookIndex> looks) {
    const std::vector<Stroke> strokes = StrokesOf(glyph);
    const int w = (strip.right - strip.left) / int(looks.size()), h = strip.bottom - strip.top;
    int state = 0;
    for (const LookIndex look : looks) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          texels[std::size_t(strip.top + y) * Side + std::size_t(strip.left + state * w + x)] =
              CellTexel(strokes, look, w, h, x, y, true);
        }
      }
      ++state;
    }
  };
  // A button's five state images; a checked mode button under the mouse shows the checked look.
  for (int g = Move; g <= WholeMap; ++g) {
    cell(Glyph(g), ButtonCells(Glyph(g)), {LookNormal, LookHover, LookPushed, LookChecked, LookDisabled});
  }
  // A choice's three: normal, hover, disabled.
  for (int g = Hold; g <= Run; ++g) cell(Glyph(g), ChoiceCells(Glyph(g)), {LookNormal, LookHover, LookDisabled});
  // The bars' icons: the glyph alone in the colour of its bar, on nothing.
  const std::uint32_t barColours[] = {0xFFE04040u, 0xFFFFD802u, 0xFFFFFF60u, 0xFFFF9205u, 0xFFFF40FFu};
  for (int g = Health; g <= Experience; ++g) {
    const gui::Rect at = BarIcon(Glyph(g));
    const std::vector<Stroke> strokes = StrokesOf(Glyph(g));
    for (int y = 0; y < BarSide; ++y) {
      for (int x = 0; x < BarSide; ++x) {
        const float c = Coverage(strokes, (float(x) + 0.5f) * 1.6f, (float(y) + 0.5f) * 1.6f, 2.0f);
        const std::uint32_t colour = barColours[g - Health];
        texels[std::size_t(at.top + y) * Side + std::size_t(at.left + x)] =
            (std::uint32_t(std::lround(c * 255.0f)) << 24) | (colour & 0x00FFFFFFu);
      }
    }
  }
  WriteDdsFile(file, DrawPicture(Side, Side, [&](unsigned x, unsigned y) { return texels[std::size_t(y) * Side + x]; }),
               "GUI/hud_icons.dds");
}

}  // namespace sampledata::hud
