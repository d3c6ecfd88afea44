// Airplanes in the shadow pass: the scene's light fits its volume to the ground in view, so a plane
// high above that ground casts its shadow from where the volume takes it in, and one beside the volume
// casts none.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/RenderWindow.h"
#include "GameComponents/GameMap/GameMap.h"
#include "GameComponents/GameMap/MapEffects.h"
#include "GameComponents/GameObjects/Airplane/Airplane.h"
#include "Particles/SkinEffects.h"
#include "support/AirplaneFixtures.h"
#include "support/DrawnModels.h"
#include "support/LevelMapTest.h"

namespace {

class AirplaneShadowTest : public objects::testing::LevelMapTest {
 protected:
  void SetUp() override {
    LevelMapTest::SetUp();
    render::CreateRenderer(render::Renderer::NullKind);
    render::RenderWindow window;
    render::GetRenderer()->InitRenderer(window, render::ViewParams(1024, 768, 2, 1, 1, 1, 42, 0));
    models::InstallSkinEffects();
    models::Model& model = sim_.AddModel(L"flyer.mdl");
    model.Box = math::box(math::vec3(0.0f, 1.0f, 0.0f), math::vec3(4.0f, 1.0f, 4.0f));
    objects::testing::GiveOneSubset(model);
    sim_.WriteDesc(L"flyer.dsc", *objects::testing::NewFlyingDesc(L"flyer.mdl", 60.0f));
    // Straight down onto a box 100 across about the ground at 5, 20 deep.
    light_.SetDirection(math::vec3(0.0f, -1.0f, 0.0f));
    light_.SetShadowBox(math::vec3(0.0f, 5.0f, 0.0f), 100.0f, 100.0f, 20.0f);
    render::GetRenderer()->SetLightCamera(&light_);
  }
  void TearDown() override {
    map_.Reset();
    models::UninstallSkinEffects();
    render::DestroyRenderer();
  }

  render::DirLight light_;
};

TEST_F(AirplaneShadowTest, AHighPlaneCastsFromInsideTheLightVolumeOneBesideItNone) {
  struct Case {
    const char* name;
    math::vec3 at;
    long drawn;
  };
  const Case cases[] = {
      {"high over the ground in view", {0.0f, 60.0f, 0.0f}, 1},
      {"inside the volume", {10.0f, 8.0f, 10.0f}, 1},
      {"beside the volume", {400.0f, 60.0f, 0.0f}, 0},
  };
  const auto& console = static_cast<const render::ConsoleRenderer&>(*render::GetRenderer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const objects::GameObjectPtr plane = sim_.Place(L"flyer.dsc", c.at);
    plane->SetTransform(math::mat4x4::Translation(c.at));
    plane->ApplyChanges();
    plane->UpdateAnimation();
    plane->SetFlags(objects::flags::Visible);
    render::GetRenderer()->EndScene();
    plane->RenderShadow();
    EXPECT_EQ(std::count_if(console.Draws().begin(), console.Draws().end(),
                            [](const render::ConsoleDraw& draw) { return draw.Effect == L"MSkin"; }),
              c.drawn);
    // Out of sight it casts nothing wherever it is.
    plane->SetFlags(objects::flags::Visible, false);
    render::GetRenderer()->EndScene();
    plane->RenderShadow();
    EXPECT_TRUE(console.Draws().empty());
  }
}

}  // namespace
