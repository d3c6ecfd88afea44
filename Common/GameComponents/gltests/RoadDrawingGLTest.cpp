// A relief patch drawn by the main renderer on the OpenGL device, headless, with the sample data's
// "Effects/terrain" and "Effects/splines": its one grass layer, then a road laid over it as a modifier
// mesh with its own texture, seen from straight above. The picture is compared with the golden image
// data/road_over_relief.png.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "GLTestSupport.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameMap/MapParams.h"
#include "GameComponents/GameMap/ReliefPatch.h"
#include "ParticlesGLSupport.h"
#include "Platform/Image/ImageFile.h"

namespace {

constexpr int PictureSize = 64;
constexpr float Ground = 2.0f;

// A texture file of one colour with a darker stripe along its v = 0.5 line, written as PNG.
void WriteStripedPng(const std::filesystem::path& file, std::uint32_t colour, std::uint32_t stripe) {
  image::Image picture;
  picture.format = gfx::FormatA8R8G8B8;
  picture.width = picture.height = 8;
  picture.Allocate();
  std::vector<std::uint8_t>& texels = picture.At(0, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const std::uint32_t argb = (y == 3 || y == 4) ? stripe : colour;
      for (int b = 0; b < 4; ++b) texels[static_cast<std::size_t>((y * 8 + x) * 4 + b)] = std::uint8_t(argb >> (8 * b));
    }
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_EQ(image::WriteImageFile(picture, image::FilePng, bytes), gfx::ResultOk);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A road 12 wide along x across the patch, 0.2 above the ground, its texture along its length.
map::ModifierMesh Road() {
  map::ModifierMesh road;
  road.vertices.Create(0x112, 4);
  road.type = geometry::TriangleList;
  const float corners[4][2] = {{-64, -6}, {64, -6}, {64, 6}, {-64, 6}};
  for (int k = 0; k < 4; ++k) {
    road.vertices.Element<math::vec3>(k, geometry::SlotPosition) = math::vec3(corners[k][0], Ground + 0.2f, corners[k][1]);
    road.vertices.Element<math::vec3>(k, geometry::SlotNormal) = math::AxisY;
    road.vertices.Element<math::vec2>(k, geometry::SlotTexCoord0) =
        math::vec2(k == 1 || k == 2 ? 8.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
  }
  road.indices.indices = {0, 2, 1, 0, 3, 2};
  road.UpdateDrawRange();
  road.Instance = std::make_shared<map::SplineEffectInstance>(L"MapTextures/road.png");
  road.TerrainId = 6;
  return road;
}

class RoadDrawingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = particles_gl_test::StartRenderer(window_, PictureSize, renderer);
    if (!why.empty()) GTEST_SKIP() << why;
    WriteStripedPng(textures_.Path() / "road.png", 0xFF8C7350u, 0xFFD8CFA0u);
    poly::PolyContext()->Mount(L"MapTextures/", poly::PolyContext_Impl_CRT::Create(textures_.Root()));
    fog.texture = particles_gl_test::SolidTexture(0xFFFFFFFFu);
    previousFog_ = render::SetWarFogSource(&fog);
  }
  void TearDown() override {
    map::GameMap::Instance().Reset();
    map::SetMapLayers(nullptr);
    map::MapInfoData::Instance().Reset();
    if (renderer != nullptr) {
      render::SetWarFogSource(previousFog_);
      render::DestroyRenderer();
    }
  }

  render::d3dRender::d3dRenderer* renderer = nullptr;
  particles_gl_test::WhiteFog fog;

 private:
  render::RenderWindow window_;
  render::WarFogSource* previousFog_ = nullptr;
  testing_support::TempFolder textures_;
};

TEST_F(RoadDrawingGLTest, ARoadLiesOverTheReliefPatchsLayer) {
  // One patch of 128 units about the origin, flat, of one grass layer.
  map::MapInfoData& p = map::MapInfoData::Instance();
  p.Reset();
  p.MapSize = 128.0f;
  p.PatchSize = 128.0f;
  p.UpdateDerived();
  map::GameMap& gameMap = map::GameMap::Instance();
  {
    map::MapBuilder builder(gameMap);
    map::TerrainLayer grass(0, L"Grass", 0.1f, 0.0f, 3);
    grass.DetailTexture = particles_gl_test::SolidTexture(0xFF4C8C3Cu);
    builder.Map().GetLayers().Layers = {grass};
    map::PatchPtr patch(new map::ReliefPatch(p));
    patch->SetBounds(builder.GetPatchBox(0));
    builder.SetPatch(0, patch);
    builder.Finish();
  }
  auto& relief = dynamic_cast<map::ReliefPatch&>(*gameMap.GetPatch(0));
  relief.InitFlat(Ground, 0);
  relief.BuildLod(0, 0);
  relief.RebuildMesh();
  relief.Modifiers.Modifiers.push_back(Road());
  relief.AcquireDrawn();

  // The sun from above and a little aside; an empty shadow pass leaves the ground lit.
  render::DirLight light;
  light.SetDirection(math::vec3(0.3f, -1.0f, 0.2f));
  light.SetShadowBox(math::vec3(0.0f, Ground, 0.0f), 200.0f, 200.0f, 100.0f);
  renderer->SetLightCamera(&light);
  renderer->BeginShadowMap(render::SurfaceSelector());
  renderer->EndShadowMap();
  render::Camera camera;
  camera.SetAspect(1.0f);
  camera.SetPerspective(2.0f * std::atan(64.0f / 98.0f), 1.0f, 500.0f);
  camera.SetViewNormalized(math::vec3(0.0f, Ground + 98.0f, 0.0f), math::vec3(0.0f, -1.0f, 0.0f), math::AxisZ);
  renderer->SetCamera(&camera);

  const image::Image picture = engine_gl_test::Argb(engine_gl_test::DrawnFrame(*renderer, [&] { relief.Render(); }));
  renderer->SetLightCamera(nullptr);
  // The grass at the patch's edges, the road's brown across its middle, its lighter stripe along it.
  using engine_gl_test::At;
  const auto green = [](std::uint32_t argb) { return int((argb >> 8) & 0xff); };
  const auto red = [](std::uint32_t argb) { return int((argb >> 16) & 0xff); };
  EXPECT_GT(green(At(picture, 32, 4)), red(At(picture, 32, 4)));
  EXPECT_GT(red(At(picture, 32, 30)), green(At(picture, 32, 30)));
  EXPECT_TRUE(engine_gl_test::MatchesGolden(picture, "road_over_relief"));
}

}  // namespace
