// Text, the on-screen log and the software cursor of the main renderer on the OpenGL device, with the
// sample data's "Effects/auxtext" and "Effects/swcursor": two fonts of patterned glyphs with a
// clipped line, three log lines in their colours, and an animated cursor in two frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/d3dRenderer/d3dRenderer.h"
#include "Engine/render/FontManager.h"
#include "Engine/render/PixelFormat.h"
#include "Engine/render/RenderError.h"
#include "Engine/render/TextureData.h"
#include "FontTestSupport.h"
#include "Foundation/common/TextConversion.h"
#include "Foundation/poly/PolyContextCRT.h"
#include "Foundation/poly/PolyContextVFS.h"
#include "GLTestSupport.h"
#include "Platform/Image/StbCodecs.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Image/TextureFiles.h"
#include "Platform/Window/Window.h"

namespace {

using engine_gl_test::At;
using engine_gl_test::MatchesGolden;
using render::d3dRender::d3dRenderer;

constexpr int PictureSize = 64;

// The test font's glyph layout over a texture whose alpha is the pattern: a checker of 2 x 2 texels
// ("Default"), or rows alternately opaque and clear ("Stripes").
render::FontResource PatternFont(bool stripes) {
  render::FontResource font = render_test::MakeTestFont();
  font.Texture = new render::Texture(
      render::TextureDesc(render::TexturePlain, render::UsageDynamic, 16, 16, 1, 1, render::FormatA8R8G8B8));
  auto& texels = static_cast<render::_DynamicTextureData&>(*font.Texture->GetData()).Levels[0].Surfaces[0].Data;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool opaque = stripes ? y % 2 == 0 : (x / 2 + y / 2) % 2 == 0;
      std::uint8_t* t = &texels[static_cast<std::size_t>(y * 16 + x) * 4];
      t[0] = t[1] = t[2] = 255;
      t[3] = opaque ? 255 : 0;
    }
  }
  return font;
}

class TextCursorGLTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = engine_gl_test::OpenTestWindow(L"text test", PictureSize, renderWindow_);
    if (HasFailure()) return;
    render_test::WriteTestFont(folder_.Root(), L"Default", PatternFont(false));
    render_test::WriteTestFont(folder_.Root(), L"Stripes", PatternFont(true));
    WriteCursorStrip();
    const auto root = poly::CreateRootContext();
    root->Mount(L"Effects/", poly::PolyContext_Impl_CRT::Create(common::NarrowToWide(SAMPLE_EFFECTS_DIR)));
    root->Mount(L"Fonts/", poly::PolyContext_Impl_CRT::Create(folder_.Root()));
    root->Mount(L"Cursors/", poly::PolyContext_Impl_CRT::Create(folder_.Root()));
    renderer = static_cast<d3dRenderer*>(render::CreateRenderer(render::Renderer::Direct3DKind));
    try {
      renderer->InitRenderer(renderWindow_, render::ViewParams(PictureSize, PictureSize, 1, render::FormatA8R8G8B8, 0,
                                                               1, render::FormatD24S8, 0));
    } catch (const render::InitRendererError& e) {
      GTEST_SKIP() << "no OpenGL device here: " << e.what();
    }
  }
  void TearDown() override {
    render::DestroyRenderer();
    if (window_) platform::DestroyWindow(window_);
  }

  // Two 16 x 16 frames side by side: a red square with a white rim, then a blue one.
  void WriteCursorStrip() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x) {
        const int fx = x % 16;
        const bool rim = fx == 0 || fx == 15 || y == 0 || y == 15;
        const std::uint8_t texel[4] = {static_cast<std::uint8_t>(rim || x < 16 ? 255 : 0),
                                       static_cast<std::uint8_t>(rim ? 255 : 0),
                                       static_cast<std::uint8_t>(rim || x >= 16 ? 255 : 0), 255};
        rgba.insert(rgba.end(), texel, texel + 4);
      }
    }
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(image::stb::WritePng(png, 32, 16, 4, rgba.data(), 32 * 4));
    folder_.Write("strip.png", std::string(png.begin(), png.end()));
  }

  image::Image Frame(const std::function<void()>& draw) { return engine_gl_test::DrawnFrame(*renderer, draw); }

  // The renderer's clocks (the log's lines age by it between draws) read this one, which moves only
  // when a test moves it: however long a busy machine takes to reach the first draw, nothing runs out.
  platform::ManualClock clock_;
  platform::ScopedClock useClock_{clock_};
  d3dRenderer* renderer = nullptr;
  TempFolder folder_;
  render::RenderWindow renderWindow_;
  platform::WindowHandle window_ = nullptr;
};

TEST_F(TextCursorGLTest, TwoFontsDrawTheirGlyphsAndAClippedLineKeepsItsPattern) {
  const image::Image frame = Frame([&] {
    renderer->DrawTextFont(L"ab W", L"Default", math::vec3(2, 2, 0), 0xFFFF4040u);
    renderer->DrawTextFont(L"Wa", L"Stripes", math::vec3(2, 16, 0), 0xFF40FF40u);
    // Cut inside the first and third glyphs, and below the line's top.
    renderer->DrawTextClipped(L"aaaa", L"Default", math::vec3(2, 34, 0), render::TextClipRect{4, 37, 13, 60},
                              0xFF8080FFu);
  });
  EXPECT_EQ(At(frame, 2, 2), 0xFFFF4040u) << "the first glyph's opaque corner texel";
  EXPECT_EQ(At(frame, 3, 34), 0xFF000000u) << "left of the clip";
  EXPECT_TRUE(MatchesGolden(frame, "text_fonts"));
}

TEST_F(TextCursorGLTest, TheLogStacksItsLinesUpwardsInTheirColours) {
  renderer->SetupScreenLog(2, -14, 10.0f);
  renderer->ScreenLog(L"aa");
  renderer->ScreenWarning(L"bb");
  renderer->ScreenError(L"WW");
  renderer->EnableScreenLog(true);
  clock_.AdvanceSeconds(9.5);
  const image::Image frame = Frame([] {});
  EXPECT_EQ(At(frame, 2, 30), 0xFFFF0000u) << "the error, in red, still shown after 9.5 of its 10 seconds";
  EXPECT_TRUE(MatchesGolden(frame, "screen_log"));
  clock_.AdvanceSeconds(1.0);
  EXPECT_EQ(At(Frame([] {}), 2, 30), 0xFF000000u) << "ten seconds on, the lines have run out";
}

TEST_F(TextCursorGLTest, TheSoftwareCursorDrawsItsFrameAtTheHotSpot) {
  render::CursorDesc cursor;
  cursor.Size = 16;
  cursor.HotSpotX = 4;
  cursor.HotSpotY = 4;
  cursor.Texture = L"Cursors/strip.png";
  cursor.AnimationFrames = 2;
  cursor.AnimationSpeed = 0.5f;
  cursor.AnimationPeriod = 1.0f;
  cursor.LoopAnimation = true;
  ASSERT_TRUE(renderer->RegisterCursor(3, cursor));
  // One software cursor a frame: the cursor set has one instance for it.
  const image::Image frame = Frame([&] { renderer->DrawCursor(3, 10, 10, 0.0f); });
  EXPECT_EQ(At(frame, 6, 6), 0xFFFFFFFFu) << "the rim's corner at the hot spot's offset";
  EXPECT_EQ(At(frame, 12, 12), 0xFFFF0000u);
  const image::Image later = Frame([&] { renderer->DrawCursor(3, 40, 40, 0.75f); });
  EXPECT_EQ(At(later, 44, 44), 0xFF0000FFu) << "the same id: its animation went on to the second frame";
  EXPECT_EQ(At(later, 12, 12), 0xFF000000u);
  EXPECT_TRUE(MatchesGolden(frame, "software_cursor"));
}

}  // namespace
