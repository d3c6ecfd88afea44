// Effects drawn on the OpenGL device: the translated shaders, their constants and samplers and the
// pass states together, compared with golden images.
#include <gtest/gtest.h>

#include <cstring>

#include "FxTestSupport.h"
#include "GLTestSupport.h"
#include "Platform/Fx/Effect.h"

namespace {

using namespace gfx;
using gfx_test::GLDeviceTest;
using gfx_test::Image;
using gfx_test::MatchesGolden;

// Uploaded as raw memory with sizeof(Vertex) as the stride, so the field order and the 24-byte
// size must match the declaration built in SetUp: position at 0, colour at 12, texture coordinates
// at 16.
struct Vertex {
  float x, y, z;
  std::uint32_t color;
  float u, v;
};

class FxGLTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it is
    // checked here before device_ is used.
    if (HasFatalFailure() || IsSkipped()) return;
    const VertexElement elements[] = {{0, 0, DeclFloat3, 0, DeclUsagePosition, 0},
                                      {0, 12, DeclD3DColor, 0, DeclUsageColor, 0},
                                      {0, 16, DeclFloat2, 0, DeclUsageTexCoord, 0},
                                      DeclEnd()};
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration_.out()), ResultOk);
    // 2 x 2 texels: red, green / blue, white.
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, FormatA8R8G8B8, PoolManaged, texture_.out()), ResultOk);
    LockedRect locked;
    ASSERT_EQ(texture_->LockRect(0, &locked, nullptr, 0), ResultOk);
    const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Copies row by row because Pitch may be larger than the 8 bytes that two 4-byte texels take.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<char*>(locked.Bits) + y * locked.Pitch, texels + y * 2, 8);
    texture_->UnlockRect(0);
  }
  void TearDown() override {
    // Everything made by the device is released before the base class tears down, since the device
    // must outlive its objects.
    effect_.reset();
    declaration_.reset();
    texture_.reset();
    GLDeviceTest::TearDown();
  }

  void Load(const std::string& name) {
    std::string messages;
    const std::string source = fx_test::ReadFixture(name);
    ASSERT_EQ(fx::CreateEffect(device_.get(), source.data(), source.size(), name, fx_test::Includes(), effect_, &messages),
              ResultOk)
        << messages;
  }

  // Draws a quad over the middle of the target through every pass of the current technique.
  void DrawQuad(std::uint32_t color) {
    // Strip order: top left, top right, bottom left, bottom right. v is 0 at the top edge, so the
    // red texel lands in the top left quarter of the quad.
    const Vertex quad[4] = {{-1, 1, 0.5f, color, 0, 0}, {1, 1, 0.5f, color, 1, 0},
                            {-1, -1, 0.5f, color, 0, 1}, {1, -1, 0.5f, color, 1, 1}};
    std::uint32_t passes = 0;
    ASSERT_EQ(effect_->Begin(&passes, fx::BeginDoNotSaveState | fx::BeginDoNotSaveShaderState), ResultOk);
    for (std::uint32_t p = 0; p < passes; ++p) {
      ASSERT_EQ(effect_->BeginPass(p), ResultOk);
      device_->SetVertexDeclaration(declaration_.get());
      ASSERT_EQ(device_->DrawPrimitiveUP(PrimitiveTriangleStrip, 2, quad, sizeof(Vertex)), ResultOk);
      effect_->EndPass();
    }
    effect_->End();
  }

  // Writes only the x and y diagonal; z and w depend on the values a default Matrix holds.
  static Matrix Scale(float s) {
    Matrix m;
    m.m[0][0] = m.m[1][1] = s;
    return m;
  }

  std::unique_ptr<fx::Effect> effect_;
  Ptr<VertexDeclaration> declaration_;
  Ptr<Texture> texture_;
};

TEST_F(FxGLTest, TexturedTintedTwoPassEffect) {
  Load("textured_tinted.fx");
  const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  const float glow[4] = {0.2f, 0.4f, 0.0f, 0.0f};
  // A scale of 0.75 makes the quad cover the span from 1/8 to 7/8 of the target on both axes,
  // which leaves a border in the clear colour.
  ASSERT_EQ(effect_->SetMatrix(effect_->GetParameterByName("WorldViewProj"), Scale(0.75f)), ResultOk);
  ASSERT_EQ(effect_->SetVector(effect_->GetParameterByName("Tint"), tint), ResultOk);
  ASSERT_EQ(effect_->SetVector(effect_->GetParameterByName("Glow"), glow), ResultOk);
  ASSERT_EQ(effect_->SetTexture(effect_->GetParameterByName("DiffuseMap"), texture_.get()), ResultOk);
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  DrawQuad(0xFFFFFFFFu);
  device_->EndScene();
  const Image frame = Frame();
  EXPECT_EQ(frame.at(2, 2), 0xFF000000u);     // outside the quad
  // Red times the tint is (1, 0, 0). Adding (0.1, 0.2, 0) clamps red at 0xFF and gives green 0.2 *
  // 255 = 51, or 0x33.
  EXPECT_EQ(frame.at(16, 16), 0xFFFF3300u);   // red texel, green halved by the tint, glow added
  // Red clamps from 1.1 to 1, and green is 0.7 * 255 = 178.5, rounded up to 0xB3.
  EXPECT_EQ(frame.at(47, 47), 0xFFFFB3FFu);   // white texel: (1, 0.5, 1) + (0.1, 0.2, 0)
  EXPECT_TRUE(MatchesGolden(frame, "textured_tinted"));
}

// Changes parameters inside one open pass, which DrawQuad cannot do, so the Begin and End calls
// are written out. Only pass 0 is drawn.
TEST_F(FxGLTest, ChangedParametersAreCommittedBetweenDraws) {
  Load("textured_tinted.fx");
  const int wvp = effect_->GetParameterByName("WorldViewProj");
  const int tint = effect_->GetParameterByName("Tint");
  effect_->SetTexture(effect_->GetParameterByName("DiffuseMap"), texture_.get());
  const Vertex quad[4] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFFu, 1, 0},
                          {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 1}, {1, -1, 0.5f, 0xFFFFFFFFu, 1, 1}};
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  std::uint32_t passes = 0;
  effect_->Begin(&passes, 0);
  effect_->BeginPass(0);
  device_->SetVertexDeclaration(declaration_.get());
  const float full[4] = {1, 1, 1, 1}, dark[4] = {0.25f, 0.25f, 0.25f, 1};
  // Left half full bright, right half dark: a small quad moved by the matrix each time.
  Matrix left = Scale(0.5f), right = Scale(0.5f);
  // Row 3 holds the translation: x becomes 0.5 * x - 0.5, so this quad spans -1 to 0 and the other
  // one 0 to 1.
  left.m[3][0] = -0.5f;
  right.m[3][0] = 0.5f;
  effect_->SetMatrix(wvp, left);
  effect_->SetVector(tint, full);
  effect_->CommitChanges();
  device_->DrawPrimitiveUP(PrimitiveTriangleStrip, 2, quad, sizeof(Vertex));
  effect_->SetMatrix(wvp, right);
  effect_->SetVector(tint, dark);
  // If this commit had no effect, the second quad would be drawn over the first and the right half
  // would stay black.
  effect_->CommitChanges();
  device_->DrawPrimitiveUP(PrimitiveTriangleStrip, 2, quad, sizeof(Vertex));
  effect_->EndPass();
  effect_->End();
  device_->EndScene();
  const Image frame = Frame();
  EXPECT_EQ(frame.at(10, 20), 0xFFFF0000u);  // left quad, red texel
  // 0.25 * 255 = 63.75, rounded to 0x40. Alpha stays 0xFF because the fourth component of dark is
  // 1.
  EXPECT_EQ(frame.at(42, 20), 0xFF400000u);  // right quad, red texel at a quarter
  // Above both quads, which cover only the middle half of the height, so the clear colour remains.
  EXPECT_EQ(frame.at(32, 5), 0xFF000000u);
  EXPECT_TRUE(MatchesGolden(frame, "committed"));
}

}  // namespace
