/*
 * Checks which frame of an animated cursor is shown at a given time, and what a cursor without an
 * image gives. The timing is a pure function of the description, the elapsed time and the number
 * of frames made, so a table of cases covers it without a device or a clock.
 */
#include <gtest/gtest.h>

#include "Engine/d3dRenderer/CursorSet.h"
#include "Engine/render/Texture.h"

namespace {

render::CursorDesc Animated(float speed, float period, int frames, bool loop) {
  render::CursorDesc d;
  d.Size = 32;
  d.AnimationSpeed = speed;
  d.AnimationPeriod = period;
  d.AnimationFrames = frames;
  d.LoopAnimation = loop;
  return d;
}

// The frame is the elapsed time divided by the speed, rounded down and held within the frames
// made. 0.3 / 0.25 = 1.2 gives frame 1; a looping 1.3 is first taken back by the period of 1 to
// 0.3 and gives 1 as well. With three frames, 0.9 / 0.25 = 3.6 is held at frame 2.
TEST(CursorFrames, TimingTable) {
  struct Case {
    float speed, period;
    bool loop;
    int frames;
    float elapsed;
    int frame;
  } cases[] = {
      {0.25f, 1.0f, false, 4, 0.0f, 0},   {0.25f, 1.0f, false, 4, 0.3f, 1},
      {0.25f, 1.0f, false, 4, 0.99f, 3},  {0.25f, 1.0f, false, 4, 50.0f, 3},   // stays on the last frame
      {0.25f, 1.0f, true, 4, 1.3f, 1},    {0.25f, 1.0f, true, 4, 1.0f, 3},     // e = P is not wrapped
      {0.25f, 1.0f, true, 4, 2.0f, 3},    {0.25f, 1.0f, true, 3, 0.9f, 2},     // fewer frames made
      {0.0f, 1.0f, true, 4, 5.0f, 0},     {-1.0f, 1.0f, false, 4, 5.0f, 0},    // speed 0 or less: frame 0
      {0.25f, 0.0f, true, 4, 1.3f, 1},    {0.25f, -2.0f, true, 4, 1e9f, 3},    // period 0 or less: frames x speed
      {0.25f, 1.0f, true, 0, 1.3f, 0},    {0.25f, 1.0f, false, 4, -3.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render::d3dRender::CursorFrameAt(Animated(c.speed, c.period, c.frames, c.loop), c.elapsed, c.frames),
              c.frame)
        << c.speed << " " << c.period << " " << c.loop << " " << c.frames << " " << c.elapsed;
  }
}

// An animated cursor without an image still has one frame, with no area. The description with a
// single frame yields no texture either, but its rectangle covers the whole image.
TEST(CursorFrames, AnimatedCursorsWithoutAnImageShowOneEmptyFrame) {
  render::d3dRender::d3dAnimatedCursor cursor(Animated(0.25f, 1.0f, 4, true));
  cursor.CreateSurfaces();
  ASSERT_EQ(cursor.Frames().size(), 1u);
  math::vec4 rect(1, 1, 1, 1);
  cursor.GetFrame(rect, 3.0f);
  EXPECT_EQ(rect, math::vec4(0, 0, 0, 0));
  EXPECT_EQ(render::d3dRender::MakeCursor(Animated(0.25f, 1.0f, 1, true))->GetFrame(rect, 0.0f), nullptr);
  EXPECT_EQ(rect, math::vec4(0, 0, 1, 1));
}

}  // namespace
