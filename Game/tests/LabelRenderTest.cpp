// The label renderer's draws on the null renderer, one per texture batch holding labels, and the
// selection marks' resources.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/console/ConsoleRenderer.h"
#include "Engine/render/ColoringEffect.h"
#include "Engine/render/Mesh.h"
#include "Engine/render/Texture.h"
#include "Game/Session/LabelEffect.h"
#include "Game/Session/LabelRender.h"
#include "Game/Hud/SelectionManager.h"

namespace {

// The null renderer, keeping the draws it is given.
class DrawRecorder : public render::ConsoleRenderer {
 public:
  // Mesh shares ownership and Range is a copy, but Instance is a bare pointer into the caller's
  // data: it may be read only while the label renderer still keeps that instance.
  struct Draw {
    render::MeshInterfacePtr Mesh;
    geometry::DrawRange Range;
    render::EffectInstance* Instance;
  };
  void DrawMesh(render::MeshInterfacePtr mesh, const geometry::DrawRange& range,
                render::EffectInstance& instance) override {
    draws.push_back({mesh, range, &instance});
  }
  std::vector<Draw> draws;
};

// Ignores the requested kind, so CreateRenderer hands out a recorder whatever it is asked for.
render::Renderer* MakeRecorder(int) { return new DrawRecorder(); }

// Swaps the recorder in for the null renderer and resets the two managers around each test, as
// they are singletons that outlive it.
class LabelRenderTest : public ::testing::Test {
 protected:
  LabelRenderTest() {
    previous_ = render::SetRendererMaker(MakeRecorder);
    // The cast is unchecked and relies on the maker having been set just before.
    renderer = static_cast<DrawRecorder*>(render::CreateRenderer(render::Renderer::NullKind));
    managers::LabelRender::Instance().Reset();
    managers::SelectionManager::Instance().Reset();
  }
  ~LabelRenderTest() override {
    // The managers let go of their resources while the renderer still exists; only then is it
    // destroyed and the former maker put back.
    managers::LabelRender::Instance().Reset();
    managers::SelectionManager::Instance().Reset();
    render::DestroyRenderer();
    render::SetRendererMaker(previous_);
  }

  // Not owned here: DestroyRenderer ends its life.
  DrawRecorder* renderer = nullptr;

 private:
  render::RendererMaker previous_ = nullptr;
};

TEST_F(LabelRenderTest, EveryTextureBatchWithLabelsIsOneDrawThroughTheLabelEffect) {
  managers::LabelRender& labels = managers::LabelRender::Instance();
  render::TexturePtr green(new render::Texture(L"Cursors/circle_green.dds"));
  render::TexturePtr red(new render::Texture(L"Cursors/circle_red.dds"));
  labels.AddLabel(green, math::vec3(1, 2, 3), 0.5f, math::vec2(0, 0), math::vec2(0.5f, 0.5f));
  labels.AddLabel(red, math::vec3(4, 5, 6), 0.5f, math::vec2(0, 0), math::vec2(0.5f, 0.5f));
  // The second green label comes after the red one on purpose: it must join the first green batch
  // instead of opening a third.
  labels.AddLabel(green, math::vec3(7, 8, 9), 0.5f, math::vec2(0, 0), math::vec2(0.5f, 0.5f));
  labels.Render();
  ASSERT_EQ(renderer->draws.size(), 2u);
  // A label is a quad of four vertices and two triangles, so two green labels give 8 and 4, and
  // the single red one gives 2 triangles.
  EXPECT_EQ(renderer->draws[0].Range.primitiveCount, 4);
  EXPECT_EQ(renderer->draws[0].Range.vertexCount, 8);
  EXPECT_EQ(renderer->draws[1].Range.primitiveCount, 2);
  auto* instance = dynamic_cast<managers::LabelEffectInstance*>(renderer->draws[0].Instance);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->Texture, green);
  EXPECT_EQ(instance->Effect().GetResourceName(), L"ObjectLabelEffect");
  EXPECT_EQ(instance->Effect().GetPriority(), 800);
  // Both batches share the one effect.
  EXPECT_EQ(&renderer->draws[1].Instance->Effect(), &instance->Effect());

  // A frame without labels draws nothing; the next one reuses the batches' meshes.
  const render::MeshInterfacePtr mesh = renderer->draws[0].Mesh;
  renderer->draws.clear();
  // BeginFrame empties the batches but leaves their meshes, which the comparison further down
  // depends on.
  labels.BeginFrame();
  labels.Render();
  EXPECT_TRUE(renderer->draws.empty());
  labels.AddLabel(green, math::vec3(), 1.0f, math::vec2(0, 0), math::vec2(1, 1));
  labels.Render();
  ASSERT_EQ(renderer->draws.size(), 1u);
  // The pointer taken in the first frame keeps that mesh alive, so equality cannot come from a new
  // mesh at a reused address.
  EXPECT_EQ(renderer->draws[0].Mesh, mesh);
  EXPECT_EQ(renderer->draws[0].Range.primitiveCount, 2);
}

TEST_F(LabelRenderTest, TheSelectionResourcesAreAGreenColouringAndMarkMeshesReleasedUnlocked) {
  managers::SelectionManager& selection = managers::SelectionManager::Instance();
  EXPECT_FALSE(selection.HasResources());
  selection.CreateEffectInstance();
  ASSERT_TRUE(selection.HasResources());
  // Dereferenced only after the assertion above, since before CreateEffectInstance there are no
  // resources.
  const render::ColoringEffectInstance& coloring = *selection.GetEffectInstance();
  EXPECT_EQ(coloring.Color.g, 1.0f);
  EXPECT_EQ(coloring.Color.r, 0.0f);
  EXPECT_EQ(coloring.Params.r, 3.0f);
  render::MeshBufferDesc desc;
  selection.GetBufferDesc(desc);
  EXPECT_EQ(desc.Fvf, 2u);
  EXPECT_EQ(desc.Stride, 12);
  EXPECT_EQ(desc.VertexCount, 5000);
  EXPECT_EQ(desc.IndexCount, 15000);
  EXPECT_EQ(desc.PrimitiveType, 4);
  EXPECT_EQ(desc.BufferKind, 1);

  // This reference of the test's own lets the mesh survive ReleaseResources, so that its lock
  // state can be tried afterwards.
  render::RenderMeshPtr mesh(selection.AddMarkMesh());
  ASSERT_TRUE(mesh);
  // Both buffers are deliberately left locked, so the release has to unlock them itself.
  selection.LockMarkVertices(0);
  selection.LockMarkIndices(0);
  selection.ReleaseResources();
  EXPECT_FALSE(selection.HasResources());
  EXPECT_EQ(selection.GetMarkMeshCount(), 0u);
  // Unlocked by the release: locking again is no misuse.
  EXPECT_NO_THROW(mesh->LockVertices(0, 0));
  // Pairs with the lock just taken, so the mesh is not left locked when the test drops it.
  mesh->UnlockVertices();
}

}  // namespace
