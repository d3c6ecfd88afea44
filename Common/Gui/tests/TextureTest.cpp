// Texture coordinates, client insets and hit masks follow the window's texture; a texture that reads
// as 0 x 0 gives zeros, never a division by zero.
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "GuiTestSupport.h"
#include "Gui/TextureMath.h"

namespace gui_test {
namespace {

using gui::WindowStyle;

using TextureTest = GuiTest;

constexpr std::uint32_t TransparentPopup = TopLevelVisible | WindowStyle::Transparent;

TEST_F(TextureTest, TexCoordsCarryTheHalfTexelOffsetAndInsetsFollowTheTexture) {
  gui::Dialog dialog;
  dialog.SetTexture(MakeTexture(256, 128));
  dialog.SetClientOffset(R(16, 8, 32, 4));
  dialog.SetTexCoords(R(0, 0, 128, 64));

  const gui::TexCoords& coords = dialog.GetTexCoords();
  EXPECT_FLOAT_EQ(coords.u0, 1.0f / 512);
  EXPECT_FLOAT_EQ(coords.v0, 1.0f / 256);
  EXPECT_FLOAT_EQ(coords.u1, 0.5f + 1.0f / 512);
  EXPECT_FLOAT_EQ(coords.v1, 0.5f + 1.0f / 256);
  const gui::TexCoords& insets = dialog.GetClientInsets();
  EXPECT_FLOAT_EQ(insets.u0, 16.0f / 256);
  EXPECT_FLOAT_EQ(insets.v0, 8.0f / 128);
  EXPECT_FLOAT_EQ(insets.u1, 32.0f / 256);
  EXPECT_FLOAT_EQ(insets.v1, 4.0f / 128);
  EXPECT_EQ(dialog.GetInnerTextureSize(), (gui::Size{128 - 48, 64 - 12}));

  // The dialog's texture rectangle is the inverse.
  gui::Rect back;
  ASSERT_TRUE(dialog.GetTextureRect(back));
  EXPECT_EQ(back, R(0, 0, 128, 64));
  dialog.SetTexCoords(R(3, 5, 97, 61));
  ASSERT_TRUE(dialog.GetTextureRect(back));
  EXPECT_EQ(back, R(3, 5, 97, 61));

  // The plain window has no texture rectangle.
  gui::Window window;
  EXPECT_FALSE(window.GetTextureRect(back));
}

TEST_F(TextureTest, ATextureWithoutImplementationGivesZerosEverywhere) {
  gui::Dialog dialog;
  // A new window's own texture: the default data, no implementation.
  ASSERT_TRUE(dialog.GetTexture());
  EXPECT_EQ(gui::Window::GetTextureSize(dialog.GetTexture()), (gui::Size{0, 0}));
  dialog.SetClientOffset(R(16, 8, 32, 4));
  dialog.SetTexCoords(R(10, 20, 30, 40));

  const gui::TexCoords& coords = dialog.GetTexCoords();
  EXPECT_EQ(coords.u0, 0.0f);
  EXPECT_EQ(coords.v0, 0.0f);
  EXPECT_EQ(coords.u1, 0.0f);
  EXPECT_EQ(coords.v1, 0.0f);
  const gui::TexCoords& insets = dialog.GetClientInsets();
  EXPECT_EQ(insets.u0, 0.0f);
  EXPECT_EQ(insets.v1, 0.0f);
  EXPECT_EQ(dialog.GetInnerTextureSize(), (gui::Size{0, 0}));
  gui::Rect rect;
  EXPECT_FALSE(dialog.GetTextureRect(rect));

  // Transparent with such a texture: no mask, so every point inside hits.
  ASSERT_TRUE(dialog.Create(TransparentPopup, R(0, 0, 40, 40), nullptr, 0));
  EXPECT_TRUE(dialog.GetHitMask().Empty());
  EXPECT_TRUE(dialog.HitTest(gui::Point{40, 40}));
}

TEST_F(TextureTest, TextureArithmeticNeverDividesByZeroNorConvertsNonFiniteValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Truncation {
    float value;
    std::int32_t expected;
  };
  const Truncation truncations[] = {
      {2.9f, 2},       {-2.9f, -2},           {nan, 0},
      {inf, 0},        {-inf, 0},             {3.0e9f, std::numeric_limits<std::int32_t>::max()},
      {-3.0e9f, std::numeric_limits<std::int32_t>::min()},
  };
  for (const Truncation& t : truncations) EXPECT_EQ(gui::TruncateToInt(t.value), t.expected) << t.value;

  EXPECT_EQ(gui::HalfTexelCoord(64, 0), 0.0f);
  EXPECT_EQ(gui::HalfTexelCoord(64, -4), 0.0f);
  EXPECT_FLOAT_EQ(gui::HalfTexelCoord(64, 128), 0.5f + 1.0f / 256);
  EXPECT_EQ(gui::TexelFraction(16, 0), 0.0f);
  EXPECT_EQ(gui::PixelOfHalfTexelCoord(0.5f, 0), 0);
  EXPECT_EQ(gui::PixelOfHalfTexelCoord(0.5f + 1.0f / 256, 128), 64);
}

// The texture of the hit-mask tests: 64 x 64, transparent in the first four pixel columns, at the
// lone pixel (10, 10) and at the pair (20, 4), (21, 5).
std::uint8_t MaskAlpha(int x, int y) {
  if (x < 4) return 0;
  if (x == 10 && y == 10) return 0;
  if ((x == 20 && y == 4) || (x == 21 && y == 5)) return 9;
  return 10;
}

// A dialog over a part of the 64 x 64 mask texture, created with the style at the rectangle.
void CreateOverMask(gui::Dialog& dialog, const gui::Rect& pixels, std::uint32_t style, const gui::Rect& rect) {
  MaskRenderer::Alpha() = &MaskAlpha;
  dialog.SetTexture(MakeTexture(64, 64));
  dialog.SetTexCoords(pixels);
  ASSERT_TRUE(dialog.Create(style, rect, nullptr, 0));
}

TEST_F(TextureTest, HitMaskCellsAreTransparentFromTwoTransparentPixelsAndScaleWithTheWindow) {
  gui::Dialog dialog;
  // Twice the texture rectangle's size.
  CreateOverMask(dialog, R(0, 0, 32, 16), TransparentPopup, R(100, 100, 164, 132));

  const gui::HitMask& mask = dialog.GetHitMask();
  ASSERT_EQ(mask.columns, 16);
  ASSERT_EQ(mask.rows, 8);
  auto cell = [&](int column, int row) { return mask.cells[static_cast<std::size_t>(column * mask.rows + row)]; };
  EXPECT_EQ(cell(0, 0), 0);
  EXPECT_EQ(cell(1, 7), 0);
  EXPECT_EQ(cell(2, 0), 1);
  EXPECT_EQ(cell(5, 5), 1);   // one transparent pixel of four
  EXPECT_EQ(cell(10, 2), 0);  // two of four
  EXPECT_FLOAT_EQ(dialog.GetHitMaskScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(dialog.GetHitMaskScaleY(), 2.0f);

  struct Probe {
    gui::Point point;
    bool hits;
  };
  const Probe probes[] = {
      {{100, 100}, false},  // cell (0, 0)
      {{108, 100}, true},   // cell (2, 0)
      {{140, 108}, false},  // cell (10, 2)
      {{143, 111}, false},  // the same cell's last window pixel
      {{144, 108}, true},   // cell (11, 2)
      {{164, 110}, false},  // the right edge: column 16, past the mask
      {{130, 132}, false},  // the bottom edge: row 8, past the mask
      {{165, 110}, false},  // outside the rectangle
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(dialog.HitTest(probe.point), probe.hits) << probe.point.x << "," << probe.point.y;
  }
  // Asked directly, a point before the window misses too.
  EXPECT_FALSE(dialog.HitTestMask(gui::Point{99, 100}));
}

TEST_F(TextureTest, HitMaskIsBuiltOnlyWhenItHasATransparentCellForATransparentWindow) {
  // Opaque everywhere inside this rectangle: no mask, every point hits.
  gui::Dialog opaque;
  CreateOverMask(opaque, R(32, 32, 64, 64), TransparentPopup, R(0, 0, 32, 32));
  EXPECT_TRUE(opaque.GetHitMask().Empty());
  EXPECT_TRUE(opaque.HitTest(gui::Point{32, 32}));

  // Not Transparent: no mask and no mask test.
  gui::Dialog solid;
  CreateOverMask(solid, R(0, 0, 32, 32), TopLevelVisible, R(0, 0, 32, 32));
  EXPECT_TRUE(solid.GetHitMask().Empty());
  EXPECT_TRUE(solid.HitTest(gui::Point{0, 0}));

  // Turning Transparent and moving builds it; a window of width 0 keeps its one column of points.
  solid.ModifyStyle(0, WindowStyle::Transparent);
  solid.SetWindowPos(0, 10, 10, 0, 32, 0);
  ASSERT_FALSE(solid.GetHitMask().Empty());
  EXPECT_EQ(solid.GetHitMaskScaleX(), 0.0f);
  EXPECT_FALSE(solid.HitTest(gui::Point{10, 10}));
  EXPECT_FALSE(solid.HitTestMask(gui::Point{11, 10}));
}

}  // namespace
}  // namespace gui_test
