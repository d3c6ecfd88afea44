// A whole headless run: the null renderer made through the factory, frames with views, cameras,
// textures, effects, meshes, text and cursors, then shut down with nothing left registered.
#include <gtest/gtest.h>

#include "Engine/render/Camera.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "Engine/render/TextureMorph2DEffect.h"
#include "RenderTestSupport.h"

namespace {

// Resources register with the renderer when they are made and unregister when they are released.
// The inner block ends their life before the counts are read and before the renderer is destroyed.
TEST(HeadlessRun, FramesRunAndShutDownLeavesNothingRegistered) {
  // The cast gives access to the null renderer's counts of registered objects.
  auto* renderer = dynamic_cast<render::ConsoleRenderer*>(render::CreateRenderer(render::Renderer::NullKind));
  ASSERT_NE(renderer, nullptr);
  render::RenderWindow window;
  renderer->SetRangeHint(10, 50);
  renderer->SetModeHint(2);
  renderer->InitRenderer(window, render::ViewParams(800, 600, 2, 1, 1, 1, 42, 0));
  renderer->RegisterCursor(1, render::CursorDesc());
  renderer->SetCursor(1);

  render::Camera camera;
  camera.SetViewport(renderer->GetViewport());
  {
    render::TexturePtr picture(new render::Texture(render::TextureDesc(1, 1, 16, 16, 1, 0, 1)));
    boost::intrusive_ptr<render::TextureMorph2DEffect> morph = render::GetSharedEffect<render::TextureMorph2DEffect>();
    render::Mesh mesh(0x002, geometry::TriangleList, 3, 0);
    mesh.UpdateDrawRange();
    mesh.RecreateRenderMesh();

    for (int frame = 0; frame < 50; ++frame) {
      ASSERT_TRUE(renderer->CheckDevice());
      ASSERT_TRUE(renderer->CanRender());
      renderer->Clear(7, render::ColorValue(0, 0, 0, 0), 1.0f, 0);
      renderer->BeginScene();
      renderer->SetCamera(&camera);
      morph->SetMorph(picture, picture, frame / 50.0f);
      // The null back end reports 0 passes, so there is nothing to draw, but End is still called
      // to match Begin.
      EXPECT_EQ(morph->Begin(), 0);
      morph->End();
      renderer->DrawText(L"frame", 10, 10, 0xFFFFFFFF);
      renderer->DrawCursorAt(5, 5, frame * 0.1f);
      renderer->EndScene();
      renderer->Present();
    }
    EXPECT_EQ(renderer->GetFontManager().QueuedCount(), 0u);
    // Counts above zero while the objects live give meaning to the zeros after the block;
    // otherwise a renderer that registered nothing would pass.
    EXPECT_GT(renderer->RegisteredTextures(), 0u);
    EXPECT_GT(renderer->RegisteredMeshes(), 0u);
    EXPECT_GT(renderer->RegisteredEffectImpls(), 0u);
  }
  EXPECT_EQ(renderer->RegisteredTextures(), 0u);
  EXPECT_EQ(renderer->RegisteredMeshes(), 0u);
  EXPECT_EQ(renderer->RegisteredEffectImpls(), 0u);
  // The registry is empty once the last user has released the shared effect, so the registry does
  // not keep it alive.
  EXPECT_TRUE(renderer->GetEffectRegistry().Empty());
  // The cursor was registered outside the block, so it is still known here and has to be removed
  // by hand.
  EXPECT_TRUE(renderer->UnregisterCursor(1));
  render::DestroyRenderer();
  EXPECT_EQ(render::GetRenderer(), nullptr);
}

}  // namespace
