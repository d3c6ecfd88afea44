// The main renderer on the OpenGL device, headless on EGL (or, with ENGINE_WINDOW_TESTS set, on a
// window under an X display): frames compared with the PNG images in data/, exactly. A missing or
// different golden image is written to the build folder and the test fails, so a new picture is
// looked at before it is copied into the sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/d3dRenderer/d3dStateManager.h"
#include "Engine/d3dTexture/d3dTexture.h"
#include "Engine/render/Effect.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/ShadowMapRef.h"
#include "Engine/render/Texture.h"
#include "Engine/render/TextureData.h"
#include "EffectTestSupport.h"
#include "Foundation/math/Vector.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "Foundation/tests/TempFolder.h"
#include "Platform/Image/ImageFile.h"
#include "Platform/Image/TextureFiles.h"
#include "Platform/Window/Window.h"
#include "GLTestSupport.h"

namespace {

using render::SurfaceSelector;
using render::TexturePtr;
using render::ViewParams;
using render::d3dRender::d3dRenderer;

// Width and height of the main view in pixels. The probe points and triangle corners below are
// written for 64, and the golden images have this size, so changing it means changing them too.
constexpr int Size = 64;

using engine_gl_test::Argb;
using engine_gl_test::At;
using engine_gl_test::MatchesGolden;

// Copies a surface record into a packed image that no longer depends on it, so the caller can
// release the record afterwards. It takes four bytes per texel as given and doesn't check the
// record's format.
image::Image FromRecord(const render::SurfaceData& r) {
  image::Image i;
  i.format = gfx::FormatA8R8G8B8;
  i.width = static_cast<unsigned>(r.Width);
  i.height = static_cast<unsigned>(r.Height);
  i.Allocate();
  // Rows are copied one at a time because they lie Pitch bytes apart in the record but Width * 4
  // bytes apart in the image.
  for (int y = 0; y < r.Height; ++y)
    std::memcpy(i.At(0, 0).data() + static_cast<std::size_t>(y) * r.Width * 4,
                static_cast<const std::uint8_t*>(r.Data) + static_cast<std::size_t>(y) * r.Pitch,
                static_cast<std::size_t>(r.Width) * 4);
  return i;
}

// A 16 x 16 picture: colour gradients with alpha falling down the rows.
image::Image Pattern() {
  image::Image i;
  i.format = gfx::FormatA8R8G8B8;
  i.width = i.height = 16;
  i.Allocate();
  for (unsigned y = 0; y < 16; ++y)
    for (unsigned x = 0; x < 16; ++x) {
      // Alpha runs from 255 in row 0 to 135 in row 15, red grows with x, green with y, and blue
      // alternates like a chessboard. Texel (1, 0) is 0xFF1000F0 and texel (0, 15) is 0x8700F0F0,
      // so swapped channels, axes or rows show up in a comparison.
      const std::uint32_t v = (255u - y * 8u) << 24 | (x * 16u) << 16 | (y * 16u) << 8 | ((x + y) % 2 ? 0xF0u : 0x10u);
      std::memcpy(i.At(0, 0).data() + (y * 16 + x) * 4, &v, 4);
    }
  return i;
}

// DXT blocks of a 16 x 16 picture: two endpoint colours per block by its place, indices in stripes.
image::Image Blocks(gfx::Format format) {
  image::Image i;
  i.format = format;
  i.width = i.height = 16;
  i.Allocate();
  // Here this is the size of one 4 x 4 block: 16 blocks make up the 16 x 16 picture, stored row by
  // row.
  const unsigned bytes = gfx::FormatBytes(format);
  for (unsigned b = 0; b < 16; ++b) {
    std::uint8_t* block = i.At(0, 0).data() + b * bytes;
    // A 16-byte block begins with eight bytes of alpha and its colour half follows; an 8-byte DXT1
    // block is colour alone.
    std::uint8_t* colour = block + (bytes == 16 ? 8 : 0);
    // The first endpoint is full red with green b, the second full blue with green 4 * b, which
    // reaches 60 and still fits the six green bits. The first is at least 0xF800 and the second at
    // most 0x079F, so c0 > c1 holds for each block and DXT1 decodes with four opaque colours
    // instead of its transparent mode.
    const std::uint16_t c0 = static_cast<std::uint16_t>(0xF800u | (b << 5)), c1 = static_cast<std::uint16_t>(0x001Fu | (b << 7));
    std::memcpy(colour, &c0, 2);
    std::memcpy(colour + 2, &c1, 2);
    // Each byte is one row of four 2-bit indices, the leftmost texel in the lowest bits, so 0x1B
    // reads 3, 2, 1, 0. The block number changes only the low four bits, the left two texels:
    // block 5 gives 0x1E, which reads 2, 3, 1, 0.
    const std::uint32_t indices = 0x1B1B1B1Bu ^ (b * 0x01010101u);
    std::memcpy(colour + 4, &indices, 4);
    if (bytes == 16) {
      // DXT5 stores two alpha endpoints and then 48 bits of 3-bit indices. The first endpoint is
      // 255 and the second at most 240, so the blocks use the mode with eight interpolated alphas.
      // The index bytes wrap at 256 on purpose of the cast; they only need to vary.
      if (format == gfx::FormatDXT5) {
        block[0] = 0xFF;
        block[1] = static_cast<std::uint8_t>(b * 16);
        for (int k = 2; k < 8; ++k) block[k] = static_cast<std::uint8_t>(0x49 * (b + k));
      } else {
        // DXT3 has no alpha endpoints: the eight bytes hold a 4-bit alpha for each of the 16
        // texels.
        for (int k = 0; k < 8; ++k) block[k] = static_cast<std::uint8_t>(0x1F * (b + k));
      }
    }
  }
  return i;
}

// An uncompressed 32-bit TGA of the picture, rows from the top.
std::string Tga(const image::Image& picture) {
  // The 18-byte header stays zero except for the fields set below: type 2 is uncompressed true
  // colour. Only the low bytes of width and height are written, so a side can be at most 255. The
  // texels can be appended as they are, since A8R8G8B8 lies in memory as blue, green, red, alpha,
  // the order TGA uses.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = static_cast<char>(picture.width);
  tga[14] = static_cast<char>(picture.height);
  tga[16] = 32;
  tga[17] = 0x28;  // eight alpha bits, origin at the top left
  tga.append(reinterpret_cast<const char*>(picture.At(0, 0).data()), picture.At(0, 0).size());
  return tga;
}

// Encodes the picture in memory as one of the image::File... kinds. An encoding error is recorded
// as a test failure, but the function still returns the bytes it has.
std::string File(const image::Image& i, int kind) {
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(image::WriteImageFile(i, kind, bytes), gfx::ResultOk);
  return std::string(bytes.begin(), bytes.end());
}

// A vertex already in target pixels, so no matrix applies to it. The field order must match
// PreFvf, because the device reads this memory directly: 16 bytes of position, 4 of colour and 8
// of texture coordinates, 28 in all.
struct PreVertex {
  float x, y, z, rhw;
  std::uint32_t color;
  float u, v;
};
constexpr std::uint32_t PreFvf = gfx::FvfXyzRhw | gfx::FvfDiffuse | gfx::FvfTex1;

// Each test gets its own renderer on a 64 x 64 main view and an empty temporary folder. Tests
// write files through folder and load them back under the Media/ path, which SetUp mounts on that
// folder.
class RendererGLTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = engine_gl_test::OpenTestWindow(L"renderer test", Size, renderWindow_);
    if (HasFailure()) return;
    render_test::MountTestEffects();
    renderer = static_cast<d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    // A machine that can't make the device reports the test as skipped instead of failed. TearDown
    // still runs after the skip.
    try {
      renderer->InitRenderer(renderWindow_, ViewParams(Size, Size, 1, render::FormatA8R8G8B8, 0, 1,
                                                       render::FormatD24S8, 0));
    } catch (const render::InitRendererError& e) {
      GTEST_SKIP() << "no OpenGL device here: " << e.what();
    }
    poly::CreateRootContext()->Mount(L"Media/", poly::PolyContext_Impl_CRT::Create(folder.Root()));
  }
  // The renderer goes first, since its main view draws on the window destroyed after it.
  void TearDown() override {
    render::DestroyRenderer();
    if (window_) platform::DestroyWindow(window_);
  }

  gfx::Device& device() { return *renderer->GetDevice(); }
  // Reads a view's back buffer by its id, without making that view current.
  image::Image BackBuffer(int view = 0) {
    image::Image i;
    EXPECT_EQ(image::ReadSurface(renderer->GetView(view)->GetBackBuffer(), i), gfx::ResultOk);
    return i;
  }
  // A triangle in pixels of the current target, each corner its own colour.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2) {
    // With rhw 1 and depth 0.5 the corners are used as they stand, and they pass the depth test
    // against a buffer cleared to 1.
    const PreVertex v[3] = {{x0, y0, 0.5f, 1, 0xFFFF0000u, 0, 0},
                            {x1, y1, 0.5f, 1, 0xFF00FF00u, 0, 0},
                            {x2, y2, 0.5f, 1, 0xFF0000FFu, 0, 0}};
    // States are set through the state manager and not on the device, so its cache stays in step
    // with what the device holds. The helper opens and closes its own scene, so it must be called
    // outside one.
    auto& states = renderer->GetStateManager();
    device().BeginScene();
    states.SetRenderState(gfx::RsLighting, 0);
    states.SetRenderState(gfx::RsCullMode, gfx::CullNone);
    states.SetTexture(0, nullptr);
    // With the default stage arguments, the second argument of stage 0 is the vertex colour, so
    // the triangle shows its interpolated corner colours without a texture.
    states.SetTextureStageState(0, gfx::TssColorOp, gfx::TopSelectArg2);
    states.SetFVF(PreFvf);
    device().DrawPrimitiveUP(gfx::PrimitiveTriangleList, 1, v, sizeof(PreVertex));
    // By the Direct3D 9 rules DrawPrimitiveUP leaves stream 0 unset, so what the cache remembers
    // of the stream no longer holds after the draw.
    states.ForgetUserStreams();
    device().EndScene();
  }
  // The texture over a pixel rectangle, sampled at its texel centres.
  void TexturedQuad(const TexturePtr& texture, float left, float top, float right, float bottom) {
    // Direct3D 9 puts pixel centres at whole coordinates, so the corners move by half a pixel to
    // line up with pixel edges. For 16 texels over 32 pixels, pixel 0 then samples at u = 0.5 /
    // 32, a quarter into texel 0, and each texel covers exactly 2 x 2 pixels.
    const PreVertex v[4] = {{left - 0.5f, top - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                            {right - 0.5f, top - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                            {left - 0.5f, bottom - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                            {right - 0.5f, bottom - 0.5f, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
    auto& states = renderer->GetStateManager();
    device().BeginScene();
    states.SetRenderState(gfx::RsLighting, 0);
    states.SetRenderState(gfx::RsCullMode, gfx::CullNone);
    // Colour and alpha both come from the texture alone; the white of the vertices has no effect.
    states.SetTextureStageState(0, gfx::TssColorOp, gfx::TopSelectArg1);
    states.SetTextureStageState(0, gfx::TssAlphaOp, gfx::TopSelectArg1);
    // Point filters and no mip levels keep the texels of level 0 unblended, so frames can be
    // compared exactly.
    states.SetSamplerState(0, gfx::SampMinFilter, gfx::FilterPoint);
    states.SetSamplerState(0, gfx::SampMagFilter, gfx::FilterPoint);
    states.SetSamplerState(0, gfx::SampMipFilter, gfx::FilterNone);
    states.SetTexture(0, render::d3dRender::GetDeviceTexture(texture));
    states.SetFVF(PreFvf);
    device().DrawPrimitiveUP(gfx::PrimitiveTriangleStrip, 2, v, sizeof(PreVertex));
    states.ForgetUserStreams();
    // Takes the texture off the stage before returning, as callers pass temporary pointers whose
    // texture may go right after the call.
    states.SetTexture(0, nullptr);
    device().EndScene();
  }
  // Takes the plain name in the temporary folder, without the Media/ prefix under which the
  // renderer wrote it.
  image::Image ReadFile(const std::string& name) {
    const std::string bytes = folder.Read(name);
    image::Image i;
    std::string why;
    EXPECT_EQ(image::ReadImageFile(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), i, &why),
              gfx::ResultOk)
        << name << ": " << why;
    return i;
  }
  // ReadTextureData fills the record and ReleaseTextureData gives it back; the image is copied out
  // in between, so it stays valid. The default selector picks level 0 of the first slice and face.
  image::Image ReadBack(const TexturePtr& texture, const SurfaceSelector& selector = SurfaceSelector{}) {
    render::SurfaceData record;
    renderer->ReadTextureData(record, texture, nullptr, selector);
    image::Image i = FromRecord(record);
    render::Renderer::ReleaseTextureData(record);
    return i;
  }

  d3dRenderer* renderer = nullptr;
  testing_support::TempFolder folder;
  // A member and not a local of the test, so that it still exists when TearDown destroys the
  // renderer with the view made on it.
  render::RenderWindow secondWindow;  // no window: its frames are only read back

 private:
  platform::WindowHandle window_ = nullptr;
  render::RenderWindow renderWindow_;
};

TEST_F(RendererGLTest, ViewsClearTheirBackBuffersAndViewports) {
  const int second = renderer->CreateView(secondWindow,
                                          ViewParams(32, 16, 1, render::FormatA8R8G8B8, 0, 1, render::FormatD24S8, 0));
  renderer->Clear(7, render::ColorValue(0.5f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  // Covers columns 8 to 23 and rows 8 to 39. The clear that follows must stay inside it, which the
  // probes check at the first corner (8, 8) and one column past the right edge at (24, 39).
  render::Viewport inner{8, 8, 16, 32, 0.0f, 1.0f};
  renderer->SetViewport(inner);
  renderer->Clear(1, render::ColorValue(0.0f, 0.75f, 0.0f, 1.0f), 1.0f, 0);
  renderer->SetCurrentView(second, false);
  renderer->Clear(7, render::ColorValue(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
  renderer->Present();
  renderer->SetCurrentView(0, false);
  const image::Image main = BackBuffer(0);
  // The clear colours are truncated to bytes: 0.5 * 255 = 127.5 becomes 0x7F, and 0.75 * 255 =
  // 191.25 becomes 0xBF.
  EXPECT_EQ(At(main, 0, 0), 0xFF7F0000u);
  EXPECT_EQ(At(main, 8, 8), 0xFF00BF00u);
  EXPECT_EQ(At(main, 24, 39), 0xFF7F0000u);
  EXPECT_TRUE(MatchesGolden(main, "view_main"));
  const image::Image other = BackBuffer(second);
  EXPECT_EQ(other.width, 32u);
  EXPECT_TRUE(MatchesGolden(other, "view_second"));
}

TEST_F(RendererGLTest, RenderTargetsDrawAndReadBack) {
  const TexturePtr target(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageRenderTarget, 32,
                                                                  32, render::FormatD24S8, 1, render::FormatA8R8G8B8)));
  ASSERT_TRUE(target->GetImpl());
  renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
  renderer->SetRenderTarget(target, SurfaceSelector{});
  renderer->Clear(7, render::ColorValue(0.25f, 0.25f, 0.25f, 1.0f), 1.0f, 0);
  // The corners count in pixels of the 32 x 32 target, which is bound here, and not of the view.
  Triangle(2, 2, 30, 4, 16, 30);
  // The view's own target is bound again before the texture is read, and the later check of the
  // back buffer relies on nothing having been drawn there meanwhile.
  renderer->RestoreRenderTarget();
  const image::Image picture = ReadBack(target);
  EXPECT_EQ(picture.width, 32u);
  EXPECT_EQ(At(picture, 0, 31), 0xFF3F3F3Fu);
  EXPECT_TRUE(MatchesGolden(picture, "render_target"));
  EXPECT_EQ(At(BackBuffer(), 5, 5), 0xFF000000u) << "the view is untouched";
  // Half size, cropped to the aspect of 2 : 1.
  render::SurfaceData small;
  // An aspect of 2 : 1 leaves a 32 x 16 part of the square target, which is then halved to 16 x 8.
  renderer->GetTextureSurfaceData(small, target, nullptr, 16, 8, 0, SurfaceSelector{});
  EXPECT_TRUE(MatchesGolden(FromRecord(small), "render_target_fit"));
  render::Renderer::ReleaseTextureData(small);
}

TEST_F(RendererGLTest, TexturesOfEveryFileKindLoadAndReadBack) {
  const image::Image pattern = Pattern();
  image::Image opaque;
  // JPG and HDR files carry no alpha, so they are written from a copy without it.
  ASSERT_TRUE(image::ConvertImage(pattern, gfx::FormatX8R8G8B8, opaque));
  folder.Write("p.png", File(pattern, image::FilePng));
  folder.Write("p.bmp", File(pattern, image::FileBmp));
  folder.Write("p.tga", Tga(pattern));
  folder.Write("p.jpg", File(opaque, image::FileJpg));
  folder.Write("p.hdr", File(opaque, image::FileHdr));
  image::Image mips = pattern;
  image::CompleteMipChain(mips);
  folder.Write("mips.dds", File(mips, image::FileDds));
  folder.Write("dxt1.dds", File(Blocks(gfx::FormatDXT1), image::FileDds));
  folder.Write("dxt3.dds", File(Blocks(gfx::FormatDXT3), image::FileDds));
  folder.Write("dxt5.dds", File(Blocks(gfx::FormatDXT5), image::FileDds));
  image::Image cube = pattern;
  cube.type = image::ImageCube;
  cube.Allocate();
  // Only face 2 holds the pattern and the others are flat grey, so reading a wrong face can't
  // pass.
  for (unsigned f = 0; f < 6; ++f) cube.At(f, 0) = f == 2 ? pattern.At(0, 0) : std::vector<std::uint8_t>(16 * 16 * 4, 0x40);
  folder.Write("cube.dds", File(cube, image::FileDds));
  image::Image volume = pattern;
  volume.type = image::ImageVolume;
  volume.depth = 2;
  volume.Allocate();
  // The slices of a level lie one after another in a single buffer: 1024 flat bytes for slice 0,
  // then 1024 bytes of the pattern for slice 1.
  volume.At(0, 0) = std::vector<std::uint8_t>(16 * 16 * 4, 0x20);
  volume.At(0, 0).insert(volume.At(0, 0).end(), pattern.At(0, 0).begin(), pattern.At(0, 0).end());
  folder.Write("volume.dds", File(volume, image::FileDds));

  // A file that must give back the pattern byte for byte, and the part of the texture that holds
  // it. The selector counts level, slice and face in that order: {0, 0, 2} is face 2 of the cube
  // and {0, 1, 0} the second slice of the volume.
  struct Lossless {
    const wchar_t* name;
    SurfaceSelector selector;
  };
  for (const Lossless& c : {Lossless{L"Media/p.png", {}}, Lossless{L"Media/p.bmp", {}}, Lossless{L"Media/p.tga", {}},
                            Lossless{L"Media/mips.dds", {}}, Lossless{L"Media/cube.dds", {0, 0, 2}},
                            Lossless{L"Media/volume.dds", {0, 1, 0}}}) {
    const TexturePtr t(new render::Texture(c.name));
    // The constructor loads the file, so a missing implementation here means that loading failed.
    ASSERT_TRUE(t->GetImpl()) << std::string(c.name, c.name + std::wcslen(c.name));
    EXPECT_EQ(ReadBack(t, c.selector).At(0, 0), pattern.At(0, 0)) << std::string(c.name, c.name + std::wcslen(c.name));
  }
  // The second level of the chain, as the box filter made it.
  const TexturePtr chain(new render::Texture(L"Media/mips.dds"));
  EXPECT_TRUE(MatchesGolden(ReadBack(chain, SurfaceSelector{1, 0, 0}), "file_mip1"));
  for (const char* lossy : {"jpg", "hdr", "dxt1", "dxt3", "dxt5"}) {
    // Builds the names written above: "jpg" becomes "p.jpg", while "dxt1" becomes "dxt1.dds".
    // These formats don't keep the pattern exactly, or never held it, so they are compared with
    // golden images.
    const std::string file = std::string(lossy == std::string("jpg") || lossy == std::string("hdr") ? "p." : "") + lossy +
                             (lossy[0] == 'd' ? ".dds" : "");
    const TexturePtr t(new render::Texture(L"Media/" + std::wstring(file.begin(), file.end())));
    ASSERT_TRUE(t->GetImpl()) << file;
    EXPECT_TRUE(MatchesGolden(ReadBack(t), std::string("file_") + lossy));
  }
}

TEST_F(RendererGLTest, TexturesOfEachKindDrawAsTheyRead) {
  folder.Write("p.png", File(Pattern(), image::FilePng));
  folder.Write("dxt1.dds", File(Blocks(gfx::FormatDXT1), image::FileDds));
  folder.Write("dxt5.dds", File(Blocks(gfx::FormatDXT5), image::FileDds));
  renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
  TexturedQuad(TexturePtr(new render::Texture(L"Media/p.png")), 0, 0, 32, 32);
  TexturedQuad(TexturePtr(new render::Texture(L"Media/dxt1.dds")), 32, 0, 64, 32);
  TexturedQuad(TexturePtr(new render::Texture(L"Media/dxt5.dds")), 0, 32, 32, 64);
  const TexturePtr dynamic(new render::Texture(render::TextureDesc(render::TexturePlain, render::UsageDynamic, 2, 2, 1,
                                                                   1, render::FormatA8R8G8B8)));
  render::SurfaceData r;
  dynamic->GetImpl()->Lock(r, 2, SurfaceSelector{});
  const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  // Two texels, 8 bytes, are copied per row, each row placed by the locked pitch.
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(r.Data) + y * r.Pitch, texels + y * 2, 8);
  r.Modified = 1;
  dynamic->GetImpl()->Unlock(r);
  TexturedQuad(dynamic, 32, 32, 64, 64);
  const image::Image frame = BackBuffer();
  // The 2 x 2 texture fills the lower right quarter, 16 x 16 pixels per texel: pixel (40, 40) lies
  // in the first texel and (63, 63) in the last.
  EXPECT_EQ(At(frame, 40, 40), 0xFFFF0000u);
  EXPECT_EQ(At(frame, 63, 63), 0xFFFFFFFFu);
  EXPECT_TRUE(MatchesGolden(frame, "textured_files"));
}

TEST_F(RendererGLTest, CapturedFramesAreWrittenAsImageFiles) {
  renderer->Clear(7, render::ColorValue(0.0f, 0.0f, 0.25f, 1.0f), 1.0f, 0);
  Triangle(4, 4, 60, 8, 30, 60);
  renderer->SaveScreenShot(false, L"Media/1000000.png", 2, TexturePtr());
  EXPECT_TRUE(MatchesGolden(ReadFile("1000000.png"), "captured_view"));

  renderer->CreateScreenShotTarget(ViewParams(48, 32, 1, render::FormatX8R8G8B8, 0, 1, render::FormatD24S8, 0));
  // Until EndScreenShot the drawing goes to the 48 x 32 capture target, so the triangle's corners
  // are in its pixels.
  renderer->BeginScreenShot(true);
  renderer->Clear(7, render::ColorValue(0.25f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
  Triangle(2, 2, 46, 2, 24, 30);
  renderer->EndScreenShot(true);
  renderer->SaveScreenShot(true, L"Media/1000001.bmp", 0, TexturePtr());
  const image::Image capture = ReadFile("1000001.bmp");
  EXPECT_EQ(capture.width, 48u);
  EXPECT_TRUE(MatchesGolden(capture, "captured_target"));
  // Pixel (1, 1) lies outside the first triangle, so it still shows the first clear's blue, 0.25 *
  // 255 truncated to 0x3F, and not the red of the capture.
  EXPECT_EQ(At(Argb(BackBuffer()), 1, 1), 0xFF00003Fu) << "the view keeps its own frame";
}

TEST_F(RendererGLTest, TheShadowPassClearsItsR32FMapToWhite) {
  auto& shadow = renderer->GetShadowMap();
  auto* impl = dynamic_cast<render::d3dRender::d3dShadowMapImpl<render::d3dRender::_PlainAllocator>*>(
      shadow.Texture->GetImpl().get());
  ASSERT_NE(impl, nullptr);
  EXPECT_TRUE(impl->IsR32F());
  // Nothing is drawn between the two calls, so the value read below can only come from the clear
  // of the pass.
  renderer->BeginShadowMap(SurfaceSelector{});
  renderer->EndShadowMap();
  auto* colour = static_cast<gfx::Texture*>(impl->GetDeviceTexture());
  gfx::LockedRect locked;
  ASSERT_EQ(colour->LockRect(0, &locked, nullptr, gfx::LockReadOnly), gfx::ResultOk);
  float texel;
  // Texel (100, 100): row 100 by the pitch, then 400 bytes at four bytes per texel. The value is
  // copied out because the locked memory must not be used after UnlockRect.
  std::memcpy(&texel, static_cast<const std::uint8_t*>(locked.Bits) + 100 * locked.Pitch + 400, 4);
  colour->UnlockRect(0);
  EXPECT_EQ(texel, 1.0f);
}

TEST_F(RendererGLTest, WindowModeSwitchesKeepDrawing) {
  // These parameters are for the first toggle, which goes to full screen; the second returns to
  // the window. The clear and read-back afterwards show that the device still draws after both
  // changes.
  renderer->SetViewParams(ViewParams(Size, Size, 1, render::FormatX8R8G8B8, 0, 0, render::FormatD24S8, 60));
  renderer->ToggleWindowMode();
  EXPECT_FALSE(renderer->IsWindowed());
  renderer->ToggleWindowMode();
  EXPECT_TRUE(renderer->IsWindowed());
  ASSERT_TRUE(renderer->CheckDevice());
  renderer->Clear(7, render::ColorValue(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
  renderer->BeginScene();
  renderer->EndScene();
  renderer->Present();
  EXPECT_EQ(At(BackBuffer(), 10, 10), 0xFF00FF00u);
}

// An effect file compiled by the renderer and drawn through its state cache: a tint changed inside the
// first pass reaches the second quad by the commit before its draw; the second pass adds the glow.
TEST_F(RendererGLTest, AnEffectOfTwoPassesDrawsThroughTheStateCache) {
  render_test::MountTestEffects();
  render::EffectImplPtr impl;
  renderer->LoadEffectImpl(impl, L"Effects/tinted");
  render::EffectImpl& effect = *impl;
  struct QuadVertex {
    float x, y, z, u, v;
  };
  // Describes QuadVertex to the device: the texture coordinates start at byte 12, after three
  // floats, so the offsets must follow any change to the struct.
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclFloat3, 0, gfx::DeclUsagePosition, 0},
                                         {0, 12, gfx::DeclFloat2, 0, gfx::DeclUsageTexCoord, 0},
                                         gfx::DeclEnd()};
  gfx::Ptr<gfx::VertexDeclaration> declaration;
  ASSERT_EQ(device().CreateVertexDeclaration(elements, declaration.out()), gfx::ResultOk);
  // The effect's matrix is the identity, so these are clip coordinates: x from -1 to 0 covers
  // pixel columns 0 to 31, and y from 0.5 to -0.5 covers rows 16 to 47.
  const auto quad = [](float left, float right) {
    return std::vector<QuadVertex>{{left, 0.5f, 0.5f, 0, 0}, {right, 0.5f, 0.5f, 1, 0},
                                   {left, -0.5f, 0.5f, 0, 1}, {right, -0.5f, 0.5f, 1, 1}};
  };
  const std::vector<QuadVertex> left = quad(-1.0f, 0.0f), right = quad(0.0f, 1.0f);
  auto& states = renderer->GetStateManager();
  const auto draw = [&](const std::vector<QuadVertex>& v) {
    // Must come before the draw: parameters set after BeginPass, such as the second tint, reach
    // the device only by this commit.
    renderer->CommitStates();
    states.SetVertexDeclaration(declaration.get());
    device().DrawPrimitiveUP(gfx::PrimitiveTriangleStrip, 2, v.data(), sizeof(QuadVertex));
    states.ForgetUserStreams();
  };

  renderer->Clear(7, render::ColorValue(0, 0, 0, 1), 1.0f, 0);
  device().BeginScene();
  effect.SetTechnique(effect.GetTechnique("tinted"));
  ASSERT_EQ(effect.Begin(), 2);
  effect.SetMatrix(effect.GetParameter("matWorldViewProj"), math::mat4x4());
  effect.SetTexture(effect.GetParameter("DiffuseMap"), nullptr);  // the white null texture
  effect.SetVector(effect.GetParameter("Glow"), math::vec4(0, 0, 0.5f, 0));
  const int tint = effect.GetParameter("Tint");
  effect.SetVector(tint, math::vec4(1, 0, 0, 1));
  effect.BeginPass(0);
  draw(left);
  effect.SetVector(tint, math::vec4(0, 1, 0, 1));
  draw(right);
  effect.EndPass();
  effect.BeginPass(1);
  draw(left);
  draw(right);
  effect.EndPass();
  effect.End();
  device().EndScene();

  const image::Image picture = BackBuffer();
  // Compares channel by channel with a tolerance of one step, because the glow's 0.5 * 255 = 127.5
  // may end as 0x7F or 0x80. The channels are signed so that the differences can go below zero.
  const auto near = [](std::uint32_t actual, std::uint32_t expected) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
      if (a - e > 1 || e - a > 1) return false;
    }
    return true;
  };
  // The left quad keeps the red tint it was drawn with in the first pass, and the second pass adds
  // half blue: 0xFFFF0000 becomes 0xFFFF0080. The right quad has the green tint and ends as
  // 0xFF00FF80.
  EXPECT_PRED2(near, At(picture, Size / 4, Size / 2), 0xFFFF0080u);
  EXPECT_PRED2(near, At(picture, 3 * Size / 4, Size / 2), 0xFF00FF80u);
  EXPECT_EQ(At(picture, Size / 2, 2), 0xFF000000u) << "outside the quads";
}

}  // namespace
