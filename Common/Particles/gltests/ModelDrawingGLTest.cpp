// Models drawn with the skin effects on the OpenGL device, headless: an arm of two bones whose elbow a
// looping track turns, at three times of the track; hidden and damaged frames; a billboard subset;
// three copies whose rigid hands go through the instancing batches. Seen from the front (world x to
// the right, z up), lit from the camera, with a shadow map and a war fog that darken nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/managers/InstancingManager.h"
#include "Engine/render/Camera.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureImpl.h"
#include "Engine/render/WarFogHelper.h"
#include "FontTestSupport.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/managers/TimeManager.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GLTestSupport.h"
#include "Models/ModelInstance.h"
#include "Particles/SkinEffects.h"
#include "ParticlesGLSupport.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/TextureFiles.h"

namespace {

using engine_gl_test::MatchesGolden;
using particles_gl_test::SolidTexture;
using particles_gl_test::WhiteFog;
using render::d3dRender::d3dRenderer;

constexpr int PictureSize = 64;

class CameraLight final : public render::Light, public render::Camera {};

models::BonePtr GLBone(int id, const math::mat4x4& rest, bool animated) {
  models::BonePtr bone(new models::Bone);
  bone->Id = id;
  bone->DefTransform = rest;
  bone->Animated = animated;
  return bone;
}

// A quad of frame `frame` in the x-z plane facing -y, from (x0, z0) to (x1, z1) in its bone's space.
void AddQuad(render::Mesh& mesh, int& vertex, int& index, int frame, float x0, float z0, float x1, float z1) {
  const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1};
  for (int k = 0; k < 4; ++k) {
    float* v = reinterpret_cast<float*>(mesh.vertices.Data().data() + (vertex + k) * 36);
    const float values[9] = {xs[k], 0.0f, zs[k], static_cast<float>(frame), 0.0f, -1.0f, 0.0f,
                             k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f};
    std::memcpy(v, values, sizeof values);
  }
  for (const int i : {0, 2, 1, 0, 3, 2}) mesh.indices.indices[index++] = static_cast<std::uint16_t>(vertex + i);
  vertex += 4;
}

// The arm: shoulder (bone 0), elbow 2 along x (bone 1, animated by the track "Swing": a quarter turn
// about y at 1 s, back at 2 s), hand 2 further (bone 2, rigid). Frames: upper arm, forearm, hand, and a
// sprite-like flag on the shoulder. Subsets: the arm (frames 0, 1; palette {0, 1}), the hand (frame 2;
// palette {2}), the flag (frame 3; palette {0}; drawn with the billboard effect as a flat quad).
models::ModelPtr GLArm(const render::TexturePtr& base, const render::TexturePtr& damage) {
  models::ModelPtr model(new models::Model(L"arm"));
  model->RootBone = GLBone(0, math::mat4x4(), false);
  models::BonePtr elbow = GLBone(1, math::mat4x4::Translation(math::vec3(2, 0, 0)), true);
  elbow->Childs.push_back(GLBone(2, math::mat4x4::Translation(math::vec3(2, 0, 0)), false));
  model->RootBone->Childs.push_back(elbow);
  model->BoneCount = 3;
  const int frameBones[] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    models::Frame frame;
    frame.BoneId = frameBones[i];
    frame.BonePaletteId = i == 1 ? 1 : 0;
    frame.Box = math::box(math::vec3(1, 0, 0), math::vec3(1, 0.3f, 0.3f));
    model->Frames.push_back(frame);
  }
  render::Mesh mesh(0x4002 | 0x010 | 0x100, geometry::TriangleList, 12, 18);
  int vertex = 0, index = 0;
  AddQuad(mesh, vertex, index, 0, 0.0f, -0.3f, 2.0f, 0.3f);
  AddQuad(mesh, vertex, index, 1, 0.0f, -0.2f, 2.0f, 0.2f);
  AddQuad(mesh, vertex, index, 2, 0.0f, -0.4f, 0.8f, 0.4f);
  mesh.UpdateDrawRange();
  model->Meshes.push_back(mesh);
  // The flag: one sprite of 0.6 x 0.6 centred 0.6 above the shoulder, in the billboard layout
  // (position and frame, normal, size, colour, texture coordinates, corner offset).
  render::Mesh sprite(0x4002 | 0x010 | 0x020 | 0x040 | 0x200, geometry::TriangleList, 4, 6);
  const float corners[4][2] = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}};
  for (int k = 0; k < 4; ++k) {
    std::uint8_t* v = sprite.vertices.Data().data() + k * 52;
    const float head[8] = {0.6f, 0.0f, 0.6f, 3.0f, 0.0f, -1.0f, 0.0f, 0.6f};
    std::memcpy(v, head, sizeof head);
    const std::uint32_t colour = 0xFF80FF80u;
    std::memcpy(v + 32, &colour, 4);
    const float tail[4] = {k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f, corners[k][0], corners[k][1]};
    std::memcpy(v + 36, tail, sizeof tail);
  }
  sprite.indices.indices = {0, 2, 1, 0, 3, 2};
  sprite.UpdateDrawRange();
  model->Meshes.push_back(sprite);
  model->Meshes[0].RecreateRenderMesh();
  model->Meshes[1].RecreateRenderMesh();
  const int starts[] = {0, 2, 3}, counts[] = {2, 1, 1};
  for (int s = 0; s < 3; ++s) {
    models::Subset subset;
    subset.GeometryMeshSubset = s == 2 ? geometry::DrawRange{geometry::TriangleList, 0, 2, 0, 4}
                                       : geometry::DrawRange{geometry::TriangleList, s == 0 ? 0 : 12, s == 0 ? 4 : 2, 0, 12};
    subset.MeshId = s == 2 ? 1 : 0;
    subset.StartFrame = starts[s];
    subset.FrameCount = counts[s];
    subset.Material.Texture = base;
    subset.DamageTexture = damage;
    model->Subsets.push_back(subset);
  }
  model->Subsets[0].BonePalette = {0, 1};
  model->Subsets[1].BonePalette = {2};
  model->Subsets[2].BonePalette = {0};
  model->Subsets[2].EffectClass = 1;
  models::AnimationTrack swing;
  swing.Name = L"Swing";
  swing.Loop = true;
  const auto key = [](float time, float angle) {
    models::AnimationKey k;
    k.Time = time;
    k.Translation = math::vec3(2, 0, 0);
    k.Rotation = math::quaternion(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2));
    return k;
  };
  swing.Sets.push_back({1, {key(0.0f, 0.0f), key(1.0f, -math::HalfPi), key(2.0f, 0.0f)}});
  swing.TrackTime = 2.0f;
  model->Animation.Tracks = {swing};
  model->Box = math::box(math::vec3(2, 0, 0), math::vec3(3, 1, 3));
  return model;
}

class ModelDrawingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    managers::TimeManager::Instance().Reset();
    managers::TimeManager::Instance().Clock().Start();
    const std::string why = particles_gl_test::StartRenderer(window_, PictureSize, renderer);
    if (!why.empty()) GTEST_SKIP() << why;
    // The arm scaled into the picture.
    particles_gl_test::LookFromTheFront(camera);
    light.Diffuse = render::ColorValue(0.5f, 0.5f, 0.5f, 0);
    light.Ambient = render::ColorValue(0.5f, 0.5f, 0.5f, 0);
    light.dir = math::vec3(0, 1, 0);
    renderer->SetCamera(&camera);
    renderer->SetLightCamera(&light);
    fog.texture = SolidTexture(0xFFFFFFFFu);
    previousFog_ = render::SetWarFogSource(&fog);
    renderer->GetShadowMap().Texture = SolidTexture(0xFFFFFFFFu);
    models::InstallSkinEffects();
    model = GLArm(SolidTexture(0xFFE08020u), SolidTexture(0xFF2040E0u));
  }
  void TearDown() override {
    arms.clear();
    model.reset();
    models::UninstallSkinEffects();
    render::SetWarFogSource(previousFog_);
    render::DestroyRenderer();
    managers::TimeManager::Instance().Reset();
  }

  objects::ModelInstance& AddArm() {
    arms.push_back(std::make_unique<objects::ModelInstance>());
    arms.back()->SetModel(model, 0);
    return *arms.back();
  }

  image::Image Frame(const std::function<void()>& draw) {
    renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
    renderer->BeginScene();
    draw();
    renderer->EndScene();
    image::Image i;
    EXPECT_EQ(image::ReadSurface(renderer->GetView(0)->GetBackBuffer(), i), gfx::ResultOk);
    return i;
  }

  d3dRenderer* renderer = nullptr;
  render::Camera camera;
  CameraLight light;
  WhiteFog fog;
  models::ModelPtr model;
  std::vector<std::unique_ptr<objects::ModelInstance>> arms;

 private:
  render::RenderWindow window_;
  render::WarFogSource* previousFog_ = nullptr;
};

TEST_F(ModelDrawingGLTest, TheArmBendsWithItsTrack) {
  objects::ModelInstance& arm = AddArm();
  const math::mat4x4 world;
  for (const auto& [seconds, name] : {std::pair<float, const char*>{0.0f, "arm_0s"}, {0.5f, "arm_half_s"},
                                      {1.0f, "arm_1s"}}) {
    SCOPED_TRACE(name);
    managers::TimeManager::Instance().Reset();
    managers::TimeManager::Instance().Clock().Start();
    managers::TimeManager::Instance().Advance(seconds);
    arm.UpdateFrames();
    EXPECT_TRUE(MatchesGolden(Frame([&] { arm.Render(world); }), name));
  }
}

TEST_F(ModelDrawingGLTest, HiddenFramesVanishAndDamagedOnesShowTheDamageTexture) {
  objects::ModelInstance& arm = AddArm();
  arm.UpdateFrames();
  arm.GetState().FrameStates[1].Damage = 1.0f;
  arm.GetState().FrameStates[2].Visible = false;
  arm.GetState().FrameStates[3].Visible = false;
  arm.GetState().Dirty |= models::ModelState::DirtyFrames;
  arm.UpdateFrames();
  EXPECT_TRUE(MatchesGolden(Frame([&] { arm.Render(math::mat4x4()); }), "arm_hidden_damaged"));
}

TEST_F(ModelDrawingGLTest, ThreeCopiesDrawTheirHandsThroughTheBatches) {
  managers::InstancingManager batches;
  std::vector<math::mat4x4> worlds;
  for (int i = 0; i < 3; ++i) {
    objects::ModelInstance& arm = AddArm();
    arm.UpdateFrames();
    worlds.push_back(math::mat4x4::Translation(math::vec3(0, 0, 2.0f * static_cast<float>(i) - 2.0f)));
    EXPECT_EQ(arm.AddToInstancing(batches, worlds.back()), 2);
  }
  const image::Image frame = Frame([&] {
    for (int i = 0; i < 3; ++i) arms[static_cast<std::size_t>(i)]->Render(worlds[static_cast<std::size_t>(i)]);
    batches.Render();
  });
  EXPECT_TRUE(MatchesGolden(frame, "three_instanced_arms"));
  // The same copies drawn one by one make the same picture.
  renderer->EnableInstancing(false);
  batches.Clear();
  for (int i = 0; i < 3; ++i) arms[static_cast<std::size_t>(i)]->AddToInstancing(batches, worlds[static_cast<std::size_t>(i)]);
  const image::Image individual = Frame([&] {
    for (int i = 0; i < 3; ++i) arms[static_cast<std::size_t>(i)]->Render(worlds[static_cast<std::size_t>(i)]);
  });
  EXPECT_TRUE(MatchesGolden(individual, "three_instanced_arms"));
  batches.Clear();
}

// Where nobody sees (the fog texture's blue 0), the arm is drawn at half its light: each of its
// pixels half as bright as in sight, none black.
TEST_F(ModelDrawingGLTest, TheWarFogHalvesTheLightOfWhatNobodySees) {
  objects::ModelInstance& arm = AddArm();
  arm.UpdateFrames();
  const image::Image seen = engine_gl_test::Argb(Frame([&] { arm.Render(math::mat4x4()); }));
  fog.texture = SolidTexture(0xFF000000u);
  const image::Image unseen = engine_gl_test::Argb(Frame([&] { arm.Render(math::mat4x4()); }));
  int drawn = 0;
  for (unsigned y = 0; y < seen.height; ++y) {
    for (unsigned x = 0; x < seen.width; ++x) {
      const std::uint32_t lit = engine_gl_test::At(seen, x, y) & 0xffffffu;
      if (lit == 0) continue;
      ++drawn;
      const std::uint32_t dim = engine_gl_test::At(unseen, x, y);
      for (const int shift : {0, 8, 16}) {
        const int expected = static_cast<int>((lit >> shift) & 0xff) / 2;
        EXPECT_NEAR(static_cast<int>((dim >> shift) & 0xff), expected, 2) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(drawn, 100);
}

}  // namespace
