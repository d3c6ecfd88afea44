/*
 * Draws small scenes through the device interface and checks the pixels that come back, then tests
 * locks, resets, swap chains and format support by their results. A drawing test clears, opens a
 * scene, sets render states, draws, ends the scene and reads the picture with Frame. Single pixels
 * near edges pin down exact positions and colours, and a named golden image covers the rest of the
 * picture. Coordinates are laid out for a 64 by 64 target, and colours are written as alpha, red,
 * green, blue.
 */
#include <cstring>

#include "GLTestSupport.h"

namespace gfx_test {
namespace {

using namespace gfx;

// Alpha from the vertex colour: stage 0 otherwise takes it from the (absent, white) texture.
void VertexAlpha(Device& d) { d.SetTextureStageState(0, TssAlphaArg1, TaDiffuse); }

// Corners are given in pixels with a reciprocal w of 1, so no transform applies. The strip goes
// top left, top right, bottom left, bottom right; its first triangle is clockwise on screen and
// passes the default culling, which would drop the quad if two corners were swapped.
void Quad(Device& d, float x0, float y0, float x1, float y1, float z, std::uint32_t color) {
  const ColorVertex v[4] = {{x0, y0, z, 1, color}, {x1, y0, z, 1, color}, {x0, y1, z, 1, color}, {x1, y1, z, 1, color}};
  d.SetFVF(ColorVertexFvf);
  d.DrawPrimitiveUP(PrimitiveTriangleStrip, 2, v, sizeof(ColorVertex));
}

TEST_F(GLDeviceTest, ClearsTheWholeTargetOrTheViewportOnly) {
  ASSERT_EQ(device_->Clear(0, nullptr, ClearTarget | ClearZBuffer | ClearStencil, 0xFF102030u, 1.0f, 0), ResultOk);
  // Starts at (16, 8) and is 24 wide and 40 high, so it covers x 16 to 39 and y 8 to 47. That
  // makes (39, 47) the last pixel inside and (40, 48) one outside, which must keep the colour of
  // the first clear.
  const Viewport inner{16, 8, 24, 40, 0.0f, 1.0f};
  device_->SetViewport(&inner);
  device_->Clear(0, nullptr, ClearTarget, 0xFF00FF00u, 1.0f, 0);
  // Right and bottom are exclusive. Clipped to the viewport, the rectangle leaves x 16 to 19 and y
  // 8 to 11, so (19, 11) is red while (20, 12) stays green.
  const Rect rects[1] = {{0, 0, 20, 12}};
  device_->Clear(1, rects, ClearTarget, 0xFFFF0000u, 1.0f, 0);  // clipped to the viewport
  const Image frame = Frame();
  EXPECT_EQ(frame.at(0, 0), 0xFF102030u);
  EXPECT_EQ(frame.at(16, 8), 0xFFFF0000u);
  EXPECT_EQ(frame.at(19, 11), 0xFFFF0000u);
  EXPECT_EQ(frame.at(20, 12), 0xFF00FF00u);
  EXPECT_EQ(frame.at(39, 47), 0xFF00FF00u);
  EXPECT_EQ(frame.at(40, 48), 0xFF102030u);
  EXPECT_TRUE(MatchesGolden(frame, "clear"));
}

TEST_F(GLDeviceTest, ClearOfABufferTheTargetHasNotGotIsRefused) {
  // The colour target is still there, but the clear also names the depth buffer, and the call must
  // be refused as a whole.
  device_->SetDepthStencilSurface(nullptr);
  EXPECT_EQ(device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0, 1.0f, 0), ResultInvalidCall);
}

TEST_F(GLDeviceTest, PreTransformedQuadsCoverExactlyTheirPixels) {
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  // Pixel centres sit on whole coordinates: a quad from -0.5 to 9.5 covers pixels 0 to 9.
  Quad(*device_, -0.5f, -0.5f, 9.5f, 9.5f, 0.5f, 0xFFFFFFFFu);
  device_->EndScene();
  const Image frame = Frame();
  // (0, 0) and (9, 9) are the outermost pixels covered. The neighbours to the right of and below
  // (9, 9) must keep the clear colour, or the quad has spilled over by a pixel.
  EXPECT_EQ(frame.at(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(frame.at(9, 9), 0xFFFFFFFFu);
  EXPECT_EQ(frame.at(10, 9), 0xFF000000u);
  EXPECT_EQ(frame.at(9, 10), 0xFF000000u);
}

TEST_F(GLDeviceTest, ColouredTrianglesUnderBlendAndCulling) {
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF202020u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  // Clockwise on screen: drawn under the default culling of counter-clockwise faces.
  const ColorVertex cw[3] = {{4, 4, 0.5f, 1, 0xFFFF0000u}, {60, 4, 0.5f, 1, 0xFF00FF00u}, {4, 60, 0.5f, 1, 0xFF0000FFu}};
  // Counter-clockwise: culled.
  const ColorVertex ccw[3] = {{60, 60, 0.5f, 1, 0xFFFFFFFFu}, {60, 10, 0.5f, 1, 0xFFFFFFFFu}, {10, 60, 0.5f, 1, 0xFFFFFFFFu}};
  device_->SetFVF(ColorVertexFvf);
  device_->DrawPrimitiveUP(PrimitiveTriangleList, 1, cw, sizeof(ColorVertex));
  device_->DrawPrimitiveUP(PrimitiveTriangleList, 1, ccw, sizeof(ColorVertex));
  // The quad's alpha of 0x80 is 128/255. Over the background of 0x20, red and green come to about
  // 128 + 16 = 144 and blue to about 16.
  device_->SetRenderState(RsAlphaBlendEnable, 1);
  device_->SetRenderState(RsSrcBlend, BlendSrcAlpha);
  device_->SetRenderState(RsDestBlend, BlendInvSrcAlpha);
  VertexAlpha(*device_);
  Quad(*device_, 20, 20, 52, 52, 0.5f, 0x80FFFF00u);
  device_->EndScene();
  const Image frame = Frame();
  // (58, 58) lies inside the second triangle, outside the first and beyond the blended quad's edge
  // at 52, so nothing but a failure to cull could change it.
  EXPECT_EQ(frame.at(58, 58), 0xFF202020u) << "the counter-clockwise triangle is culled";
  EXPECT_TRUE(MatchesGolden(frame, "blend"));
}

TEST_F(GLDeviceTest, DepthAndStencilTests) {
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer | ClearStencil, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  // Without culling, the winding of the quads cannot affect what the depth and stencil tests show.
  device_->SetRenderState(RsCullMode, CullNone);
  Quad(*device_, 8, 8, 40, 40, 0.25f, 0xFFFF0000u);   // near
  Quad(*device_, 24, 24, 56, 56, 0.75f, 0xFF00FF00u);  // far: hidden where the near one is
  // Stencil: a strip writes 1, then a quad draws only where the stencil is 1.
  device_->SetRenderState(RsStencilEnable, 1);
  device_->SetRenderState(RsStencilFunc, CmpAlways);
  device_->SetRenderState(RsStencilPass, StencilReplace);
  device_->SetRenderState(RsStencilRef, 1);
  // With colour writes off, the strip leaves its mark in the stencil buffer alone, on rows 28 to
  // 35.
  device_->SetRenderState(RsColorWriteEnable, 0);
  // With the depth test off, the strip and the blue quad reach their pixels whatever depth the
  // first two quads left behind.
  device_->SetRenderState(RsZEnable, 0);
  Quad(*device_, 0, 28, 64, 36, 0.0f, 0);
  device_->SetRenderState(RsColorWriteEnable, 0xF);
  // The reference is still 1, so the full-size blue quad passes on the strip's rows and nowhere
  // else. Keep leaves the stencil values as they are.
  device_->SetRenderState(RsStencilFunc, CmpEqual);
  device_->SetRenderState(RsStencilPass, StencilKeep);
  Quad(*device_, 0, 0, 64, 64, 0.0f, 0xFF0000FFu);
  device_->EndScene();
  const Image frame = Frame();
  // (30, 20) is above the far quad and (50, 50) is past the near one, so each shows its own quad.
  // (2, 30) is in the strip, and (2, 40) is below it, where the clear colour must remain.
  EXPECT_EQ(frame.at(30, 20), 0xFFFF0000u);
  EXPECT_EQ(frame.at(50, 50), 0xFF00FF00u);
  EXPECT_EQ(frame.at(2, 30), 0xFF0000FFu);
  EXPECT_EQ(frame.at(2, 40), 0xFF000000u);
  EXPECT_TRUE(MatchesGolden(frame, "depth_stencil"));
}

// Makes a 4x4 board whose odd squares are white and whose even squares are red in the upper two
// rows and blue in the lower two, so a picture turned upside down cannot pass for the right one.
// The checks are EXPECT because googletest's ASSERT macros need a function that returns void.
Ptr<Texture> Checker(Device& d) {
  Ptr<Texture> t;
  EXPECT_EQ(d.CreateTexture(4, 4, 1, 0, FormatA8R8G8B8, PoolManaged, t.out()), ResultOk);
  LockedRect r;
  EXPECT_EQ(t->LockRect(0, &r, nullptr, 0), ResultOk);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const std::uint32_t c = (x + y) % 2 ? 0xFFFFFFFFu : (y < 2 ? 0xFFFF0000u : 0xFF0000FFu);
      // Rows are stepped by the pitch the lock returned, which need not equal the 16 bytes of four
      // texels.
      std::memcpy(static_cast<std::uint8_t*>(r.Bits) + y * r.Pitch + x * 4, &c, 4);
    }
  t->UnlockRect(0);
  return t;
}

// Clip space has y upwards, so the vertices at y = 1 are the top of the screen and carry v = 0,
// the first row of the texture. The quad fills the whole viewport.
void TexturedQuad(Device& d, float z = 0.5f) {
  // Identity transforms: x and y in clip space, v from the top.
  const TexturedVertex v[4] = {{-1, 1, z, 0xFFFFFFFFu, 0, 0}, {1, 1, z, 0xFFFFFFFFu, 1, 0},
                               {-1, -1, z, 0xFFFFFFFFu, 0, 1}, {1, -1, z, 0xFFFFFFFFu, 1, 1}};
  d.SetFVF(TexturedVertexFvf);
  d.DrawPrimitiveUP(PrimitiveTriangleStrip, 2, v, sizeof(TexturedVertex));
}

TEST_F(GLDeviceTest, TexturedQuadReadsTheFirstRowAtTheTop) {
  Ptr<Texture> texture = Checker(*device_);
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  // With lighting off the white vertex colour is used as given, and these vertices carry no normal
  // to light.
  device_->SetRenderState(RsLighting, 0);
  device_->SetTexture(0, texture.get());
  TexturedQuad(*device_);
  device_->EndScene();
  device_->SetTexture(0, nullptr);
  const Image frame = Frame();
  EXPECT_EQ(frame.at(0, 0), 0xFFFF0000u) << "texel (0, 0) at the top left";
  EXPECT_EQ(frame.at(0, 63), 0xFFFFFFFFu);
  // Each texel covers 64 / 4 = 16 pixels. Pixel (0, 48) is the first of texel (0, 3), an odd
  // square and so white; (16, 48) is the first of texel (1, 3), an even one in the lower half and
  // so blue.
  EXPECT_EQ(frame.at(0, 48), 0xFFFFFFFFu);
  EXPECT_EQ(frame.at(16, 48), 0xFF0000FFu);
  EXPECT_TRUE(MatchesGolden(frame, "textured"));
}

TEST_F(GLDeviceTest, RenderTargetSampledAsTexture) {
  Ptr<Texture> target;
  ASSERT_EQ(device_->CreateTexture(32, 32, 1, UsageRenderTarget, FormatA8R8G8B8, PoolDefault, target.out()), ResultOk);
  Ptr<Surface> level, back;
  target->GetSurfaceLevel(0, level.out());
  // The back buffer is fetched before the texture takes its place as target, because it has to be
  // set again for the second half.
  device_->GetRenderTarget(0, back.out());
  device_->SetRenderTarget(0, level.get());
  device_->Clear(0, nullptr, ClearTarget, 0xFF000080u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  // Neither clear in this test touches the depth buffer, so the depth test is off to keep old
  // depths from hiding anything.
  device_->SetRenderState(RsZEnable, 0);
  Quad(*device_, 0, 0, 16, 8, 0.0f, 0xFFFFFF00u);  // a bar at the top left of the target
  device_->EndScene();
  // The texture has to stop being the target before it is sampled, since OpenGL leaves reading a
  // texture while drawing into it undefined.
  device_->SetRenderTarget(0, back.get());
  device_->Clear(0, nullptr, ClearTarget, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetTexture(0, target.get());
  TexturedQuad(*device_);
  device_->EndScene();
  device_->SetTexture(0, nullptr);
  const Image frame = Frame();
  // The 32-pixel texture is stretched to 64, which doubles the 16 by 8 bar to 32 by 16 at the top
  // left. (2, 2) falls in it, while (2, 60) shows the texture's own clear colour.
  EXPECT_EQ(frame.at(2, 2), 0xFFFFFF00u) << "what was drawn at the top reads at the top";
  EXPECT_EQ(frame.at(2, 60), 0xFF000080u);
  EXPECT_TRUE(MatchesGolden(frame, "render_target"));
}

TEST_F(GLDeviceTest, OnePixelLines) {
  device_->Clear(0, nullptr, ClearTarget, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  // Each pair of vertices is a line: one along row 2, one down column 2, and a slanted one that
  // runs from green to blue.
  const ColorVertex lines[6] = {{2, 2, 0, 1, 0xFFFFFFFFu},  {61, 2, 0, 1, 0xFFFFFFFFu},
                                {2, 10, 0, 1, 0xFFFF0000u}, {2, 61, 0, 1, 0xFFFF0000u},
                                {8, 12, 0, 1, 0xFF00FF00u}, {60, 60, 0, 1, 0xFF0000FFu}};
  device_->SetFVF(ColorVertexFvf);
  device_->DrawPrimitiveUP(PrimitiveLineList, 3, lines, sizeof(ColorVertex));
  device_->EndScene();
  const Image frame = Frame();
  EXPECT_EQ(frame.at(30, 2), 0xFFFFFFFFu);
  // Rows 1 and 3 must stay black, which proves the line one pixel thick and on the right row.
  EXPECT_EQ(frame.at(30, 1), 0xFF000000u);
  EXPECT_EQ(frame.at(30, 3), 0xFF000000u);
  EXPECT_EQ(frame.at(2, 30), 0xFFFF0000u);
  EXPECT_TRUE(MatchesGolden(frame, "lines"));
}

// A shader pair with register constants, a vertex declaration over two streams and the stride-0
// instance stream: every vertex reads the one colour of stream 1.
TEST_F(GLDeviceTest, ShadersWithConstantsAndTheInstanceStream) {
  // The shaders declare none of the gfx_ names they use, so the device has to supply them. Here
  // float register 0 scales the position and register 1 shifts it.
  const char* vs = R"(
layout(location = 0) in vec4 inPosition;
layout(location = 4) in vec4 inColor;
void main() {
  gl_Position = vec4(inPosition.xy * gfx_vc[0].x + gfx_vc[1].xy, inPosition.z, 1.0);
  gfx_COLOR0 = inColor;
})";
  // Each kind of constant leaves its own mark: without the boolean the result turns magenta, float
  // register 2 tints it, and green is forced to full when y of integer register 1 is 7.
  const char* ps = R"(
void main() {
  gfx_FragColor = gfx_pb[0].x != 0 ? gfx_COLOR0 * gfx_pc[2] : vec4(1.0, 0.0, 1.0, 1.0);
  if (gfx_pi[1].y == 7) gfx_FragColor.g = 1.0;
})";
  Ptr<VertexShader> vertexShader;
  Ptr<PixelShader> pixelShader;
  ASSERT_EQ(device_->CreateVertexShader(vs, vertexShader.out()), ResultOk);
  ASSERT_EQ(device_->CreatePixelShader(ps, pixelShader.out()), ResultOk);
  // The position is three floats from stream 0 and the colour one packed value from stream 1, both
  // at offset 0 of their record.
  const VertexElement elements[] = {{0, 0, DeclFloat3, 0, DeclUsagePosition, 0},
                                    {1, 0, DeclD3DColor, 0, DeclUsageColor, 0}, DeclEnd()};
  Ptr<VertexDeclaration> declaration;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration.out()), ResultOk);
  const float positions[] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
  Ptr<VertexBuffer> vertices, instance;
  ASSERT_EQ(device_->CreateVertexBuffer(sizeof positions, UsageWriteOnly, 0, PoolManaged, vertices.out()), ResultOk);
  ASSERT_EQ(device_->CreateVertexBuffer(16, UsageDynamic | UsageWriteOnly, 0, PoolDefault, instance.out()), ResultOk);
  void* p = nullptr;
  vertices->Lock(0, 0, &p, 0);
  std::memcpy(p, positions, sizeof positions);
  vertices->Unlock();
  instance->Lock(0, 0, &p, LockDiscard);
  const std::uint32_t colors[2] = {0xFF00FFFFu, 0xFFFF0000u};  // record 0 unused, record 1 at offset 4
  std::memcpy(p, colors, sizeof colors);
  instance->Unlock();
  const std::uint16_t indices[6] = {0, 2, 1, 2, 3, 1};  // clockwise on screen
  Ptr<IndexBuffer> indexBuffer;
  ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, UsageWriteOnly, FormatIndex16, PoolManaged, indexBuffer.out()),
            ResultOk);
  indexBuffer->Lock(0, 0, &p, 0);
  std::memcpy(p, indices, sizeof indices);
  indexBuffer->Unlock();

  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetVertexShader(vertexShader.get());
  device_->SetPixelShader(pixelShader.get());
  device_->SetVertexDeclaration(declaration.get());
  device_->SetStreamSource(0, vertices.get(), 0, 12);
  // Offset 4 picks the second record, red, and stride 0 makes each vertex read it again. Were the
  // offset ignored, the cyan of record 0 would show.
  device_->SetStreamSource(1, instance.get(), 4, 0);
  device_->SetIndices(indexBuffer.get());
  // The scale takes the corners from -1..1 to -0.5..0.5, and the offset moves x to -0.75..0.25 and
  // y to -0.25..0.75. On 64 pixels that is 8 to 40 both across and down, so (16, 32) is inside and
  // (60, 60) outside.
  const float scale[4] = {0.5f, 0, 0, 0}, offset[4] = {-0.25f, 0.25f, 0, 0}, tint[4] = {1, 1, 1, 0.5f};
  device_->SetVertexShaderConstantF(0, scale, 1);
  device_->SetVertexShaderConstantF(1, offset, 1);
  device_->SetPixelShaderConstantF(2, tint, 1);
  // An integer register holds four values, so the 7 at index 5 is y of register 1. The count of 2
  // passed below is in registers, not in values.
  const std::int32_t on[1] = {1}, ints[8] = {0, 0, 0, 0, 0, 7, 0, 0};
  device_->SetPixelShaderConstantB(0, on, 1);
  device_->SetPixelShaderConstantI(0, ints, 2);
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveTriangleList, 0, 0, 4, 0, 2), ResultOk);
  device_->EndScene();
  device_->SetVertexShader(nullptr);
  device_->SetPixelShader(nullptr);
  device_->SetVertexDeclaration(nullptr);
  device_->SetStreamSource(0, nullptr, 0, 0);
  device_->SetStreamSource(1, nullptr, 0, 0);
  device_->SetIndices(nullptr);
  const Image frame = Frame();
  // Red from the instance record, green from the integer register, alpha halved by the tint.
  EXPECT_EQ(frame.at(16, 32), 0x80FFFF00u);
  EXPECT_EQ(frame.at(60, 60), 0xFF000000u);
  EXPECT_TRUE(MatchesGolden(frame, "shaders"));
}

TEST_F(GLDeviceTest, AlphaTestAndFogComeFromTheRenderStates) {
  device_->Clear(0, nullptr, ClearTarget | ClearZBuffer, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  device_->SetRenderState(RsLighting, 0);
  device_->SetRenderState(RsAlphaTestEnable, 1);
  device_->SetRenderState(RsAlphaFunc, CmpGreaterEqual);
  device_->SetRenderState(RsAlphaRef, 0x80);
  // Needed for the test to mean anything: with alpha from the white texture, the 0x7F quad would
  // pass as well.
  VertexAlpha(*device_);
  Quad(*device_, 0, 0, 32, 64, 0.5f, 0x7FFFFFFFu);  // alpha below the reference: discarded
  Quad(*device_, 32, 0, 64, 32, 0.5f, 0x80FFFFFFu);  // passes
  device_->SetRenderState(RsAlphaTestEnable, 0);
  device_->SetRenderState(RsFogEnable, 1);
  device_->SetRenderState(RsFogColor, 0xFF0000FFu);
  device_->SetRenderState(RsFogVertexMode, FogLinear);
  // Render states carry 32-bit integers, so the fog distances are passed as the bit patterns of
  // their floats.
  device_->SetRenderState(RsFogStart, FloatBits(0.0f));
  // The fog factor is (2 - 1) / (2 - 0) = 0.5, which mixes white and blue evenly: red and green
  // drop to about 128 and blue stays at 255.
  device_->SetRenderState(RsFogEnd, FloatBits(2.0f));
  // w = 1 / rhw = 1: half way through the linear fog.
  Quad(*device_, 32, 32, 64, 64, 0.5f, 0xFFFFFFFFu);
  device_->EndScene();
  const Image frame = Frame();
  EXPECT_EQ(frame.at(10, 10), 0xFF000000u);
  EXPECT_EQ(frame.at(40, 10), 0x80FFFFFFu);
  EXPECT_TRUE(MatchesGolden(frame, "alpha_fog"));
}

TEST_F(GLDeviceTest, AdditionalSwapChainsAndResetKeepTheirOwnBackBuffers) {
  PresentParameters p = params_;
  p.BackBufferWidth = 8;
  p.BackBufferHeight = 4;
  Ptr<SwapChain> chain;
  ASSERT_EQ(device_->CreateAdditionalSwapChain(&p, chain.out()), ResultOk);
  Ptr<Surface> back;
  chain->GetBackBuffer(0, BackBufferMono, back.out());
  device_->SetRenderTarget(0, back.get());
  device_->SetDepthStencilSurface(nullptr);
  device_->Clear(0, nullptr, ClearTarget, 0xFF123456u, 1.0f, 0);
  EXPECT_EQ(chain->Present(), ResultOk);
  const Image image = ReadBack(*device_, *back);
  EXPECT_EQ(image.width, 8u);
  // (7, 3) is the last pixel of the 8 by 4 buffer, so the clear reached the chain's full size.
  EXPECT_EQ(image.at(7, 3), 0xFF123456u);
  // The surface and its chain are let go before the reset, as Direct3D 9 refuses one while an
  // additional swap chain is still held.
  back.reset();
  chain.reset();
  p = params_;
  p.BackBufferWidth = 20;
  EXPECT_EQ(device_->TestCooperativeLevel(), ResultOk);
  ASSERT_EQ(device_->Reset(&p), ResultOk);
  Ptr<Surface> own;
  device_->GetBackBuffer(0, 0, BackBufferMono, own.out());
  SurfaceDesc d;
  own->GetDesc(&d);
  EXPECT_EQ(d.Width, 20u);
  EXPECT_EQ(device_->Present(), ResultOk);
}

// Full screen: the back buffer takes the reset's size and must name a format; a window has no refresh
// rate. A refused reset keeps the buffers it had.
TEST_F(GLDeviceTest, AResetToFullScreenTakesItsSizeAndRefusesWhatFullScreenCannotBe) {
  struct Case {
    const char* what;
    int windowed;
    Format format;
    std::uint32_t refresh;
    Result expected;
  };
  const Case cases[] = {
      {"full screen in a named format", 0, FormatX8R8G8B8, 85, ResultOk},
      {"full screen in the desktop's format", 0, FormatUnknown, 85, ResultInvalidCall},
      {"a window with a refresh rate", 1, FormatA8R8G8B8, 60, ResultInvalidCall},
      {"a window", 1, FormatA8R8G8B8, 0, ResultOk},
  };
  // The width the back buffer should have now, moved on by accepted resets alone.
  std::uint32_t width = Size;
  for (const Case& c : cases) {
    PresentParameters p = params_;
    p.Windowed = c.windowed;
    p.BackBufferFormat = c.format;
    p.FullScreenRefreshRate = c.refresh;
    // The index of the case gives each its own width, 40 to 43. After the two refusals the buffer
    // must still be 40 wide, and a reset that failed but took effect would show 41 or 42.
    p.BackBufferWidth = 40 + static_cast<std::uint32_t>(&c - cases);
    EXPECT_EQ(device_->Reset(&p), c.expected) << c.what;
    if (c.expected == ResultOk) width = p.BackBufferWidth;
    Ptr<Surface> own;
    device_->GetBackBuffer(0, 0, BackBufferMono, own.out());
    SurfaceDesc d;
    own->GetDesc(&d);
    EXPECT_EQ(d.Width, width) << c.what;
  }
}

TEST_F(GLDeviceTest, LocksFollowTheRules) {
  Ptr<Texture> t;
  ASSERT_EQ(device_->CreateTexture(8, 8, 0, 0, FormatDXT1, PoolManaged, t.out()), ResultOk);
  // Level count 0 asks for the full chain: 8, 4, 2 and 1.
  EXPECT_EQ(t->GetLevelCount(), 4u);
  LockedRect r;
  ASSERT_EQ(t->LockRect(1, &r, nullptr, 0), ResultOk);
  EXPECT_EQ(r.Pitch, 8) << "one row of 4x4 blocks of a 4-texel level";
  EXPECT_EQ(t->LockRect(1, &r, nullptr, 0), ResultInvalidCall) << "a second lock";
  EXPECT_EQ(t->UnlockRect(1), ResultOk);
  EXPECT_EQ(t->UnlockRect(1), ResultInvalidCall);
  Ptr<VolumeTexture> volume;
  ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, FormatA8R8G8B8, PoolManaged, volume.out()), ResultOk);
  LockedBox box;
  // The last two numbers are front and back, so this is the single slice 2. A slice of 4 by 4
  // texels at 4 bytes each gives the slice pitch of 64.
  const Box slice{0, 0, 4, 4, 2, 3};
  ASSERT_EQ(volume->LockBox(0, &box, &slice, 0), ResultOk);
  EXPECT_EQ(box.SlicePitch, 64);
  volume->UnlockBox(0);
  Ptr<CubeTexture> cube;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, FormatX8R8G8B8, PoolManaged, cube.out()), ResultOk);
  Ptr<Surface> face;
  ASSERT_EQ(cube->GetCubeMapSurface(CubeNegativeZ, 0, face.out()), ResultOk);
  // Counted while the face is still held, so that letting it go must lower the cube's own count by
  // exactly one.
  const std::uint32_t before = cube->RefCount();
  face.reset();
  EXPECT_EQ(cube->RefCount(), before - 1) << "a face counts on its cube";
}

TEST_F(GLDeviceTest, FormatChecksAnswerWhatTheDeviceCanMake) {
  struct Case {
    Format format;
    std::uint32_t usage;
    ResourceType type;
    bool supported;
  };
  // The answer depends on format, usage and resource type together: DXT5 can be sampled but not
  // drawn into, and A8R8G8B8 can be a render target as a flat texture but not as a volume.
  const Case cases[] = {
      {FormatA8R8G8B8, UsageRenderTarget, ResourceTexture, true},
      {FormatR32F, UsageRenderTarget, ResourceTexture, true},
      {FormatD24X8, UsageDepthStencil, ResourceTexture, true},
      {FormatD24S8, UsageDepthStencil, ResourceSurface, true},
      {FormatDXT5, 0, ResourceTexture, true},
      {FormatDXT5, UsageRenderTarget, ResourceTexture, false},
      {FormatP8, 0, ResourceTexture, false},
      {FormatD16, 0, ResourceTexture, false},
      {FormatA8R8G8B8, UsageRenderTarget, ResourceVolumeTexture, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Succeeded(d3d_->CheckDeviceFormat(DefaultAdapter, DeviceTypeHal, FormatX8R8G8B8, c.usage, c.type, c.format)),
              c.supported)
        << "format " << c.format << " usage " << c.usage;
}

}  // namespace
}  // namespace gfx_test
