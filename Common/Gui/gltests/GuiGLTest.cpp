// The GUI's draw buffers on the OpenGL device, headless on EGL: coloured and textured rectangles,
// outlines, a triangle and pattern lines drawn by the main renderer through the four GUI effect files
// and the line-pattern texture of the sample data, compared exactly with the PNG images in data/.
//
// The main renderer does not make render meshes or draw them yet; the renderer here does the least
// of that for the test: meshes in memory, and a draw that runs the instance's effect and draws the
// range from memory once per pass.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/console/ConsoleMesh.h"
#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/d3dView/d3dView.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/Texture.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "GLTestSupport.h"
#include "Gui/BufferPool.h"
#include "Gui/Dialog.h"
#include "Gui/GuiEffects.h"
#include "Gui/ResourceFile.h"
#include "Gui/ResourceManager.h"
#include "Gui/WindowManager.h"
#include "Platform/Image/ImageFile.h"

namespace {

using render::d3dRender::d3dRenderer;

constexpr int Width = 96;
constexpr int Height = 64;

class GuiGLRenderer : public d3dRenderer {
 public:
  void CreateRenderMesh(render::RenderMeshPtr& out, render::MeshOwnerProxy* owner) override {
    out = new render::ConsoleMesh(owner, nullptr);
  }

  void DrawMesh(render::MeshInterfacePtr mesh, const geometry::DrawRange& range,
                render::EffectInstance& instance) override {
    auto& memory = static_cast<render::ConsoleMesh&>(*mesh);
    render::MeshBufferDesc desc;
    memory.GetOwner()->GetBufferDesc(desc);
    const render::MeshLock vertices = memory.LockVertices(0, 0);
    const render::MeshLock indices = memory.LockIndices(0, 0);
    const auto type = range.type == geometry::LineList ? gfx::PrimitiveLineList : gfx::PrimitiveTriangleList;
    render::BasicEffect& effect = instance.Effect();
    const int passes = effect.Begin();
    instance.Apply();
    GetStateManager().SetFVF(desc.Fvf);
    for (int pass = 0; pass < passes; ++pass) {
      effect.BeginPass(pass);
      GetDevice()->DrawIndexedPrimitiveUP(type, 0, static_cast<std::uint32_t>(range.vertexCount),
                                          static_cast<std::uint32_t>(range.primitiveCount),
                                          static_cast<const std::uint16_t*>(indices.Data) + range.startIndex,
                                          gfx::FormatIndex16, vertices.Data, static_cast<std::uint32_t>(vertices.Stride));
      GetStateManager().ForgetUserStreams();
      effect.EndPass();
    }
    effect.End();
    memory.UnlockIndices();
    memory.UnlockVertices();
  }
};

render::Renderer* MakeGuiGLRenderer(int) { return new GuiGLRenderer(); }

// A 16 x 16 picture: a red-to-blue gradient across, green rising down, a transparent centre.
image::Image Picture() {
  image::Image i;
  i.format = gfx::FormatA8R8G8B8;
  i.width = i.height = 16;
  i.Allocate();
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      const bool centre = x >= 6 && x < 10 && y >= 6 && y < 10;
      const std::uint32_t v = (centre ? 0x00u : 0xFFu) << 24 | (255u - x * 16u) << 16 | (y * 16u) << 8 | (x * 16u);
      std::memcpy(i.At(0, 0).data() + (y * 16 + x) * 4, &v, 4);
    }
  }
  return i;
}

class GuiGLTest : public testing::Test {
 protected:
  void SetUp() override {
    // The effects the renderer reads: those of the sample data, the colouring effect it loads when it
    // starts among them.
    const std::filesystem::path effects = folder / "Effects";
    std::filesystem::create_directories(effects);
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(SAMPLE_MEDIA_DIR) / "Effects")) {
      std::filesystem::copy_file(file.path(), effects / file.path().filename());
    }
    std::vector<std::uint8_t> png;
    ASSERT_EQ(image::WriteImageFile(Picture(), image::FilePng, png), gfx::ResultOk);
    std::ofstream(folder / "picture.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    auto root = poly::CreateRootContext();
    root->Mount(L"Media/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
    root->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(effects.wstring() + L"/"));
    const std::filesystem::path gui = std::filesystem::absolute(std::filesystem::path(SAMPLE_MEDIA_DIR) / "GUI");
    root->Mount(L"GUI/", poly::PolyContext_Impl_CRT::Create(gui.wstring() + L"/"));
    const std::filesystem::path fonts = std::filesystem::absolute(std::filesystem::path(SAMPLE_MEDIA_DIR) / "Fonts");
    root->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(fonts.wstring() + L"/"));

    render::SetRendererMaker(&MakeGuiGLRenderer);
    renderer = static_cast<GuiGLRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    try {
      renderer->InitRenderer(window, render::ViewParams(Width, Height, 1, render::FormatA8R8G8B8, 0, 1,
                                                        render::FormatD24S8, 0));
    } catch (const render::InitRendererError& e) {
      GTEST_SKIP() << "no OpenGL device here: " << e.what();
    }
  }
  void TearDown() override {
    pool.Release();
    render::DestroyRenderer();
    render::SetRendererMaker(nullptr);
  }

  gfx_test::Image Frame() {
    return gfx_test::ReadBack(*renderer->GetDevice(), *renderer->GetView(0)->GetBackBuffer());
  }

  GuiGLRenderer* renderer = nullptr;
  render::RenderWindow window;
  testing_support::TempFolder folder;
  gui::BufferPool pool;
};

TEST_F(GuiGLTest, RectanglesOutlinesATriangleAndPatternLines) {
  pool.CreateEffects();
  ASSERT_GT(pool.GetPatternLineInstance()->GetUScale(), 0.0f) << "the sample line patterns did not load";
  const render::TexturePtr picture(new render::Texture(L"Media/picture.png"));

  gfx::Device& device = *renderer->GetDevice();
  device.BeginScene();
  renderer->Clear(3, render::ColorValue(0.1f, 0.1f, 0.2f, 1.0f), 1.0f, 0);
  // A window: its background, a half-transparent band over it, its outline.
  pool.AddColorRect(gui::Rect{4, 4, 44, 36}, 0.05f, 0xFF3060A0u);
  pool.AddColorRect(gui::Rect{8, 20, 40, 28}, 0.04f, 0x80FFFF00u);
  pool.AddColorFrame(gui::Rect{4, 4, 44, 36}, 0.03f, 0xFFFFFFFFu);
  // The picture at its size (half-texel coordinates) and stretched; a triangle cut from it.
  const float h = 1.0f / 32.0f;
  pool.AddTexturedRect(gui::Rect{52, 4, 68, 20}, 0.05f, picture, math::vec2(h, h), math::vec2(1.0f + h, 1.0f + h));
  pool.AddTexturedRect(gui::Rect{52, 24, 92, 36}, 0.05f, picture, math::vec2(0.0f, 0.0f), math::vec2(1.0f, 1.0f));
  pool.AddTexturedTriangle(gui::Point{72, 4}, gui::Point{92, 4}, gui::Point{72, 20}, 0.05f, picture,
                           math::vec2(0.0f, 0.0f), math::vec2(1.0f, 0.0f), math::vec2(0.0f, 1.0f));
  // Pattern lines across the lower band: solid, dashes, dots, a diagonal long-dash-dot.
  const gui::Rect band{4, 40, 92, 60};
  pool.AddPatternLine(0, math::vec2(0.0f, 0.0f), math::vec2(1.0f, 0.0f), band, 0.02f, 0xFFFF4040u);
  pool.AddPatternLine(1, math::vec2(0.0f, 0.25f), math::vec2(1.0f, 0.25f), band, 0.02f, 0xFF40FF40u);
  pool.AddPatternLine(2, math::vec2(0.0f, 0.5f), math::vec2(1.0f, 0.5f), band, 0.02f, 0xFFFFFFFFu);
  pool.AddPatternLine(3, math::vec2(0.0f, 0.75f), math::vec2(1.0f, 1.0f), band, 0.02f, 0xFF40C0FFu);
  pool.Flush();
  device.EndScene();

  EXPECT_TRUE(gfx_test::MatchesGolden(Frame(), "gui_primitives"));
}

// A dialog written by the resource writer, read back by the resource manager, built and centred: its
// vertically resized background over the sample menu texture (the two caps and the striped band, cut
// short), and its controls as plain windows (their grey frames).
TEST_F(GuiGLTest, ADialogFromAWrittenResource) {
  gui::WindowManager& windows = gui::WindowManager::Instance();
  windows.Reset();
  gui::ResourceManager::Instance().Reset();
  gui::DialogResource dialog;
  dialog.id = 1;
  dialog.style = gui::WindowStyle::Popup | gui::WindowStyle::Visible | gui::WindowStyle::VerticalResize |
                 gui::WindowStyle::PlacementCenter;
  dialog.rectangle = gui::Rect{0, 0, 64, 8 + 42 + 8};
  dialog.textureName = L"GUI/mainmenu.dds";
  dialog.texCoords = gui::Rect{0, 0, 64, 64};
  dialog.clientOffset = gui::Rect{0, 8, 0, 8};
  for (int i = 0; i < 2; ++i) {
    gui::ControlResourcePtr control(new gui::ControlResource());
    control->controlId = 100 + i;
    control->style = gui::WindowStyle::Child | gui::WindowStyle::Visible;
    control->rectangle = gui::Rect{8 + 28 * i, 12, 28 + 28 * i, 24};
    control->textureName = L"GUI/mainmenu.dds";
    dialog.controls.push_back(control);
  }
  gui::detail::ResourceIDMap map;
  map.Add(1, L"dialog");
  const poly::PolyContext out(poly::PolyContext_Impl_CRT::Create(folder.Root()));
  gui::SaveIdMapFile(map, L"IDmap.xml", out);
  gui::SaveResourceFile(dialog, L"dialog.xml", out);
  ASSERT_EQ(gui::ResourceManager::Instance().Initialize(L"IDmap.xml", out), 1);

  windows.GetBufferPool().CreateEffects();
  gui::Dialog built(1, nullptr);
  built.Show();
  ASSERT_TRUE(built.IsCreated());
  ASSERT_EQ(gui::Window::GetTextureSize(built.GetTexture()), (gui::Size{128, 128})) << "the sample texture";
  EXPECT_EQ(built.GetWindowRect(), (gui::Rect{16, 3, 80, 61}));

  gfx::Device& device = *renderer->GetDevice();
  device.BeginScene();
  renderer->Clear(3, render::ColorValue(0.1f, 0.1f, 0.2f, 1.0f), 1.0f, 0);
  windows.Render();
  device.EndScene();
  EXPECT_TRUE(gfx_test::MatchesGolden(Frame(), "gui_dialog"));

  built.Destroy();
  windows.GetBufferPool().Release();
  windows.Reset();
  gui::ResourceManager::Instance().Reset();
}

}  // namespace
