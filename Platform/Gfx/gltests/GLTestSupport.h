#pragma once
// Fixtures of the OpenGL device tests: a device on the headless host (or, with GFX_WINDOW_TESTS set,
// on a window under an X display), frames read back through GetRenderTargetData, and golden images:
// small PNG files in tests' data folder compared exactly. A missing golden image is written to the
// build folder and the test fails, so a new scene is looked at before it is copied into the sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx/Device.h"
#include "Platform/Gfx/GLDevice.h"

namespace gfx_test {

struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // rows top first
  std::uint32_t at(unsigned x, unsigned y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
};

// Reads a render target (A8R8G8B8 or X8R8G8B8) back into memory.
Image ReadBack(gfx::Device& device, gfx::Surface& target);
// Compares with GOLDEN_DIR/name.png; on a difference or a missing file writes the image to
// GOLDEN_OUT_DIR/name.png and reports the first differing pixel.
::testing::AssertionResult MatchesGolden(const Image& image, const std::string& name);

// The device-side pieces a scene needs.
struct ColorVertex {
  float x, y, z, rhw;
  std::uint32_t color;
};
constexpr std::uint32_t ColorVertexFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse;

struct TexturedVertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};
constexpr std::uint32_t TexturedVertexFvf = gfx::FvfXyz | gfx::FvfDiffuse | gfx::FvfTex1;

class GLDeviceTest : public ::testing::Test {
 protected:
  static constexpr unsigned Size = 64;
  void SetUp() override;
  void TearDown() override;
  // A frame of the device's back buffer, read back.
  Image Frame();
  gfx::Ptr<gfx::Direct3D> d3d_;
  gfx::Ptr<gfx::Device> device_;
  gfx::PresentParameters params_;
  gfx::WindowHandle window_ = nullptr;
};

}  // namespace gfx_test
