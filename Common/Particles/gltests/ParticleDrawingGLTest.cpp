// Particles drawn with "Effects/newparticles" on the OpenGL device, headless: quads grown on the GPU
// round their centres, facing the camera, one laid over the background and one added to it. Seen
// from the front (world x to the right, z up) with a war fog that darkens nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/Camera.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "FontTestSupport.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GLTestSupport.h"
#include "Particles/ParticleSystemPool.h"
#include "ParticlesGLSupport.h"

namespace {

constexpr int ParticlePictureSize = 64;

class ParticleDrawingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    managers::TimeManager::Instance().Reset();
    const std::string why = particles_gl_test::StartRenderer(window_, ParticlePictureSize, renderer);
    if (!why.empty()) GTEST_SKIP() << why;
    particles_gl_test::LookFromTheFront(camera);
    renderer->SetCamera(&camera);
    fog.texture = particles_gl_test::SolidTexture(0xFFFFFFFFu);
    previousFog_ = render::SetWarFogSource(&fog);
    partsys::ParticleSystemPool::Instance().Clear();
  }
  void TearDown() override {
    partsys::ParticleSystemPool::Instance().Clear();
    render::SetWarFogSource(previousFog_);
    render::DestroyRenderer();
    managers::TimeManager::Instance().Reset();
  }

  // An emitter of one particle of the size at the point, drawn with the texture and technique.
  static partsys::EmitterPtr OneParticle(const math::vec3& at, const render::TexturePtr& texture, int technique,
                                         const math::color4& colour) {
    partsys::EmitterPtr emitter(new partsys::Emitter);
    emitter->TextureResource = texture;
    emitter->Technique = technique;
    emitter->ColorFunc = math::LinearFunc<math::color4>(colour, colour);
    partsys::Particle p;
    p.Position = at;
    p.Life = 10.0f;
    p.Size = 2.0f;
    p.DecayTime = 1.0f;
    emitter->Particles.push_back(p);
    return emitter;
  }

  image::Image Frame(const std::function<void()>& draw) {
    renderer->Clear(7, render::ColorValue(0.0f, 0.0f, 0.25f, 1), 1.0f, 0);
    renderer->BeginScene();
    draw();
    renderer->EndScene();
    image::Image i;
    EXPECT_EQ(image::ReadSurface(renderer->GetView(0)->GetBackBuffer(), i), gfx::ResultOk);
    return engine_gl_test::Argb(i);
  }

  render::d3dRender::d3dRenderer* renderer = nullptr;
  render::Camera camera;
  particles_gl_test::WhiteFog fog;

 private:
  render::RenderWindow window_;
  render::WarFogSource* previousFog_ = nullptr;
};

TEST_F(ParticleDrawingGLTest, QuadsGrowRoundTheirCentresLaidOverOrAdded) {
  partsys::ParticleSystemPool& pool = partsys::ParticleSystemPool::Instance();
  // Centres at pixels (22, 32) and (46, 32); size 2 is 16 pixels across.
  const partsys::EmitterPtr laid =
      OneParticle(math::vec3(2, 0, 1), particles_gl_test::SolidTexture(0xFFFF0000u), 0, math::color4(1, 1, 1, 1));
  const partsys::EmitterPtr added =
      OneParticle(math::vec3(5, 0, 1), particles_gl_test::SolidTexture(0xFF00FF00u), 1, math::color4(1, 1, 1, 0.5f));
  const image::Image picture = Frame([&] {
    laid->FillBuffer(pool, 1.0f);
    added->FillBuffer(pool, 1.0f);
    pool.DrawBuffers();
  });
  using engine_gl_test::At;
  const auto channels = [](std::uint32_t argb) {
    return std::array<int, 3>{static_cast<int>((argb >> 16) & 0xff), static_cast<int>((argb >> 8) & 0xff),
                              static_cast<int>(argb & 0xff)};
  };
  // Laid over: the texture's red replaces the blue background.
  EXPECT_EQ(channels(At(picture, 22, 32)), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(channels(At(picture, 16, 26)), (std::array<int, 3>{255, 0, 0}));
  // Added at half strength: the background's blue stays, half the green comes on top.
  const std::array<int, 3> sum = channels(At(picture, 46, 32));
  EXPECT_EQ(sum[0], 0);
  EXPECT_NEAR(sum[1], 128, 2);
  EXPECT_NEAR(sum[2], 64, 2);
  // Outside the quads: the background.
  const std::array<int, 3> background = channels(At(picture, 0, 0));
  EXPECT_NEAR(background[2], 64, 1);
  EXPECT_EQ(channels(At(picture, 22, 45)), background);
  EXPECT_EQ(channels(At(picture, 34, 32)), background);
}

// Where nobody sees (the fog texture's blue 0), a particle keeps half its light: smoke laid over
// the ground half as bright, fire added at half strength; never black, never put out.
TEST_F(ParticleDrawingGLTest, TheWarFogHalvesAParticlesLightAndPutsNoneOut) {
  partsys::ParticleSystemPool& pool = partsys::ParticleSystemPool::Instance();
  const partsys::EmitterPtr laid =
      OneParticle(math::vec3(2, 0, 1), particles_gl_test::SolidTexture(0xFFFF0000u), 0, math::color4(1, 1, 1, 1));
  const partsys::EmitterPtr added =
      OneParticle(math::vec3(5, 0, 1), particles_gl_test::SolidTexture(0xFF00FF00u), 1, math::color4(1, 1, 1, 0.5f));
  fog.texture = particles_gl_test::SolidTexture(0xFF000000u);
  const image::Image picture = Frame([&] {
    laid->FillBuffer(pool, 1.0f);
    added->FillBuffer(pool, 1.0f);
    pool.DrawBuffers();
  });
  using engine_gl_test::At;
  const auto channel = [&picture](int x, int y, int shift) { return static_cast<int>((At(picture, x, y) >> shift) & 0xff); };
  // Laid over: half the red, over nothing of the background.
  EXPECT_NEAR(channel(22, 32, 16), 128, 3);
  EXPECT_EQ(channel(22, 32, 0), 0);
  // Added: a quarter of the green on the background's blue.
  EXPECT_NEAR(channel(46, 32, 8), 64, 3);
  EXPECT_NEAR(channel(46, 32, 0), 64, 2);
}

}  // namespace
