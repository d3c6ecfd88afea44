/*
 * Checks the recording device that other tests can run graphics code against: its call log,
 * default states, scripted failures, and rules for resets, draws and locks. The fixture creates a
 * RecordingDirect3D and a device from it; the script reached through d3d both steers the device's
 * answers and holds its log. The tests at the end check vertex sizes and element lists worked out
 * from FVF codes and need no device.
 */
#include <gtest/gtest.h>

#include <set>

#include "Platform/Gfx/Fvf.h"
#include "Platform/Gfx/RecordingDevice.h"

namespace gfx {
namespace {

class RecordingDeviceTest : public testing::Test {
 protected:
  // Runs before each test, so no state carries over. If creation fails, the ASSERT keeps the test
  // body from running with an empty device.
  void SetUp() override {
    params.BackBufferWidth = 64;
    params.BackBufferHeight = 32;
    params.BackBufferFormat = FormatX8R8G8B8;
    params.Windowed = 1;
    params.EnableAutoDepthStencil = 1;
    params.AutoDepthStencilFormat = FormatD24S8;
    ASSERT_EQ(d3d->CreateDevice(DefaultAdapter, DeviceTypeHal, nullptr, 0x42, &params, device.out()), ResultOk);
  }
  RecordingScript& script() { return d3d->script(); }
  // The cast holds because the device was created by RecordingDirect3D. It gives access to members
  // that the Device interface lacks.
  RecordingDevice& rec() { return static_cast<RecordingDevice&>(*device); }

  Ptr<RecordingDirect3D> d3d = Ptr<RecordingDirect3D>::Adopt(new RecordingDirect3D());
  PresentParameters params;
  Ptr<Device> device;
};

TEST_F(RecordingDeviceTest, LogsAndCountsEveryCall) {
  // Drops what SetUp logged, so that log[0] is the first call made below.
  script().ClearLog();
  device->SetRenderState(RsZEnable, 0);
  // Setting the same value again must be logged too; the device does not filter repeats.
  device->SetRenderState(RsZEnable, 0);
  device->SetSamplerState(3, SampMagFilter, FilterLinear);
  EXPECT_EQ(script().Count("SetRenderState"), 2);
  EXPECT_EQ(script().log[0], "SetRenderState 7 0");
  EXPECT_EQ(script().log[2], "SetSamplerState 3 5 2");
  // The extra brackets are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ((rec().samplerStates[{3, SampMagFilter}]), FilterLinear);
}

TEST_F(RecordingDeviceTest, StartsWithTheDefaultStates) {
  // The set drops repeats and sorts, so its size counts distinct states and its two ends are the
  // lowest and highest numbers.
  std::set<unsigned> numbers(std::begin(DefinedRenderStates), std::end(DefinedRenderStates));
  EXPECT_EQ(numbers.size(), 103u);
  EXPECT_EQ(*numbers.begin(), 7u);
  EXPECT_EQ(*numbers.rbegin(), 209u);
  std::uint32_t v = 0;
  device->GetRenderState(RsCullMode, &v);
  EXPECT_EQ(v, CullCCW);
  device->GetRenderState(RsZEnable, &v);
  EXPECT_EQ(v, ZBufferTrue) << "with an automatic depth buffer";
  device->GetRenderState(RsPointSizeMax, &v);
  // Render states are 32-bit integers; this one carries the bits of a float and has to be
  // converted back before comparing.
  EXPECT_EQ(BitsFloat(v), 64.0f);
}

TEST_F(RecordingDeviceTest, ALostDeviceResetsOnlyWithoutLiveDefaultPoolObjects) {
  // The scripted answer is used up by the first query. From the second on, the device says it is
  // ready to be reset.
  script().cooperativeAnswers = {ResultDeviceLost};
  script().LoseUntilReset();
  EXPECT_EQ(device->TestCooperativeLevel(), ResultDeviceLost);
  EXPECT_EQ(device->TestCooperativeLevel(), ResultDeviceNotReset);
  EXPECT_EQ(device->Present(), ResultDeviceLost);
  Ptr<Surface> target, back;
  // Creating a render target still succeeds while the device is lost, but the target then blocks
  // Reset until it is released.
  ASSERT_EQ(device->CreateRenderTarget(8, 8, FormatA8R8G8B8, MultiSampleNone, 0, true, target.out()), ResultOk);
  EXPECT_EQ(device->Reset(&params), ResultInvalidCall) << "a render target is alive";
  target.reset();
  device->GetBackBuffer(0, 0, BackBufferMono, back.out());
  EXPECT_EQ(device->Reset(&params), ResultInvalidCall) << "the back buffer is held";
  back.reset();
  // A reset that fails for want of memory must leave the device able to try again, and the next
  // attempt succeeds.
  script().resetResult = ResultOutOfVideoMemory;
  EXPECT_EQ(device->Reset(&params), ResultOutOfVideoMemory);
  script().resetResult = ResultOk;
  EXPECT_EQ(device->Reset(&params), ResultOk);
  EXPECT_EQ(device->TestCooperativeLevel(), ResultOk);
}

TEST_F(RecordingDeviceTest, RefusesFormatsAndFailsCreationsAsScripted) {
  // The refusal covers the format only for this usage: the same query with usage 0 still succeeds.
  script().Refuse(FormatR32F, UsageRenderTarget, ResourceTexture);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, DeviceTypeHal, FormatX8R8G8B8, UsageRenderTarget, ResourceTexture, FormatR32F),
            ResultNotAvailable);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, DeviceTypeHal, FormatX8R8G8B8, 0, ResourceTexture, FormatR32F), ResultOk);
  script().createResult = ResultOutOfVideoMemory;
  Ptr<Texture> t;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, FormatA8R8G8B8, PoolManaged, t.out()), ResultOutOfVideoMemory);
  // A failed creation must leave the output pointer empty.
  EXPECT_FALSE(t);
  script().createDeviceResult = ResultNotAvailable;
  Ptr<Device> second;
  EXPECT_EQ(d3d->CreateDevice(0, DeviceTypeHal, nullptr, 0, &params, second.out()), ResultNotAvailable);
}

TEST_F(RecordingDeviceTest, DrawsFromMemoryUnsetStreamZeroAndTheIndices) {
  Ptr<VertexBuffer> vb;
  Ptr<IndexBuffer> ib;
  device->CreateVertexBuffer(64, 0, 0, PoolManaged, vb.out());
  device->CreateIndexBuffer(12, 0, FormatIndex16, PoolManaged, ib.out());
  device->SetStreamSource(0, vb.get(), 0, 16);
  device->SetIndices(ib.get());
  device->BeginScene();
  // Twelve floats are 48 bytes, or three vertices of 16 bytes: just enough for the one triangle
  // drawn.
  const float v[12] = {};
  EXPECT_EQ(device->DrawPrimitiveUP(PrimitiveTriangleList, 1, v, 16), ResultOk);
  device->EndScene();
  // Drawing from memory clears stream 0 and the index buffer, so code that mixes both kinds of
  // draw has to set its buffers again afterwards.
  EXPECT_EQ(rec().streamBuffer(0), nullptr);
  EXPECT_EQ(rec().indices(), nullptr);
  EXPECT_EQ(device->DrawPrimitive(PrimitiveTriangleList, 0, 1), ResultInvalidCall) << "outside a scene";
}

TEST_F(RecordingDeviceTest, LevelSurfacesCountOnTheirTextureAndLocksHoldTheirBytes) {
  Ptr<Texture> t;
  // Asking for 0 levels makes the full chain: 8x4, 4x2, 2x1 and 1x1, four in all.
  ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, FormatA8R8G8B8, PoolManaged, t.out()), ResultOk);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  Ptr<Surface> level;
  t->GetSurfaceLevel(2, level.out());
  // A level surface holds a reference on its texture, which raises the count to 2 and keeps the
  // texture alive as long as the surface.
  EXPECT_EQ(t->RefCount(), 2u);
  SurfaceDesc d;
  level->GetDesc(&d);
  EXPECT_EQ(d.Width, 2u);
  EXPECT_EQ(d.Height, 1u);
  LockedRect r;
  ASSERT_EQ(level->LockRect(&r, nullptr, 0), ResultOk);
  // Pixel 1 is the last one of the 2x1 level, at four bytes each.
  static_cast<std::uint32_t*>(r.Bits)[1] = 0xDEADBEEFu;
  // The surface and the texture share one lock per level, so a second lock by the other route is
  // refused until the first is released.
  EXPECT_EQ(t->LockRect(2, &r, nullptr, 0), ResultInvalidCall);
  level->UnlockRect();
  ASSERT_EQ(t->LockRect(2, &r, nullptr, LockReadOnly), ResultOk);
  EXPECT_EQ(static_cast<std::uint32_t*>(r.Bits)[1], 0xDEADBEEFu);
  t->UnlockRect(2);
  // The rectangle reaches to x = 3, but the level is only 2 wide.
  const Rect outside{0, 0, 3, 1};
  EXPECT_EQ(t->LockRect(2, &r, &outside, 0), ResultInvalidCall);
  level.reset();
  EXPECT_EQ(t->RefCount(), 1u);
}

TEST(FvfTest, LaysOutEveryPart) {
  struct Case {
    std::uint32_t fvf;
    unsigned size;
    std::size_t elements;
  };
  // Sizes are sums of the parts. In the fourth case, position 12, normal 12, two colours of 4 and
  // two texture coordinates of 8 make 48 bytes in 6 elements. With FvfXyzB2 and FvfLastBetaUByte4,
  // the two blend values take 8 bytes but split into a weight and packed indices, hence 3
  // elements.
  const Case cases[] = {
      {FvfXyz, 12, 1},
      {FvfXyzRhw | FvfDiffuse, 20, 2},
      {FvfXyz | FvfTex1, 20, 2},
      {FvfXyz | FvfNormal | FvfDiffuse | FvfSpecular | FvfTex2, 48, 6},
      {FvfXyz | FvfPSize, 16, 1},  // the point size has no shader input
      {FvfXyzB2 | FvfLastBetaUByte4, 20, 3},
      {FvfXyz | FvfTex1 | FvfTexCoordSize3(0), 24, 2},
      {FvfDiffuse, 0, 0},  // no position
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;
    EXPECT_EQ(ElementsFromFVF(c.fvf).size(), c.elements) << std::hex << c.fvf;
  }
  const auto e = ElementsFromFVF(FvfXyzRhw | FvfDiffuse | FvfTex1);
  // The transformed position takes four floats, so the colour starts at byte 16.
  EXPECT_EQ(e[1].Offset, 16);
  EXPECT_EQ(e[1].Type, DeclD3DColor);
  EXPECT_EQ(e[2].Usage, DeclUsageTexCoord);
}

}  // namespace
}  // namespace gfx
