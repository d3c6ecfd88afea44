/*
 * Checks how gfx::ClosestPixelFormat picks from a list of pixel formats, using plain data and no
 * window or context. The answer is an index into the list, or -1 if no entry will do, so the order
 * of kListed is part of the expected results.
 */
#include <gtest/gtest.h>

#include "Platform/Gfx/GLContext.h"

namespace {

using gfx::GLPixelFormat;

// The colour bits are the sum of the four channels, so 5-6-5 without alpha gives 16.
GLPixelFormat Format(int r, int g, int b, int a, int depth, int stencil, bool doubleBuffer = false) {
  GLPixelFormat f;
  f.colorBits = r + g + b + a;
  f.redBits = r;
  f.greenBits = g;
  f.blueBits = b;
  f.alphaBits = a;
  f.depthBits = depth;
  f.stencilBits = stencil;
  f.doubleBuffer = doubleBuffer;
  return f;
}

// The configurations in the order EGL lists them on Mesa: deepest colour first.
const std::vector<GLPixelFormat> kListed = {
    Format(10, 10, 10, 2, 24, 8), Format(8, 8, 8, 8, 24, 8), Format(8, 8, 8, 8, 0, 0), Format(8, 8, 8, 0, 24, 8),
    Format(8, 8, 8, 0, 32, 0),    Format(5, 6, 5, 0, 16, 0), Format(5, 6, 5, 0, 0, 0), Format(5, 6, 5, 0, 24, 0),
};

TEST(ClosestPixelFormat, AnExactMatchElseTheSmallestMeetingEverySize) {
  struct Case {
    const char* what;
    GLPixelFormat request;
    int expected;
  };
  // The expected numbers are positions in kListed, counted from 0. For 5-5-5 with depth 16,
  // entries 5 and 7 both have 5-6-5 colour, but 16 + 16 bits beat 16 + 24, so 5 wins.
  const Case cases[] = {
      {"exact, though a deeper one meets it first", Format(8, 8, 8, 8, 24, 8), 1},
      {"exact without depth", Format(8, 8, 8, 8, 0, 0), 2},
      {"exact 5-6-5", Format(5, 6, 5, 0, 16, 0), 5},
      {"5-5-5: the smallest with at least its sizes", Format(5, 5, 5, 0, 0, 0), 6},
      {"5-5-5 with depth 16", Format(5, 5, 5, 0, 16, 0), 5},
      {"depth 32 alone: the one with it", Format(0, 0, 0, 0, 32, 0), 4},
      {"8-8-8 with stencil 8: fewer bits than the 10-bit one", Format(8, 8, 8, 0, 0, 8), 3},
      {"double buffering and colour bits take no part", Format(5, 6, 5, 0, 0, 0, true), 6},
      {"more than any has", Format(16, 16, 16, 16, 0, 0), -1},
      {"a stencil too deep", Format(8, 8, 8, 8, 24, 16), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(gfx::ClosestPixelFormat(kListed, c.request), c.expected) << c.what;
  // An empty list gives -1 even for a request that asks for nothing.
  EXPECT_EQ(gfx::ClosestPixelFormat({}, Format(0, 0, 0, 0, 0, 0)), -1);
}

TEST(ClosestPixelFormat, TheFirstOfEqualSizesWins) {
  // All three add up to 56 bits. The first request matches none exactly and must settle the tie by
  // position; the second matches entries 0 and 2 exactly and must take the earlier.
  const std::vector<GLPixelFormat> twins = {Format(8, 8, 8, 8, 24, 0), Format(8, 8, 8, 8, 0, 24),
                                            Format(8, 8, 8, 8, 24, 0)};
  EXPECT_EQ(gfx::ClosestPixelFormat(twins, Format(8, 8, 8, 8, 0, 0)), 0);
  EXPECT_EQ(gfx::ClosestPixelFormat(twins, Format(8, 8, 8, 8, 24, 0)), 0);
}

}  // namespace
